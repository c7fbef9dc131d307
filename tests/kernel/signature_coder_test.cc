/*
 * Builds a small linked ROM image in SetUp so that SignatureCoder works against real tables. The
 * image holds name tables, a class lookup table keyed by the eight classes of kRom, and a
 * signature table that the image builder's SignatureEncoder fills. SetUp then boots the heap and
 * ClassRegistry on it. Each test resets one coder, feeds it codes, types or class names, and
 * checks three things: the id that finish gives, the codes that readAll reads back, and the text
 * that toJavaString renders. Ids seen here come in three kinds: inline ids with 0xf on top,
 * ROM-table ids such as romIds_[1] below 0x8000, and run-time ids with bit 0x8000 set and below
 * 0xc000.
 */
#include "kernel/signature_coder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kernel/class_registry.h"
#include "kernel/heap.h"
#include "kernel/symbol_table.h"
#include "romimage/builder/class_lookup_table_builder.h"
#include "romimage/builder/name_table_builder.h"
#include "romimage/builder/signature_encoder.h"
#include "romimage/layout/image_memory.h"
#include "romimage/layout/rom_image_header.h"
#include "romimage/tables/signature.h"
#include "tests/romimage/linked_image.h"

namespace {

using namespace zarn::romimage;

// Each class record takes a 64-byte slot in records_. The lookup table's addresses and record(i)
// both use kRecordStride * i, so the two must agree.
constexpr uint32_t kRecordStride = 64;
// Flags of the plain classes. kPublicArray below goes to the array entries, and SetUp copies each
// entry's flags into its record.
constexpr uint32_t kPublicClass = ClassFlag::kExported | ClassFlag::kOrdinary | ClassFlag::kRomState | ClassFlag::kPublic;
constexpr uint32_t kPublicArray = ClassFlag::kExported | ClassFlag::kArray | ClassFlag::kRomState | ClassFlag::kPublicArrayAccess;

// The ROM classes the signatures name, with their descriptors.
struct RomClass {
  const char* descriptor;
  const char* package;
  const char* name;   // "" for an array of a primitive type
  uint8_t code;       // element type code of a primitive array
  // Array dimensions: 0 for a plain class, 1 for each array entry here.
  uint16_t dims;
  uint32_t flags;
};
const RomClass kRom[] = {
    {"Ljava/lang/Object;", "java/lang", "Object", 0, 0, kPublicClass},
    {"Ljava/lang/String;", "java/lang", "String", 0, 0, kPublicClass},
    {"Ljava/lang/Class;", "java/lang", "Class", 0, 0, kPublicClass},
    {"Ljava/util/Vector;", "java/util", "Vector", 0, 0, kPublicClass},
    {"[I", "", "", 10, 1, kPublicArray},
    {"[B", "", "", 8, 1, kPublicArray},
    {"[C", "", "", 5, 1, kPublicArray},
    {"[Ljava/lang/String;", "java/lang", "String", 0, 1, kPublicArray},
};
constexpr size_t kRomCount = std::size(kRom);

// Signatures the ROM's signature table holds, written by the image builder's encoder.
const char* const kRomSignatures[] = {
    "(III)V",
    "(Ljava/lang/String;[Ljava/lang/String;)Ljava/util/Vector;",
    "(JJJJ)J",
};

// A tiny ROM image whose signature table the image builder wrote with the ROM's class keys.
class SignatureCoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Eight records of 64 bytes take 512 bytes, which is 64 uint64_t. The 16 extra words leave
    // room past the last record, so the vector holds 80 zeroed words.
    records_.assign(kRomCount * kRecordStride / 8 + 16, 0);
    NameTableBuilder packages("packages", kPackageNamesShape);
    NameTableBuilder classNames("classNames", kClassNamesShape);
    NameTableBuilder signatures("signatures", kSignaturesShape);
    NameTableBuilder methods("methods", kMethodNamesShape);
    NameTableBuilder fields("fields", kFieldNamesShape);
    ClassLookupTableBuilder lookup("lookup", kRomClassLookupShape);
    for (size_t i = 0; i < kRomCount; ++i) {
      const RomClass& c = kRom[i];
      // Primitive arrays have no package and get 0.
      const uint16_t p = *c.package ? packages.intern(c.package) : 0;
      // A primitive array puts its element code in the name slot (10 for [I, 8 for [B, 5 for [C),
      // so no class name is interned for it.
      const uint16_t n = c.code != 0 ? c.code : classNames.intern(c.name);
      // The key the lookup table returns for each descriptor is kept, so the encoder and the tests
      // can name classes by descriptor. The address points at record i inside the "records" block,
      // which is defined just before linking.
      keys_[c.descriptor] = lookup.add(p, n, c.dims, ImageAddress{"records", static_cast<int32_t>(kRecordStride * i)});
    }
    // The encoder resolves types through keys_; a descriptor outside kRom yields key 0.
    SignatureEncoder encoder(signatures, [this](std::string_view type) {
      auto found = keys_.find(std::string(type));
      return found == keys_.end() ? 0u : found->second;
    });
    // romIds_[i] is the id the encoder gave kRomSignatures[i]; the tests compare the coder's ids
    // with these.
    for (const char* descriptor : kRomSignatures) romIds_.push_back(encoder.idOf(descriptor));
    ASSERT_TRUE(encoder.ok()) << encoder.error();
    ImageBlock directory("directory");
    directory.put32(1);
    directory.put32(0);
    directory.putAddress({"lookup", 0});
    directory.put32(0);
    for (const auto* table : {&packages, &classNames, &signatures, &methods, &fields}) image_.add(table->emit());
    image_.add(lookup.emit());
    image_.add(directory);
    // The lookup table's entries address "records", so the symbol is bound to records_ before link
    // resolves them.
    image_.define("records", addressOf(records_.data()));
    ASSERT_TRUE(image_.link());

