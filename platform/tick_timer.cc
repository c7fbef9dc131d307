/*
 * One worker thread sleeps on changed_ until arm(), cancel() or the destructor changes the state,
 * then calls the stored callback once due_ has passed. Every field is read and written under
 * mutex_.
 */
#include "platform/tick_timer.h"

#include <system_error>

namespace platform {

TickTimer::~TickTimer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    armed_ = false;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool TickTimer::arm(uint32_t periodMs, Callback callback) noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    // Arming again overwrites due_ and callback_, so a pending call moves to the new time.
    due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(periodMs);
    callback_ = callback;
    armed_ = true;
  }
  changed_.notify_all();
  return true;
}

void TickTimer::cancel() noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  armed_ = false;
}

void TickTimer::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (!armed_) {
      changed_.wait(lock);
      continue;
    }
    // A notification or a spurious wake-up goes back to the top and re-reads armed_, stopping_ and
    // due_.
    if (changed_.wait_until(lock, due_) != std::cv_status::timeout) continue;
    // Even after a timeout, another thread may have cancelled or rearmed while the lock was being
    // reacquired.
    if (!armed_ || std::chrono::steady_clock::now() < due_) continue;
    armed_ = false;
    Callback callback = callback_;
    // The lock is released during the callback, so the callback may call arm() or cancel() without
    // deadlock.
    lock.unlock();
    if (callback != nullptr) callback();
    lock.lock();
  }
}

}  // namespace platform
