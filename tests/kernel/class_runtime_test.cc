/*
 * Tests the class runtime's lookups over a tiny ROM image built in memory. The fixture interns
 * names, builds a class lookup table and a directory, links them, and then writes class records
 * into a plain buffer at a fixed stride. Each record gets member tables, code-range pairs and a
 * one-slot vtable, and the heap and class registry are booted over the result. The tests query
 * methods and fields by name, signature, slot or offset, walk reference fields, map code addresses
 * back to methods, read backtrace chunks and count code-context ids. The last test drives the
 * image class table's hash groups directly.
 */
#include "kernel/class_runtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/class_registry.h"
#include "kernel/heap.h"
#include "kernel/object_layout.h"
#include "romimage/builder/class_lookup_table_builder.h"
#include "romimage/builder/name_table_builder.h"
#include "romimage/layout/class_key.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/image_hash.h"
#include "romimage/layout/image_memory.h"
#include "romimage/layout/object_header.h"
#include "romimage/layout/rom_image_header.h"
#include "romimage/layout/vtable.h"
#include "tests/romimage/linked_image.h"

namespace {

using namespace zarn::romimage;

// Treats a 32-bit image address as a host pointer, so every buffer these tests touch must be
// reachable through the 32-bit value that addressOf returns.
uint32_t& word(uint32_t address) { return *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(address)); }
uint16_t& half(uint32_t address) { return *reinterpret_cast<uint16_t*>(static_cast<uintptr_t>(address)); }

// The flag set of a class that applications may find; the two descriptor classes below carry only
// ordinary and ROM-state bits.
constexpr uint32_t kExported = ClassFlag::kExported | ClassFlag::kComplete | ClassFlag::kOrdinary |
                               ClassFlag::kRomState | ClassFlag::kPublic;
constexpr uint32_t kTypeInt = 10;
constexpr uint32_t kTypeLong = 11;
// Run's code covers [kRunCode, kRunCode + kRunSize): 0x10008 names run, while 0x10040 names
// nothing.
constexpr uint32_t kRunCode = 0x10000;
constexpr uint32_t kRunSize = 0x40;
constexpr uint16_t kRunSlot = 3;
constexpr uint16_t kRunSignature = 0xf00d;
constexpr uint16_t kStartSignature = 0xf00e;

// Mirrors a MethodEntry in the order the fixture writes it. For the split-code start, sizeOrPair 0
// selects the first pair of Thread's ranges instead of giving a size.
struct Method {
  const char* name;
  uint16_t signature;
  uint32_t flags;
  uint32_t code;
  uint16_t slot;
  uint16_t sizeOrPair;
};
// For instance fields, value is the offset. For statics it is the address, and for a constant it
// is the low word, with high holding the high word.
struct Field {
  const char* name;
  uint16_t type;  // a type code, or 0xffff: the key of java/lang/String
  uint32_t flags;
  uint32_t value;
  uint32_t high;
};
struct RomClass {
  const char* package;
  const char* name;
  uint32_t flags;
  // The superclass must come earlier in the list, because SetUp reads its already written depth
  // when filling this record.
  int super;  // index, -1 none
  uint32_t instanceSize;
  std::vector<Method> methods;
  std::vector<Field> fields;
  // Start/end code address pairs, ended by a 0,0 pair.
  std::vector<uint32_t> ranges;  // pairs after the member table
};

// Indices into romClasses; the order must match the initializer list.
enum : int { kObject, kString, kThread, kWorker, kMethodDescriptor, kFieldDescriptor };
constexpr uint16_t kStringType = 0xffff;

