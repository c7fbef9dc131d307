/*
 * Writes the header and the small lists as 4-aligned blocks. The header block lays down zeros,
 * reserves the whole RomImageHeader, and then patches each field at its offsetof position, so any
 * field not set stays 0. The directory, code-map list and code-section list are each a leading
 * word followed by fixed-size records.
 */
#include "romimage/builder/image_directory_writer.h"

#include <utility>

#include "romimage/layout/image_directory.h"

namespace zarn::romimage {

ImageBlock writeRomImageHeader(std::string imageLabel, std::string headerSymbol, const RomImageHeaderFields& f) {
  ImageBlock block(std::move(imageLabel), 4);
  // The zeros before the header put it at kRomImageHeaderOffset, which is where the header symbol
  // is defined.
  block.putZeros(kRomImageHeaderOffset);
  block.defineSymbol(std::move(headerSymbol), kRomImageHeaderOffset, true);
  uint32_t header = block.size();
  block.putZeros(sizeof(RomImageHeader));
  // Both helpers write into bytes already reserved by the putZeros above, so the header must be
  // reserved before any field is set.
  auto setWord = [&](size_t field, uint32_t value) { block.set32(header + static_cast<uint32_t>(field), value); };
  auto setAddress = [&](size_t field, const ImageAddress& value) {
    block.setAddress(header + static_cast<uint32_t>(field), value);
  };
  setAddress(offsetof(RomImageHeader, staticAreaStart), f.staticAreaStart);
  setAddress(offsetof(RomImageHeader, staticAreaEnd), f.staticAreaEnd);
  // imageStart is this block's own first byte, not a value taken from the fields.
  setAddress(offsetof(RomImageHeader, imageStart), block.addressAt(0));
  setAddress(offsetof(RomImageHeader, codeSectionList), f.codeSectionList);
  setWord(offsetof(RomImageHeader, codeSectionCount), f.codeSectionCount);
  setAddress(offsetof(RomImageHeader, internTable), f.internTable);
  setWord(offsetof(RomImageHeader, romImageId), f.romImageId);
  setWord(offsetof(RomImageHeader, initialStackSize), f.initialStackSize);
  setWord(offsetof(RomImageHeader, maximumStackSize), f.maximumStackSize);
  // The reference statics are given the same start as the static area; only their end comes from
  // the fields.
  setAddress(offsetof(RomImageHeader, referenceStaticsStart), f.staticAreaStart);
  setAddress(offsetof(RomImageHeader, referenceStaticsEnd), f.referenceStaticsEnd);
  setWord(offsetof(RomImageHeader, romObjectCount), f.romObjectCount);
  setWord(offsetof(RomImageHeader, nativeStackReserve), f.nativeStackReserve);
  setAddress(offsetof(RomImageHeader, systemPropertyTable), f.systemPropertyTable);
  setWord(offsetof(RomImageHeader, threadTableSize), f.threadTableSize);
  setWord(offsetof(RomImageHeader, tickMicros), f.tickMicros);
  setAddress(offsetof(RomImageHeader, codeMapList), f.codeMapList);
  // The header and this word must end at or before kFirstMethodOffset, because the fill length is
  // an unsigned subtraction.
  block.put32(kFreeListSentinelSize);
  block.putZeros(kFirstMethodOffset - block.size());
  return block;
}

// One leading count word, then three words per image: a 0, the class lookup table's address and
// the static initialiser list's address.
ImageBlock writeImageDirectory(std::string label, const std::vector<ImageDirectoryEntry>& images) {
  ImageBlock block(std::move(label), 4);
  block.put32(static_cast<uint32_t>(images.size()));
  for (const ImageDirectoryEntry& image : images) {
    block.put32(0);
    block.putAddress(image.classLookupTable);
    block.putAddress(image.staticInitializerList);
  }
  return block;
}

ImageBlock writeCodeMapList(std::string label, const std::vector<ImageAddress>& maps) {
  ImageBlock block(std::move(label), 4);
  block.put32(static_cast<uint32_t>(maps.size()));
  for (const ImageAddress& map : maps) block.putAddress(map);
  return block;
}

ImageBlock writeCodeSectionList(std::string label, const std::vector<CodeSectionBounds>& sections) {
  ImageBlock block(std::move(label), 4);
  // The first word comes from codeSectionListWord applied to the section count and the second is
  // kCodeSectionSizeMask; after them come a start/end address pair per section.
  block.put32(codeSectionListWord(static_cast<uint32_t>(sections.size())));
  block.put32(kCodeSectionSizeMask);
  for (const CodeSectionBounds& section : sections) {
    block.putAddress(section.start);
    block.putAddress(section.end);
  }
  return block;
}

}  // namespace zarn::romimage
