#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {

// A one-shot timer served by a thread of its own: arm() asks for one call of the callback
// on the timer thread after the period. At most one call is pending: arming again before
// the call moves it to the new time. Nothing runs between calls, so an idle timer costs
// no wake-ups.
class TickTimer {
 public:
  using Callback = void (*)();

  TickTimer() noexcept = default;
  TickTimer(const TickTimer&) = delete;
  TickTimer& operator=(const TickTimer&) = delete;
  // Cancels a pending call and ends the timer thread.
  ~TickTimer();

  // Asks for callback() periodMs from now; the thread starts on the first call.
  // False when the timer thread cannot be started.
  bool arm(uint32_t periodMs, Callback callback) noexcept;

  // Drops a pending call (a call already running finishes).
  void cancel() noexcept;

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  bool armed_ = false;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point due_;
  Callback callback_ = nullptr;
};

}  // namespace platform
