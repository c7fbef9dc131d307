/*
 * Tests the class registry over a tiny linked ROM image: name tables, a class lookup table and a
 * directory block are built, linked against a buffer of class records, and handed to
 * `ClassRegistry::boot` after the heap is set up. Names are turned into keys, either image keys
 * from the lookup table or registry keys for package, name and dimension triples added at run
 * time. Keys are then turned back into names, package ids and array keys. Array classes and fresh
 * classes are made as heap records that the registry tracks and reports as roots. Session
 * registries, key-group overflow, C buffer output, and writing a session's classes into a new
 * image table that is then loaded back are also covered.
 */
#include "kernel/class_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kernel/heap.h"
#include "romimage/builder/class_lookup_table_builder.h"
#include "romimage/builder/name_table_builder.h"
#include "romimage/layout/class_key.h"
#include "romimage/layout/image_memory.h"
#include "romimage/layout/rom_image_header.h"
#include "romimage/tables/class_lookup_table.h"
#include "tests/romimage/linked_image.h"

namespace {

using namespace zarn::romimage;

// Each record occupies 64 bytes of `records_`, and the lookup addresses use the same stride, so
// `record(i)` and the linked image agree.
constexpr uint32_t kRecordStride = 64;
constexpr uint32_t kClassInstanceSize = 0x60;
// Flags of an exported, complete image class. The hidden class lacks `kExported` and `kPublic`,
// which is what the session and array visibility tests rely on.
constexpr uint32_t kExportedClass = ClassFlag::kExported | ClassFlag::kComplete | ClassFlag::kOrdinary |
                                    ClassFlag::kRomState | ClassFlag::kPublic;
constexpr uint32_t kExportedArray = ClassFlag::kExported | ClassFlag::kComplete | ClassFlag::kArray |
                                    ClassFlag::kRomState | ClassFlag::kPublicArrayAccess;

// The classes of a tiny ROM image: three primitive types (not listed), four classes and four
// array types.
struct RomClass {
  const char* package;   // "" for none
  const char* name;      // "" for a primitive (element) type
  uint8_t code;          // the primitive (element) type's code, else 0
  // Array dimensions; 0 for a class or a primitive type.
  uint16_t dims;
  uint32_t flags;
  // For arrays the word points at the element record; for classes, at the superclass.
  int element;           // record of the superclass or element type, -1 for none
};
// Indices into `kRom`, in the same order as its rows.
enum : int { kInt, kByte, kChar, kObject, kString, kClass, kHidden, kIntArray, kByteArray, kCharArray, kStringArray };
// Primitive rows use their codes (10, 8, 5) both as the name id of their array entries and as
// their own class keys.
const RomClass kRom[] = {
    {"", "", 10, 0, ClassFlag::kPrimitiveRecord, -1},
    {"", "", 8, 0, ClassFlag::kPrimitiveRecord, -1},
    {"", "", 5, 0, ClassFlag::kPrimitiveRecord, -1},
    {"java/lang", "Object", 0, 0, kExportedClass, -1},
    {"java/lang", "String", 0, 0, kExportedClass | ClassFlag::kFinal, kObject},
    {"java/lang", "Class", 0, 0, kExportedClass | ClassFlag::kFinal, kObject},
    {"zarn/internal", "Hidden", 0, 0, ClassFlag::kOrdinary | ClassFlag::kRomState, kObject},
    {"", "", 10, 1, kExportedArray, kInt},
    {"", "", 8, 1, kExportedArray, kByte},
    {"", "", 5, 1, kExportedArray, kChar},
    {"java/lang", "String", 0, 1, kExportedArray, kString},
};
constexpr size_t kRomCount = std::size(kRom);

// Room in plain memory standing in for a compiled image being written.
class BufferWriter : public ImageTableWriter, public ImageReferenceWriter {
 public:
  // 8192 64-bit words give 65536 bytes of 8-aligned room.
  BufferWriter() : memory_(8192, 0) {}

  // Bump allocation: the start is rounded up to 4 bytes (used 5 gives 8), and 0 is returned when
  // the request would pass the end of the buffer.
  uint32_t allocate(uint32_t bytes) noexcept override {
    const uint32_t at = (used_ + 3) & ~3u;
    if (at + bytes > memory_.size() * 8) return 0;
    used_ = at + bytes;
    return addressOf(memory_.data()) + at;
  }
  // Both writers store the 32-bit value directly at the given address, so references are written
  // as plain record addresses.
  void putAddress(uint32_t at, uint32_t target) noexcept override { word(at) = target; }
  void writeReference(uint32_t at, uint32_t record) noexcept override { word(at) = record; }