    // Each record gets the same key its descriptor got from the lookup table, so a key and the
    // record it addresses agree.
    for (size_t i = 0; i < kRomCount; ++i) {
      ClassRecord& r = record(i);
      r.flags = kRom[i].flags;
      r.classKey = keys_[kRom[i].descriptor];
      r.instanceSize = kRom[i].dims > 0 ? kArrayInstanceSize : 0x60;
      r.vtable = addressOf(&fakeVtable_);
    }
    record(7).superclass = addressOf(&record(1));  // String[] of String

    // The heap reads the free-list sentinel size from the ROM header. The header is held as 32-bit
    // words, hence the byte offset divided by 4.
    romHeader_[kFreeListSentinelSizeOffset / 4] = kFreeListSentinelSize;
    ASSERT_TRUE(Heap::init({addressOf(romHeader_), addressOf(heapBlock_), sizeof heapBlock_,
                            addressOf(&record(0)), {nullptr, nullptr}}));
    ClassRegistry::boot({image_.address("packages"), image_.address("classNames"), image_.address("signatures"),
                         image_.address("methods"), image_.address("fields")},
                        image_.address("directory"));
  }

  ClassRecord& record(size_t i) {
    return *reinterpret_cast<ClassRecord*>(reinterpret_cast<uint8_t*>(records_.data()) + kRecordStride * i);
  }
  // std::map::at throws on a descriptor that is not in kRom, so a typo fails the test instead of
  // yielding 0.
  uint32_t key(const char* descriptor) { return keys_.at(descriptor); }

  // The values nextCode gives until the end.
  std::vector<uint32_t> readAll(SignatureCoder& coder, uint32_t id) {
    std::vector<uint32_t> values;
    coder.beginRead(id);
    // At most 64 codes are read, so a stream with neither end code still stops. The end code
    // itself is kept as the last value: 0 after a void signature and 14 after a result in these
    // cases.
    for (int i = 0; i < 64; ++i) {
      values.push_back(coder.nextCode());
      if (values.back() == SignatureCoder::kVoidEnd || values.back() == SignatureCoder::kEndResult) break;
    }
    return values;
  }

  LinkedImage image_;
  std::map<std::string, uint32_t> keys_;
  std::vector<uint16_t> romIds_;
  std::vector<uint64_t> records_;
  uint32_t fakeVtable_[4] = {};
  uint32_t romHeader_[32] = {};
  alignas(32) uint8_t heapBlock_[16 * 1024] = {};
};

TEST_F(SignatureCoderTest, ShortSignaturesArePackedIntoTheirIds) {
  const uint32_t object = key("Ljava/lang/Object;");
  const uint32_t string = key("Ljava/lang/String;");
  struct Case {
    const char* what;
    std::vector<uint32_t> codes;  // 13 closes the parameters
    uint32_t id;
    std::vector<uint32_t> read;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"()V", {13}, 0xf00d, {0}, "()V"},
      {"(I)V", {10, 13}, 0xf0da, {10, 0}, "(I)V"},
      {"(II)V", {10, 10, 13}, 0xfdaa, {10, 10, 0}, "(II)V"},
      {"(II)I", {10, 10, 10}, 0xfaaa, {10, 10, 10, 14}, "(II)I"},
      {"(Object)boolean", {0, 4}, 0xfe40, {object, 4, 14}, "(Ljava.lang.Object;)Z"},
      {"String field", {1}, 0xf0e1, {string, 14}, "()Ljava.lang.String;"},
      {"([C)[B", {12, 3}, 0xfe3c, {key("[C"), key("[B"), 14}, "([C)[B"},
  };
  SignatureCoder coder(ClassRegistry::global());
  for (const Case& c : cases) {
    // One coder serves every case; reset drops the previous case's codes.
    coder.reset();
    for (uint32_t code : c.codes) {
      // Code 13 in a case closes the parameters with a void result, which goes through
      // endParameters rather than putCode.
      if (code == SignatureCoder::kEndVoid) {
        coder.endParameters();
      } else {
        coder.putCode(code);
      }
    }
    EXPECT_EQ(coder.finish(), c.id) << c.what;
    EXPECT_EQ(readAll(coder, c.id), c.read) << c.what;
    // toJavaString writes class names with dots, as in Ljava.lang.Object;.
    EXPECT_EQ(coder.toJavaString(c.id), c.text) << c.what;
  }
}

