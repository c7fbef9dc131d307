#pragma once

// Small lists of the image that the header and the kernel's start read:
// - ImageDirectory: the image count, then per image {0, class lookup table, static-initialiser
//   list}; image index 0 is the ROM image.
// - StaticInitializerList: zero-terminated code addresses, run in order at start.
// - Code-map list: the number of call-site maps, then the address of each map's header.
// - CodeSectionList: (19 << 16) | section count, 0x7ffff, then (start, end) per section.

#include <cstddef>
#include <cstdint>

#include "romimage/layout/image_memory.h"

namespace zarn::romimage {

struct ImageDirectoryRecord {
  uint32_t reserved;
  uint32_t classLookupTable;
  uint32_t staticInitializerList;
};
static_assert(offsetof(ImageDirectoryRecord, classLookupTable) == 4);
static_assert(offsetof(ImageDirectoryRecord, staticInitializerList) == 8);
static_assert(sizeof(ImageDirectoryRecord) == 12);

struct ImageDirectory {
  uint32_t imageCount;
  // then imageCount ImageDirectoryRecords
};
inline const ImageDirectoryRecord* imageDirectoryRecord(uint32_t directory, uint32_t imageIndex) {
  return pointerTo<ImageDirectoryRecord>(directory + 4 + sizeof(ImageDirectoryRecord) * imageIndex);
}

struct CodeSection {
  uint32_t start;
  uint32_t end;  // exclusive
};
static_assert(sizeof(CodeSection) == 8);

inline constexpr uint32_t kCodeSectionSizeBits = 19;
inline constexpr uint32_t kCodeSectionSizeMask = (1u << kCodeSectionSizeBits) - 1;
inline constexpr uint32_t kCodeSectionLimit = 1u << kCodeSectionSizeBits;

struct CodeSectionList {
  uint32_t sizeBitsAndCount;  // (19 << 16) | section count
  uint32_t sizeMask;          // 0x7ffff: every section is smaller than 512 KiB
  // then the CodeSections
};
static_assert(sizeof(CodeSectionList) == 8);

constexpr uint32_t codeSectionListWord(uint32_t sectionCount) {
  return kCodeSectionSizeBits << 16 | sectionCount;
}
static_assert(codeSectionListWord(3) == 0x00130003);

// The code-map list that header word +0x74 points to.
inline uint32_t codeMapCount(uint32_t list) { return load32(list); }
inline uint32_t codeMapAt(uint32_t list, uint32_t index) { return load32(list + 4 + 4 * index); }

}  // namespace zarn::romimage
