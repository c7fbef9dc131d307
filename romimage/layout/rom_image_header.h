#pragma once

// The ROM image header: 31 words at byte 16 of the first code section, followed by the word
// 0x7fffffff. The words from +0x70 double as the heap's free-list sentinel: based at
// header + 0x70, its next-block word is +0x78 (0) and its size word +0x7c (0x7fffffff), a
// size that no allocation request reaches. Compiled code begins at offset 0x100 of the image.

#include <cstddef>
#include <cstdint>

namespace zarn::romimage {

struct RomImageHeader {
  uint32_t staticAreaStart;         // +0x00 static fields of all ROM classes
  uint32_t staticAreaEnd;           // +0x04 exclusive
  uint32_t imageStart;              // +0x08 start of the first code section
  uint32_t codeSectionList;         // +0x0c
  uint32_t codeSectionCount;        // +0x10
  uint32_t reserved14;              // +0x14
  uint32_t reserved18;              // +0x18 not read
  uint32_t reserved1c;              // +0x1c not read
  uint32_t internTable;             // +0x20 intern table of the ROM strings
  uint32_t reserved24;              // +0x24
  uint32_t reserved28;              // +0x28 not read
  uint32_t romImageId;              // +0x2c identity recorded by compiled images
  uint32_t reserved30[3];           // +0x30..+0x38
  uint32_t initialStackSize;        // +0x3c bytes of a new managed thread's stack
  uint32_t maximumStackSize;        // +0x40 largest stack a thread may grow to
  uint32_t reserved44;              // +0x44 not read
  uint32_t referenceStaticsStart;   // +0x48 equals staticAreaStart
  uint32_t referenceStaticsEnd;     // +0x4c exclusive; the collector's static roots
  uint32_t reserved50[3];           // +0x50..+0x58
  uint32_t romObjectCount;          // +0x5c one more than the highest ROM object number
  uint32_t nativeStackReserve;      // +0x60 bytes between the native and managed stack limits
  uint32_t reserved64;              // +0x64 not read
  uint32_t systemPropertyTable;     // +0x68 or 0
  uint32_t threadTableSize;         // +0x6c most managed threads at a time
  uint32_t tickMicros;              // +0x70 pre-emption tick period
  uint32_t codeMapList;             // +0x74 or 0xffffffff without call-site maps
  uint32_t freeListSentinelNext;    // +0x78 0
};
static_assert(offsetof(RomImageHeader, staticAreaStart) == 0x00);
static_assert(offsetof(RomImageHeader, staticAreaEnd) == 0x04);
static_assert(offsetof(RomImageHeader, imageStart) == 0x08);
static_assert(offsetof(RomImageHeader, codeSectionList) == 0x0c);
static_assert(offsetof(RomImageHeader, codeSectionCount) == 0x10);
static_assert(offsetof(RomImageHeader, reserved18) == 0x18);
static_assert(offsetof(RomImageHeader, internTable) == 0x20);
static_assert(offsetof(RomImageHeader, reserved28) == 0x28);
static_assert(offsetof(RomImageHeader, romImageId) == 0x2c);
static_assert(offsetof(RomImageHeader, reserved30) == 0x30);
static_assert(offsetof(RomImageHeader, initialStackSize) == 0x3c);
static_assert(offsetof(RomImageHeader, maximumStackSize) == 0x40);
static_assert(offsetof(RomImageHeader, reserved44) == 0x44);
static_assert(offsetof(RomImageHeader, referenceStaticsStart) == 0x48);
static_assert(offsetof(RomImageHeader, referenceStaticsEnd) == 0x4c);
static_assert(offsetof(RomImageHeader, reserved50) == 0x50);
static_assert(offsetof(RomImageHeader, romObjectCount) == 0x5c);
static_assert(offsetof(RomImageHeader, nativeStackReserve) == 0x60);
static_assert(offsetof(RomImageHeader, reserved64) == 0x64);
static_assert(offsetof(RomImageHeader, systemPropertyTable) == 0x68);
static_assert(offsetof(RomImageHeader, threadTableSize) == 0x6c);
static_assert(offsetof(RomImageHeader, tickMicros) == 0x70);
static_assert(offsetof(RomImageHeader, codeMapList) == 0x74);
static_assert(offsetof(RomImageHeader, freeListSentinelNext) == 0x78);
static_assert(sizeof(RomImageHeader) == 31 * 4);

inline constexpr uint32_t kRomImageHeaderWords = 31;
inline constexpr uint32_t kRomImageHeaderOffset = 16;       // from the image start
inline constexpr uint32_t kFreeListSentinelOffset = 0x70;   // from the header
inline constexpr uint32_t kFreeListSentinelSizeOffset = 0x7c;
inline constexpr uint32_t kFreeListSentinelSize = 0x7fffffff;
inline constexpr uint32_t kFirstMethodOffset = 0x100;       // from the image start
inline constexpr uint32_t kNoCodeMapList = 0xffffffff;

// Static area: compiled code addresses a static with a negative offset of at most 0xfff
// from the area start + 0xfff, so the area spans at most 4096 bytes.
inline constexpr uint32_t kStaticBaseBias = 0xfff;
inline constexpr uint32_t kStaticAreaLimit = 4096;

// Default values of the header words.
inline constexpr uint32_t kDefaultInitialStackSize = 22000;
inline constexpr uint32_t kDefaultMaximumStackSize = 0x8000;
inline constexpr uint32_t kDefaultNativeStackReserve = 12500;
inline constexpr uint32_t kDefaultThreadTableSize = 64;
inline constexpr uint32_t kDefaultTickMicros = 10000;

}  // namespace zarn::romimage
