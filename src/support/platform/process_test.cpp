#include "support/platform/process.h"
#include "support/platform/process_testing.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "support/platform/dos_error.h"
#include "support/platform/drive_table.h"

namespace {

const std::string kChild = std::string(DUV2_TEST_PROGRAMS_DIR) + "/child_status";

void StartWith(std::vector<std::string> args) {
  args.insert(args.begin(), "duv2");
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  StartDrives();
  StartProcess(static_cast<int>(args.size()), argv.data());
}

TEST(ProgramArg, SplitsTheJoinedHostArgumentsAtBytes1To32) {
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::string> Words;  // ProgramArg(1), (2), ...; then one empty
  };
  const Case cases[] = {
      {{"  a.zip   c:\\out  -x "}, {"a.zip", "c:\\out", "-x"}},
      {{"a.zip\tc:\\out"}, {"a.zip", "c:\\out"}},
      {{"\"my file.zip\""}, {"\"my", "file.zip\""}},
      {{"a b", "c"}, {"a", "b", "c"}},
      {{"x\x01y\x1fz"}, {"x", "y", "z"}},
      {{"x!y\x7fz\xa0w\xff"}, {"x!y\x7fz\xa0w\xff"}},
      {{}, {}},
      {{"", ""}, {}},
  };
  for (const Case& c : cases) {
    StartWith(c.Args);
    int n = 1;
    for (const std::string& word : c.Words)
      EXPECT_EQ(ProgramArg(n++).Str(), word) << word;
    EXPECT_TRUE(ProgramArg(n).Empty());
  }
  StartWith({std::string(300, 'w') + " b"});
  EXPECT_EQ(ProgramArg(1).Str(), std::string(255, 'w'));
  EXPECT_EQ(ProgramArg(2).Str(), "b");
}

TEST(ProgramArg, ZeroIsTheProgramsOwnFileOnItsDrive) {
  StartWith({});
  const std::string self = ProgramArg(0).Str();
  ASSERT_GE(self.size(), 3u);
  EXPECT_EQ(self.substr(1, 2), ":\\");
  EXPECT_TRUE(self.ends_with("\\duv2_unit_tests")) << self;
}

TEST(GetEnvVar, MatchesTheWholeNameIgnoringCase) {
  unsetenv("COMSPEC");
  setenv("COMSPECX", "1", 1);
  EXPECT_TRUE(GetEnvVar("COMSPEC").Empty());
  setenv("ComSpec", "C:\\OS2\\CMD.EXE", 1);
  EXPECT_EQ(GetEnvVar("COMSPEC").Str(), "C:\\OS2\\CMD.EXE");
  EXPECT_EQ(GetEnvVar("comspecx").Str(), "1");
  EXPECT_TRUE(GetEnvVar("COMSPE").Empty());
  EXPECT_TRUE(GetEnvVar("DUV2_SURELY_UNSET").Empty());
  setenv("DUV2_LONG", std::string(300, 'v').c_str(), 1);
  EXPECT_EQ(GetEnvVar("duv2_long").Length(), 255);
}

TEST(ExecProgram, GivesTheExitCodeOrTheSignalAndKeepsItAfterAFailedStart) {
  EXPECT_EQ(LastExitCode(), 0);
  ExecProgram(kChild.c_str(), "exit 3");
  EXPECT_EQ(DosError, 0);
  EXPECT_EQ(LastExitCode(), 3);

  const ScratchDir scratch("duv2-process");
  const std::string& dir = scratch.Path();
  const std::string plain = dir + "/plain";
  const std::string garbage = dir + "/garbage";
  std::ofstream(plain) << "data\n";
  std::ofstream(garbage) << "no program header\n";
  chmod(plain.c_str(), 0644);
  chmod(garbage.c_str(), 0755);
  struct Case {
    std::string Path;
    std::int32_t Code;
  };
  const Case failures[] = {
      {"", 2}, {dir + "/missing", 2}, {plain, 5}, {dir, 5}, {garbage, 193},
  };
  for (const Case& c : failures) {
    ExecProgram(ShortString(std::string_view(c.Path)), "exit 9");
    EXPECT_EQ(DosError, c.Code) << c.Path;
    EXPECT_EQ(LastExitCode(), 3) << c.Path;
  }

  ExecProgram(kChild.c_str(), "signal 15");
  EXPECT_EQ(DosError, 0);
  EXPECT_EQ(LastExitCode(), 128 + SIGTERM);
}

