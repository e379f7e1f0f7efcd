#include "os2/process_environment.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "os2/drive_table.h"

namespace {

void StartWith(std::vector<std::string> args) {
  args.insert(args.begin(), "duv2");
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  EXPECT_FALSE(StartDrives());
  EXPECT_FALSE(StartProcess(static_cast<int>(args.size()), argv.data()));
}

TEST(ProgramArg, EachHostArgumentIsOneWordAsItStands) {
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::string> Words;  // ProgramArg(1), (2), ...; then one empty
  };
  const Case cases[] = {
      {{"my file.zip", "out dir"}, {"my file.zip", "out dir"}},
      {{"  a.zip  ", "a\tb\nc"}, {"  a.zip  ", "a\tb\nc"}},
      {{"x!y\x7fz\xa0w\xff"}, {"x!y\x7fz\xa0w\xff"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    StartWith(c.Args);
    EXPECT_EQ(ProgramArgCount(), static_cast<int>(c.Words.size()));
    int n = 1;
    for (const std::string& word : c.Words)
      EXPECT_EQ(ProgramArg(n++).Str(), word) << word;
    EXPECT_TRUE(ProgramArg(n).Empty());
  }
  StartWith({"", "b"});
  EXPECT_EQ(ProgramArgCount(), 2);
  EXPECT_TRUE(ProgramArg(1).Empty());
  EXPECT_EQ(ProgramArg(2).Str(), "b");
  StartWith({std::string(300, 'w'), std::string(255, 'v')});
  EXPECT_EQ(ProgramArg(1).Str(), std::string(255, 'w'));
  EXPECT_FALSE(ProgramArgFits(1));
  EXPECT_TRUE(ProgramArgFits(2));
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

// The comparison reads the kernel's figure only when the heap's free bytes fall short, and must
// come out as the full figure's would.
TEST(AvailableMemory, BelowAgreesWithTheFigure) {
  const std::int32_t bytes = AvailableMemory();
  for (const std::int32_t threshold : {1, 4096, bytes / 2, INT32_MAX}) {
    EXPECT_EQ(AvailableMemoryBelow(threshold), AvailableMemory() < threshold) << threshold;
  }
}

// A process held to one processor must count one, whatever the machine has: a count of the
// machine's processors instead would start more jobs than may run.
TEST(UsableProcessors, CountsTheAffinityMask) {
  EXPECT_GE(UsableProcessors(), 1);
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int first = 0;
  while (!CPU_ISSET(first, &allowed))
    ++first;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
      _exit(2);
    _exit(UsableProcessors() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
