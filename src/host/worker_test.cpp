#include "host/worker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/host_files.h"
#include "host/interrupt.h"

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

[[noreturn]] void TakeOrdersAndReport() {
  const std::string dir = ScratchDir();
  const std::string kept = dir + "/KEPT.LOG";
  WorkerStart start = StartWorker();
  if (start.Pid == 0) {
    std::uint32_t order = 0;
    while (TakeOrder(start.Orders, order)) {
      ClearWorkerLog();
      WriteAll(STDOUT_FILENO, "out " + std::to_string(order) + "\n");
      WriteAll(STDERR_FILENO, "err\n");
      char byte = 0;
      const bool noInput = read(STDIN_FILENO, &byte, 1) == 0;
      // What the log holds is written out when asked for, and not after; the log of the
      // order before is gone.
      if (order == 2 && KeepWorkerLog(kept) != 0)
        _exit(8);
      WriteAll(STDOUT_FILENO, "late\n");
      const std::string report =
          order == 2 ? std::string(kMaxWorkerReport + 10, 'r') : "order " + std::to_string(order);
      if (!noInput || SendWorkerReport(start.Reports, report) != 0)
        _exit(9);
    }
    _exit(7);
  }
  std::vector<std::string> reports;
  for (std::uint32_t order : {1U, 2U, 3U}) {
    std::string report;
    if (GiveOrder(start.Orders, order) != 0 || WaitForReport({&start.Reports}, -1) != 0 ||
        !TakeWorkerReport(start.Reports, report))
      _exit(1);
    reports.push_back(report);
  }
  // No more orders: the worker ends, and its pipe says so.
  start.Orders.Close();
  std::string none;
  const bool ended =
      WaitForReport({&start.Reports}, -1) == 0 && !TakeWorkerReport(start.Reports, none);
  const int status = ReapWorker(start.Pid);
  start.Reports.Close();
  std::string text;
  const bool ok = ended && status == 7 &&
                  reports == std::vector<std::string>{"order 1", std::string(kMaxWorkerReport, 'r'),
                                                      "order 3"} &&
                  ReadHostFile(kept, text) == 0 && text == "out 2\nerr\n";
  RemoveHostFile(kept);
  RemoveEmptyHostDirectory(dir);
  _exit(ok ? 0 : 1);
}

TEST(WorkerDeathTest, TakesOrdersOnAFreshLogWithNoInputAndReportsOnEach) {
  EXPECT_EXIT(TakeOrdersAndReport(), ::testing::ExitedWithCode(0), "^$");
}

TEST(WorkerDeathTest, AWaitWithATimeoutComesBackWithoutAReport) {
  EXPECT_EXIT(
      {
        const WorkerStart start = StartWorker();
        if (start.Pid == 0) {
          for (;;)
            pause();
        }
        const bool none = WaitForReport({&start.Reports}, 50) < 0;
        kill(start.Pid, SIGKILL);
        std::string report;
        const bool ended =
            WaitForReport({&start.Reports}, -1) == 0 && !TakeWorkerReport(start.Reports, report);
        _exit(none && ended && ReapWorker(start.Pid) == 128 + SIGKILL ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST(WorkerDeathTest, AnInterruptReachesEveryWorkerAlsoOneWaitingForAnOrder) {
  EXPECT_EXIT(
      {
        InstallInterruptHandlers(InterruptReport::kSilent);
        SetInterruptMode(InterruptMode::kDeferred);
        std::vector<WorkerStart> started;
        for (int i = 0; i < 3; ++i) {
          WorkerStart start = StartWorker();
          if (start.Pid == 0) {
            std::uint32_t order = 0;
            const bool ordered = TakeOrder(start.Orders, order);
            _exit(!ordered && PendingInterrupt() != 0 ? 128 + PendingInterrupt() : 1);
          }
          started.push_back(std::move(start));
        }
        // The workers wait for orders until the program's handler passes the interrupt on.
        usleep(100000);
        raise(SIGINT);
        for (const WorkerStart& start : started) {
          std::string report;
          while (WaitForReport({&start.Reports}, -1) != 0) {
          }
          if (TakeWorkerReport(start.Reports, report) || ReapWorker(start.Pid) != 128 + SIGTERM)
            _exit(1);
        }
        _exit(PendingInterrupt() == SIGINT ? 0 : 1);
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

}  // namespace
