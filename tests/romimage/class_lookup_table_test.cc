/*
 * Checks that the class lookup table builder turns package id, class-name id and dimension triples
 * into keys, and that the emitted table, once linked in memory, can be searched by those triples
 * and keys. The fixture fills a four-group table in SetUp. Each triple points at a record 56 bytes
 * apart from the symbol "records", which is defined at 0x10000. The tests read the linked bytes
 * back through ClassLookupTableView and cover key layout, lookup past a full group, absent triples
 * and keys, the ROM shape, and builder failures.
 */
#include "romimage/tables/class_lookup_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "romimage/builder/class_lookup_table_builder.h"
#include "romimage/layout/class_key.h"
#include "romimage/layout/image_hash.h"
#include "tests/romimage/linked_image.h"

namespace zarn::romimage {
namespace {

// One input to ClassLookupTableBuilder::add, with fields in the order add takes them. dimensions
// is 0 for a plain class and 1 for a one-dimensional array such as int[].
struct Triple {
  uint16_t packageId;
  uint16_t classNameId;
  uint16_t dimensions;
};

// With this shape, a key is (group << 5) | 0x10 | position, as the expected keys below show.
constexpr ClassLookupShape kSmallShape{4, 2};  // four groups of at most 15 entries

// Class-name ids 0x1xx hash to group 1: fifteen of them fill it and two more go on to
// group 2, which thirteen ids 0x2xx then fill. Group 0 holds int[]; group 3 stays empty.
std::vector<Triple> smallTable() {
  // The order of triples matters. Keys come out in this order, and later triples find the slots
  // earlier ones left. The two extra 0x1xx triples spill only because group 1 already holds
  // fifteen.
  std::vector<Triple> triples;
  for (uint16_t i = 0; i < 15; ++i) triples.push_back({0x11, static_cast<uint16_t>(0x101 + i), 0});
  triples.push_back({0x12, 0x1f0, 0});
  triples.push_back({0x11, 0x101, 1});
  for (uint16_t i = 0; i < 13; ++i) triples.push_back({0x11, static_cast<uint16_t>(0x201 + i), 0});
  triples.push_back({0, 10, 1});
  return triples;
}

class ClassLookup : public ::testing::Test {
 protected:
  // Initialised before SetUp runs, so index i here, in keys_ and in recordOf(i) all refer to the
  // same triple.
  const std::vector<Triple> triples_ = smallTable();

  void SetUp() override {
    ClassLookupTableBuilder builder("classes", kSmallShape);
    for (size_t i = 0; i < triples_.size(); ++i) {
      const Triple& t = triples_[i];
      // Each triple gets its own record address, "records" + 56 * i. The key returned by add is
      // kept in the same order as triples_.
      keys_.push_back(builder.add(t.packageId, t.classNameId, t.dimensions, ImageAddress{"records", static_cast<int32_t>(56 * i)}));
    }
    // A failed add leaves the builder not ok. The fatal assertion stops the test before emit and
    // link run on a broken table.
    ASSERT_TRUE(builder.ok()) << builder.error();
    image_.add(builder.emit());
    // "records" is not a block, so it must be defined before link, or link fails with "undefined
    // records".
    image_.define("records", 0x10000);
    ASSERT_TRUE(image_.link());
  }

  // Matches the addresses resolved in SetUp: record 2 is 0x10000 + 112 = 0x10070.
  uint32_t recordOf(size_t i) const { return 0x10000 + 56 * static_cast<uint32_t>(i); }

