#include "os2/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "host/signal_mask.h"
#include "os2/dos_error.h"
#include "scratch_dir.h"

namespace {

const std::string kChild = std::string(DUV2_TEST_PROGRAMS_DIR) + "/child_status";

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
  // Ignored as the program found it, or ignored again after a handler of the program's own: the
  // child ignores both too.
  signal(SIGHUP, SIG_IGN);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = [](int) {};
  InstallSignalAction(SIGUSR2, action);
  action.sa_handler = SIG_IGN;
  InstallSignalAction(SIGUSR2, action);
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, nullptr);
  ExecProgram(kChild.c_str(), ShortString(std::string_view("record " + record)));
  sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
  ASSERT_EQ(DosError, 0);
  EXPECT_EQ(LastExitCode(), 0);
  std::ifstream in(record);
  std::string count, text, xfsz, mask, ignored;
  std::getline(in, count);
  std::getline(in, text);
  std::getline(in, xfsz);
  std::getline(in, mask);
  std::getline(in, ignored);
  EXPECT_EQ(count, "2");
  EXPECT_EQ(text, "record " + record);
  EXPECT_EQ(xfsz, "default");
  EXPECT_EQ(mask, "no mask");
  std::set<int> numbers;
  std::istringstream words(ignored);
  for (int number = 0; words >> number;)
    numbers.insert(number);
  EXPECT_TRUE(numbers.count(SIGHUP) == 1 && numbers.count(SIGUSR2) == 1) << ignored;
  action.sa_handler = SIG_DFL;
  InstallSignalAction(SIGUSR2, action);
  signal(SIGHUP, SIG_DFL);
}

}  // namespace