 private:
  // Turns a 32-bit image address back into a writable word.
  static uint32_t& word(uint32_t at) { return *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(at)); }

  std::vector<uint64_t> memory_;
  uint32_t used_ = 0;
};

class ClassRegistryTest : public ::testing::Test {
 protected:
  // Builds one lookup entry for every row except bare primitive types, then links the image so
  // that the "records" symbol resolves into `records_`. After that it fills the records and boots
  // the heap and the registry.
  void SetUp() override {
    records_.assign(kRomCount * kRecordStride / 8, 0);
    NameTableBuilder packages("packages", kPackageNamesShape);
    NameTableBuilder classNames("classNames", kClassNamesShape);
    NameTableBuilder signatures("signatures", kSignaturesShape);
    NameTableBuilder methods("methods", kMethodNamesShape);
    NameTableBuilder fields("fields", kFieldNamesShape);
    ClassLookupTableBuilder lookup("lookup", kRomClassLookupShape);
    std::vector<uint32_t> keys(kRomCount, 0);
    for (size_t i = 0; i < kRomCount; ++i) {
      const RomClass& c = kRom[i];
      if (c.code != 0 && c.dims == 0) continue;  // primitive types have no entry
      // Package id 0 stands for no package.
      const uint16_t p = *c.package ? packages.intern(c.package) : 0;
      // A primitive array is keyed by its element's code instead of an interned class name.
      const uint16_t n = c.code != 0 ? c.code : classNames.intern(c.name);
      // `keys[i]` stays 0 for the skipped primitive rows.
      keys[i] = lookup.add(p, n, c.dims, ImageAddress{"records", static_cast<int32_t>(kRecordStride * i)});
    }
    ASSERT_TRUE(lookup.ok()) << lookup.error();
    ImageBlock directory("directory");
    directory.put32(1);
    directory.put32(0);
    directory.putAddress({"lookup", 0});
    directory.put32(0);
    for (const auto* table : {&packages, &classNames, &signatures, &methods, &fields}) image_.add(table->emit());
    image_.add(lookup.emit());
    image_.add(directory);
    image_.define("records", addressOf(records_.data()));
    // Linking has to come before reading any table address below.
    ASSERT_TRUE(image_.link());

    for (size_t i = 0; i < kRomCount; ++i) {
      const RomClass& c = kRom[i];
      ClassRecord& r = record(i);
      r.flags = c.flags;
      // A bare primitive's key is its code (int gets 10); every other row takes the key
      // `lookup.add` returned.
      r.classKey = c.dims == 0 && c.code != 0 ? c.code : keys[i];
      r.superclass = c.element < 0 ? 0 : recordAddress(static_cast<size_t>(c.element));
      // Array records get `kArrayInstanceSize`, and every other record 12 bytes.
      r.instanceSize = c.dims > 0 ? kArrayInstanceSize : 12;
      r.depth = c.element < 0 ? 0 : 1;
      r.vtableSlotCount = kObjectSlotCount;
    }
    // Records made at run time are java/lang/Class objects of this size.
    record(kClass).instanceSize = kClassInstanceSize;
    record(kClass).vtable = addressOf(&fakeVtable_);

    romHeader_[kFreeListSentinelSizeOffset / 4] = kFreeListSentinelSize;
    ASSERT_TRUE(Heap::init({addressOf(romHeader_), addressOf(heapBlock_), sizeof heapBlock_,
                            recordAddress(kObject), {nullptr, nullptr}}));
    // The five name tables are passed in the order packages, class names, signatures, methods,
    // fields, followed by the directory.
    ClassRegistry::boot({image_.address("packages"), image_.address("classNames"), image_.address("signatures"),
                         image_.address("methods"), image_.address("fields")},
                        image_.address("directory"));
  }

  ClassRecord& record(size_t i) {
    // Byte offset `kRecordStride * i` into the word buffer.
    return *reinterpret_cast<ClassRecord*>(reinterpret_cast<uint8_t*>(records_.data()) + kRecordStride * i);
  }
  uint32_t recordAddress(size_t i) { return addressOf(&record(i)); }
  uint32_t romKey(size_t i) { return record(i).classKey; }
  static const ClassRecord& at(uint32_t address) { return *pointerTo<ClassRecord>(address); }
  // The registry's extra words lie `kRegistryRecordWordsOffset` bytes past the record's start.
  static const RegistryRecordWords& wordsOf(uint32_t address) {
    return *pointerTo<RegistryRecordWords>(address + kRegistryRecordWordsOffset);
  }

