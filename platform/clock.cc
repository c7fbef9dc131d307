/*
 * Reads the monotonic and real-time clocks in milliseconds and adds a test offset to each reading.
 * The tick offset is a relaxed atomic; the system offset is read and written under a mutex.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace platform {
namespace {

std::atomic<uint32_t> gTickOffset{0};
// 64-bit atomics need a library on this CPU; the offset is read under a lock.
std::mutex gSystemOffsetMutex;
int64_t gSystemOffset = 0;

}  // namespace

uint32_t tickCountMillis() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The 64-bit count is cut to 32 bits and the offset is added as unsigned, so the tick count
  // wraps modulo 2^32 instead of overflowing.
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms) + gTickOffset.load(std::memory_order_relaxed);
}

int64_t systemTimeMillis() noexcept {
  timespec now{};
  // A failed clock read answers 0 without the offset.
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
  int64_t ms = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  std::lock_guard lock(gSystemOffsetMutex);
  return ms + gSystemOffset;
}

void setTickOffsetForTest(uint32_t offsetMillis) noexcept { gTickOffset.store(offsetMillis); }

void setSystemTimeOffsetForTest(int64_t offsetMillis) noexcept {
  std::lock_guard lock(gSystemOffsetMutex);
  gSystemOffset = offsetMillis;
}

}  // namespace platform
