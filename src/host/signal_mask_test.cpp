#include "host/signal_mask.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

bool Blocked(int signal) {
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

void Block(int signal, bool on) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  sigprocmask(on ? SIG_BLOCK : SIG_UNBLOCK, &one, nullptr);
}

// What the mask holds inside the guard and after it, for a signal held before the guard or not:
// the guard must put back the mask it found, never simply unblock what it blocked.
TEST(SignalMaskGuard, HoldsItsSignalsAndPutsBackTheMaskItFound) {
  struct Case {
    HeldSignals Held;
    int Signal;
    bool HeldBefore;
    bool HeldInside;
  };
  const Case cases[] = {
      {HeldSignals::kAll, SIGINT, false, true},   {HeldSignals::kAll, SIGUSR1, true, true},
      {HeldSignals::kPipe, SIGPIPE, false, true}, {HeldSignals::kPipe, SIGPIPE, true, true},
      {HeldSignals::kPipe, SIGUSR1, true, true},  {HeldSignals::kPipe, SIGINT, false, false},
  };
  for (const Case& c : cases) {
    Block(c.Signal, c.HeldBefore);
    {
      const SignalMaskGuard guard(c.Held);
      EXPECT_EQ(Blocked(c.Signal), c.HeldInside) << c.Signal;
      {
        const SignalMaskGuard inner(HeldSignals::kAll);
        EXPECT_TRUE(Blocked(c.Signal));
      }
      EXPECT_EQ(Blocked(c.Signal), c.HeldInside) << c.Signal;
    }
    EXPECT_EQ(Blocked(c.Signal), c.HeldBefore) << c.Signal;
    Block(c.Signal, false);
  }
}

// A signal that came while it was held is delivered once the guard goes, not lost.
TEST(SignalMaskGuard, DeliversWhatArrivedMeanwhile) {
  static volatile sig_atomic_t delivered = 0;
  struct sigaction handler {};
  handler.sa_handler = [](int) { delivered = 1; };
  sigemptyset(&handler.sa_mask);
  struct sigaction previous {};
  sigaction(SIGUSR1, &handler, &previous);
  {
    const SignalMaskGuard guard(HeldSignals::kAll);
    raise(SIGUSR1);
    EXPECT_EQ(delivered, 0);
  }
  EXPECT_EQ(delivered, 1);
  sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
