/*
 * Places the static fields and vtables that class layout asks for in the ROM build. The static
 * area starts with the reference statics, packed in 4-byte slots from offset 0 up to four times
 * the declared count. The other statics follow from the next multiple of 8, each block aligned to
 * 8. Vtables are 4-aligned chunks taken from the vtable region. Each write goes to whichever
 * region contains the address. An allocation that fails is recorded in problems() and answered
 * with 0.
 */
#include "romimage/romgen/rom_layout_writer.h"

#include "compiler/loader/loaded_class.h"
#include "romimage/layout/rom_image_header.h"

namespace zarn::romgen {

namespace {

// Longs and doubles of a class's static block sit at multiples of 8 within it.
constexpr uint32_t kStaticBlockAlignment = 8;

}  // namespace

RomLayoutWriter::RomLayoutWriter(BuildRegion& statics, BuildRegion& vtables, uint32_t referenceStatics)
    : statics_(statics),
      vtables_(vtables),
      referenceBytes_(4 * referenceStatics),
      otherTop_((4 * referenceStatics + kStaticBlockAlignment - 1) / kStaticBlockAlignment * kStaticBlockAlignment) {
  statics_.setTop(statics_.base() + romimage::kStaticAreaLimit);
}

// Only classes named through giveVtable get the instantiable flag, so their records get a vtable
// even though no code creates an instance.
void RomLayoutWriter::classCompiled(uint32_t classRecord) {
  if (needsVtable_.count(classRecord) != 0) {
    compiler::classRecordAt(classRecord).flags |= compiler::kClassInstantiable;
  }
}

uint32_t RomLayoutWriter::allocateRefStatics(uint32_t, uint32_t count) {
  // Compares against the bytes still free. For example, with 2 declared reference statics (8
  // bytes) and 4 bytes used, a request for 2 more fails.
  if (4 * count > referenceBytes_ - referenceTop_) {
    problems_.push_back("class layout asks for more reference statics than the classes declare");
    return 0;
  }
  const uint32_t at = statics_.base() + referenceTop_;
  referenceTop_ += 4 * count;
  return at;
}

uint32_t RomLayoutWriter::allocateStatics(uint32_t, uint32_t bytes) {
  // Rounds each class's block up to 8, so a block asked for when otherTop_ is 20 starts at 24.
  const uint32_t start = (otherTop_ + kStaticBlockAlignment - 1) / kStaticBlockAlignment * kStaticBlockAlignment;
  if (start + bytes > romimage::kStaticAreaLimit) {
    problems_.push_back("the static fields exceed the " + std::to_string(romimage::kStaticAreaLimit) +
                        " bytes of the static area");
    return 0;
  }
  otherTop_ = start + bytes;
  return statics_.base() + start;
}

uint32_t RomLayoutWriter::allocate(uint32_t, uint32_t bytes) {
  const uint32_t at = vtables_.take(bytes, 4);
  if (at == 0) problems_.push_back("the vtable area is full");
  return at;
}

void RomLayoutWriter::putHalf(uint32_t address, uint16_t value) { regionOf(address).putHalf(address, value); }

void RomLayoutWriter::putWord(uint32_t address, uint32_t value) { regionOf(address).putWord(address, value); }

void RomLayoutWriter::putReference(uint32_t address, uint32_t object) {
  // A null reference is stored as a plain zero word, not as an address of the image.
  if (object == 0) {
    regionOf(address).putWord(address, 0);
  } else {
    regionOf(address).putAddress(address, object);
  }
}

void RomLayoutWriter::putImageAddress(uint32_t location, uint32_t target, bool) {
  regionOf(location).putAddress(location, target);
}

}  // namespace zarn::romgen