  ClassRegistry& global() { return ClassRegistry::global(); }

  LinkedImage image_;
  std::vector<uint64_t> records_;
  uint32_t fakeVtable_[4] = {};
  uint32_t romHeader_[32] = {};
  alignas(32) uint8_t heapBlock_[32 * 1024] = {};
};

// Both entry points, C string and byte span, must give the same key, or 0 for a name with no image
// entry. False keeps lookups from adding names, so unknown and malformed names (missing ';', empty
// class, trailing characters, unknown element letter) all give 0.
TEST_F(ClassRegistryTest, NamesParseIntoTheKeysOfTheRomTable) {
  struct Case {
    const char* name;
    int record;  // -1: no key
  };
  const Case cases[] = {
      {"java/lang/String", kString},
      {"java/lang/Object", kObject},
      {"zarn/internal/Hidden", kHidden},  // the global registry sees every class
      {"[I", kIntArray},
      {"[B", kByteArray},
      {"[C", kCharArray},
      {"[Ljava/lang/String;", kStringArray},
      {"I", -1},  // a class named I, not the primitive type
      {"", -1},
      {"[", -1},
      {"[[", -1},
      {"[X", -1},
      {"[II", -1},
      {"[Ljava/lang/String", -1},
      {"[L;", -1},
      {"java/lang/", -1},
      {"/String", -1},
      {"java/lang/Nope", -1},
      {"nope/String", -1},
      {"[Ljava/lang/Nope;", -1},
  };
  for (const Case& c : cases) {
    const uint32_t expected = c.record < 0 ? 0 : romKey(static_cast<size_t>(c.record));
    EXPECT_EQ(global().keyOfName(c.name, false), expected) << c.name;
    EXPECT_EQ(global().keyOfCBytes(reinterpret_cast<const uint8_t*>(c.name), static_cast<uint32_t>(strlen(c.name)), false),
              expected)
        << c.name;
  }
  // A key with no package and no dimensions is just the name id, so int's key is 10, and
  // `arrayKeyOf` maps it to int[]'s image key.
  EXPECT_EQ(global().makeKey(0, 10, 0), 10u);
  EXPECT_EQ(global().arrayKeyOf(10), romKey(kIntArray));
  EXPECT_EQ(global().arrayKeyOf(romKey(kString)), romKey(kStringArray));
  EXPECT_EQ(global().findClass(romKey(kString)), recordAddress(kString));
  EXPECT_EQ(global().findClass(10), recordAddress(kInt));
  // Code 4 has no lookup entry at all, so no record is found for it.
  EXPECT_EQ(global().findClass(4), 0u) << "no boolean[] lists the boolean type";
  EXPECT_EQ(global().findClass(0), 0u);
  EXPECT_EQ(global().findClass(0x7f00), 0u) << "a key of no entry";
}

// With true, names missing from the image get registry keys, and looking them up again with false
// returns the same key. `[[I` and `[[Ljava/lang/String;` get registry keys too, because the image
// lists only one dimension of each.
TEST_F(ClassRegistryTest, TriplesOutsideTheImageTablesGetRegistryKeys) {
  struct Case {
    const char* name;
    const char* dotted;
    const char* package;
    uint32_t dims;
    bool registryKey;
  };
  const Case cases[] = {
      {"com/acme/Foo", "com.acme.Foo", "com/acme", 0, true},
      {"[[Lcom/acme/Foo;", "[[Lcom.acme.Foo;", "com/acme", 2, true},
      {"Bare", "Bare", "", 0, true},
      {"[[I", "[[I", "", 2, true},
      {"[[Ljava/lang/String;", "[[Ljava.lang.String;", "java/lang", 2, true},
      {"java/lang/String", "java.lang.String", "java/lang", 0, false},
      {"[Ljava/lang/String;", "[Ljava.lang.String;", "java/lang", 1, false},
      {"[I", "[I", "", 1, false},
  };
  for (const Case& c : cases) {
    const uint32_t key = global().keyOfName(c.name, true);
    ASSERT_NE(key, 0u) << c.name;
    EXPECT_EQ(ClassRegistry::isRegistryKey(key), c.registryKey) << c.name;
    EXPECT_EQ(global().keyOfName(c.name, false), key) << c.name;
    EXPECT_EQ(global().nameOfKey(key), c.dotted);
    // The second call must give the same dotted name after the first has cached it.
    EXPECT_EQ(global().nameOfKey(key), c.dotted) << "cached";
    EXPECT_EQ(global().packageNameOf(key), c.package);
    EXPECT_EQ(global().dimensionsOf(key), c.dims);
  }
  // Class names added at run time put their triples in groups 0x80 to 0xff.
  const uint32_t foo = global().keyOfName("com/acme/Foo", false);
  // Bits 8 to 15 of a key hold its group.
  EXPECT_GE((foo >> 8) & 0xff, 0x80u);
  EXPECT_EQ(global().packageIdOf(foo), ClassRegistry::packageNameTable().lookup("com/acme", false));
  // Applying `arrayKeyOf` twice adds two dimensions, and the result matches the key parsed from
  // the two-dimensional name.
  EXPECT_EQ(global().arrayKeyOf(global().arrayKeyOf(foo)), global().keyOfName("[[Lcom/acme/Foo;", false));
  EXPECT_EQ(global().arrayKeyOf(romKey(kIntArray)), global().keyOfName("[[I", false));
  // A well-formed registry key that was never handed out yields an empty name instead of failing.
  EXPECT_EQ(global().nameOfKey(0xfffe0042), "") << "a registry key never given";
}