// Instance sizes chain up: Thread's fields end at 24 and its size is 28, so Worker's own fields
// start at 28 (job) and 32 (tag) and its size is 36.
const std::vector<RomClass>& romClasses() {
  static const std::vector<RomClass> classes = {
      {"java/lang", "Object", kExported, -1, 12, {}, {}, {}},
      {"java/lang", "String", kExported, kObject, 32, {}, {}, {}},
      {"java/lang",
       "Thread",
       kExported,
       kObject,
       28,
       {{"run", kRunSignature, MethodFlag::kPublic, kRunCode, kRunSlot, kRunSize},
        {"start", kStartSignature, MethodFlag::kPublic | MethodFlag::kSplitCode, 0x20000, 4, 0},
        {"sleep", kRunSignature, MethodFlag::kStatic, 0x11000, kNoVtableSlot, 0x20}},
       {{"name", kStringType, FieldFlag::kPrivate, 12, 0},
        {"priority", kTypeInt, FieldFlag::kPrivate, 16, 0},
        {"count", kTypeInt, FieldFlag::kStatic, 0x5000, 0},
        {"MAX", kTypeLong, FieldFlag::kStatic | FieldFlag::kConstant, 0x89abcdef, 0x01234567},
        {"target", kStringType, 0, 20, 0}},
       {0x20000, 0x20010, 0x30000, 0x30020, 0, 0}},
      {"", "Worker", kExported, kThread, 36, {}, {{"job", kStringType, 0, 28, 0}, {"tag", kTypeInt, 0, 32, 0}}, {}},
      {"", "MethodDescriptor", ClassFlag::kOrdinary | ClassFlag::kRomState, kObject, 56, {}, {}, {}},
      {"", "FieldDescriptor", ClassFlag::kOrdinary | ClassFlag::kRomState, kObject, 44, {}, {}, {}},
  };
  return classes;
}

