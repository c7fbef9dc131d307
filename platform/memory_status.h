#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// Physical memory available to a new program, in bytes, at most 0xFFFFFFFF: the
// "MemAvailable" figure of /proc/meminfo ("MemFree" on kernels without it). When the
// figure cannot be read the answer is 0xFFFFFFFF, so an unknown amount never stops a start.
uint32_t availablePhysicalMemory() noexcept;

// Tests force the answer; nullopt reads /proc/meminfo again.
void setAvailablePhysicalMemoryForTest(std::optional<uint32_t> bytes) noexcept;

}  // namespace platform