// `findClass` makes a missing array class from the deepest element that already has a record
// (String[] here), and returns the same record on later calls.
TEST_F(ClassRegistryTest, ArrayClassesAreMadeFromTheDeepestExistingElement) {
  const uint32_t stringMatrix = global().keyOfName("[[Ljava/lang/String;", false);
  const uint32_t record = global().findClass(stringMatrix);
  ASSERT_NE(record, 0u);
  EXPECT_EQ(global().findClass(stringMatrix), record);
  const ClassRecord& r = at(record);
  EXPECT_EQ(r.superclass, recordAddress(kStringArray));
  EXPECT_EQ(r.flags, kRegistryArrayClassFlags | ClassFlag::kPublic);
  EXPECT_EQ(r.classKey, stringMatrix);
  EXPECT_EQ(r.instanceSize, kArrayInstanceSize);
  EXPECT_EQ(r.depth, 1);
  EXPECT_EQ(r.vtableSlotCount, kObjectSlotCount);
  EXPECT_EQ(wordsOf(record).registry, global().address());
  EXPECT_EQ(wordsOf(record).dimensions, 2);
  // The record comes from the heap and is pinned there.
  EXPECT_TRUE(Heap::isImmovable(record)) << "class records are pinned";
  EXPECT_EQ(ClassRegistry::classNameOf(record), "[[Ljava.lang.String;");

  // int[][][]: int[][] is made on the way, with the ROM's int[] as its element.
  const uint32_t intCube = global().findClass(global().keyOfName("[[[I", false));
  ASSERT_NE(intCube, 0u);
  const uint32_t intMatrix = at(intCube).superclass;
  EXPECT_EQ(at(intMatrix).superclass, recordAddress(kIntArray));
  EXPECT_EQ(at(intMatrix).classKey, global().keyOfName("[[I", false));

  // The array of a class that is not exported is not public.
  const uint32_t hiddenArray = global().findClass(global().keyOfName("[Lzarn/internal/Hidden;", false));
  ASSERT_NE(hiddenArray, 0u);
  // The hidden class is not exported, so its array gets `kRegistryArrayClassFlags` without
  // `kPublic`.
  EXPECT_EQ(at(hiddenArray).flags, kRegistryArrayClassFlags);

  // `classes()` lists the made records in creation order, which puts int[][] ahead of int[][][].
  const std::vector<uint32_t> made = {record, intMatrix, intCube, hiddenArray};
  EXPECT_EQ(std::vector<uint32_t>(global().classes().begin(), global().classes().end()), made);
  const std::span<const uint32_t> all = global().allClasses();
  // The image's lookup table has eight entries: four classes and four arrays.
  EXPECT_EQ(all.size(), 8u + made.size()) << "eight ROM entries, then the registry's classes";
  EXPECT_EQ(std::vector<uint32_t>(all.end() - 4, all.end()), made);

  std::set<uint32_t> visited;
  // Each made record is reached through some root slot.
  ClassRegistry::visitRoots([](uint32_t* slot, void* set) { static_cast<std::set<uint32_t>*>(set)->insert(*slot); },
                            &visited);
  for (uint32_t m : made) EXPECT_TRUE(visited.count(m)) << std::hex << m;
}