// A tiny ROM image: name tables, the class lookup table, the directory and records with member
// tables; the registry booted over it and the heap over a test block.
class ClassRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& classes = romClasses();
    NameTableBuilder packages("packages", kPackageNamesShape);
    NameTableBuilder classNames("classNames", kClassNamesShape);
    NameTableBuilder signatures("signatures", kSignaturesShape);
    NameTableBuilder methods("methods", kMethodNamesShape);
    NameTableBuilder fields("fields", kFieldNamesShape);
    ClassLookupTableBuilder lookup("lookup", kRomClassLookupShape);
    std::vector<uint32_t> keys;
    for (size_t i = 0; i < classes.size(); ++i) {
      // An empty package is not interned and keeps id 0.
      const uint16_t p = *classes[i].package ? packages.intern(classes[i].package) : 0;
      // The record is named by the "records" symbol plus its stride offset, which is resolved at
      // link time; add returns the class key used in the records and field types.
      keys.push_back(lookup.add(p, classNames.intern(classes[i].name), 0, {"records", static_cast<int32_t>(offsets(i))}));
      // Member name ids are collected in class order and consumed in the same order by the running
      // method and field counters below.
      for (const Method& m : classes[i].methods) methodIds_.push_back(methods.intern(m.name));
      for (const Field& f : classes[i].fields) fieldIds_.push_back(fields.intern(f.name));
    }
    ASSERT_TRUE(lookup.ok()) << lookup.error();
    // Four words, the third being the linked address of the lookup table; the registry boot reads
    // the image through this directory.
    ImageBlock directory("directory");
    directory.put32(1);
    directory.put32(0);
    directory.putAddress({"lookup", 0});
    directory.put32(0);
    for (const auto* table : {&packages, &classNames, &signatures, &methods, &fields}) image_.add(table->emit());
    image_.add(lookup.emit());
    image_.add(directory);
    // 4096 eight-byte words give 32 KiB, room for six records at a 256-byte stride. The symbol is
    // defined before linking because the lookup entries refer to it.
    records_.assign(4096, 0);
    image_.define("records", addressOf(records_.data()));
    ASSERT_TRUE(image_.link());

    size_t method = 0;
    size_t field = 0;
    for (size_t i = 0; i < classes.size(); ++i) {
      const RomClass& c = classes[i];
      ClassRecord& r = record(i);
      // Header words count from 1, so no record gets romHeaderWord(0).
      r.object.headerWord = romHeaderWord(static_cast<uint32_t>(i + 1));
      r.flags = c.flags;
      r.classKey = keys[i];
      // Object has no superclass, and 0 ends the chain that slot and field searches climb.
      r.superclass = c.super < 0 ? 0 : recordAddress(static_cast<size_t>(c.super));
      r.instanceSize = c.instanceSize;
      // Depths follow the chain: Object 0, String and Thread 1, Worker 2.
      r.depth = c.super < 0 ? 0 : static_cast<uint16_t>(record(static_cast<size_t>(c.super)).depth + 1);
      r.methodCount = static_cast<uint16_t>(c.methods.size());
      r.fieldCount = static_cast<uint16_t>(c.fields.size());
      auto* m = const_cast<MethodEntry*>(methodEntries(&r));
      for (const Method& def : c.methods) {
        *m++ = {def.flags, methodIds_[method++], def.signature, def.code, def.slot, def.sizeOrPair};
      }
      auto* f = const_cast<FieldEntry*>(fieldEntries(&r));
      for (const Field& def : c.fields) {
        // The 0xffff marker becomes String's class key, so reference fields are typed by class
        // key; the tests pass that key back as the expected type.
        const uint16_t type = def.type == kStringType ? static_cast<uint16_t>(keys[kString]) : def.type;
        *f++ = {def.flags, fieldIds_[field++], type, def.value, def.high};
      }
      // The range pairs sit right after the member table, so the stride must hold the record, both
      // entry tables and the pairs.
      uint32_t* pairs = &word(memberTableEnd(&r));
      for (uint32_t k = 0; k < c.ranges.size(); ++k) pairs[k] = c.ranges[k];
      // A vtable for the classes the heap makes instances of.
      uint32_t* v = &vtables_[i][1];
      // Slot 0 of each row is the size word below the vtable and slot 1 is the vtable proper,
      // holding the record's address. That makes vtable - 4 the instance size, which the heap
      // reads; rows exist for eight classes, six are used.
      vtables_[i][0] = c.instanceSize;
      v[0] = recordAddress(i);
      r.vtable = addressOf(v);
    }

    // The fake ROM header only needs the free-list sentinel size for Heap::init.
    romHeader_[kFreeListSentinelSizeOffset / 4] = kFreeListSentinelSize;
    ASSERT_TRUE(Heap::init({addressOf(romHeader_), addressOf(heapBlock_), sizeof heapBlock_, recordAddress(kObject),
                            {nullptr, nullptr}}));
    ClassRegistry::boot({image_.address("packages"), image_.address("classNames"), image_.address("signatures"),
                         image_.address("methods"), image_.address("fields")},
                        image_.address("directory"));
    // The code-range table is process-wide, so it is emptied for each test; the indices that
    // addCodeRange returns then start afresh.
    ClassRuntime::clearCodeRanges();
  }

  // Records lie 256 bytes apart: room for the member table and the range pairs.
  static uint32_t offsets(size_t i) { return static_cast<uint32_t>(256 * i); }
  ClassRecord& record(size_t i) {
    return *reinterpret_cast<ClassRecord*>(reinterpret_cast<uint8_t*>(records_.data()) + offsets(i));
  }
  uint32_t recordAddress(size_t i) { return addressOf(&record(i)); }
  // Reads ids back from the booted registry rather than from methodIds_, so the tests check the
  // registry's own table.
  uint16_t methodId(const char* name) { return ClassRuntime::methodNameTable().lookup(name, false); }
  uint16_t fieldId(const char* name) { return ClassRuntime::fieldNameTable().lookup(name, false); }

  // A class defined at run time: no ROM header bits, descriptor lists at +0x4c and +0x50.
  uint32_t runtimeClass(uint32_t superclass) {
    // The zeroed 0x60-byte block gives empty method and field lists, which append relies on. The
    // depth half-word is the superclass depth plus one: 3 for a subclass of Worker.
    const uint32_t c = allocate(0x60);
    word(c + 0x0c) = ClassFlag::kDefinedAtRunTime | ClassFlag::kOrdinary;
    word(c + 0x14) = superclass;
    half(c + 0x20) = static_cast<uint16_t>(zarn::romimage::pointerTo<ClassRecord>(superclass)->depth + 1);
    return c;
  }
  uint32_t addMethod(uint32_t c, uint16_t name, uint16_t signature, uint32_t code, int16_t slot, uint16_t size,
                     uint32_t flags = 0) {
    // Each call appends at the tail of the class's list, so descriptors stay in insertion order.
    const uint32_t m = allocate(MethodDescriptorWords::kMinimumSize);
    word(m + MethodDescriptorWords::kDeclaringClass) = c;
    word(m + MethodDescriptorWords::kFlags) = flags;
    half(m + MethodDescriptorWords::kName) = name;
    half(m + MethodDescriptorWords::kSignature) = signature;
    word(m + MethodDescriptorWords::kCode) = code;
    // A slot of -1 is stored as 0xffff.
    half(m + MethodDescriptorWords::kSlot) = static_cast<uint16_t>(slot);
    half(m + MethodDescriptorWords::kCodeSize) = size;
    append(c + RuntimeClassWords::kMethodList, m, MethodDescriptorWords::kNext);
    return m;
  }
  uint32_t addField(uint32_t c, uint16_t name, uint32_t type, uint32_t offset, uint32_t flags = 0) {
    const uint32_t f = allocate(FieldDescriptorWords::kMinimumSize);
    word(f + FieldDescriptorWords::kDeclaringClass) = c;
    word(f + FieldDescriptorWords::kFlags) = flags;
    half(f + FieldDescriptorWords::kName) = name;
    word(f + FieldDescriptorWords::kType) = type;
    word(f + FieldDescriptorWords::kOffset) = offset;
    append(c + RuntimeClassWords::kFieldList, f, FieldDescriptorWords::kNext);
    return f;
  }

  LinkedImage image_;
  std::vector<uint16_t> methodIds_;
  std::vector<uint16_t> fieldIds_;
  std::vector<uint64_t> records_;
  uint32_t vtables_[8][3] = {};
  uint32_t romHeader_[32] = {};
  alignas(32) uint8_t heapBlock_[16 * 1024] = {};

 private:
  // Rounds up to whole eight-byte words and zero-fills them. Each block is its own vector, whose
  // buffer keeps its address when plain_ reallocates, because vectors are moved and not copied.
  uint32_t allocate(uint32_t bytes) {
    plain_.emplace_back((bytes + 7) / 8, 0);
    return addressOf(plain_.back().data());
  }
  static void append(uint32_t listWord, uint32_t item, uint32_t nextOffset) {
    // Follows next links from the head word until a zero link and stores the item there; the
    // item's own link is already zero from allocate.
    uint32_t* link = &word(listWord);
    while (*link != 0) link = &word(*link + nextOffset);
    *link = item;
  }
  std::vector<std::vector<uint64_t>> plain_;
};

