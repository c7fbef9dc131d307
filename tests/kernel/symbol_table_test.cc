/*
 * Exercises SymbolTable on a method-name table that the image builder writes with five ROM names.
 * The tests cover lookups that find ROM ids or add run-time names, the bucket-and-position form of
 * run-time ids, clearing, writing the run-time part through an ImageTableWriter and attaching it
 * again, and rolling back to a mark. The helpers pick names by hash bucket, so a test can fill one
 * chain or share a bucket on purpose. BufferWriter gives writeImage plain memory to write into and
 * counts the addresses it stores.
 */
#include "kernel/symbol_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "romimage/builder/name_table_builder.h"
#include "romimage/layout/image_hash.h"
#include "romimage/layout/image_memory.h"
#include "romimage/tables/name_table.h"
#include "tests/romimage/linked_image.h"

namespace {

using zarn::romimage::kMethodNamesShape;
using zarn::romimage::LinkedImage;
using zarn::romimage::NameTableBuilder;

const std::vector<std::string> kRomNames = {"main", "<init>", "toString", "run", "hashCode"};

// Masking with buckets - 1 equals the hash modulo the bucket count only when that count is a power
// of two, as 128 is.
uint32_t bucketOf(const std::string& name, uint32_t buckets) {
  return zarn::romimage::nameHash(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size())) &
         (buckets - 1);
}

// Names that all fall into one bucket of the run-time part (128 buckets).
std::vector<std::string> namesInBucket(uint32_t bucket, uint32_t count) {
  // Tries n0, n1, n2 and so on in order, so every call returns the same names and a larger count
  // extends a smaller one's list. For example, namesInBucket(3, 4).back() is the name after the
  // first three of bucket 3.
  std::vector<std::string> names;
  for (uint32_t i = 0; names.size() < count; ++i) {
    std::string name = "n" + std::to_string(i);
    if (bucketOf(name, 128) == bucket) names.push_back(name);
  }
  return names;
}

// Room in plain memory standing in for a compiled image being written.
class BufferWriter : public ImageTableWriter {
 public:
  // 4096 zeroed words give 32768 bytes.
  BufferWriter() : memory_(4096, 0) {}

  uint32_t allocate(uint32_t bytes) noexcept override {
    // Rounds the offset up to a multiple of 4, so with 5 bytes used the next block starts at 8.
    // Answers 0 when the block would pass the end, and otherwise the block's absolute address.
    const uint32_t at = (used_ + 3) & ~3u;
    if (at + bytes > memory_.size() * 8) return 0;
    used_ = at + bytes;
    return base() + at;
  }
  // Writes the target at an absolute address that allocate returned, and counts each call so a
  // test can check how many addresses were stored.
  void putAddress(uint32_t at, uint32_t target) noexcept override {
    wordAt(at) = target;
    ++addresses_;
  }
  uint32_t addresses() const { return addresses_; }

 private:
  static uint32_t& wordAt(uint32_t at) { return *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(at)); }
  uint32_t base() { return zarn::romimage::addressOf(memory_.data()); }

  std::vector<uint64_t> memory_;
  uint32_t used_ = 0;
  uint32_t addresses_ = 0;
};

// A method-name table shaped like the ROM's (256 buckets, 4 position bits, a run-time part of
// 128 buckets with 8 position bits).
class SymbolTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NameTableBuilder builder("methods", kMethodNamesShape);
    // Names are interned in kRomNames order, so romIds_[i] is the id of kRomNames[i].
    for (const std::string& name : kRomNames) romIds_.push_back(builder.intern(name));
    ASSERT_TRUE(builder.ok()) << builder.error();
    image_.add(builder.emit());
    ASSERT_TRUE(image_.link());
    table_.init(image_.address("methods"));
  }

  LinkedImage image_;
  std::vector<uint16_t> romIds_;
  SymbolTable table_;
};