// `findClass` never defines a class, so an array of an undefined element gives 0.
// `findOrDefineClass` defines Foo, then Foo[], then Foo[][], and repeat calls with the same key
// return the same record.
TEST_F(ClassRegistryTest, DefiningAnArrayOfAnUndefinedClassDefinesTheClassFirst) {
  const uint32_t matrixKey = global().keyOfName("[[Lcom/acme/Foo;", true);
  EXPECT_EQ(global().findClass(matrixKey), 0u) << "no element class to make it from";
  const uint32_t matrix = global().findOrDefineClass(matrixKey);
  ASSERT_NE(matrix, 0u);
  ASSERT_EQ(global().classes().size(), 3u);
  const uint32_t foo = global().classes()[0];
  EXPECT_EQ(at(foo).flags, kRegistryFreshClassFlags);
  EXPECT_EQ(at(foo).classKey, global().keyOfName("com/acme/Foo", false));
  EXPECT_EQ(at(global().classes()[1]).superclass, foo);
  EXPECT_EQ(at(matrix).superclass, global().classes()[1]);
  EXPECT_EQ(global().findOrDefineClass(matrixKey), matrix);
  EXPECT_EQ(global().findOrDefineClass(at(foo).classKey), foo);
  // An image key resolves to the image record without defining anything; key 0 gives 0.
  EXPECT_EQ(global().findOrDefineClass(romKey(kString)), recordAddress(kString));
  EXPECT_EQ(global().findOrDefineClass(0), 0u);
}

// A session registry finds the exported String under its image key, but the hidden class gets a
// registry key and its own record, owned by the session. Once the session object is destroyed, its
// address no longer maps to a registry.
TEST_F(ClassRegistryTest, ASessionRegistrySeesOnlyExportedImageClasses) {
  uint32_t sessionAddress;
  {
    ClassRegistry session(false);
    sessionAddress = session.address();
    EXPECT_EQ(ClassRegistry::at(sessionAddress), &session);
    EXPECT_EQ(session.keyOfName("java/lang/String", false), romKey(kString));
    const uint32_t hidden = session.keyOfName("zarn/internal/Hidden", false);
    EXPECT_TRUE(ClassRegistry::isRegistryKey(hidden));
    const uint32_t record = session.findOrDefineClass(hidden);
    ASSERT_NE(record, 0u);
    EXPECT_EQ(wordsOf(record).registry, sessionAddress);
    EXPECT_EQ(&ClassRegistry::registryOf(record), &session);
    EXPECT_EQ(ClassRegistry::classNameOf(record), "zarn.internal.Hidden");
    EXPECT_EQ(&ClassRegistry::registryOf(recordAddress(kString)), &global());
    // The registry looks like a ROM object to the collector.
    EXPECT_TRUE(Heap::isRomObject(sessionAddress));
  }
  EXPECT_EQ(ClassRegistry::at(sessionAddress), nullptr);
}

// Keys in a group are numbered from 1 upward with the group in bits 8 to 15: i = 0 gives
// 0xfffe8101 and i = 254 gives 0xfffe81ff. The 256th triple overflows into group 0x82 as
// 0xfffe8201, and making it again returns that same key instead of a new one.
TEST_F(ClassRegistryTest, AFullRegistryGroupPassesKeysToTheNextGroup) {
  // Package 0x11 and class-name ids 0x81xx hash to group 0x81, which holds 255 keys.
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t key = global().makeKey(0x11, 0x8100 + i, 0);
    const uint32_t expected = i < 255 ? 0xfffe8100 | (i + 1) : 0xfffe8201;
    ASSERT_EQ(key, expected) << i;
    const DecodedKey t = global().decodeKey(key);
    ASSERT_TRUE(t.known);
    // The decoded ids carry the name id in the high half and the package id in the low half.
    ASSERT_EQ(t.ids(), (0x8100 + i) << 16 | 0x11);
  }
  EXPECT_EQ(global().makeKey(0x11, 0x8100 + 255, 0), 0xfffe8201u);
  EXPECT_EQ(global().keyCount(), 256u);
  // A dimension count above `kMaxDimensions` yields no key.
  EXPECT_EQ(global().makeKey(0x11, 0x8100, ClassRegistry::kMaxDimensions + 1), 0u);
}

