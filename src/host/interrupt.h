// Interrupts: SIGINT, SIGTERM, SIGHUP and SIGPIPE end the program, as Ctrl-C did on OS/2, but first
// the running child (the program that RunHostProgram started), so that no child outlives it.
#pragma once

// What the program says when an interrupt ends it.
enum class InterruptReport {
  kLine,    // "duv2: interrupted by SIGTERM" (the signal's name) and a line feed on standard error;
            // nothing after SIGPIPE
  kSilent,  // nothing: the parent reports
};

// When an interrupt ends the program.
enum class InterruptMode {
  // With no child running, at once; with one, the child is ended and, once RunHostProgram has
  // reaped it, the program.
  kEndAtOnce,
  // Never by itself: the child is ended, RunHostProgram returns as usual after reaping it, and the
  // caller polls PendingInterrupt. Blocking waits in the platform layer stop early.
  kDeferred,
};

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE, in mode kEndAtOnce. An interrupt
// passes SIGTERM on to the running child; the same signal again passes SIGKILL. (A terminal's
// Ctrl-C reaches the whole foreground group while each parent passes SIGTERM on, so only a repeat
// of one signal means "hurry".) A signal that the process inherited as ignored stays ignored, for
// it and its children: a run under nohup survives a hangup.
void InstallInterruptHandlers(InterruptReport report);
// Back to kEndAtOnce with an interrupt pending (and no child running) ends the program at once.
void SetInterruptMode(InterruptMode mode);
// The mode given until the scope ends, then the one before it again (as SetInterruptMode sets it).
class ScopedInterruptMode {
 public:
  explicit ScopedInterruptMode(InterruptMode mode);
  ~ScopedInterruptMode();
  ScopedInterruptMode(const ScopedInterruptMode&) = delete;
  ScopedInterruptMode& operator=(const ScopedInterruptMode&) = delete;

 private:
  InterruptMode previous_;
};
// 0, or the number of the first interrupt signal that arrived.
int PendingInterrupt();
// With an interrupt pending: writes the report line (kLine) and ends the process with 128 plus the
// signal number at once, without the exit steps and without atexit handlers, as Ctrl-C did.
[[noreturn]] void EndForInterrupt();

// A write to the standard output or error that failed (a full disk, /dev/full, an I/O error): in
// mode kDeferred the output is lost as after SIGPIPE, and the run ends as SIGPIPE ends it, at the
// caller's next poll. Returns true when that interrupt is pending now; false in mode kEndAtOnce
// (or with SIGPIPE ignored), where the caller reports the write's own error.
bool InterruptForLostOutput();

// RunHostProgram's side. Both with every signal blocked.
// pid is the child just started; it is ended at once when an interrupt is already pending.
void WatchChild(int pid);
// The watched child has ended and is about to be reaped: interrupts no longer reach it.
void ForgetChild();
// After reaping, in mode kEndAtOnce with an interrupt pending: EndForInterrupt. Otherwise nothing.
void HonourPendingInterrupt();

// The batch's side (worker.h): the workers that run at once, each watched from its start until it
// is reaped. An interrupt passes SIGTERM on to every watched worker as it does to the child, and
// the same signal again SIGKILL; a worker watched while an interrupt is pending gets SIGTERM at
// once. Each with every signal blocked.
constexpr int kMaxWatchedWorkers = 256;
// False when kMaxWatchedWorkers are watched already.
bool WatchWorker(int pid);
void ForgetWorker(int pid);
// In a new worker: the workers its parent watches are not its own.
void ForgetAllWorkers();