TEST_F(ClassRuntimeTest, FindMethodWrapsAnImageEntryInANewDescriptorEveryCall) {
  // Each call builds a fresh heap descriptor, so equal queries give different addresses whose
  // fields copy the image entry.
  const uint32_t first = ClassRuntime::findMethod(recordAddress(kThread), methodId("run"), kRunSignature);
  const uint32_t second = ClassRuntime::findMethod(recordAddress(kThread), methodId("run"), kRunSignature);
  ASSERT_NE(first, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(ObjectLayout::classOf(first), recordAddress(kMethodDescriptor));
  EXPECT_EQ(word(first + MethodDescriptorWords::kDeclaringClass), recordAddress(kThread));
  EXPECT_EQ(half(first + MethodDescriptorWords::kName), methodId("run"));
  EXPECT_EQ(half(first + MethodDescriptorWords::kSignature), kRunSignature);
  EXPECT_EQ(word(first + MethodDescriptorWords::kCode), kRunCode);
  EXPECT_EQ(half(first + MethodDescriptorWords::kSlot), kRunSlot);
  EXPECT_EQ(half(first + MethodDescriptorWords::kCodeSize), kRunSize);
  EXPECT_EQ(ClassRuntime::findMethod(recordAddress(kThread), methodId("run"), kStartSignature), 0u);
  // Worker declares no methods, and a lookup by name and signature looks only at the given class.
  EXPECT_EQ(ClassRuntime::findMethod(recordAddress(kWorker), methodId("run"), kRunSignature), 0u)
      << "superclasses are not searched";
  EXPECT_EQ(ClassRuntime::methodCode(recordAddress(kThread), methodId("sleep"), kRunSignature), 0x11000u);
}

TEST_F(ClassRuntimeTest, FindMethodBySlotSearchesTheSuperclasses) {
  // Worker has no slot 3 of its own; the search climbs to Thread and returns a descriptor declared
  // there.
  const uint32_t inherited = ClassRuntime::findMethodBySlot(recordAddress(kWorker), kRunSlot);
  ASSERT_NE(inherited, 0u);
  EXPECT_EQ(word(inherited + MethodDescriptorWords::kDeclaringClass), recordAddress(kThread));
  EXPECT_EQ(ClassRuntime::findMethodBySlot(recordAddress(kWorker), 9), 0u);
  EXPECT_EQ(ClassRuntime::findMethodBySlot(recordAddress(kThread), -1), 0u) << "no method has slot -1";

  // A class defined at run time answers its own descriptors, and its superclass's through it.
  const uint32_t loaded = runtimeClass(recordAddress(kWorker));
  const uint32_t own = addMethod(loaded, methodId("start"), kStartSignature, 0x50000, 7, 8);
  EXPECT_EQ(ClassRuntime::findMethodBySlot(loaded, 7), own);
  EXPECT_EQ(ClassRuntime::findMethod(loaded, methodId("start"), kStartSignature), own);
  const uint32_t fromRom = ClassRuntime::findMethodBySlot(loaded, kRunSlot);
  ASSERT_NE(fromRom, 0u);
  EXPECT_EQ(word(fromRom + MethodDescriptorWords::kCode), kRunCode);
}

TEST_F(ClassRuntimeTest, FieldsByNameTypeAndStaticBit) {
  const uint32_t thread = recordAddress(kThread);
  const uint32_t stringKey = record(kString).classKey;
  struct Case {
    const char* what;
    const char* name;
    uint32_t type;
    // 8 selects statics; a field matches only when its static bit agrees.
    uint32_t staticBit;
    int32_t expected;  // -2: the address of the constant's value word
  };
  const Case cases[] = {
      {"instance field", "priority", kTypeInt, 0, 16},
      {"reference field", "name", stringKey, 0, 12},
      {"static field", "count", kTypeInt, 8, 0x5000},
      {"static bit differs", "count", kTypeInt, 0, -1},
      {"type differs", "priority", kTypeLong, 0, -1},
      {"constant", "MAX", kTypeLong, 8, -2},
  };
  for (const Case& c : cases) {
    int32_t expected = c.expected;
    // MAX is the fourth field entry of Thread, so the constant answers the address of entry 3's
    // value word.
    if (expected == -2) expected = static_cast<int32_t>(addressOf(&fieldEntries(&record(kThread))[3].value));
    EXPECT_EQ(ClassRuntime::findFieldAddress(thread, fieldId(c.name), c.type, c.staticBit), expected) << c.what;
  }

  const uint32_t max = ClassRuntime::findField(thread, fieldId("MAX"), kTypeLong);
  ASSERT_NE(max, 0u);
  EXPECT_EQ(ObjectLayout::classOf(max), recordAddress(kFieldDescriptor));
  // The descriptor stores the 64-bit constant with its high word 0x01234567 first, then
  // 0x89abcdef.
  EXPECT_EQ(word(max + FieldDescriptorWords::kConstant), 0x01234567u) << "the high word first";
  EXPECT_EQ(word(max + FieldDescriptorWords::kConstant + 4), 0x89abcdefu);
  EXPECT_EQ(ClassRuntime::findField(recordAddress(kWorker), fieldId("MAX"), kTypeLong), 0u);

  // An offset lookup climbs the chain: 32 is Worker's own tag and 16 is Thread's priority; statics
  // never match, even when the offset equals their address.
  EXPECT_EQ(ClassRuntime::fieldTypeAt(recordAddress(kWorker), 32), static_cast<int32_t>(kTypeInt));
  EXPECT_EQ(ClassRuntime::fieldTypeAt(recordAddress(kWorker), 16), static_cast<int32_t>(kTypeInt)) << "inherited";
  EXPECT_EQ(ClassRuntime::fieldTypeAt(recordAddress(kWorker), 0x5000), -1) << "statics have no offset";
  const uint32_t loaded = runtimeClass(recordAddress(kWorker));
  addField(loaded, fieldId("tag"), kTypeLong, 40);
  EXPECT_EQ(ClassRuntime::fieldTypeAt(loaded, 40), static_cast<int32_t>(kTypeLong));
  // Offset 12 resolves through Worker to Thread's name, typed by String's key.
  EXPECT_EQ(ClassRuntime::fieldTypeAt(loaded, 12), static_cast<int32_t>(stringKey));
  // Name id 0 and type 0 match nothing.
  EXPECT_EQ(ClassRuntime::findField(loaded, 0, kTypeLong), 0u);
  EXPECT_EQ(ClassRuntime::findField(loaded, fieldId("tag"), 0), 0u);
}

TEST_F(ClassRuntimeTest, ReferenceFieldsFromTheClassDownToDepthOne) {
  const uint32_t loaded = runtimeClass(recordAddress(kWorker));
  addField(loaded, fieldId("job"), record(kString).classKey, 40);
  addField(loaded, fieldId("tag"), kTypeInt, 44);
  addField(loaded, fieldId("name"), record(kString).classKey, 0x4000, FieldFlag::kStatic);
  std::vector<std::pair<int32_t, uint32_t>> seen;
  // Called with the running index and the field offset of each reference field.
  auto visit = [](void* context, int32_t index, uint32_t offset) {
    static_cast<std::vector<std::pair<int32_t, uint32_t>>*>(context)->emplace_back(index, offset);
  };
  // Indices start at 6 and advance by 2 per reference field. The own class comes first (job at 40;
  // the static and the int are skipped), then Worker's job at 28, then Thread's name at 12 and
  // target at 20. Four fields give 6 + 4 × 2 = 14.
  EXPECT_EQ(ClassRuntime::forEachReferenceField(loaded, 6, visit, &seen), 14);
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, uint32_t>>{{6, 40}, {8, 28}, {10, 12}, {12, 20}}));
  // With no visitor, the same walk from 0 only counts: 0 + 4 × 2 = 8.
  EXPECT_EQ(ClassRuntime::forEachReferenceField(loaded, 0, nullptr, nullptr), 8) << "counting only";

  addField(loaded, fieldId("job"), record(kString).classKey, 0x8000);
  // A reference field at offset 0x8000 makes the walk answer no value at all, not a partial count.
  EXPECT_FALSE(ClassRuntime::forEachReferenceField(loaded, 0, nullptr, nullptr).has_value());
}