// The return value counts the name and its terminating zero byte ("java/lang/Object" needs 17).
// When the capacity is smaller, only a zero byte is written and the next byte stays 0xaa; with
// capacity 0, nothing is written.
TEST_F(ClassRegistryTest, NamesAreWrittenToNativeBuffersInSlashForm) {
  struct Case {
    int record;
    uint32_t capacity;
    const char* written;  // null: only a zero byte
    uint32_t needed;
  };
  const Case cases[] = {
      {kObject, 64, "java/lang/Object", 17},
      {kObject, 17, "java/lang/Object", 17},
      {kObject, 16, nullptr, 17},
      {kObject, 5, nullptr, 17},
      {kStringArray, 64, "[Ljava/lang/String;", 20},
      {kIntArray, 3, "[I", 3},
      {kInt, 2, "I", 2},
  };
  for (const Case& c : cases) {
    uint8_t buffer[64];
    std::memset(buffer, 0xaa, sizeof buffer);
    EXPECT_EQ(global().classNameToCBuffer(recordAddress(static_cast<size_t>(c.record)), buffer, c.capacity), c.needed);
    if (c.written != nullptr) {
      EXPECT_STREQ(reinterpret_cast<char*>(buffer), c.written);
    } else {
      EXPECT_EQ(buffer[0], 0);
      EXPECT_EQ(buffer[1], 0xaa);
    }
  }
  uint8_t untouched = 0xaa;
  EXPECT_EQ(global().classNameToCBuffer(recordAddress(kObject), &untouched, 0), 17u);
  EXPECT_EQ(untouched, 0xaa);
}

// Forty session classes are written into a table for image 1, and every key's top half is that
// image index. After the name tables are written and the registry is reset, `addImage` brings back
// the names, keys and records under the same keys.
TEST_F(ClassRegistryTest, AWrittenImageTableFindsTheSessionsClassesAfterLoading) {
  ClassRegistry session(false);
  std::vector<uint32_t> records;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "com/acme/C" + std::to_string(i);
    records.push_back(session.findOrDefineClass(session.keyOfName(name, true)));
    ASSERT_NE(records.back(), 0u);
  }
  BufferWriter writer;
  const uint32_t table = session.writeImageTable(writer, writer, 1);
  ASSERT_NE(table, 0u);

  // 40 classes: 6 bits, 16 groups of up to 2047 classes (11 position bits).
  EXPECT_EQ(load8(table), 11u << 4 | 4);
  const ClassLookupTableView view(table);
  EXPECT_EQ(view.groupCount(), 16u);
  EXPECT_EQ(view.entryCount(), 40u);
  for (uint32_t record : records) {
    const uint32_t key = at(record).classKey;
    EXPECT_EQ(key >> 16, 1u);
    const ClassLookupEntry* entry = view.entryOfKey(key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->classRecord, record);
    EXPECT_EQ(entry->classNameId, wordsOf(record).classNameId);
    EXPECT_EQ(entry->packageId, wordsOf(record).packageId);
  }

  // Loading the image: its name tables become the secondary parts, its table image 1's.
  const uint32_t packages = ClassRegistry::packageNameTable().writeImage(writer);
  const uint32_t classNames = ClassRegistry::classNameTable().writeImage(writer);
  ClassRegistry::reset();
  // Run-time names are dropped by `reset`, so this lookup has to return 0 before the image is
  // added.
  EXPECT_EQ(global().keyOfName("com/acme/C7", false), 0u) << "reset dropped the run-time names";
  const uint32_t index = ClassRegistry::nextImageIndex();
  EXPECT_EQ(index, 1u);
  ClassRegistry::addImage(index, table, packages, classNames);
  for (int i = 0; i < 40; ++i) {
    const std::string name = "com/acme/C" + std::to_string(i);
    const uint32_t key = global().keyOfName(name, false);
    EXPECT_EQ(key, at(records[i]).classKey) << name;
    EXPECT_EQ(global().findClass(key), records[i]) << name;
    EXPECT_EQ(global().nameOfKey(key), "com.acme.C" + std::to_string(i));
  }
  // The forty loaded records follow the eight image entries.
  EXPECT_EQ(global().allClasses().size(), 8u + 40u);
}

// Each call hands out the next index, starting at 1 here, and `reset` starts the count again.
TEST_F(ClassRegistryTest, ImageIndicesCountUpFromTheDirectoryAndResetGoesBack) {
  EXPECT_EQ(ClassRegistry::nextImageIndex(), 1u);
  EXPECT_EQ(ClassRegistry::nextImageIndex(), 2u);
  ClassRegistry::reset();
  EXPECT_EQ(ClassRegistry::nextImageIndex(), 1u);
}

}  // namespace
