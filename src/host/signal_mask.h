// Signals held back for the life of a scope. Only platform sources include this.
#pragma once

#include <cstddef>

struct sigaction;

// Installs action for signal as sigaction(2) does, and notes whether the signal now holds a
// handler of the program's own; returns what sigaction returned. The program changes the
// disposition of a signal that it gives a handler of its own only through this.
int InstallSignalAction(int signal, const struct sigaction& action);
// True when signal holds a handler that the program installed: a child about to run another
// program puts exactly those dispositions back to the default. Safe between vfork and exec.
bool HoldsOwnHandler(int signal);

// Which signals a SignalMaskGuard holds back: every one, or SIGPIPE besides those held already.
enum class HeldSignals { kAll, kPipe };

// Blocks held on construction and puts back, when the scope is left by any way, exactly the mask
// that was there before: a signal held already stays held, and one that arrived meanwhile is
// delivered then.
class SignalMaskGuard {
 public:
  explicit SignalMaskGuard(HeldSignals held);
  SignalMaskGuard(const SignalMaskGuard&) = delete;
  SignalMaskGuard& operator=(const SignalMaskGuard&) = delete;
  ~SignalMaskGuard();

 private:
  // The mask before, as the host's signal set, which this header does not see (signal_mask.cpp
  // checks that it fits).
  static constexpr std::size_t kMaskBytes = 128;
  unsigned char previous_[kMaskBytes] = {};
};