TEST_F(SymbolTableTest, RomNamesKeepTheirIdsAndAddedNamesGetRuntimeIds) {
  // The added names include a 130-byte name and the empty name, and none of them is in the ROM.
  const std::vector<std::string> added = {"compute", "x", std::string(130, 'a'), ""};
  std::vector<uint16_t> addedIds;
  for (const std::string& name : added) {
    // A lookup without adding finds nothing; with adding allowed it returns an id with kAddedIdBit
    // set.
    EXPECT_EQ(table_.lookup(name, false), SymbolTable::kNoName) << name;
    addedIds.push_back(table_.lookup(name, true));
    EXPECT_NE(addedIds.back() & SymbolTable::kAddedIdBit, 0) << name;
    EXPECT_EQ(table_.lookupCString(name.c_str()), SymbolTable::kNoName) << "image part only";
  }
  for (size_t i = 0; i < kRomNames.size(); ++i) {
    // ROM names keep their image ids even when adding is allowed, and those ids lie below
    // kAddedIdBit.
    EXPECT_EQ(table_.lookup(kRomNames[i], true), romIds_[i]);
    EXPECT_LT(romIds_[i], SymbolTable::kAddedIdBit);
    EXPECT_EQ(table_.lookupCString(kRomNames[i].c_str()), romIds_[i]);
    EXPECT_EQ(table_.nameOf(romIds_[i]), kRomNames[i]);
  }
  for (size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(table_.lookup(added[i], false), addedIds[i]);
    EXPECT_EQ(table_.lookup(added[i], true), addedIds[i]);
    EXPECT_EQ(table_.nameOf(addedIds[i]), added[i]);
  }
  // Only the four added names count as run-time names; ROM names do not.
  EXPECT_EQ(table_.runtimeNameCount(), added.size());

  // nameBytes copies only into a buffer that holds the name.
  uint8_t buffer[8] = {};
  // nameBytes answers the length, 7 for "compute", whether or not it copies. A 6-byte buffer stays
  // untouched and a 7-byte one gets the name.
  EXPECT_EQ(table_.nameBytes(addedIds[0], buffer, 6), 7);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(table_.nameBytes(addedIds[0], buffer, 7), 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 7), "compute");
}

TEST_F(SymbolTableTest, RuntimeIdsNameTheirBucketAndPosition) {
  const std::vector<std::string> inBucket3 = namesInBucket(3, 2);
  // The first two names of bucket 3 get 0x8301 and 0x8302. The top bit marks a run-time id, the
  // next seven bits name bucket 3 of 128, and the low byte counts positions from 1.
  EXPECT_EQ(table_.lookup(inBucket3[0], true), 0x8301);
  EXPECT_EQ(table_.lookup(inBucket3[1], true), 0x8302);

  struct Case {
    uint16_t id;
    bool known;
  };
  // An id is known only at a position its bucket's chain holds. Position 0, a position past the
  // chain's end, an empty bucket and id 0 are all unknown.
  const Case cases[] = {
      {0x8301, true}, {0x8302, true}, {0x8300, false},  // position 0
      {0x8303, false}, {0x8401, false},                  // past the chain, an empty bucket
      {0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table_.nameOf(c.id).has_value(), c.known) << std::hex << c.id;
    // For an unknown id nameBytes answers a negative value, even with no buffer.
    EXPECT_EQ(table_.nameBytes(c.id, nullptr, 0) >= 0, c.known) << std::hex << c.id;
  }
}

TEST_F(SymbolTableTest, AFullRuntimeChainSendsNamesToTheNextBucket) {
  // 255 names fill the chain of bucket 5; the 256th goes on to bucket 6.
  const std::vector<std::string> names = namesInBucket(5, 256);
  std::vector<uint16_t> ids;
  for (const std::string& name : names) ids.push_back(table_.lookup(name, true));
  // Positions run from 1 to 0xff, so a chain holds 255 names, and the 256th name takes position 1
  // of bucket 6.
  EXPECT_EQ(ids[0], 0x8501);
  EXPECT_EQ(ids[254], 0x85ff);
  EXPECT_EQ(ids[255], 0x8601);
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(table_.lookup(names[i], false), ids[i]) << names[i];
    ASSERT_EQ(table_.nameOf(ids[i]), names[i]);
  }
}

TEST_F(SymbolTableTest, ClearingTheRuntimePartForgetsItsNames) {
  const std::vector<std::string> names = namesInBucket(9, 2);
  table_.lookup(names[0], true);
  const uint16_t second = table_.lookup(names[1], true);
  EXPECT_EQ(second, 0x8902);

  // Clearing drops every run-time name and its bytes but leaves the ROM part. Positions then start
  // again at 1, so names[1] gets 0x8901 where it had 0x8902.
  table_.clearRuntimePart();
  EXPECT_EQ(table_.runtimeNameCount(), 0u);
  EXPECT_EQ(table_.runtimeByteTotal(), 0u);
  EXPECT_FALSE(table_.nameOf(second).has_value());
  EXPECT_EQ(table_.lookup(names[1], false), SymbolTable::kNoName);
  EXPECT_EQ(table_.lookup(names[1], true), 0x8901);
  EXPECT_EQ(table_.lookup(kRomNames[0], false), romIds_[0]);
}

