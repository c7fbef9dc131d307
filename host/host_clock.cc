#include "host/host_clock.h"

#include <mutex>

#include "platform/clock.h"

namespace {

constexpr int64_t kCompareIntervalMs = 1000;  // consult the wall clock at most this often
constexpr int64_t kToleranceMs = 2000;        // follow the wall clock beyond this difference

// The virtual-machine thread and the vibrator's timing both read the clock, and
// 64-bit words are not read in one access on this CPU, so the state is locked.
std::mutex gMutex;
int64_t gBase = 0;            // ms since 1970 at gTickAtBase; 0 while there is no base
uint32_t gTickAtBase = 0;
int64_t gLastComparison = 0;  // the answer of the last comparison with the wall clock

}  // namespace

int64_t os_currentTimeMillis() noexcept {
  std::lock_guard lock(gMutex);
  uint32_t tick = platform::tickCountMillis();
  bool haveEstimate = gBase != 0;
  int64_t estimate = 0;
  if (haveEstimate) {
    int32_t elapsed = static_cast<int32_t>(tick - gTickAtBase);
    if (elapsed >= 0) {
      estimate = gBase + elapsed;
    } else {
      // More than 2^31 ms since the base: move the base forward.
      estimate = gBase + static_cast<uint32_t>(static_cast<int64_t>(elapsed) - 1);
      gBase = estimate;
      gTickAtBase = tick;
    }
    if (estimate - gLastComparison < kCompareIntervalMs) return estimate;
  }
  int64_t system = platform::systemTimeMillis();
  int64_t difference = system - estimate;
  int64_t answer;
  if (haveEstimate && difference <= kToleranceMs && difference >= -kToleranceMs) {
    answer = estimate;
  } else {
    gBase = system;
    gTickAtBase = tick;
    answer = system;
  }
  gLastComparison = answer;
  return answer;
}

int64_t os_currentTimeMicros() noexcept { return os_currentTimeMillis() * 1000; }

void os_resetClockForTest() noexcept {
  std::lock_guard lock(gMutex);
  gBase = 0;
  gTickAtBase = 0;
  gLastComparison = 0;
}