TEST_F(ClassRuntimeTest, CodeAddressesNameTheirMethodsAndSplitCodeCountsEarlierPieces) {
  // The name joins the dotted package and class directly to the method name, with no separator.
  EXPECT_EQ(ClassRuntime::methodNameAt(kRunCode + 8), "java.lang.Threadrun");
  EXPECT_EQ(ClassRuntime::methodNameAt(kRunCode + kRunSize), std::nullopt) << "the end is exclusive";
  EXPECT_EQ(ClassRuntime::methodNameAt(0x30004), "java.lang.Threadstart");
  const MethodLocation start = ClassRuntime::locateMethod(0x30004);
  ASSERT_TRUE(start.found());
  // 0x30004 lies in start's second piece. The first piece, 0x20000–0x20010, adds 0x10, giving 0x10
  // + 4 = 0x14.
  EXPECT_EQ(ClassRuntime::entryOffsetOf(start.declaringClass, start.entry, 0x30004), 0x14);
  // Piece ends are exclusive, so 0x20010 belongs to no piece.
  EXPECT_EQ(ClassRuntime::entryOffsetOf(start.declaringClass, start.entry, 0x20010), -1);

  // A split method of a class defined at run time reads the compiler's range table.
  const uint32_t loaded = runtimeClass(recordAddress(kObject));
  const int32_t first = ClassRuntime::addCodeRange(0x60000, 0x60008);
  ClassRuntime::addCodeRange(0x70000, 0x70100);
  // The 0,0 pair ends this method's list of pieces.
  ClassRuntime::addCodeRange(0, 0);
  const uint32_t split = addMethod(loaded, methodId("run"), kRunSignature, 0x60000, -1,
                                   static_cast<uint16_t>(first), MethodFlag::kSplitCode);
  // The first piece adds 8 bytes, so 0x70010 gives 8 + 0x10 = 0x18.
  EXPECT_EQ(ClassRuntime::descriptorOffsetOf(split, 0x70010), 0x18);
  EXPECT_EQ(ClassRuntime::descriptorOffsetOf(split, 0x60008), -1);

  // The image writer moves the pairs into its own table.
  std::vector<uint32_t> target = {1, 2};
  uint32_t used = 2;
  // Appends the method's three pairs after the two words already used and stores the new pair
  // index in the descriptor: 2 used words give pair 1.
  ClassRuntime::moveCodeRanges(split, target, &used);
  EXPECT_EQ(target, (std::vector<uint32_t>{1, 2, 0x60000, 0x60008, 0x70000, 0x70100, 0, 0}));
  EXPECT_EQ(used, 8u);
  EXPECT_EQ(half(split + MethodDescriptorWords::kCodeSize), 1);
}