TEST_F(SymbolTableTest, AWrittenRuntimePartAttachedAsSecondaryKeepsEveryId) {
  std::vector<std::string> names = namesInBucket(3, 3);
  names.push_back(std::string(130, 'q'));
  names.push_back(std::string(200, 'z'));
  std::vector<uint16_t> ids;
  for (const std::string& name : names) ids.push_back(table_.lookup(name, true));

  BufferWriter writer;
  // writeImage answers the address of the table it wrote, which must not be 0.
  const uint32_t written = table_.writeImage(writer);
  ASSERT_NE(written, 0u);
  EXPECT_EQ(zarn::romimage::load8(written), 0x87);  // 8 position bits, 128 buckets
  EXPECT_EQ(zarn::romimage::load8(written + 1), 0);
  EXPECT_EQ(zarn::romimage::load8(written + 2), 0);
  std::set<uint32_t> buckets;
  for (const std::string& name : names) buckets.insert(bucketOf(name, 128));
  EXPECT_EQ(writer.addresses(), buckets.size());  // one address per bucket with a chain

  // The lengths of long names: 130 is 0x01 0x82, 200 is 0x01 0xc8.
  const uint32_t bucket = bucketOf(names[3], 128);
  // Bucket words follow the first word, four bytes each, and each holds its chain's address.
  const uint32_t chain = zarn::romimage::load32(written + 4 + 4 * bucket);
  uint32_t length = 0;
  EXPECT_EQ(zarn::romimage::load8(chain), 0x01);
  EXPECT_EQ(zarn::romimage::load8(chain + 1), 0x82);
  // decodeNameLength answers how many bytes the length took: 2 for the 130-byte name.
  EXPECT_EQ(zarn::romimage::decodeNameLength(zarn::romimage::bytesAt(chain), &length), 2u);
  EXPECT_EQ(length, 130u);

  // Loading the written image: its names become the run-time part with their ids, and names
  // added afterwards follow them in their buckets.
  table_.clearRuntimePart();
  // Attached after a clear, the written table becomes the run-time part, and each name keeps the
  // id it had when written.
  table_.attachSecondary(written);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(table_.lookup(names[i], true), ids[i]) << names[i];
    EXPECT_EQ(table_.nameOf(ids[i]), names[i]);
  }
  const std::string later = namesInBucket(3, 4).back();
  const uint16_t laterId = table_.lookup(later, true);
  EXPECT_EQ(laterId >> 8, 0x83) << "in bucket 3";
  // The later name is the fourth of bucket 3 and takes the position after the three written ones.
  EXPECT_GT(laterId, ids[2]) << "after the image's names of bucket 3";
  EXPECT_EQ(table_.nameOf(laterId), later);
  EXPECT_EQ(table_.lookup(kRomNames[2], true), romIds_[2]);
  // Written again, the table holds the image's names and the later one.
  BufferWriter again;
  // Writing after attaching carries both the attached names and the later one into the new table.
  const uint32_t rewritten = table_.writeImage(again);
  table_.clearRuntimePart();
  table_.attachSecondary(rewritten);
  EXPECT_EQ(table_.lookup(later, false), laterId);
  EXPECT_EQ(table_.lookup(names[0], false), ids[0]);

  table_.clearRuntimePart();
  // Clearing also drops the attached names, yet adding still works.
  EXPECT_EQ(table_.lookup(names[0], false), SymbolTable::kNoName);
  EXPECT_NE(table_.lookup("neverAdded", true), SymbolTable::kNoName);
}

