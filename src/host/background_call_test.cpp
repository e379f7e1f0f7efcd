#include "host/background_call.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace {

// The call runs beside the caller with every signal held, so that an interrupt reaches the
// program's own thread; Wait gives its result once, and a call moved or left unwaited is waited
// for before the one that held it goes.
TEST(BackgroundCall, RunsBesideTheCallerWithSignalsHeldAndIsAlwaysWaitedFor) {
  std::atomic<bool> go{false};
  std::atomic<bool> interruptHeld{false};
  BackgroundCall call([&] {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    interruptHeld = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1;
    while (!go)
      std::this_thread::yield();
    return 7;
  });
  // Still running: the caller goes on until it lets the call end.
  go = true;
  BackgroundCall moved;
  moved = std::move(call);
  EXPECT_EQ(moved.Wait(), 7);
  EXPECT_TRUE(interruptHeld);
  EXPECT_EQ(moved.Wait(), 0);
  EXPECT_EQ(BackgroundCall().Wait(), 0);

  std::atomic<bool> done{false};
  {
    const BackgroundCall unwaited([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      done = true;
      return 0;
    });
  }
  EXPECT_TRUE(done);
}

}  // namespace
