#pragma once

#include <cstdint>

// The runtime's millisecond clock: it advances with the tick counter, compares
// itself with the wall clock at most once a second and follows the wall clock only
// when the two differ by more than 2 seconds.
int64_t os_currentTimeMillis() noexcept;

// os_currentTimeMillis() * 1000, the scheduler's time base.
int64_t os_currentTimeMicros() noexcept;

// Tests only: forgets the clock's base so the next reading starts from the wall clock.
void os_resetClockForTest() noexcept;