TEST_F(SymbolTableTest, AnImageAttachesOnlyWhenTheNamesAddedInThisRunBeginItsChains) {
  const std::vector<std::string> names = namesInBucket(5, 3);
  table_.lookup(names[0], true);
  table_.lookup(names[1], true);
  BufferWriter writer;
  const uint32_t written = table_.writeImage(writer);  // names 0 and 1 of bucket 5

  struct Case {
    const char* what;
    std::vector<std::string> added;  // the run-time part when the image is loaded
    bool attachable;
  };
  // The image attaches only when the run-time part matches the start of its chains in the same
  // order: nothing, names[0], or names[0] then names[1]. A name the image lacks, a swapped order,
  // or an extra name refuses it.
  const Case cases[] = {
      {"nothing added in this run", {}, true},
      {"the image's first name", {names[0]}, true},
      {"both of its names, in order", {names[0], names[1]}, true},
      {"another name of the bucket first", {names[2]}, false},
      {"its names in the other order", {names[1], names[0]}, false},
      {"one more name after them", {names[0], names[1], names[2]}, false},
  };
  for (const Case& c : cases) {
    table_.clearRuntimePart();
    for (const std::string& name : c.added) table_.lookup(name, true);
    EXPECT_EQ(table_.canAttach(written), c.attachable) << c.what;
  }
}

TEST_F(SymbolTableTest, ARollbackKeepsTheNamesAnotherThreadAddedMeanwhile) {
  // A session (this thread) takes a mark; while it runs another thread adds a name. The
  // rollback drops the session's names except those that precede the other thread's name in
  // its chain, whose ids must not change.
  const std::vector<std::string> shared = namesInBucket(6, 3);
  const std::string alone = namesInBucket(7, 1).back();
  // This name predates the mark, so the rollback must leave it.
  ASSERT_NE(table_.lookup("keptFromBefore", true), SymbolTable::kNoName);
  const SymbolTable::RuntimeMark mark = table_.runtimeMark();
  const uint16_t first = table_.lookup(shared[0], true);
  uint16_t foreign = SymbolTable::kNoName;
  // Joined at once, so the other thread's name lands in bucket 6's chain between shared[0] and
  // shared[2].
  std::thread other([&] { foreign = table_.lookup(shared[1], true); });
  other.join();
  const uint16_t last = table_.lookup(shared[2], true);
  const uint16_t separate = table_.lookup(alone, true);
  ASSERT_NE(foreign, SymbolTable::kNoName);
  ASSERT_NE(last, SymbolTable::kNoName);
  ASSERT_NE(separate, SymbolTable::kNoName);

  // Keeps shared[1] and shared[0], which precedes it. Drops shared[2], which follows it, and alone
  // in bucket 7. That leaves three run-time names, counting keptFromBefore.
  table_.rollbackTo(mark);
  EXPECT_EQ(table_.nameOf(foreign), shared[1]);
  EXPECT_EQ(table_.lookup(shared[1], false), foreign);
  EXPECT_EQ(table_.lookup(shared[0], false), first) << "before the other thread's name: kept";
  EXPECT_EQ(table_.lookup(shared[2], false), SymbolTable::kNoName);
  EXPECT_EQ(table_.lookup(alone, false), SymbolTable::kNoName);
  EXPECT_NE(table_.lookup("keptFromBefore", false), SymbolTable::kNoName);
  EXPECT_EQ(table_.runtimeNameCount(), 3u);

  // Without another thread's names a rollback drops everything after the mark.
  const SymbolTable::RuntimeMark again = table_.runtimeMark();
  table_.lookup(shared[2], true);
  table_.rollbackTo(again);
  EXPECT_EQ(table_.lookup(shared[2], false), SymbolTable::kNoName);
  EXPECT_EQ(table_.runtimeNameCount(), 3u);
}

TEST_F(SymbolTableTest, AnEmptyRuntimePartIsWrittenAsOneEmptyBucket) {
  BufferWriter writer;
  const uint32_t written = table_.writeImage(writer);
  ASSERT_NE(written, 0u);
  // With no run-time names, the first two words of the written table are zero; attaching it still
  // leaves adding and the ROM part working.
  EXPECT_EQ(zarn::romimage::load32(written), 0u);
  EXPECT_EQ(zarn::romimage::load32(written + 4), 0u);
  table_.attachSecondary(written);
  const uint16_t added = table_.lookup("anything", true);
  EXPECT_NE(added, SymbolTable::kNoName);
  EXPECT_EQ(table_.nameOf(added), "anything");
  EXPECT_EQ(table_.lookup(kRomNames[1], false), romIds_[1]);
}

TEST(SymbolTableWithoutImage, AnswersNoNameForEverything) {
  // A table never given an image by init finds nothing and adds nothing.
  SymbolTable table;
  EXPECT_EQ(table.lookup("name", true), SymbolTable::kNoName);
  EXPECT_EQ(table.lookupCString("name"), SymbolTable::kNoName);
  EXPECT_FALSE(table.nameOf(0x8001).has_value());
}

}  // namespace
