#include "duv2cmd/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

TEST(SplitCommandLine, WordsQuotesAndOutputFile) {
  struct Case {
    const char* Line;
    std::vector<std::string> Words;
    OutputTarget Output;
    const char* File;
  };
  const Case cases[] = {
      {"", {}, OutputTarget::kInherited, ""},
      {" \t ", {}, OutputTarget::kInherited, ""},
      {"UNZIP.EXE  -v\tC:\\WORK\\DATA.ZIP ",
       {"UNZIP.EXE", "-v", "C:\\WORK\\DATA.ZIP"},
       OutputTarget::kInherited,
       ""},
      {"a \"b  c\" d", {"a", "b  c", "d"}, OutputTarget::kInherited, ""},
      {"a\"b c\"d", {"ab cd"}, OutputTarget::kInherited, ""},
      {"a \"\" b", {"a", "", "b"}, OutputTarget::kInherited, ""},
      {"a \"unclosed  end", {"a", "unclosed  end"}, OutputTarget::kInherited, ""},
      {"x > NUL", {"x"}, OutputTarget::kReplaceFile, "NUL"},
      {"x >out y", {"x", "y"}, OutputTarget::kReplaceFile, "out"},
      {"x>out", {"x"}, OutputTarget::kReplaceFile, "out"},
      {"x >> log", {"x"}, OutputTarget::kAppendToFile, "log"},
      {"x \">\" y", {"x", ">", "y"}, OutputTarget::kInherited, ""},
      {"x > \"my file\"", {"x"}, OutputTarget::kReplaceFile, "my file"},
      {"x > a > b", {"x"}, OutputTarget::kReplaceFile, "b"},
      {"a;b & $(c) `d` | e", {"a;b", "&", "$(c)", "`d`", "|", "e"}, OutputTarget::kInherited, ""},
  };
  for (const Case& c : cases) {
    const CommandWords split = SplitCommandLine(c.Line);
    EXPECT_EQ(split.Words, c.Words) << c.Line;
    EXPECT_EQ(split.Output, c.Output) << c.Line;
    EXPECT_EQ(split.OutputFile, c.File) << c.Line;
    EXPECT_FALSE(split.MissingOutputFile) << c.Line;
  }
  EXPECT_TRUE(SplitCommandLine("x >").MissingOutputFile);
  EXPECT_TRUE(SplitCommandLine("x > ").MissingOutputFile);
}

// A program found once is taken again only while it is still a program on the same search path.
TEST(FindProgram, LooksAgainWhenTheProgramFoundBeforeIsGoneOrThePathChanged) {
  const ScratchDir scratch("duv2-find");
  const std::string first = scratch.Path() + "/first";
  const std::string second = scratch.Path() + "/second";
  mkdir(first.c_str(), 0755);
  mkdir(second.c_str(), 0755);
  const auto makeProgram = [](const std::string& path) {
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), 0755);
  };
  const char* saved = std::getenv("PATH");
  const std::string savedPath = saved == nullptr ? "" : saved;
  setenv("PATH", (first + ":" + second).c_str(), 1);
  std::string host;
  makeProgram(second + "/tool");
  EXPECT_TRUE(FindProgram("TOOL.EXE", host));
  EXPECT_EQ(host, second + "/tool");
  unlink((second + "/tool").c_str());
  makeProgram(first + "/TOOL");
  EXPECT_TRUE(FindProgram("TOOL.EXE", host));
  EXPECT_EQ(host, first + "/TOOL");
  chmod((first + "/TOOL").c_str(), 0644);
  EXPECT_FALSE(FindProgram("TOOL.EXE", host));
  makeProgram(first + "/tool");
  makeProgram(second + "/tool");
  setenv("PATH", second.c_str(), 1);
  EXPECT_TRUE(FindProgram("TOOL.EXE", host));
  EXPECT_EQ(host, second + "/tool");
  setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
