// Workers: forked copies of the program that convert archive after archive of a batch, each as
// the program hands it an order, while the program waits for their reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/unique_fd.h"

// One end of a pipe between the program and a worker, which it alone holds: closed when it goes,
// or by Close. Only the services below reach the descriptor.
class WorkerPipe {
 public:
  WorkerPipe() = default;
  bool IsOpen() const { return end_.Valid(); }
  // Closes the end (nothing when it is closed). The program's end of a worker's orders pipe closed,
  // the worker ends once it has reported on its last order; its end of the reports pipe is closed
  // once the worker is reaped. A worker closes the ends of the other workers' pipes that it
  // inherited.
  void Close() { end_.Reset(-1); }

 private:
  friend struct WorkerPipeAccess;
  explicit WorkerPipe(UniqueFd end) : end_(std::move(end)) {}
  UniqueFd end_;
};

// The outcome of StartWorker. Orders: the orders pipe, its writing end in the program and its
// reading end in the worker; Reports: the reports pipe, its reading end in the program and its
// writing end in the worker.
struct WorkerStart {
  int Pid = -1;  // in the program: the worker's pid; in the worker: 0; -1 when none started
  WorkerPipe Orders;
  WorkerPipe Reports;
  int Error = 0;  // the OS/2 code of a failure to start
};

// Forks a worker, which goes on from the call as a copy of the program: the same current
// directory, globals and handlers, its standard output and error on a log held in memory (see
// ClearWorkerLog and KeepWorkerLog) and its standard input on the null device, so that archivers
// of several workers never read the terminal at once. An interrupt (interrupt.h) reaches the
// worker from the moment it exists until it is reaped, and the worker gets SIGTERM when the
// program dies, even by SIGKILL. The programs the worker starts inherit neither the log's own
// handle nor the pipes; a worker started later does inherit the program's ends of this one's.
WorkerStart StartWorker();

// In the worker: waits for the program's next order. False when the program closed the pipe, or
// when an interrupt came before or during the wait.
bool TakeOrder(const WorkerPipe& orders, std::uint32_t& order);
// In the program: hands the worker an order; 0 or the OS/2 code.
int GiveOrder(const WorkerPipe& orders, std::uint32_t order);

// In the worker: empties its log, for the next order's output.
void ClearWorkerLog();
// In the worker: writes what its log holds so far to the host file logFile (created, or
// replaced, readable by the user alone); 0 or the OS/2 code. A log that is not kept goes with the
// worker, and nothing of it ever reaches the disk.
int KeepWorkerLog(const std::string& logFile);
// In the program: writes what the kept log logFile holds to the standard output; 0 or the OS/2
// code.
int ShowWorkerLog(const std::string& logFile);

// The longest report a worker hands over; a longer one is cut there, so that one report always
// fits in the pipe and sending it never waits for the program to read.
constexpr std::size_t kMaxWorkerReport = 32768;
// In the worker: sends one report; 0 or the OS/2 code. One report at a time: the next only once
// the program has taken this one (it has given the next order).
int SendWorkerReport(const WorkerPipe& reports, const std::string& bytes);

// In the program: waits until one of the reports pipes holds a report or its worker has ended, at
// most timeoutMs milliseconds (a negative value: as long as it takes), or until a signal arrives
// during the wait. Returns the place in reports of a pipe that is ready, or -1. An interrupt that
// came before does not end the wait: every worker ends at it, and then a pipe is ready.
int WaitForReport(const std::vector<const WorkerPipe*>& reports, int timeoutMs);
// In the program, for a reports pipe that is ready: its next report, or false when its worker
// ended without one (it has closed the pipe, or died).
bool TakeWorkerReport(const WorkerPipe& reports, std::string& bytes);
// In the program: reaps the worker pid once its reports pipe is closed, waiting for its end if
// need be. Returns its exit code, or 128 plus the signal that ended it. The worker is forgotten by
// the interrupt handler before it is reaped, so that its pid is never signalled once free.
int ReapWorker(int pid);
