// A call made on a thread of its own while the caller goes on: for a flush to the disk, which
// waits for the disk and shares nothing with the caller's work meanwhile. Only platform sources
// and the layers above include this; the call touches no state of the program's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class BackgroundCall {
 public:
  // No call: Wait gives 0.
  BackgroundCall();
  // Begins call on a thread that holds every signal (an interrupt reaches the program's own
  // thread, which waits for children and passes it on); made here and now when no thread can be
  // had.
  explicit BackgroundCall(const std::function<std::int32_t()>& call);
  BackgroundCall(BackgroundCall&& other) noexcept;
  BackgroundCall& operator=(BackgroundCall&& other) noexcept;
  BackgroundCall(const BackgroundCall&) = delete;
  BackgroundCall& operator=(const BackgroundCall&) = delete;
  // Waits for a call not waited for.
  ~BackgroundCall();

  // Waits for the call and gives its result, once; 0 when there is none (any more).
  std::int32_t Wait();

 private:
  struct Running;
  std::unique_ptr<Running> running_;
};
