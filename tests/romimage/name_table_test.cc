/*
 * Checks the name tables that map byte strings to 16-bit ids. NameTableBuilder interns names into
 * hashed chains whose bucket and position make up the id, and its emitted block is linked in
 * memory and read back through NameTableView by name and by id. The tests cover the base-128
 * length prefix, the header word of each standard shape, lookups for every stored name, the
 * two-byte length of a long name, names spilling from full chains into the next bucket, and a
 * shape whose ids would not fit.
 */
#include "romimage/tables/name_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "romimage/builder/name_table_builder.h"
#include "romimage/layout/image_hash.h"
#include "tests/romimage/linked_image.h"

namespace zarn::romimage {
namespace {

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

uint32_t bucketOf(const std::string& name, uint32_t buckets) {
  // The mask is valid only for a power-of-two bucket count.
  return nameHash(bytesOf(name), static_cast<uint32_t>(name.size())) & (buckets - 1);
}

TEST(NameTable, LengthsUseBase128WithTheLastByteMarked) {
  struct Case {
    uint32_t length;
    std::vector<uint8_t> bytes;
  };
  // Length bytes are big-endian base-128, and the high bit is set only on the last byte. 200 = 1 *
  // 128 + 72 gives 0x01 then 0x80 | 0x48 = 0xc8. 16384 = 1 * 128 * 128 gives 0x01, 0x00, 0x80.
  const Case cases[] = {
      {0, {0x80}},          {5, {0x85}},          {127, {0xff}},
      {128, {0x01, 0x80}},  {130, {0x01, 0x82}},  {200, {0x01, 0xc8}},
      {16384, {0x01, 0x00, 0x80}},
  };
  for (const Case& c : cases) {
    // Five bytes of seven bits each cover any 32-bit length.
    uint8_t out[5];
    uint32_t n = encodeNameLength(c.length, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.length;
    uint32_t decoded;
    // Decoding returns the number of bytes consumed, which must equal the number written.
    EXPECT_EQ(decodeNameLength(out, &decoded), n);
    EXPECT_EQ(decoded, c.length);
  }
}

TEST(NameTable, HeaderWordsOfTheFiveTables) {
  struct Case {
    NameTableShape shape;
    uint32_t header;
  };
  const Case cases[] = {
      {kPackageNamesShape, 0x8733}, {kClassNamesShape, 0x18746}, {kSignaturesShape, 0x8637},
      {kMethodNamesShape, 0x8748},  {kFieldNamesShape, 0x8747},
  };
  for (const Case& c : cases) {
    ImageBlock block = NameTableBuilder("t", c.shape).emit();
    // The header is the block's first 32-bit little-endian word, compared with fixed per-shape
    // values.
    uint32_t header = block.bytes()[0] | block.bytes()[1] << 8 | block.bytes()[2] << 16 | block.bytes()[3] << 24;
    EXPECT_EQ(header, c.header);
  }
}

TEST(NameTable, NamesAreFoundByTheKernelsReaderUnderTheirIds) {
  std::vector<std::string> names = {"java/lang", "java/util", "javax/microedition/lcdui", "com/zarn/ams",
                                    "", std::string(200, 'x'), "java/io", "a"};
  for (NameTableShape shape : {kPackageNamesShape, kClassNamesShape}) {
    NameTableBuilder builder("names", shape);
    std::vector<uint16_t> ids;
    for (const std::string& n : names) ids.push_back(builder.intern(n));
    ASSERT_TRUE(builder.ok()) << builder.error();
    // Interning a stored name again returns its first id and adds nothing, so the count stays at
    // 8.
    EXPECT_EQ(builder.intern("java/util"), ids[1]);
    EXPECT_EQ(builder.nameCount(), names.size());

    LinkedImage image;
    image.add(builder.emit());
    ASSERT_TRUE(image.link());
    NameTableView table(image.address("names"));
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& n = names[i];
      EXPECT_EQ(table.find(bytesOf(n), static_cast<uint32_t>(n.size())), ids[i]) << n;
      const uint8_t* bytes;
      uint32_t length;
      ASSERT_TRUE(table.name(ids[i], &bytes, &length));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), n);
      // The id carries the bucket of the name's hash (no chain overflows here).
      uint32_t bucket = ids[i] >> table.idShift();
      EXPECT_EQ(bucket, bucketOf(n, table.bucketMask() + 1));
      if (shape.marker) {
        // Shapes with a marker never hand out ids below 0x11.
        EXPECT_GE(ids[i], 0x11);
      }
    }
    const std::string absent = "java/lang/ref";
    EXPECT_EQ(table.find(bytesOf(absent), static_cast<uint32_t>(absent.size())), kNoName);
    const uint8_t* bytes;
    uint32_t length;
    // Id 0 never names anything.
    EXPECT_FALSE(table.name(0, &bytes, &length));
    EXPECT_FALSE(table.name(static_cast<uint16_t>(ids[0] | 0x8000), &bytes, &length));
    // Keeps ids[0]'s bucket but asks for position 7, which holds no name in a table this sparse.
    EXPECT_FALSE(table.name(static_cast<uint16_t>((ids[0] & ~table.positionMask()) | 7), &bytes, &length));
  }
}

