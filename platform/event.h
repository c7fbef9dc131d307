#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace platform {

// A wake-up event that one thread sets and others wait on. An auto-reset event wakes one
// waiter and clears itself when that waiter returns; a manual-reset event stays set until
// reset() and wakes every waiter.
class Event {
 public:
  enum class Reset { Auto, Manual };

  // Waits with this time-out never end by time.
  static constexpr uint32_t kInfinite = 0xFFFFFFFF;

  explicit Event(Reset reset, bool initiallySet = false) noexcept;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // The process-wide event of this name: created with the given reset mode (not set) on
  // the first call, the same event for every later call whatever mode it names.
  // Named events live as long as the process.
  static Event& named(std::string_view name, Reset reset) noexcept;

  void set() noexcept;
  void reset() noexcept;

  // Waits until the event is set or timeoutMs have passed; true when it was set.
  // A time-out of 0 only tests the event.
  bool wait(uint32_t timeoutMs) noexcept;

  bool isSet() const noexcept;

 private:
  const Reset reset_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_;
};

}  // namespace platform