TEST_F(SignatureCoderTest, ClassKeysTakeTheShortOrLongFormAtEitherHalf) {
  struct Case {
    uint32_t key;
    bool escapeInHighHalf;
    std::vector<uint8_t> bytes;  // the packed codes, empty: not checked
  };
  // Each key is written once right at the start and once after an Int code, so it begins at the
  // other half of a byte. Keys without listed bytes are checked only against the packer.
  const Case cases[] = {
      {0x359, false, {0x3f, 0x59, 0x0e}},
      {0x359, true, {0xfa, 0x53, 0xe9}},
      {0x7ff, false, {}},
      {0x7ff, true, {}},
      {0x800, false, {}},
      {0x800, true, {}},
      {0x12345, false, {}},
      {0xfffe8105, true, {}},
  };
  SignatureCoder coder(ClassRegistry::global());
  for (const Case& c : cases) {
    coder.reset();
    // SignaturePacker is the image builder's packing. Fed the same codes, its bytes are what the
    // coder's stored signature must equal.
    SignaturePacker packer;
    if (c.escapeInHighHalf) {
      coder.putCode(10);
      packer.putCode(TypeCode::Int);
    }
    // With dims 0, the type is the class the key names.
    coder.putType(0, c.key);
    packer.putClassKey(c.key);
    packer.putCode(TypeCode::EndResult);
    const uint32_t id = coder.finish();
    // None of these keys fits an inline id, so finish stores the signature in a table. An answer
    // of 0 is what finish gives when it fails, as on buffer overflow.
    ASSERT_NE(id, 0u) << std::hex << c.key;
    EXPECT_FALSE(isInlineSignatureId(id));

    // The bytes are those the image builder packs.
    std::vector<uint8_t> stored(64);
    // nameBytes returns the stored length, which then trims the 64-byte buffer.
    const int32_t length = SignatureCoder::signatureTable().nameBytes(static_cast<uint16_t>(id), stored.data(), 64);
    stored.resize(static_cast<size_t>(length));
    EXPECT_EQ(stored, std::vector<uint8_t>(packer.bytes().begin(), packer.bytes().end())) << std::hex << c.key;
    if (!c.bytes.empty()) {
      EXPECT_EQ(stored, c.bytes) << std::hex << c.key;
    }

    // Reading back yields the key and then 14, with the Int code 10 in front when it was put.
    std::vector<uint32_t> expected = {c.key, 14};
    if (c.escapeInHighHalf) expected.insert(expected.begin(), 10);
    EXPECT_EQ(readAll(coder, id), expected) << std::hex << c.key;
  }
}

