#pragma once

// The ROM image header and the small lists that it and the kernel's start read: the image
// directory, the code-map list and the code-section list.

#include <cstdint>
#include <string>
#include <vector>

#include "romimage/image_block.h"
#include "romimage/layout/rom_image_header.h"

namespace zarn::romimage {

struct RomImageHeaderFields {
  ImageAddress staticAreaStart;
  ImageAddress staticAreaEnd;
  ImageAddress referenceStaticsEnd;
  ImageAddress codeSectionList;
  uint32_t codeSectionCount = 0;
  ImageAddress internTable;
  uint32_t romImageId = 0;
  uint32_t romObjectCount = 0;
  ImageAddress systemPropertyTable = ImageAddress::null();
  ImageAddress codeMapList = ImageAddress::absolute(kNoCodeMapList);
  uint32_t initialStackSize = kDefaultInitialStackSize;
  uint32_t maximumStackSize = kDefaultMaximumStackSize;
  uint32_t nativeStackReserve = kDefaultNativeStackReserve;
  uint32_t threadTableSize = kDefaultThreadTableSize;
  uint32_t tickMicros = kDefaultTickMicros;
};

// The start of the first code section, labelled imageLabel: 16 zero bytes, the header
// (also labelled headerSymbol, global), the free-list sentinel's size word, and zero fill
// up to the first compiled method at 0x100. The reserved words are 0.
ImageBlock writeRomImageHeader(std::string imageLabel, std::string headerSymbol, const RomImageHeaderFields& fields);

struct ImageDirectoryEntry {
  ImageAddress classLookupTable;
  ImageAddress staticInitializerList;
};
ImageBlock writeImageDirectory(std::string label, const std::vector<ImageDirectoryEntry>& images);

// The number of call-site maps, then the address of each map's header.
ImageBlock writeCodeMapList(std::string label, const std::vector<ImageAddress>& maps);

struct CodeSectionBounds {
  ImageAddress start;
  ImageAddress end;  // exclusive
};
ImageBlock writeCodeSectionList(std::string label, const std::vector<CodeSectionBounds>& sections);

}  // namespace zarn::romimage