TEST_F(ClassRuntimeTest, BacktraceEntriesCountFourPerChunk) {
  uint32_t chunks[2][8] = {};
  // Word 3 of the throwable points at the first chunk; in each chunk, word 3 links the next and
  // words 4–7 hold four entries.
  uint32_t throwable[4] = {0, 0, 0, addressOf(chunks[0])};
  chunks[0][3] = addressOf(chunks[1]);
  for (uint32_t i = 0; i < 4; ++i) chunks[0][4 + i] = 0x100 + i;
  chunks[1][4] = 0x200;
  chunks[1][5] = 0x204;
  struct Case {
    int32_t index;
    uint32_t expected;
  };
  // Index 5 is chunk 1, entry 1, giving 0x204. Index 6 reads an empty slot, 9 runs past the last
  // chunk, and -1 is out of range; each gives 0.
  const Case cases[] = {{0, 0x100}, {3, 0x103}, {5, 0x204}, {6, 0}, {9, 0}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(ClassRuntime::backtraceEntry(addressOf(throwable), c.index), c.expected) << c.index;
}

TEST_F(ClassRuntimeTest, CodeContextsCountTheirIds) {
  CodeContext::reset();
  const int32_t first = CodeContext::currentId();
  // Asking twice does not open a new context.
  EXPECT_EQ(CodeContext::currentId(), first) << "the current context stays";
  CodeContext::makeCurrent(40, 0, 0);
  EXPECT_EQ(CodeContext::currentId(), 40);
  CodeContext::release();
  EXPECT_GT(CodeContext::currentId(), first) << "a fresh context after the release";
}

// Image class tables: a group of 15 entries is full and sends a 16th class of its hash on.
TEST(ImageClassTableTest, FindsPastAFullGroupOnlyAndHidesWhatApplicationsMayNotSee) {
  // All records are exported except the last, which lets the visibility flag of find be told
  // apart.
  std::vector<ClassRecord> records(18);
  for (auto& r : records) r.flags = ClassFlag::kExported;
  records[17].flags = 0;  // internal
  ClassLookupTableBuilder builder("lookup", {4, 1});
  std::vector<uint32_t> keys;
  for (uint16_t id = 1; id <= 16; ++id) {
    // The sixteen classes of package 5 with ids 1–16 fill a group of 15, so the 16th goes on to
    // the next group.
    keys.push_back(builder.add(5, id, 0, ImageAddress::absolute(addressOf(&records[id - 1]))));
  }
  // The comment's group 1 is where this entry lands; id 0x200 is never added, so a search there
  // must fail.
  keys.push_back(builder.add(5, 0x100, 0, ImageAddress::absolute(addressOf(&records[16]))));  // group 1
  keys.push_back(builder.add(5, 0x300, 1, ImageAddress::absolute(addressOf(&records[17]))));
  ASSERT_TRUE(builder.ok()) << builder.error();
  LinkedImage image;
  image.add(builder.emit());
  ASSERT_TRUE(image.link());
  ImageClassTable table(image.address("lookup"));
  // The hash under which the first sixteen classes are searched.
  const uint32_t groupZero = classTripleHash(5, 1);

  EXPECT_EQ(table.find(groupZero, 5, 16, 0, false), addressOf(&records[15])) << "in the group after a full one";
  EXPECT_EQ(table.find(groupZero, 5, 3, 0, false), addressOf(&records[2]));
  // The group holding 0x100 has room left, so the search stops there instead of probing further.
  EXPECT_EQ(table.find(classTripleHash(5, 0x100), 5, 0x200, 0, true), 0u) << "a group that is not full ends the search";
  EXPECT_EQ(table.find(classTripleHash(5, 0x300), 5, 0x300, 1, false), 0u) << "hidden from applications";
  EXPECT_EQ(table.find(classTripleHash(5, 0x300), 5, 0x300, 1, true), addressOf(&records[17]));

  // Every key maps back to the record it was added with, including the one past the full group.
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(table.classOfKey(keys[i]), addressOf(&records[i])) << i;
  // Package id in the low half, class id in the high half.
  EXPECT_EQ(table.entryIds(keys[16]), (std::pair<uint32_t, uint32_t>{5 | 0x100u << 16, 0}));
  EXPECT_EQ(table.entryIds(0x40), std::nullopt);
  std::vector<uint32_t> all;
  EXPECT_EQ(table.collect(all, 1), 18u);
  EXPECT_EQ(all.size(), 19u);

  EXPECT_EQ(table.cachedName(keys[2]), nullptr);
  // The cache is per key: storing a name under keys[2] leaves keys[3] empty.
  table.storeName(keys[2], "p.C3");
  ASSERT_NE(table.cachedName(keys[2]), nullptr);
  EXPECT_EQ(*table.cachedName(keys[2]), "p.C3");
  EXPECT_EQ(table.cachedName(keys[3]), nullptr);
}

}  // namespace
