#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 (a tick counter).
uint32_t tickCountMillis() noexcept;

// Wall-clock time in milliseconds since 1970-01-01 00:00 UTC; 0 when unavailable.
int64_t systemTimeMillis() noexcept;

// Tests move either clock: the offsets are added to every later reading.
void setTickOffsetForTest(uint32_t offsetMillis) noexcept;
void setSystemTimeOffsetForTest(int64_t offsetMillis) noexcept;

}  // namespace platform
