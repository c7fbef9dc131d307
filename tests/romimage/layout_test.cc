/*
 * Pins down the fixed memory layouts the kernel reads. It checks object sizes derived from a
 * class's size word, a hand-built vtable block read through VtableView, the member tables that
 * follow a ClassRecord, ROM identity hashes and the header and lock words built from them, and the
 * ROM image header and code section list. It also covers the image directory and code-map list.
 * Blocks with symbolic address words are placed and resolved by LinkedImage before the views read
 * them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "romimage/builder/image_directory_writer.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/image_directory.h"
#include "romimage/layout/object_header.h"
#include "romimage/layout/rom_image_header.h"
#include "romimage/layout/vtable.h"
#include "tests/romimage/linked_image.h"

namespace zarn::romimage {
namespace {

TEST(ObjectLayout, ByteSizesFollowTheSizeWord) {
  struct Case {
    uint32_t sizeWord;
    int32_t length;
    uint32_t bytes;
  };
  // For a plain class, the size word is the byte size itself. For arrays, the bytes are 16 plus
  // length times element size. byte[5] is 16 + 5 = 21 with no rounding, long[3] is 16 + 3 * 8 =
  // 40, and Object[4] is 16 + 4 * 4 = 32.
  const Case cases[] = {
      {12, 0, 12},                           // java/lang/Object
      {30, 0, 30},                           // java/lang/String
      {arraySizeWord(0, false), 5, 21},      // byte[5]
      {arraySizeWord(1, false), 10, 36},     // char[10]
      {arraySizeWord(3, false), 3, 40},      // long[3]
      {kReferenceArraySizeWord, 0, 16},      // empty Object[]
      {kReferenceArraySizeWord, 4, 32},
  };
  for (const Case& c : cases) EXPECT_EQ(objectByteSize(c.sizeWord, c.length), c.bytes) << c.sizeWord;
  // The top bit marks an array, and the low bits hold the first argument: 1 for char, 3 for long.
  EXPECT_EQ(arraySizeWord(1, false), 0x80000001u);
  EXPECT_EQ(arraySizeWord(3, false), 0x80000003u);
}

// A vtable block as java/lang/String's: references at 12 and 24, depth 1, three slots.
TEST(ObjectLayout, VtableViewReadsDisplayReferenceListAndSlots) {
  struct Block {
    // Listed in memory order. The first entry read is the last element, at V - 22, and reading
    // proceeds towards lower addresses.
    int16_t references[4];  // terminator, then offsets from V - 22 downwards
    // The depth-1 ancestor is the last display word, just below sizeWord.
    uint32_t display[4];    // depths 4, 3, 2, 1
    uint32_t sizeWord;
    uint32_t record;
    uint32_t firstInterfaceEntry;
    uint32_t slots[3];
  };
  // Pins record 28 bytes past the start of the block, so V - 22 lands on references[3] and V - 4
  // on sizeWord.
  static_assert(offsetof(Block, record) - offsetof(Block, references) == 28);
  // Reading down from V - 22 gives 12, then 24. The next entry ends the list, so the count is 2.
  // display[3] = 0x5000 is the class itself at depth 1, and display[2] = 0 means no depth-2
  // ancestor.
  Block block{{0, -4, 24, 12}, {0, 0, 0, 0x5000}, 30, 0x5000, 0, {0x100, 0x104, 0x108}};
  VtableView v(addressOf(&block.record));
  EXPECT_EQ(v.classRecord(), 0x5000u);
  EXPECT_EQ(v.sizeWord(), 30u);
  EXPECT_FALSE(v.isArray());
  EXPECT_EQ(v.ancestor(1), 0x5000u);
  EXPECT_EQ(v.ancestor(2), 0u);
  // Slots follow firstInterfaceEntry, so slot(2) is the third word, 0x108.
  EXPECT_EQ(v.slot(2), 0x108u);
  EXPECT_EQ(v.referenceOffsetCount(), 2u);
  EXPECT_EQ(v.referenceOffset(0), 12);
  EXPECT_EQ(v.referenceOffset(1), 24);
  EXPECT_EQ(v.referenceOffset(2), referenceListTerminator(2));

  // With the list empty, the first entry read is already the end, so the count is 0.
  Block none{{0, 0, 0, 0}, {0, 0, 0, 0}, 12, 0x6000, 0, {0, 0, 0}};
  EXPECT_EQ(VtableView(addressOf(&none.record)).referenceOffsetCount(), 0u);
}

TEST(ObjectLayout, MemberTablesFollowTheRecord) {
  // 64 zeroed words give the record and its tables 256 bytes of room with word alignment.
  std::vector<uint32_t> memory(64, 0);
  auto* record = reinterpret_cast<ClassRecord*>(memory.data());
  record->methodCount = 2;
  record->fieldCount = 1;
  // The method table starts 0x38 bytes past the record.
  EXPECT_EQ(addressOf(methodEntries(record)), addressOf(record) + 0x38);
  // Two method entries of 16 bytes each put the field table 32 bytes further on.
  EXPECT_EQ(addressOf(fieldEntries(record)), addressOf(record) + 0x38 + 32);
  // One field entry of 16 bytes ends the tables at 0x38 + 48.
  EXPECT_EQ(memberTableEnd(record), addressOf(record) + 0x38 + 48);
  record->methodCount = 0;
  record->fieldCount = 0;
  // With both counts zero, the tables are empty and end where they would begin.
  EXPECT_EQ(memberTableEnd(record), addressOf(record) + 0x38);
}

TEST(ObjectLayout, RomIdentityHashesAreNonzero24BitValues) {
  RomIdentityHashes hashes;
  std::set<uint32_t> seen;
  for (int i = 0; i < 1000; ++i) {
    uint32_t h = hashes.next();
    EXPECT_NE(h, 0u);
    EXPECT_LE(h, kIdentityHashMask);
    seen.insert(h);
  }
  // Set size 1000 means no value repeated in the first thousand draws.
  EXPECT_EQ(seen.size(), 1000u);
  // Low byte of the header word is 3, above the hash passed in.
  EXPECT_EQ(romHeaderWord(0x123456) & 0xff, 3u);
  // The lock word is 2n + 1, so 757 gives 1515. The low bit is always set.
  EXPECT_EQ(romLockWord(757), 757u * 2 + 1);
}

TEST(RomImageHeader, StartsTheImageAndEndsWithTheFreeListSentinel) {
  RomImageHeaderFields fields;
  fields.staticAreaStart = {"statics", 0};
  // Addresses are symbol plus offset and stay unresolved until link, here "statics" + 1912.
  fields.staticAreaEnd = {"statics", 1912};
  fields.referenceStaticsEnd = {"statics", 400};
  fields.codeSectionList = {"sections", 0};
  fields.codeSectionCount = 1;
  fields.internTable = {"intern", 0};
  fields.romImageId = 0xffbb7aa0;
  fields.romObjectCount = 2683;
  ImageBlock block = writeRomImageHeader("image", "romHeader", fields);
  // The block runs from image start up to kFirstMethodOffset, so code placed after it begins
  // there.
  EXPECT_EQ(block.size(), kFirstMethodOffset);

  LinkedImage image;
  image.add(block);
  image.add(writeCodeSectionList("sections", {{ImageAddress{"image", 0}, ImageAddress{"image", 0x100}}}));
  image.define("statics", 0x9000);
  image.define("intern", 0xa000);
  ASSERT_TRUE(image.link());
  uint32_t start = image.address("image");
  // The header lives inside the image block at a fixed offset, exported as its own symbol.
  ASSERT_EQ(image.address("romHeader"), start + kRomImageHeaderOffset);
  const RomImageHeader* h = pointerTo<RomImageHeader>(image.address("romHeader"));
  EXPECT_EQ(h->imageStart, start);
  EXPECT_EQ(h->staticAreaStart, 0x9000u);
  // Never set in fields, yet it equals staticAreaStart: reference statics open the static area.
  EXPECT_EQ(h->referenceStaticsStart, 0x9000u);
  EXPECT_EQ(h->referenceStaticsEnd, 0x9000u + 400);
  EXPECT_EQ(h->staticAreaEnd, 0x9000u + 1912);
  EXPECT_EQ(h->internTable, 0xa000u);
  // Fixed values the writer supplies for fields the caller leaves out.
  EXPECT_EQ(h->initialStackSize, 22000u);
  EXPECT_EQ(h->maximumStackSize, 0x8000u);
  EXPECT_EQ(h->nativeStackReserve, 12500u);
  EXPECT_EQ(h->threadTableSize, 64u);
  EXPECT_EQ(h->tickMicros, 10000u);
  EXPECT_EQ(h->systemPropertyTable, 0u);
  EXPECT_EQ(h->codeMapList, kNoCodeMapList);
  EXPECT_EQ(h->romObjectCount, 2683u);
  // The sentinel: next-block word 0 at +0x78, size 0x7fffffff at +0x7c.
  uint32_t sentinel = image.address("romHeader") + kFreeListSentinelOffset;
  // Words at +8 and +12 of the sentinel: next-block 0 and size kFreeListSentinelSize.
  EXPECT_EQ(load32(sentinel + 8), 0u);
  EXPECT_EQ(load32(sentinel + 12), kFreeListSentinelSize);

  const CodeSectionList* sections = pointerTo<CodeSectionList>(h->codeSectionList);
  // Count 1 in the low half and 0x13 = 19 in the high half. This matches sizeMask, which is the 19
  // low bits set.
  EXPECT_EQ(sections->sizeBitsAndCount, 0x00130001u);
  EXPECT_EQ(sections->sizeMask, 0x0007ffffu);
  // Section entries begin after the list's two header words.
  EXPECT_EQ(pointerTo<CodeSection>(h->codeSectionList + 8)->end, start + 0x100);
}

TEST(RomImageHeader, DirectoryAndCodeMapListPointAtTheirTables) {
  LinkedImage image;
  image.add(writeImageDirectory("directory", {{ImageAddress{"lookup", 0}, ImageAddress{"clinits", 0}}}));
  image.add(writeCodeMapList("maps", {ImageAddress{"map", 0}, ImageAddress{"map", 0x40}}));
  image.define("lookup", 0x1000);
  image.define("clinits", 0x2000);
  image.define("map", 0x3000);
  ASSERT_TRUE(image.link());
  uint32_t directory = image.address("directory");
  // The directory's first word is the number of records, here 1.
  EXPECT_EQ(load32(directory), 1u);
  EXPECT_EQ(imageDirectoryRecord(directory, 0)->classLookupTable, 0x1000u);
  EXPECT_EQ(imageDirectoryRecord(directory, 0)->staticInitializerList, 0x2000u);
  uint32_t maps = image.address("maps");
  EXPECT_EQ(codeMapCount(maps), 2u);
  // Entry 1 resolves "map" + 0x40 to 0x3000 + 0x40.
  EXPECT_EQ(codeMapAt(maps, 1), 0x3040u);
}

}  // namespace
}  // namespace zarn::romimage
