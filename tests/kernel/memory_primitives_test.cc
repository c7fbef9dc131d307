#include "kernel/memory_primitives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

uint32_t addressOf(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

// Counts that reach every path: the byte-only short copies, the alignment prologue, the
// word loop, one and several 32-byte blocks, and every length of the byte tail.
constexpr uint32_t kCounts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 31, 32, 33, 35, 63, 64, 65, 67, 100, 259};

constexpr uint32_t kBufferBytes = 320;
constexpr uint32_t kGuard = 8;  // bytes around every range that must stay untouched

using CopyRoutine = void (*)(uint32_t, uint32_t, uint32_t) noexcept;

struct Routine {
  const char* name;
  CopyRoutine copy;
};
constexpr Routine kRoutines[] = {{"copyBytes", Kernel_copyBytes}, {"copyBytesBackward", Kernel_copyBytesBackward}};

TEST(MemoryPrimitives, EveryMisalignmentPairCopiesLikeAByteByByteCopy) {
  alignas(32) uint8_t source[kBufferBytes];
  alignas(32) uint8_t destination[kBufferBytes];
  alignas(32) uint8_t expected[kBufferBytes];
  for (uint32_t i = 0; i < kBufferBytes; ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);

  for (const Routine& routine : kRoutines) {
    for (uint32_t sourceOffset = 0; sourceOffset < 4; ++sourceOffset) {
      for (uint32_t destinationOffset = 0; destinationOffset < 4; ++destinationOffset) {
        for (uint32_t count : kCounts) {
          std::memset(destination, 0xee, sizeof destination);
          std::memset(expected, 0xee, sizeof expected);
          const uint8_t* from = source + kGuard + sourceOffset;
          for (uint32_t i = 0; i < count; ++i) expected[kGuard + destinationOffset + i] = from[i];

          routine.copy(addressOf(from), addressOf(destination + kGuard + destinationOffset), count);

          ASSERT_EQ(0, std::memcmp(destination, expected, sizeof destination))
              << routine.name << " source +" << sourceOffset << " destination +" << destinationOffset
              << " count " << count;
        }
      }
    }
  }
}

TEST(MemoryPrimitives, OverlappingMovesMatchATemporaryCopy) {
  struct Case {
    CopyRoutine copy;
    uint32_t from, to, count;
  };
  // Backward moves a range up inside one array, forward moves it down.
  const Case cases[] = {
      {Kernel_copyBytesBackward, 8, 9, 200},  {Kernel_copyBytesBackward, 8, 10, 3},
      {Kernel_copyBytesBackward, 9, 12, 101}, {Kernel_copyBytesBackward, 16, 48, 96},
      {Kernel_copyBytesBackward, 11, 14, 64}, {Kernel_copyBytesBackward, 8, 40, 32},
      {Kernel_copyBytes, 9, 8, 200},          {Kernel_copyBytes, 12, 9, 101},
      {Kernel_copyBytes, 48, 16, 96},         {Kernel_copyBytes, 14, 11, 64},
  };
  for (const Case& c : cases) {
    alignas(32) uint8_t buffer[kBufferBytes];
    uint8_t expected[kBufferBytes];
    for (uint32_t i = 0; i < kBufferBytes; ++i) buffer[i] = static_cast<uint8_t>(i * 13 + 5);
    std::memcpy(expected, buffer, sizeof buffer);
    std::memmove(expected + c.to, expected + c.from, c.count);

    c.copy(addressOf(buffer + c.from), addressOf(buffer + c.to), c.count);

    ASSERT_EQ(0, std::memcmp(buffer, expected, sizeof buffer)) << c.from << " -> " << c.to << " count " << c.count;
  }
}

TEST(MemoryPrimitives, ZeroBytesClearsExactlyTheCount) {
  // Every multiple of 4 up to 200 crosses both strategies (12-byte stores below 64 bytes,
  // 32-byte stores with 16-, 8- and 4-byte tails from 64 on).
  for (uint32_t count = 0; count <= 200; count += 4) {
    alignas(32) uint32_t words[64];
    for (uint32_t& word : words) word = 0xa5a5a5a5;
    Kernel_zeroBytes(addressOf(&words[2]), count);
    for (uint32_t i = 0; i < 64; ++i) {
      const bool cleared = i >= 2 && i < 2 + count / 4;
      ASSERT_EQ(cleared ? 0u : 0xa5a5a5a5u, words[i]) << "count " << count << " word " << i;
    }
  }
}

}  // namespace
