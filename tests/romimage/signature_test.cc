/*
 * Checks how SignatureEncoder turns method and field descriptors into 16-bit signature ids, and
 * how SignatureReader reads them back. Short signatures pack their type codes as nibbles into the
 * id itself and leave the name table empty. Longer ones, or ones with class keys, are written as
 * bytes into a NameTableBuilder, linked, and read back through NameTableView. keyOf supplies class
 * keys from kKeys and answers 0 for any type not listed, which the encoder must reject.
 */
#include "romimage/tables/signature.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "romimage/builder/name_table_builder.h"
#include "romimage/builder/signature_encoder.h"
#include "romimage/tables/name_table.h"
#include "tests/romimage/linked_image.h"

namespace zarn::romimage {
namespace {

// Descriptors that need a class key. 0x10005 needs five hex digits, so the longest key packing is
// exercised as well.
const std::map<std::string, uint32_t> kKeys = {
    {"Lp/Q;", 0x359}, {"Ljava/util/Vector;", 0x7ff}, {"[Ljava/lang/String;", 0x800},
    {"Lcom/zarn/Internal;", 0x10005}, {"[Z", 0x5d}, {"[[I", 0x1c2},
};

uint32_t keyOf(std::string_view type) {
  auto found = kKeys.find(std::string(type));
  return found == kKeys.end() ? 0 : found->second;
}

// One read element as a comparable pair. The defaulted == lets whole vectors be compared in
// EXPECT_EQ, and classKey is 0 for codes that carry no key.
struct Element {
  TypeCode code;
  uint32_t key;
  bool operator==(const Element&) const = default;
};

// Reads until atEnd, so the end code itself is part of the result, as the expected vectors show.
std::vector<Element> readAll(SignatureReader reader) {
  std::vector<Element> out;
  while (!reader.atEnd()) {
    SignatureElement e = reader.next();
    out.push_back({e.code, e.classKey});
  }
  return out;
}

TEST(Signature, ShortSignaturesArePackedIntoTheirIds) {
  struct Case {
    const char* descriptor;
    uint16_t id;
  };
  // Nibbles are read from the low end. For example, 0xf0da is Int (0xa), then EndVoid (0xd), then
  // zero padding, with 0xf on top as in every inline id here. A non-void result is its code
  // followed by 14: ()Ljava/lang/String; gives 1, then 0xe.
  const Case cases[] = {
      {"()V", 0xf00d},
      {"(I)V", 0xf0da},
      {"(II)V", 0xfdaa},
      {"(Ljava/lang/Object;)Z", 0xfe40},
      {"(II)I", 0xfaaa},                  // four codes, the final 14 implied
      {"(Ljava/lang/String;[B)[I", 0xf231},
      {"([C)V", 0xf0dc},
      {"()Ljava/lang/String;", 0xf0e1},
      {"Ljava/lang/String;", 0xf0e1},     // a field type: its code, then 14
      {"J", 0xf0eb},
  };
  NameTableBuilder table("sig", kSignaturesShape);
  SignatureEncoder encoder(table, keyOf);
  for (const Case& c : cases) {
    EXPECT_EQ(encoder.idOf(c.descriptor), c.id) << c.descriptor;
  }
  EXPECT_TRUE(encoder.ok()) << encoder.error();
  // Inline ids must add nothing to the table.
  EXPECT_EQ(table.nameCount(), 0u);
}

TEST(Signature, InlineIdsReadBackWithTheImpliedEnd) {
  // 0xf0da yields Int, then EndVoid, and stops there, so the zero padding nibble is never read as
  // a code.
  EXPECT_EQ(readAll(SignatureReader(0xf0da)),
            (std::vector<Element>{{TypeCode::Int, 0}, {TypeCode::EndVoid, 0}}));
  // 0xfaaa has no free nibble below the 0xf, so the reader must supply EndResult itself after the
  // three Ints.
  EXPECT_EQ(readAll(SignatureReader(0xfaaa)), (std::vector<Element>{{TypeCode::Int, 0},
                                                                    {TypeCode::Int, 0},
                                                                    {TypeCode::Int, 0},
                                                                    {TypeCode::EndResult, 0}}));
}

// The class key 0x359 after code 15 in a low nibble is the bytes 0x3f 0x59; with code 15 in
// a high nibble it is 15 there, the byte 0x53, then 9 in the next low nibble.
TEST(Signature, ClassKeysArePackedByNibblePosition) {
  struct Case {
    const char* descriptor;
    std::vector<uint8_t> bytes;
  };
  // Each expected byte string ends with 13 (EndVoid) after the key. When that code lands in a low
  // nibble it is padded with a zero high nibble, as in 0x0d.
  const Case cases[] = {
      {"(Lp/Q;)V", {0x3f, 0x59, 0x0d}},
      {"(ILp/Q;)V", {0xfa, 0x53, 0xd9}},
      {"([Ljava/lang/String;)V", {0xaf, 0x80, 0xd0}},        // 0x800: 3 digits, code 10
      {"(I[Ljava/lang/String;)V", {0xfa, 0x8a, 0x00, 0x0d}},
      {"(Lcom/zarn/Internal;)V", {0xcf, 0x10, 0x00, 0xd5}},  // 0x10005: 5 digits, code 12
  };
  NameTableBuilder table("sig", kSignaturesShape);
  SignatureEncoder encoder(table, keyOf);
  for (const Case& c : cases) {
    // A fresh packer per case keeps bytes from an earlier descriptor from carrying over.
    SignaturePacker packed;
    ASSERT_TRUE(encoder.pack(c.descriptor, &packed)) << encoder.error();
    EXPECT_EQ(std::vector<uint8_t>(packed.bytes().begin(), packed.bytes().end()), c.bytes) << c.descriptor;
  }
}

TEST(Signature, LongSignaturesAreInternedAndReadBackWithTheirKeys) {
  struct Case {
    const char* descriptor;
    std::vector<Element> elements;
  };
  const Case cases[] = {
      {"(III)V", {{TypeCode::Int, 0}, {TypeCode::Int, 0}, {TypeCode::Int, 0}, {TypeCode::EndVoid, 0}}},
      {"(Ljava/util/Vector;)V", {{TypeCode::ClassKey, 0x7ff}, {TypeCode::EndVoid, 0}}},
      {"(ILjava/util/Vector;)V", {{TypeCode::Int, 0}, {TypeCode::ClassKey, 0x7ff}, {TypeCode::EndVoid, 0}}},
      {"([Ljava/lang/String;)[Z", {{TypeCode::ClassKey, 0x800}, {TypeCode::ClassKey, 0x5d}, {TypeCode::EndResult, 0}}},
      {"(J[Ljava/lang/String;)V", {{TypeCode::Long, 0}, {TypeCode::ClassKey, 0x800}, {TypeCode::EndVoid, 0}}},
      {"(Lcom/zarn/Internal;J)[[I",
       {{TypeCode::ClassKey, 0x10005}, {TypeCode::Long, 0}, {TypeCode::ClassKey, 0x1c2}, {TypeCode::EndResult, 0}}},
      {"(ILcom/zarn/Internal;)V", {{TypeCode::Int, 0}, {TypeCode::ClassKey, 0x10005}, {TypeCode::EndVoid, 0}}},
  };
  NameTableBuilder table("sig", kSignaturesShape);
  SignatureEncoder encoder(table, keyOf);
  std::vector<uint16_t> ids;
  for (const Case& c : cases) ids.push_back(encoder.idOf(c.descriptor));
  ASSERT_TRUE(encoder.ok()) << encoder.error();
  // Asking again for a descriptor must return the id already interned, not a new one.
  EXPECT_EQ(encoder.idOf("(III)V"), ids[0]);

  LinkedImage image;
  // Table bytes are only addressable after the emitted block is linked into an image.
  image.add(table.emit());
  ASSERT_TRUE(image.link());
  NameTableView view(image.address("sig"));
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Interned ids are table indexes below 0x400 and must never be taken for inline ids.
    EXPECT_FALSE(isInlineSignatureId(ids[i]));
    EXPECT_LT(ids[i], 0x400);
    const uint8_t* bytes;
    uint32_t length;
    ASSERT_TRUE(view.name(ids[i], &bytes, &length));
    EXPECT_EQ(readAll(SignatureReader(bytes, length)), cases[i].elements) << cases[i].descriptor;
  }
}

TEST(Signature, MalformedDescriptorsAndTypesWithoutKeysFail) {
  // Covers an unterminated list, V as an argument, empty and unterminated class names, a bare V
  // field, trailing text, and a type that keyOf maps to 0.
  for (const char* descriptor : {"(I", "(IV)V", "(L;)V", "(Ljava/lang/Foo)V", "V", "(I)VX", "(Lno/Key;)V"}) {
    NameTableBuilder table("sig", kSignaturesShape);
    SignatureEncoder encoder(table, keyOf);
    // Failure shows as id 0 with ok() false. A fresh encoder for each descriptor keeps one error
    // from masking the next.
    EXPECT_EQ(encoder.idOf(descriptor), 0) << descriptor;
    EXPECT_FALSE(encoder.ok()) << descriptor;
  }
}

}  // namespace
}  // namespace zarn::romimage
