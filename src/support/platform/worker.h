// Workers: forked copies of the program that each convert one archive of a batch while the
// program waits for them, and the host files through which they report.
#pragma once

#include <cstddef>
#include <string>

// The number of processors this process may run on (its affinity mask), at least 1.
int UsableProcessors();

// The outcome of StartWorker.
struct WorkerStart {
  int Pid = -1;  // in the program: the worker's pid; in the worker: 0; -1 when none started
  int Report =
      -1;         // the report pipe: its reading end in the program, its writing end in the worker
  int Error = 0;  // the OS/2 code of a failure to start
};

// Forks a worker, which goes on from the call as a copy of the program: the same current
// directory, globals and handlers, its standard output and error on a log held in memory (see
// KeepWorkerLog) and its standard input on the null device, so that archivers of several workers
// never read the terminal at once. An interrupt (interrupt.h) reaches the worker from the moment
// it exists, and the worker gets SIGTERM when the program dies, even by SIGKILL. The programs the
// worker starts inherit neither the log's own handle nor the report pipe.
WorkerStart StartWorker();
// In the worker: writes what its log holds so far to the host file logFile (created, or
// replaced, readable by the user alone); 0 or the OS/2 code. A log that is not kept goes with the
// worker, and nothing of it ever reaches the disk.
int KeepWorkerLog(const std::string& logFile);

// The longest report a worker hands over; a longer one is cut there, so that sending it never
// waits for the program to read.
constexpr std::size_t kMaxWorkerReport = 32768;
// In the worker: writes bytes to the report pipe and closes it; 0 or the OS/2 code.
int SendWorkerReport(int report, const std::string& bytes);
// In the program, once the worker has ended: what it sent (empty when nothing), and closes the
// pipe.
std::string TakeWorkerReport(int report);

// The outcome of WaitForWorker.
struct WorkerEnd {
  int Pid = 0;     // the worker that ended and was reaped; 0 when none did in time
  int Status = 0;  // its exit code, or 128 plus the signal that ended it
};

// Waits until a worker ends, at most timeoutMs milliseconds (a negative value: as long as it
// takes), or until an interrupt arrives. The worker is forgotten by the interrupt handler before
// it is reaped, so that its pid is never signalled once free.
WorkerEnd WaitForWorker(int timeoutMs);

// Turns: a lock that the workers of a batch hold one at a time. The program makes it before the
// workers start, which inherit it; the programs they start do not. Returns its handle (0 or more),
// or -1 with code set to the OS/2 code.
int MakeTurns(int& code);
// In a worker: waits until no other worker holds the turn, then holds it until GiveTurn or the
// worker's end. 0, or 95 when an interrupt (interrupt.h, mode kDeferred) came before or during the
// wait, or the OS/2 code.
int TakeTurn(int turns);
void GiveTurn(int turns);

// Makes a new directory, readable by the user alone, named prefix and six random characters;
// returns its host path, or an empty string with code set to the OS/2 code.
std::string MakeRunDirectory(const std::string& prefix, int& code);
// Removes the host file path, or the empty host directory path; 0 or the OS/2 code.
int RemoveHostFile(const std::string& path);
int RemoveEmptyHostDirectory(const std::string& path);