TEST(NameTable, LongNameHasTwoLengthBytesInItsChain) {
  NameTableBuilder builder("names", kMethodNamesShape);
  std::string name(200, 'm');
  builder.intern(name);
  ImageBlock block = builder.emit();
  // Chains start after the 4-byte header and 256 bucket words of 4 bytes, at 1028. The only name
  // is first there.
  uint32_t chainStart = 4 + 4 * 256;
  EXPECT_EQ(block.bytes()[chainStart], 0x01);
  EXPECT_EQ(block.bytes()[chainStart + 1], 0xc8);
  // A zero byte follows the 200 name bytes.
  EXPECT_EQ(block.bytes()[chainStart + 2 + 200], 0x00);
}

// Two buckets of seven names: a full chain passes names on to the next bucket, where the
// search follows them; a table with every chain full refuses more.
TEST(NameTable, FullChainsSpillToTheNextBucketUntilTheTableIsFull) {
  // Per the test's own comment, this shape gives two buckets of seven names, as the ids 1 to 7 and
  // 9 to 15 below show.
  NameTableShape tiny{1, 3, false, 6, 8};
  NameTableBuilder builder("tiny", tiny);
  std::vector<std::string> names;
  std::vector<uint16_t> ids;
  for (int i = 0; i < 14; ++i) {
    names.push_back("name" + std::to_string(i));
    ids.push_back(builder.intern(names.back()));
  }
  ASSERT_TRUE(builder.ok()) << builder.error();
  // The fifteenth name finds both chains full. intern returns 0, and the builder stays not ok
  // afterwards.
  EXPECT_EQ(builder.intern("one too many"), 0);
  EXPECT_FALSE(builder.ok());
  EXPECT_NE(builder.error().find("full"), std::string::npos);

  // Every position of both chains is used: ids 1..7 and 9..15.
  std::vector<uint16_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  // Position 0 is never handed out, so id 8, which is bucket 1 at position 0, is missing between
  // the two runs.
  EXPECT_EQ(sorted, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}));

  LinkedImage image;
  image.add(builder.emit());
  ASSERT_TRUE(image.link());
  NameTableView table(image.address("tiny"));
  for (size_t i = 0; i < names.size(); ++i) {
    // A spilled name is found under its id even though it lies in the other bucket's chain.
    EXPECT_EQ(table.find(bytesOf(names[i]), static_cast<uint32_t>(names[i].size())), ids[i]) << names[i];
  }
}

TEST(NameTable, ShapeWithIdsBeyond15BitsIsRefused) {
  NameTableBuilder builder("wide", NameTableShape{9, 6, true, 7, 8});
  // The shape is refused at construction, and every intern afterwards returns 0.
  EXPECT_FALSE(builder.ok());
  EXPECT_EQ(builder.intern("x"), 0);
}

}  // namespace
}  // namespace zarn::romimage
