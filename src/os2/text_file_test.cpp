#include "os2/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "os2/io_error.h"
#include "scratch_dir.h"

namespace {

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override { PendingIoError = 0; }
  void TearDown() override { PendingIoError = 0; }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  const ScratchDir scratch_{"duv2-text"};
  const std::string dir_ = scratch_.Path();
};

std::vector<std::string> ReadLines(TextFile& file) {
  std::vector<std::string> lines;
  while (!TextEof(file)) {
    ShortString line;
    ReadLine(file, line);
    lines.push_back(line.Str());
  }
  CloseText(file);
  return lines;
}

std::vector<std::string> ReadAll(const std::string& path) {
  TextFile file;
  AssignText(file, ShortString(path));
  OpenTextRead(file);
  return ReadLines(file);
}

std::vector<std::string> ReadAllFromMemory(const std::string& bytes) {
  TextFile file;
  OpenTextReadMemory(file, bytes);
  return ReadLines(file);
}

TEST_F(TextFileTest, LineRules) {
  const std::string long300(300, 'x');
  const std::string exact255(255, 'y');
  struct Case {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Lines;
  };
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"no end on the last line", "a\r\nb", {"a", "b"}},
      {"a lone CR", "a\rb", {"a", "b"}},
      {"CR CR LF: one LF only belongs to the line end", "a\r\r\nb", {"a", "", "b"}},
      {"LF only", "a\nb\nc\n", {"a", "b", "c"}},
      {"LF and CR LF mixed, no end on the last line", "a\nb\r\nc", {"a", "b", "c"}},
      {"LF LF: an empty line", "a\n\nb", {"a", "", "b"}},
      {"LF CR: a lone CR ends an empty line", "a\n\rb", {"a", "", "b"}},
      {"a long line's tail stops at LF",
       std::string(300, 'w') + "\nnext",
       {std::string(255, 'w'), "next"}},
      {"Ctrl-Z ends the data", "a\r\nb\x1a\r\nc\r\n", {"a", "b"}},
      {"Ctrl-Z first",
       "\x1a"
       "a\r\n",
       {}},
      {"300 characters give 255, the next line whole",
       long300 + "\r\nnext\r\n",
       {long300.substr(0, 255), "next"}},
      {"a long line's tail stops at Ctrl-Z",
       long300 + "\x1a"
                 "after",
       {long300.substr(0, 255)}},
      {"exactly 255", exact255 + "\r\nz", {exact255, "z"}},
      // kTextReadSize bytes are read at a time.
      {"CR LF across two reads",
       std::string(kTextReadSize - 1, 'b') + "\r\nz",
       {std::string(255, 'b'), "z"}},
      {"a line end after two reads",
       std::string(2 * kTextReadSize, 'c') + "\nz",
       {std::string(255, 'c'), "z"}},
      {"zero bytes are characters", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAll(Write("case", c.Bytes)), c.Lines) << c.Name;
    EXPECT_EQ(PendingIoError, 0) << c.Name;
    EXPECT_EQ(ReadAllFromMemory(c.Bytes), c.Lines) << c.Name << ", from memory";
    EXPECT_EQ(PendingIoError, 0) << c.Name << ", from memory";
  }
}

// Opening tells what it opened and never waits: a FIFO without a writer would hold the open.
TEST_F(TextFileTest, OpeningForReadingTellsARegularFileFromTheRest) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(Write("file", "a\r\n").c_str(), (dir_ + "/link").c_str()), 0);
  const struct {
    std::string Path;
    TextDevice Device;
    std::string Kind;
  } cases[] = {
      {dir_ + "/file", TextDevice::kDiskFile, "a regular file"},
      {dir_ + "/link", TextDevice::kDiskFile, "a regular file"},
      {fifo, TextDevice::kCharacterDevice, "a FIFO"},
      {"/dev/null", TextDevice::kCharacterDevice, "a character device"},
      {dir_, TextDevice::kCharacterDevice, "a directory"},
  };
  for (const auto& c : cases) {
    TextFile file;
    AssignText(file, ShortString(c.Path));
    OpenTextRead(file);
    ASSERT_EQ(TakeIoError(), 0) << c.Path;
    EXPECT_EQ(file.Device, c.Device) << c.Path;
    EXPECT_EQ(DescribeOpenFile(file), c.Kind) << c.Path;
    CloseText(file);
  }
}

