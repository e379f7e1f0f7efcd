// Signals held back for the life of a scope. Only platform sources include this.
#pragma once

#include <cstddef>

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
