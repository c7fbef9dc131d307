/*
 * Checks RomStringBuilder, which collects UTF-16 texts, drops duplicates and emits three blocks:
 * the string objects, a shared character pool and an intern table. The fixture defines the two
 * vtable symbols at fixed addresses and links the blocks in memory. The tests then read them
 * through InternTableView, StringView and the RomString layout. They cover lookup and chain order,
 * object header and lock words, the empty string's chain, and texts sharing units inside others.
 */
#include "romimage/builder/rom_string_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "romimage/layout/image_hash.h"
#include "romimage/layout/rom_string.h"
#include "romimage/tables/intern_table.h"
#include "tests/romimage/linked_image.h"

namespace zarn::romimage {
namespace {

constexpr uint32_t kStringVtable = 0x1000;
constexpr uint32_t kStringArrayVtable = 0x2000;
// First number given to ROM string lock words, counting up from the last string in address order.
constexpr uint32_t kFirstNumber = 758;

class RomStrings : public ::testing::Test {
 protected:
  // "Aa" and "BB" have the same hashCode; "lo" and "hello" can share units.
  const std::vector<std::u16string> texts_ = {u"hello", u"", u"Aa", u"BB", u"lo", u"java/lang/String",
                                              u"\u00e9t\u00e9", u"hello world"};

  void SetUp() override {
    RomStringBuilder builder("str");
    for (const auto& t : texts_) indices_.push_back(builder.add(t));
    // Adding a text already present returns its first index, and count stays at eight.
    EXPECT_EQ(builder.add(u"Aa"), indices_[2]);
    ASSERT_EQ(builder.count(), texts_.size());
    RomIdentityHashes hashes;
    // Strings take the String vtable and the intern table takes the String[] vtable. Numbering
    // starts at kFirstNumber, and identity hashes are drawn from hashes.
    RomStringBlocks blocks = builder.emit({ImageAddress{"String_vt", 0}, ImageAddress{"StringArray_vt", 0}, kFirstNumber}, hashes);
    // Addresses are read after emit, once each string has its place.
    for (uint32_t i = 0; i < builder.count(); ++i) addresses_.push_back(builder.address(i));
    image_.add(blocks.strings);
    image_.add(blocks.characters);
    image_.add(blocks.internTable);
    // The pool holds 16-bit units, so its byte size halves.
    poolUnits_ = blocks.characters.size() / 2;
    image_.define("String_vt", kStringVtable);
    image_.define("StringArray_vt", kStringArrayVtable);
    ASSERT_TRUE(image_.link());
  }

  const RomString* string(size_t i) const { return pointerTo<RomString>(image_.address(addresses_[i])); }

  std::vector<uint32_t> indices_;
  std::vector<ImageAddress> addresses_;
  uint32_t poolUnits_ = 0;
  LinkedImage image_;
};

TEST_F(RomStrings, EveryStringIsFoundThroughTheInternTable) {
  // The builder's label "str" gives the block names "str_intern" and "str_chars".
  InternTableView table(image_.address("str_intern"));
  EXPECT_EQ(table.chainCount(), kInternTableChains);
  for (size_t i = 0; i < texts_.size(); ++i) {
    const std::u16string& t = texts_[i];
    uint32_t found = table.find(t.data(), static_cast<uint32_t>(t.size()));
    // find returns the string object's address, or 0 when absent.
    EXPECT_EQ(found, image_.address(addresses_[i]));
    EXPECT_TRUE(StringView(found).equals(t.data(), static_cast<uint32_t>(t.size())));
  }
  const std::u16string absent = u"hell";
  EXPECT_EQ(table.find(absent.data(), static_cast<uint32_t>(absent.size())), 0u);
  // The two texts of one hash share a chain, in the order they were added.
  uint32_t chain = stringHash(u"Aa", 2) & (kInternTableChains - 1);
  EXPECT_EQ(table.chainHead(chain), image_.address(addresses_[2]));
  EXPECT_EQ(string(2)->internNext, image_.address(addresses_[3]));
  EXPECT_EQ(string(3)->internNext, 0u);
}

TEST_F(RomStrings, ObjectsCarryTheRomStringLayout) {
  uint32_t pool = image_.address("str_chars");
  for (size_t i = 0; i < texts_.size(); ++i) {
    const RomString* s = string(i);
    EXPECT_EQ(s->object.vtable, kStringVtable);
    EXPECT_EQ(s->object.headerWord & 0xff, kRomObjectFlags);
    // Bits above the low byte hold the identity hash, which is never zero.
    EXPECT_NE(s->object.headerWord >> 8, 0u);
    // Numbered against address order: the last string gets the first number.
    EXPECT_EQ(s->object.lockWord, romLockWord(kFirstNumber + texts_.size() - 1 - i));
    // value stays 0. The characters are reached through offset, an absolute address inside the
    // pool.
    EXPECT_EQ(s->value, 0u);
    EXPECT_EQ(s->count, texts_[i].size());
    EXPECT_GE(s->offset, pool);
    EXPECT_LE(s->offset + 2 * s->count, pool + 2 * poolUnits_);
    EXPECT_EQ(s->interned, 1);
    EXPECT_EQ(s->romMark, 1);
  }
  const ArrayHeader* table = pointerTo<ArrayHeader>(image_.address("str_intern"));
  EXPECT_EQ(table->object.vtable, kStringArrayVtable);
  // The intern table object is a String[] but takes no number.
  EXPECT_EQ(table->object.lockWord, kUnnumberedRomLockWord);
}

TEST_F(RomStrings, EmptyStringIsInChainZeroAndTextsInsideOthersShareTheirUnits) {
  InternTableView table(image_.address("str_intern"));
  // The empty string's hash selects chain 0.
  EXPECT_EQ(table.chainHead(0), image_.address(addresses_[1]));
  EXPECT_EQ(string(1)->count, 0u);
  // "lo" starts at unit 3 of "hello", 6 bytes in.
  EXPECT_EQ(string(4)->offset, string(0)->offset + 6);       // "lo" inside "hello"
  EXPECT_EQ(string(0)->offset, string(7)->offset);           // "hello" inside "hello world"
  size_t units = 0;
  for (const auto& t : texts_) units += t.size();
  // Sharing makes the pool smaller than the sum of the text lengths.
  EXPECT_LT(poolUnits_, units);
}

}  // namespace
}  // namespace zarn::romimage
