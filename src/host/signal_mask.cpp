#include "host/signal_mask.h"

#include <signal.h>

#include <cstring>

namespace {

// Written before any child is started, read by the children between vfork and exec.
volatile sig_atomic_t gOwnHandler[NSIG] = {};

}  // namespace

int InstallSignalAction(int signal, const struct sigaction& action) {
  const int result = sigaction(signal, &action, nullptr);
  if (result == 0 && signal > 0 && signal < NSIG)
    gOwnHandler[signal] = action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN ? 1 : 0;
  return result;
}

bool HoldsOwnHandler(int signal) {
  return signal > 0 && signal < NSIG && gOwnHandler[signal] != 0;
}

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
