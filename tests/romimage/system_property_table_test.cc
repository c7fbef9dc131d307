/*
 * Checks the system property table. writeSystemPropertyTable stores each key and value as ROM
 * strings through a RomStringBuilder and groups them into rows chosen by the key's hash masked
 * with 15. Each row is an array of key, value pairs, and the table is an array of rows.
 * SystemPropertyTableView looks keys up in the linked image. The fixture builds, emits and links
 * the table before each test, and the tests read raw array headers to check the layout.
 */
#include "romimage/tables/system_property_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "romimage/builder/system_property_table_builder.h"
#include "romimage/layout/image_hash.h"
#include "romimage/layout/rom_string.h"
#include "tests/romimage/linked_image.h"

namespace zarn::romimage {
namespace {

// Row index as the tests expect it: the key's string hash masked to its low four bits.
uint32_t rowOf(const std::u16string& key) { return stringHash(key.data(), static_cast<uint32_t>(key.size())) & 15; }

class SystemProperties : public ::testing::Test {
 protected:
  // "Aa" and "BB" share their hashCode and so their row.
  const std::vector<RomProperty> properties_ = {
      {u"microedition.configuration", u"CLDC-1.1"},
      {u"file.separator", u"/"},
      {u"microedition.encoding", u"ISO-8859-1"},
      {u"microedition.platform", u"Zarn-Velcomp"},
      {u"streamable.contents", u""},
      {u"supports.mixing", u"true"},
      {u"Aa", u"first"},
      {u"BB", u"second"},
  };

  void SetUp() override {
    RomStringBuilder strings("str");
    strings.add(u"CLDC-1.1");
    RomIdentityHashes hashes;
    SystemPropertyTable table = writeSystemPropertyTable(
        "props", properties_, strings, {ImageAddress{"StringArray_vt", 0}, ImageAddress{"StringArrayArray_vt", 0}}, hashes);
    ASSERT_TRUE(table.ok()) << table.error;
    // Eight properties give 16 keys and values. "CLDC-1.1" was already present, so only 15 are
    // added and the total is still 16; this also shows the empty value is stored as a string.
    EXPECT_EQ(strings.count(), 2 * properties_.size());  // "CLDC-1.1" was there already
    RomStringBlocks blocks = strings.emit({ImageAddress{"String_vt", 0}, ImageAddress{"StringArray_vt", 0}, 100}, hashes);
    // The table refers to strings and vtables by symbol, so every block and vtable symbol must be
    // in the image before link() resolves them.
    image_.add(table.block);
    image_.add(blocks.strings);
    image_.add(blocks.characters);
    image_.add(blocks.internTable);
    // Distinct vtable addresses let TableAndRowsAreRomArrays tell the table's vtable from a row's.
    image_.define("String_vt", 0x1000);
    image_.define("StringArray_vt", 0x2000);
    image_.define("StringArrayArray_vt", 0x3000);
    ASSERT_TRUE(image_.link());
    table_ = image_.address(table.table);
  }

  LinkedImage image_;
  uint32_t table_ = 0;
};

TEST_F(SystemProperties, KeysAreFoundInTheRowOfTheirHashCode) {
  SystemPropertyTableView view(table_);
  EXPECT_EQ(view.rowCount(), kSystemPropertyRows);
  for (const RomProperty& p : properties_) {
    uint32_t value = view.find(p.key.data(), static_cast<uint32_t>(p.key.size()));
    ASSERT_NE(value, 0u) << std::string(p.key.begin(), p.key.end());
    EXPECT_TRUE(StringView(value).equals(p.value.data(), static_cast<uint32_t>(p.value.size())));
    // The key sits in row hashCode() & 15, whatever else the row holds.
    uint32_t row = view.row(rowOf(p.key));
    ASSERT_NE(row, 0u);
    bool inRow = false;
    // Rows alternate key and value in 4-byte slots after the array header, so only even slots hold
    // keys.
    for (int32_t i = 0; i < pointerTo<ArrayHeader>(row)->length; i += 2) {
      inRow |= StringView(load32(row + kArrayElementsOffset + 4 * i)).equals(p.key.data(), static_cast<uint32_t>(p.key.size()));
    }
    EXPECT_TRUE(inRow);
  }
  EXPECT_EQ(rowOf(u"file.separator"), 3u);
}

TEST_F(SystemProperties, MissingKeysAnswerNullAndTheEmptyValueIsAString) {
  SystemPropertyTableView view(table_);
  std::u16string streamable = u"streamable.contents";
  uint32_t value = view.find(streamable.data(), static_cast<uint32_t>(streamable.size()));
  ASSERT_NE(value, 0u);
  EXPECT_EQ(StringView(value).count(), 0u);

  // Near misses: an absent key, a stored key with an extra character, and a two-letter key that is
  // not stored.
  for (std::u16string key : {u"microedition.locale", u"file.separatorX", u"aB"}) {
    EXPECT_EQ(view.find(key.data(), static_cast<uint32_t>(key.size())), 0u);
  }
  // Rows without keys are null.
  uint32_t empty = 0;
  // The eight keys fill at most seven rows, since "Aa" and "BB" share one, so with more rows than
  // that some must be null.
  for (uint32_t r = 0; r < kSystemPropertyRows; ++r) empty += view.row(r) == 0;
  EXPECT_GT(empty, 0u);
}

TEST_F(SystemProperties, TableAndRowsAreRomArrays) {
  const ArrayHeader* table = pointerTo<ArrayHeader>(table_);
  // The table uses StringArrayArray_vt, defined at 0x3000, along with a ROM lock word and the ROM
  // flags in the low two header bits.
  EXPECT_EQ(table->object.vtable, 0x3000u);
  EXPECT_EQ(table->object.lockWord, kUnnumberedRomLockWord);
  EXPECT_EQ(table->object.headerWord & 3, kRomObjectFlags);
  const ArrayHeader* row = pointerTo<ArrayHeader>(SystemPropertyTableView(table_).row(rowOf(u"Aa")));
  EXPECT_EQ(row->object.vtable, 0x2000u);
  int32_t sharing = 0;
  for (const RomProperty& p : properties_) sharing += rowOf(p.key) == rowOf(u"Aa");
  // Each key in this row adds a key slot and a value slot, and "Aa" with "BB" guarantees at least
  // two keys.
  EXPECT_EQ(row->length, 2 * sharing);
  EXPECT_GE(sharing, 2);
}

TEST(SystemPropertyTable, KeyGivenTwiceFails) {
  RomStringBuilder strings("str");
  RomIdentityHashes hashes;
  // A repeated key is rejected, and the error quotes that key.
  SystemPropertyTable table = writeSystemPropertyTable("props", {{u"a", u"1"}, {u"a", u"2"}}, strings,
                                                       {ImageAddress{"s", 0}, ImageAddress{"t", 0}}, hashes);
  EXPECT_FALSE(table.ok());
  EXPECT_NE(table.error.find("\"a\""), std::string::npos);
}

}  // namespace
}  // namespace zarn::romimage