TEST_F(TextFileTest, ErrorsOfTheFileState) {
  TextFile file;
  ShortString line = "kept?";
  ReadLine(file, line);
  EXPECT_EQ(TakeIoError(), 104);
  EXPECT_TRUE(line.Empty());
  EXPECT_TRUE(TextEof(file));
  EXPECT_EQ(TakeIoError(), 104);
  WriteText(file, "x");
  EXPECT_EQ(TakeIoError(), 105);
  CloseText(file);
  EXPECT_EQ(TakeIoError(), 103);

  const struct {
    void (*Open)(TextFile&);
    std::string Name;
    std::int32_t Code;
  } opens[] = {
      {OpenTextRead, dir_ + "/missing", 2},
      {OpenTextRead, dir_ + "/no/such", 3},
      {OpenTextWrite, dir_ + "/no/such", 3},
  };
  for (const auto& open : opens) {
    AssignText(file, ShortString(open.Name));
    open.Open(file);
    EXPECT_EQ(TakeIoError(), open.Code) << open.Name;
    EXPECT_EQ(file.Mode, TextMode::kClosed) << open.Name;
  }
}

TEST_F(TextFileTest, NothingHappensWhileAnErrorIsPending) {
  const std::string path = Write("data", "line\r\n");
  TextFile in;
  AssignText(in, ShortString(path));
  OpenTextRead(in);
  PendingIoError = 5;
  ShortString line;
  ReadLine(in, line);
  EXPECT_TRUE(line.Empty());
  EXPECT_TRUE(TextEof(in));
  PendingIoError = 0;
  ReadLine(in, line);
  EXPECT_EQ(line.Str(), "line");

  TextFile out;
  AssignText(out, ShortString(dir_ + "/out"));
  OpenTextWrite(out);
  WriteText(out, "a");
  PendingIoError = 5;
  WriteText(out, "b");
  WriteLineEnd(out);
  PendingIoError = 0;
  WriteNumber(out, -42);
  WriteChar(out, '!');
  CloseText(out);
  EXPECT_EQ(ReadAll(dir_ + "/out"), std::vector<std::string>{"a-42!"});

  // Closing is no write item: it still hands over the buffer, and the pending code stays.
  OpenTextWrite(out);
  WriteText(out, "kept");
  PendingIoError = 5;
  CloseText(out);
  EXPECT_EQ(TakeIoError(), 5);
  EXPECT_EQ(out.Mode, TextMode::kClosed);
  EXPECT_EQ(ReadAll(dir_ + "/out"), std::vector<std::string>{"kept"});
}

TEST_F(TextFileTest, AnEmptyNameTakesAStandardHandleThatClosingKeeps) {
  if (fcntl(0, F_GETFD) == -1 || fcntl(1, F_GETFD) == -1)
    GTEST_SKIP() << "the standard input or output is not open";
  TextFile in;
  OpenTextRead(in);
  EXPECT_EQ(in.Handle, 0);
  TextFile out;
  OpenTextWrite(out);
  EXPECT_EQ(out.Handle, 1);
  CloseText(in);
  CloseText(out);
  EXPECT_EQ(TakeIoError(), 0);
  EXPECT_NE(fcntl(0, F_GETFD), -1);
  EXPECT_NE(fcntl(1, F_GETFD), -1);
}

TEST_F(TextFileTest, ReadOnlyFileIsNotReplacedEvenByRoot) {
  const std::string path = Write("locked", "old");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  TextFile out;
  AssignText(out, ShortString(path));
  OpenTextWrite(out);
  EXPECT_EQ(TakeIoError(), 5);
  EXPECT_EQ(ReadAll(path), std::vector<std::string>{"old"});
}

// A file-size limit stands in for a full disk: the write cannot complete.
TEST_F(TextFileTest, DiskWriteThatCannotCompleteGives101) {
  const std::string path = dir_ + "/big";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallExceptionHandler();
    const rlimit limit{200, 200};
    setrlimit(RLIMIT_FSIZE, &limit);
    TextFile out;
    AssignText(out, ShortString(path));
    OpenTextWrite(out);
    for (int i = 0; i < 10 && PendingIoError == 0; ++i) {
      WriteText(out, ShortString(std::string(100, 'z')));
      WriteLineEnd(out);
    }
    CloseText(out);
    _exit(PendingIoError & 0xFF);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
}

}  // namespace