  std::vector<uint32_t> keys_;
  LinkedImage image_;
};

TEST_F(ClassLookup, KeysNameGroupPositionAndTheRomBit) {
  struct Case {
    size_t entry;
    uint32_t key;  // (g << 5) | 0x10 | p
  };
  // Traced: entry 0 lands in group 1, position 1, giving (1 << 5) | 0x10 | 1 = 0x31. Entry 15
  // (0x1f0) finds group 1 full and takes group 2, position 1, giving 0x51. The thirteen 0x2xx ids
  // then take positions 3 to 15 of group 2, the last giving 0x5f. int[] is alone in group 0,
  // giving 0x11.
  const Case cases[] = {{0, 0x31}, {14, 0x3f}, {15, 0x51}, {16, 0x52}, {29, 0x5f}, {30, 0x11}};
  for (const Case& c : cases) EXPECT_EQ(keys_[c.entry], c.key) << c.entry;
  for (uint32_t key : keys_) {
    // Every key built here carries the ROM bit, so it maps to the ROM image and never to a
    // primitive type code.
    EXPECT_EQ(imageIndexOfKey(key), kRomImageIndex);
    EXPECT_FALSE(isPrimitiveTypeCode(key));
  }
}

TEST_F(ClassLookup, EveryTripleIsFoundFromItsHashEvenPastAFullGroup) {
  // "classes" is the label passed to the builder, and link binds it to the block's address.
  ClassLookupTableView table(image_.address("classes"));
  EXPECT_EQ(table.entryCount(), triples_.size());
  EXPECT_EQ(table.groupCount(), 4u);
  for (size_t i = 0; i < triples_.size(); ++i) {
    const Triple& t = triples_[i];
    // find starts at the group the hash selects. For entries 15 and 16, the hash names group 1,
    // yet the entry sits in group 2, so the search must carry on past the full group.
    const ClassLookupEntry* entry = table.find(classTripleHash(t.packageId, t.classNameId), t.packageId, t.classNameId, t.dimensions);
    ASSERT_NE(entry, nullptr) << i;
    EXPECT_EQ(entry->classRecord, recordOf(i));
    // Looking up by key must reach the very same entry as looking up by triple, not a copy.
    EXPECT_EQ(table.entryOfKey(keys_[i]), entry);
  }
}

TEST_F(ClassLookup, AbsentTriplesAndKeysFindNothing) {
  ClassLookupTableView table(image_.address("classes"));
  // Groups 1 and 2 are full, so searches from them go on to group 3, which has no table;
  // group 0 is not full and ends its search at once.
  const Triple absent[] = {{0x11, 0x1f1, 0}, {0, 10, 2}, {0x11, 0x301, 0}, {0x11, 0x201, 1}, {0x12, 0x101, 0}};
  for (const Triple& t : absent) {
    EXPECT_EQ(table.find(classTripleHash(t.packageId, t.classNameId), t.packageId, t.classNameId, t.dimensions), nullptr)
        << t.classNameId;
  }
  // Positions start at 1, so position 0 in group 1 holds no entry.
  EXPECT_EQ(table.entryOfKey(0x20 | 0x10), nullptr);      // position 0
  EXPECT_EQ(table.entryOfKey(0x60 | 0x10 | 1), nullptr);  // group 3 is empty
  // Group 0 has only position 1 in use, so position 2 lies beyond its entries.
  EXPECT_EQ(table.entryOfKey(0x00 | 0x10 | 2), nullptr);  // group 0 holds one
}

TEST(ClassLookupTable, RomShapeGivesKeysAbovePrimitiveCodes) {
  ClassLookupTableBuilder builder("rom", kRomClassLookupShape);
  uint32_t intArray = builder.add(0, 10, 1, ImageAddress::absolute(0x100));
  uint32_t vector = builder.add(0x0b, 0x305, 0, ImageAddress::absolute(0x200));
  // The ROM shape puts the ROM bit at 0x40 and the group above bit 7. int[] takes group 0,
  // position 1, giving 0x41.
  EXPECT_EQ(intArray, 0x41u);                       // group 0, position 1
  EXPECT_EQ(vector, (3u << 7) | 0x40 | 1);          // group (0x305 >> 8) & 7
  ImageBlock block = builder.emit();
  // Fixed first byte of the emitted ROM-shape block. The little-endian 16-bit word at bytes 2 and
  // 3 equals the two entries added.
  EXPECT_EQ(block.bytes()[0], 0x63);
  EXPECT_EQ(block.bytes()[2] | block.bytes()[3] << 8, 2);
}

TEST(ClassLookupTable, DuplicateTriplesFullTablesAndKeysOfPrimitiveCodesFail) {
  ClassLookupTableBuilder twice("t", kSmallShape);
  // add returns 0 on failure, so any valid key is nonzero.
  EXPECT_NE(twice.add(1, 2, 0, ImageAddress::absolute(4)), 0u);
  EXPECT_EQ(twice.add(1, 2, 0, ImageAddress::absolute(8)), 0u);
  EXPECT_NE(twice.error().find("twice"), std::string::npos);

  ClassLookupTableBuilder full("t", ClassLookupShape{4, 1});  // two groups of 15
  // With no duplicates and two groups of fifteen, thirty adds fill the table whatever their
  // hashes, because an entry finding its group full goes on to another group.
  for (uint16_t i = 0; i < 30; ++i) EXPECT_NE(full.add(0, i, 0, ImageAddress::absolute(4)), 0u);
  EXPECT_EQ(full.add(0, 30, 0, ImageAddress::absolute(4)), 0u);
  EXPECT_NE(full.error().find("full"), std::string::npos);

  ClassLookupTableBuilder narrow("t", ClassLookupShape{3, 3});  // key 9 would be short's code
  // The key this shape would give collides with a primitive type code, so add refuses it and the
  // builder turns not ok.
  EXPECT_EQ(narrow.add(0, 0x100, 0, ImageAddress::absolute(4)), 0u);
  EXPECT_FALSE(narrow.ok());
}

}  // namespace
}  // namespace zarn::romimage
