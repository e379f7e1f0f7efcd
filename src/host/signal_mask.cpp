#include "host/signal_mask.h"

#include <signal.h>

#include <cstring>

SignalMaskGuard::SignalMaskGuard(HeldSignals held) {
  static_assert(sizeof(sigset_t) <= kMaskBytes);
  sigset_t blocked;
  int how = SIG_SETMASK;
  if (held == HeldSignals::kAll) {
    sigfillset(&blocked);
  } else {
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGPIPE);
    how = SIG_BLOCK;
  }
  sigset_t previous;
  sigprocmask(how, &blocked, &previous);
  std::memcpy(previous_, &previous, sizeof previous);
}

SignalMaskGuard::~SignalMaskGuard() {
  sigset_t previous;
  std::memcpy(&previous, previous_, sizeof previous);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}
