#pragma once

// The compiled image of a suite: the file the suite's storage path + ".obj" names, and the
// image address space that its writers emit into and its loader maps onto code memory.
//
// Image addresses:
//   0x40000000 up   code space, pages of 8192 bytes (page n at 0x40000000 + n * 8192)
//   0x50000000 up   data space: data segments, blocks larger than a page, one after another
//   0x55000000 up   static areas of 4 MB each: 0 reference statics, 1 primitive statics,
//                   2 the running system's own statics (as offsets from its static base
//                   register), 3 the class-state bytes of the image's classes
// Labels 1, 2, 3 ... name image objects (class records, strings) and branch targets.
//
// File: a 28-byte header of big-endian words, a raw DEFLATE stream (page groups, then the
// data segments) and, uncompressed up to the end of the file, the directory. A page group is
// a relocation record (five sections of {key, chain head} pairs) followed by its pages. A
// chain is threaded through the words it patches: each holds the signed byte distance to the
// next word in bits 15-31 (0 ends the chain) and, below, what the word becomes.

#include <cstdint>

namespace compiler {

// Header words.
inline constexpr uint32_t kImageMagic = 0xCAFEB00B;
inline constexpr uint32_t kImageFixedWord = 0x64000000;
inline constexpr uint32_t kImageVariant = 0;
inline constexpr uint32_t kImageHeaderBytes = 28;
inline constexpr uint32_t kImageHeaderWords = 7;
inline constexpr uint32_t kDirectoryOffsetPosition = 24;

// Pages.
inline constexpr uint32_t kImagePageSize = 0x2000;
inline constexpr uint32_t kImagePageShift = 13;
inline constexpr uint32_t kImagePageMask = kImagePageSize - 1;

// Address spaces.
inline constexpr uint32_t kCodeSpace = 0x40000000;
inline constexpr uint32_t kDataSpace = 0x50000000;
inline constexpr uint32_t kStaticSpace = 0x55000000;
inline constexpr uint32_t kStaticAreaSize = 0x400000;
inline constexpr uint32_t kStaticSpaceEnd = kStaticSpace + 4 * kStaticAreaSize;
inline constexpr uint32_t kReferenceStaticArea = 0;
inline constexpr uint32_t kPrimitiveStaticArea = 1;
inline constexpr uint32_t kSystemStaticArea = 2;
inline constexpr uint32_t kClassStateArea = 3;
inline constexpr uint32_t kStaticAreaShift = 22;
inline constexpr uint32_t kStaticOffsetMask = kStaticAreaSize - 1;

constexpr uint32_t staticAreaBase(uint32_t area) { return kStaticSpace + area * kStaticAreaSize; }
constexpr bool isStaticAddress(uint32_t address) {
  return address >= kStaticSpace && address < kStaticSpaceEnd;
}
constexpr bool isImageCodeOrData(uint32_t address) {
  return address >= kCodeSpace && address < kStaticSpace;
}

// Relocation units: 512 bytes of code or data, 512 labels, 32 KB of a static area.
inline constexpr uint32_t kRelocationUnitShift = 9;
inline constexpr uint32_t kRelocationUnitMask = (1u << kRelocationUnitShift) - 1;
inline constexpr uint32_t kStaticUnitMask = 0xFFFF8000;

// Chain words of sections 1 to 4: v in bits 0-8, a branch flag, the branch kind (link bit,
// then the condition), the distance to the next word. Section 5: v in bits 0-14.
inline constexpr uint32_t kChainValueMask = 0x1FF;
inline constexpr uint32_t kChainBranchFlag = 0x200;
inline constexpr uint32_t kChainKindShift = 10;
inline constexpr uint32_t kChainKindMask = 0x1F;
inline constexpr uint32_t kChainDistanceShift = 15;
inline constexpr uint32_t kChainLowMask = (1u << kChainDistanceShift) - 1;
inline constexpr uint32_t kStaticChainValueMask = 0x7FFF;

// Relocation-record sections.
enum class RelocationSection : uint32_t {
  kCode = 0,      // targets in the code space, by 512-byte unit
  kData = 1,      // targets in the data space, by 512-byte unit
  kLabel = 2,     // labels, by groups of 512
  kAbsolute = 3,  // branch targets outside the image, by target & ~0x1FF
  kStatic = 4,    // static areas, by target & ~0x7FFF
};
inline constexpr uint32_t kRelocationSections = 5;

// The page window of the block writers: 8 pages.
inline constexpr uint32_t kWindowPages = 8;
inline constexpr uint32_t kWindowBytes = kWindowPages * kImagePageSize;

// Object section flags: the member tables are kept (never by this system's writers).
inline constexpr uint32_t kMemberTablesKept = 1;

// Buckets of the run-time intern table of java/lang/String.
inline constexpr uint32_t kInternBuckets = 64;

}  // namespace compiler
