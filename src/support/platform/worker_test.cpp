#include "support/platform/worker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/platform/interrupt.h"

// Every case runs in a process of its own: workers, handlers and the pending interrupt belong to
// the whole process.
namespace {

std::string ScratchDir() {
  int code = 0;
  std::string dir = MakeRunDirectory("/tmp/duv2-worker-test-", code);
  EXPECT_EQ(code, 0);
  return dir;
}

int WriteHostFile(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  return 0;
}

int ReadHostFile(const std::string& path, std::string& text) {
  std::ifstream file(path);
  if (!file)
    return 2;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  text = bytes.str();
  return 0;
}

void WriteAll(int handle, const std::string& text) {
  const ssize_t written = write(handle, text.data(), text.size());
  (void)written;
}

TEST(WorkerDeathTest, RunsOnItsLogWithNoInputAndHandsOverItsStatusAndReport) {
  EXPECT_EXIT(
      {
        const std::string dir = ScratchDir();
        const std::string kept = dir + "/KEPT.LOG";
        const std::string dropped = dir + "/DROPPED.LOG";
        for (const std::string& log : {kept, dropped}) {
          const WorkerStart start = StartWorker();
          if (start.Pid == 0) {
            WriteAll(STDOUT_FILENO, "out\n");
            WriteAll(STDERR_FILENO, "err\n");
            char byte = 0;
            const bool noInput = read(STDIN_FILENO, &byte, 1) == 0;
            // What the log holds is written out when asked for, and not after.
            if (log == kept && KeepWorkerLog(log) != 0)
              _exit(8);
            WriteAll(STDOUT_FILENO, "late\n");
            SendWorkerReport(start.Report, std::string(kMaxWorkerReport + 10, 'r'));
            _exit(noInput ? 7 : 9);
          }
          const WorkerEnd end = WaitForWorker(-1);
          const std::string report = TakeWorkerReport(start.Report);
          if (start.Pid <= 0 || end.Pid != start.Pid || end.Status != 7 ||
              report != std::string(kMaxWorkerReport, 'r'))
            _exit(1);
        }
        std::string text;
        const bool ok = ReadHostFile(kept, text) == 0 && text == "out\nerr\n" &&
                        ReadHostFile(dropped, text) != 0;
        RemoveHostFile(kept);
        RemoveEmptyHostDirectory(dir);
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST(WorkerDeathTest, AWaitWithATimeoutComesBackWithoutAWorker) {
  EXPECT_EXIT(
      {
        const WorkerStart start = StartWorker();
        if (start.Pid == 0) {
          for (;;)
            pause();
        }
        const bool none = WaitForWorker(50).Pid == 0;
        kill(start.Pid, SIGKILL);
        const WorkerEnd end = WaitForWorker(-1);
        _exit(none && end.Pid == start.Pid && end.Status == 128 + SIGKILL ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST(WorkerDeathTest, AnInterruptReachesEveryWorker) {
  EXPECT_EXIT(
      {
        InstallInterruptHandlers(InterruptReport::kSilent);
        SetInterruptMode(InterruptMode::kDeferred);
        int started[3] = {};
        for (int& pid : started) {
          const WorkerStart start = StartWorker();
          if (start.Pid == 0) {
            while (PendingInterrupt() == 0)
              usleep(1000);
            _exit(128 + PendingInterrupt());
          }
          pid = start.Pid;
        }
        raise(SIGINT);
        int ended = 0;
        while (ended < 3) {
          const WorkerEnd end = WaitForWorker(-1);
          if (end.Pid != 0 && end.Status != 128 + SIGTERM)
            _exit(1);
          ended += end.Pid != 0 ? 1 : 0;
        }
        _exit(PendingInterrupt() == SIGINT && started[2] > 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST(WorkerDeathTest, AWorkerIsToldWhenTheProgramDies) {
  int code = 0;
  const std::string dir = MakeRunDirectory("/tmp/duv2-worker-test-", code);
  ASSERT_EQ(code, 0);
  const std::string marker = dir + "/TOLD";
  EXPECT_EXIT(
      {
        InstallInterruptHandlers(InterruptReport::kSilent);
        SetInterruptMode(InterruptMode::kDeferred);
        const WorkerStart start = StartWorker();
        if (start.Pid == 0) {
          WriteHostFile(dir + "/READY", "");
          while (PendingInterrupt() == 0)
            usleep(1000);
          WriteHostFile(marker, std::to_string(PendingInterrupt()));
          _exit(0);
        }
        std::string ready;
        while (ReadHostFile(dir + "/READY", ready) != 0)
          usleep(1000);
        // Gone without a word to the worker, as after SIGKILL.
        _exit(3);
      },
      ::testing::ExitedWithCode(3), "^$");
  std::string told;
  for (int i = 0; i < 2000 && ReadHostFile(marker, told) != 0; ++i)
    usleep(5000);
  EXPECT_EQ(told, std::to_string(SIGTERM));
  RemoveHostFile(marker);
  RemoveHostFile(dir + "/READY");
  RemoveEmptyHostDirectory(dir);
}

TEST(WorkerTest, UsableProcessorsCountsTheAffinityMask) {
  EXPECT_GE(UsableProcessors(), 1);
}

}  // namespace
