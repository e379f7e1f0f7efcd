/*
 * Runs a function on its own thread and keeps its result for Wait, which the destructor and move
 * assignment also go through, so that no thread is left unjoined.
 */
#include "host/background_call.h"

#include <system_error>
#include <thread>
#include <utility>

#include "host/signal_mask.h"

struct BackgroundCall::Running {
  std::int32_t Result = 0;
  std::thread Thread;
};

BackgroundCall::BackgroundCall() = default;

BackgroundCall::BackgroundCall(const std::function<std::int32_t()>& call)
    : running_(std::make_unique<Running>()) {
  // Moving the object hands over only the pointer, so the thread's reference to this heap block
  // stays good.
  Running& running = *running_;
  // A new thread inherits its creator's signal mask, so this must come first.
  const SignalMaskGuard held(HeldSignals::kAll);
  try {
    running.Thread = std::thread([&running, call] { running.Result = call(); });
  } catch (const std::system_error&) {
    running.Result = call();
  }
}

BackgroundCall::BackgroundCall(BackgroundCall&& other) noexcept = default;

BackgroundCall& BackgroundCall::operator=(BackgroundCall&& other) noexcept {
  if (this != &other) {
    Wait();
    running_ = std::move(other.running_);
  }
  return *this;
}

BackgroundCall::~BackgroundCall() {
  Wait();
}

std::int32_t BackgroundCall::Wait() {
  if (!running_)
    return 0;
  if (running_->Thread.joinable())
    running_->Thread.join();
  const std::int32_t result = running_->Result;
  running_.reset();
  return result;
}
