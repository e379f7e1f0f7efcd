#include "host/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/host_process.h"

// Every case runs in a process of its own: the handlers and the pending interrupt belong to the
// whole process, and an interrupt ends it.
namespace {

const std::string kChild = std::string(DUV2_TEST_PROGRAMS_DIR) + "/child_status";

struct Signal {
  int Number;
  const char* Name;
};
const Signal kSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

HostRun RunChild(const std::string& text) {
  return RunHostProgram(kChild, {kChild, text});
}

void Say(const std::string& text) {
  std::fputs(text.c_str(), stderr);
}

TEST(InterruptDeathTest, EndsAtOnceWithNoChildAndAfterReapingTheChild) {
  for (const Signal& s : kSignals) {
    const std::string line = std::string("^duv2: interrupted by ") + s.Name + "\n$";
    EXPECT_EXIT(
        {
          InstallInterruptHandlers(InterruptReport::kLine);
          raise(s.Number);
          _exit(1);
        },
        ::testing::ExitedWithCode(128 + s.Number), line)
        << s.Name;
    EXPECT_EXIT(
        {
          InstallInterruptHandlers(InterruptReport::kLine);
          RunChild("interrupt " + std::to_string(s.Number));
          _exit(1);
        },
        ::testing::ExitedWithCode(128 + s.Number), line)
        << s.Name;
    EXPECT_EXIT(
        {
          InstallInterruptHandlers(InterruptReport::kSilent);
          RunChild("interrupt " + std::to_string(s.Number));
          _exit(1);
        },
        ::testing::ExitedWithCode(128 + s.Number), "^$")
        << s.Name;
  }
}

// The first interrupt counts; one pending before a start ends that child at once.
TEST(InterruptDeathTest, DeferredEndsTheChildAndLeavesTheRestToTheCaller) {
  for (const Signal& s : kSignals) {
    const int other = s.Number == SIGTERM ? SIGINT : SIGTERM;
    EXPECT_EXIT(
        {
          InstallInterruptHandlers(InterruptReport::kLine);
          SetInterruptMode(InterruptMode::kDeferred);
          const HostRun first = RunChild("interrupt " + std::to_string(s.Number));
          raise(other);
          const HostRun second = RunChild("wait");
          HonourPendingInterrupt();
          Say("first " + std::to_string(first.Started) + " " + std::to_string(first.Status) +
              ", second " + std::to_string(second.Started) + " " + std::to_string(second.Status) +
              ", pending " + std::to_string(PendingInterrupt()) + "\n");
          SetInterruptMode(InterruptMode::kEndAtOnce);
          _exit(1);
        },
        ::testing::ExitedWithCode(128 + s.Number),
        "^first 1 143, second 1 143, pending " + std::to_string(s.Number) +
            "\nduv2: interrupted by " + s.Name + "\n$")
        << s.Name;
  }
}

TEST(InterruptDeathTest, TheSameSignalAgainKillsAChildThatHoldsOn) {
  EXPECT_EXIT(
      {
        InstallInterruptHandlers(InterruptReport::kSilent);
        SetInterruptMode(InterruptMode::kDeferred);
        const HostRun run = RunChild("insist " + std::to_string(SIGTERM));
        Say("status " + std::to_string(run.Status) + "\n");
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "^status 137\n$");
}

TEST(InterruptDeathTest, AnInheritedIgnoreStaysForTheProgramAndItsChildren) {
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        InstallInterruptHandlers(InterruptReport::kLine);
        raise(SIGHUP);
        Say("child " + std::to_string(RunChild("raise " + std::to_string(SIGHUP)).Status) + "\n");
        raise(SIGTERM);
        _exit(1);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "^child 0\nduv2: interrupted by SIGTERM\n$");
}

}  // namespace