TEST(ExecProgram, PassesTheTextAsOneArgumentAndTheOrdinarySignals) {
  const ScratchDir scratch("duv2-process");
  const std::string& dir = scratch.Path();
  const std::string record = dir + "/record";
  signal(SIGXFSZ, SIG_IGN);
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, nullptr);
  ExecProgram(kChild.c_str(), ShortString(std::string_view("record " + record)));
  sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
  ASSERT_EQ(DosError, 0);
  EXPECT_EQ(LastExitCode(), 0);
  std::ifstream in(record);
  std::string count, text, xfsz, mask;
  std::getline(in, count);
  std::getline(in, text);
  std::getline(in, xfsz);
  std::getline(in, mask);
  EXPECT_EQ(count, "2");
  EXPECT_EQ(text, "record " + record);
  EXPECT_EQ(xfsz, "default");
  EXPECT_EQ(mask, "no mask");
}

// Files and directories of the program and of the programs it starts are its user's alone while
// the switch is on; off, the permissions the process started with come back.
TEST(SetPrivateFileCreation, MasksGroupAndOthersForTheProcessAndItsChildren) {
  const ScratchDir scratch("duv2-process");
  const std::string& dir = scratch.Path();
  const mode_t outside = umask(027);
  auto modeOf = [](const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
  };
  SetPrivateFileCreation(true);
  std::ofstream(dir + "/own") << "x";
  mkdir((dir + "/sub").c_str(), 0777);
  ExecProgram(kChild.c_str(), ShortString(std::string_view("record " + dir + "/child")));
  SetPrivateFileCreation(false);
  std::ofstream(dir + "/after") << "x";
  EXPECT_EQ(modeOf(dir + "/own"), 0600u);
  EXPECT_EQ(modeOf(dir + "/sub"), 0700u);
  EXPECT_EQ(modeOf(dir + "/child"), 0600u);
  EXPECT_EQ(modeOf(dir + "/after"), 0640u);
  umask(outside);
}

// An archiver that masks the modes it restores gives back a group-writable file only with no umask
// at all; the start umask still comes back afterwards, whichever mask was set first.
TEST(SetUnmaskedFileCreation, LeavesEveryBitToTheProcessAndItsChildren) {
  const ScratchDir scratch("duv2-process");
  const std::string& dir = scratch.Path();
  auto modeOf = [](const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
  };
  const mode_t outside = umask(027);
  SetUnmaskedFileCreation();
  mkdir((dir + "/shared").c_str(), 0777);
  ExecProgram(kChild.c_str(), ShortString(std::string_view("record " + dir + "/child")));
  SetPrivateFileCreation(true);
  std::ofstream(dir + "/private") << "x";
  SetPrivateFileCreation(false);
  std::ofstream(dir + "/after") << "x";
  EXPECT_EQ(modeOf(dir + "/shared"), 0777u);
  EXPECT_EQ(modeOf(dir + "/child"), 0666u);
  EXPECT_EQ(modeOf(dir + "/private"), 0600u);
  EXPECT_EQ(modeOf(dir + "/after"), 0640u);
  umask(outside);
}

// The figure is checked against the kernel's own count of free memory, read another way: a
// figure that cannot be read, or one that wraps past the cap, would be far below it.
TEST(AvailableMemory, IsAtLeastTheFreeMemoryUpToTheCap) {
  struct sysinfo machine {};
  ASSERT_EQ(sysinfo(&machine), 0);
  const long long freeBytes =
      static_cast<long long>(machine.freeram) * static_cast<long long>(machine.mem_unit);
  const std::int32_t bytes = AvailableMemory();
  if (freeBytes > 2LL * INT32_MAX) {
    EXPECT_EQ(bytes, INT32_MAX) << freeBytes;
  } else {
    // Free memory moves while the test runs; half of it is a margin that nothing else takes.
    EXPECT_GE(bytes, freeBytes / 2) << freeBytes;
  }
}

}  // namespace
