#include "host/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>

#include "host/signal_mask.h"

namespace {

// SIGPIPE: a reader of the standard output or error that went away (a pipe into "head -1") ends a
// conversion as an interrupt does, so that what it made is removed; by default it would end the
// program in the middle of a step.
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The handler may run between any two instructions of the program: all it shares is here.
volatile sig_atomic_t Pending = 0;         // the first interrupt signal, 0 when none
volatile sig_atomic_t Child = 0;           // the running child's pid, 0 when none
volatile sig_atomic_t ChildInterrupt = 0;  // the signal for which the child got SIGTERM
volatile sig_atomic_t EndAtOnce = 1;       // the mode is kEndAtOnce
volatile sig_atomic_t ReportWithLine = 1;  // the report is kLine
// The watched workers' pids (0: a free place) and the signal for which they got SIGTERM.
volatile sig_atomic_t Workers[kMaxWatchedWorkers] = {};
volatile sig_atomic_t WorkerInterrupt = 0;

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGPIPE:
      return "SIGPIPE";
    default:
      return "SIGHUP";
  }
}

void PassOn(int signal) {
  if (ChildInterrupt == 0) {
    ChildInterrupt = signal;
    kill(static_cast<pid_t>(Child), SIGTERM);
  } else if (ChildInterrupt == signal) {
    kill(static_cast<pid_t>(Child), SIGKILL);
  }
}

// A worker stops the way the program does: it ends its own archiver and removes what it made.
void PassOnToWorkers(int signal) {
  int sent = SIGTERM;
  if (WorkerInterrupt == 0)
    WorkerInterrupt = signal;
  else if (WorkerInterrupt == signal)
    sent = SIGKILL;
  else
    return;
  for (const volatile sig_atomic_t& pid : Workers) {
    if (pid != 0)
      kill(static_cast<pid_t>(pid), sent);
  }
}

void InterruptHandler(int signal) {
  // Every later write to the pipe raises SIGPIPE again; that is no user asking to hurry.
  if (signal == SIGPIPE && Pending != 0)
    return;
  const int savedErrno = errno;
  if (Pending == 0)
    Pending = signal;
  PassOnToWorkers(signal);
  if (Child != 0)
    PassOn(signal);
  else if (EndAtOnce != 0)
    EndForInterrupt();
  errno = savedErrno;
}

}  // namespace

void InstallInterruptHandlers(InterruptReport report) {
  ReportWithLine = report == InterruptReport::kLine;
  EndAtOnce = 1;
  struct sigaction action {};
  action.sa_handler = InterruptHandler;
  // No SA_RESTART: a blocking wait must come back so that its caller can see the interrupt. The
  // interrupt signals are masked in the handler, so passing on to the child never nests.
  sigemptyset(&action.sa_mask);
  for (int signal : kInterruptSignals)
    sigaddset(&action.sa_mask, signal);
  for (int signal : kInterruptSignals) {
    struct sigaction inherited {};
    sigaction(signal, nullptr, &inherited);
    if (inherited.sa_handler != SIG_IGN)
      InstallSignalAction(signal, action);
  }
}

void SetInterruptMode(InterruptMode mode) {
  EndAtOnce = mode == InterruptMode::kEndAtOnce;
  // Set before the check: an interrupt in between finds the new mode and ends the program itself.
  if (EndAtOnce != 0 && Pending != 0 && Child == 0)
    EndForInterrupt();
}

ScopedInterruptMode::ScopedInterruptMode(InterruptMode mode)
    : previous_(EndAtOnce != 0 ? InterruptMode::kEndAtOnce : InterruptMode::kDeferred) {
  SetInterruptMode(mode);
}

ScopedInterruptMode::~ScopedInterruptMode() {
  SetInterruptMode(previous_);
}

int PendingInterrupt() {
  return Pending;
}

// Runs from the handler too: only write and _exit, the line built by hand.
void EndForInterrupt() {
  const int signal = Pending;
  // After SIGPIPE the line has nowhere to go, or goes beside a pipeline that ended on purpose.
  if (ReportWithLine != 0 && signal != SIGPIPE) {
    char line[64];
    std::size_t length = 0;
    for (const char* part : {"duv2: interrupted by ", SignalName(signal), "\n"}) {
      while (*part != '\0')
        line[length++] = *part++;
    }
    const ssize_t ignored = write(STDERR_FILENO, line, length);
    (void)ignored;
  }
  _exit(128 + signal);
}

void WatchChild(int pid) {
  Child = pid;
  ChildInterrupt = 0;
  if (Pending != 0)
    PassOn(Pending);
}

void ForgetChild() {
  Child = 0;
}

void HonourPendingInterrupt() {
  if (Pending != 0 && EndAtOnce != 0)
    EndForInterrupt();
}

bool InterruptForLostOutput() {
  if (EndAtOnce != 0)
    return false;
  raise(SIGPIPE);
  return Pending != 0;
}

bool WatchWorker(int pid) {
  for (volatile sig_atomic_t& place : Workers) {
    if (place == 0) {
      place = pid;
      if (Pending != 0)
        kill(static_cast<pid_t>(pid), SIGTERM);
      return true;
    }
  }
  return false;
}

void ForgetWorker(int pid) {
  for (volatile sig_atomic_t& place : Workers) {
    if (place == pid)
      place = 0;
  }
}

void ForgetAllWorkers() {
  for (volatile sig_atomic_t& place : Workers)
    place = 0;
  WorkerInterrupt = 0;
}