TEST_F(SignatureCoderTest, SignaturesOfTheRomTableGetTheirRomIds) {
  const uint32_t stringArray = key("[Ljava/lang/String;");
  SignatureCoder coder(ClassRegistry::global());

  coder.reset();
  // putType with dims 0 and a primitive code such as 10 enters that code, so these calls build
  // (III)V.
  coder.putType(0, 10);
  coder.putType(0, 10);
  coder.putType(0, 10);
  coder.endParameters();
  EXPECT_EQ(coder.finish(), romIds_[0]);

  // The same types given by name, by key and by element key with dimensions.
  coder.reset();
  coder.putClassName("java/lang/String", 0);
  coder.putClassName("java/lang/String", 1);
  coder.putClassName("java/util/Vector", 0);
  EXPECT_EQ(coder.finish(), romIds_[1]);
  coder.reset();
  coder.putType(0, key("Ljava/lang/String;"));
  coder.putType(1, key("Ljava/lang/String;"));
  coder.putType(0, key("Ljava/util/Vector;"));
  EXPECT_EQ(coder.finish(), romIds_[1]);
  // ROM-table ids lie below 0x8000, unlike the run-time ids of the next test.
  EXPECT_LT(romIds_[1], 0x8000u);
  // The array parameter reads back as the key of the [Ljava/lang/String; class, not as String with
  // a dimension.
  EXPECT_EQ(readAll(coder, romIds_[1]), (std::vector<uint32_t>{key("Ljava/lang/String;"), stringArray,
                                                               key("Ljava/util/Vector;"), 14}));
  EXPECT_EQ(coder.toJavaString(romIds_[1]), "(Ljava.lang.String;[Ljava.lang.String;)Ljava.util.Vector;");

  // One-code forms, whichever way the type is given.
  struct Case {
    uint32_t dims;
    uint32_t elementKey;
    uint32_t id;
  };
  // int[] given as dims 1 over code 10, or as the key of [I, gives the same inline id 0xf0e2. Dims
  // 1 over 8 and 5 make [B and [C, Object's key becomes code 0, and 11 is the primitive rendered
  // J.
  const Case cases[] = {
      {1, 10, 0xf0e2},
      {0, key("[I"), 0xf0e2},
      {1, 8, 0xf0e3},
      {1, 5, 0xf0ec},
      {0, key("Ljava/lang/Object;"), 0xf0e0},
      {0, 11, 0xf0eb},
  };
  for (const Case& c : cases) {
    coder.reset();
    coder.putType(c.dims, c.elementKey);
    EXPECT_EQ(coder.finish(), c.id) << c.dims << " " << std::hex << c.elementKey;
  }
  coder.reset();
  // Naming Object gives the same one-code id as passing its key.
  coder.putClassName("java/lang/Object", 0);
  EXPECT_EQ(coder.finish(), 0xf0e0u);
}

TEST_F(SignatureCoderTest, SignaturesNewToTheRomAreInternedAtRunTime) {
  SignatureCoder coder(ClassRegistry::global());
  coder.reset();
  // No ROM class has this name, so the signature cannot match the ROM table.
  coder.putClassName("com/acme/Widget", 2);
  coder.putType(0, 11);
  coder.putType(2, 10);
  const uint32_t id = coder.finish();
  // Interned at run time: bit 0x8000 is set and the id is below 0xc000.
  EXPECT_NE(id & 0x8000, 0u);
  EXPECT_LT(id, 0xc000u);
  coder.reset();
  coder.putClassName("com/acme/Widget", 2);
  coder.putType(0, 11);
  coder.putType(2, 10);
  // Interning the same codes again finds the earlier entry.
  EXPECT_EQ(coder.finish(), id) << "equal signatures, equal ids";
  EXPECT_EQ(coder.toJavaString(id), "(Lcom.zarn.UNKNOWN_CLASS;J)[[I") << "no class Widget to make the array of";
  // Defining the class changes how the same id renders, so toJavaString resolves the array type
  // each time it is called.
  ASSERT_NE(ClassRegistry::global().findOrDefineClass(ClassRegistry::global().keyOfName("com/acme/Widget", false)), 0u);
  EXPECT_EQ(coder.toJavaString(id), "([[Lcom.acme.Widget;J)[[I");
}

TEST_F(SignatureCoderTest, UnknownKeysAndIdsAreRenderedWithoutFailing) {
  SignatureCoder coder(ClassRegistry::global());
  struct Case {
    uint32_t key;
    const char* text;
  };
  // Keys the lookup table does not hold, both small and large, render as UNKNOWN_CLASS;
  // kBadClassKey has a name of its own.
  const Case cases[] = {
      {SignatureCoder::kBadClassKey, "(Lcom.zarn.BAD_CLASS;)V"},
      {0x3ff, "(Lcom.zarn.UNKNOWN_CLASS;)V"},
      {0xfffe4401, "(Lcom.zarn.UNKNOWN_CLASS;)V"},
  };
  for (const Case& c : cases) {
    coder.reset();
    coder.putType(0, c.key);
    coder.endParameters();
    EXPECT_EQ(coder.toJavaString(coder.finish()), c.text);
  }
  EXPECT_EQ(readAll(coder, 0x8123), std::vector<uint32_t>{14}) << "an id no table holds";
}

TEST_F(SignatureCoderTest, WritingPastTheBufferGivesNoId) {
  SignatureCoder coder(ClassRegistry::global());
  coder.reset();
  // Putting 2 * kBufferBytes codes overflows the coder's buffer, and finish then answers 0.
  for (uint32_t i = 0; i < 2 * SignatureCoder::kBufferBytes; ++i) coder.putCode(10);
  EXPECT_EQ(coder.finish(), 0u);
  coder.reset();
  coder.putCode(10);
  coder.endParameters();
  EXPECT_EQ(coder.finish(), 0xf0dau) << "reset starts afresh";
}

}  // namespace
