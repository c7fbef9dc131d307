/*
 * Tests the core natives against a kernel booted over a tiny ROM image built in host memory.
 * buildImage runs once per suite and fills static storage. It interns the class names, adds one
 * lookup entry per listed class pointing into a 128-byte-stride record block, and links the image.
 * It then fills each ClassRecord from kRom. Before every test, SetUp re-creates the heap over a
 * static block, boots the class registry over the linked tables, and hands the exception and
 * native-interface layers their classes, in that order. The tests call the entry stubs through the
 * signatures compiled code uses, and use thrownBy to read the exception a native body leaves
 * pending.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "host/locale.h"
#include "host/properties.h"
#include "kernel/class_registry.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/native_call_state.h"
#include "kernel/native_interface.h"
#include "kernel/object_layout.h"
#include "native/core/class_natives.h"
#include "native/core/class_registry_natives.h"
#include "native/core/heap_natives.h"
#include "native/core/reference_natives.h"
#include "native/core/resources_natives.h"
#include "native/core/system_natives.h"
#include "platform/oem_info.h"
#include "romimage/builder/class_lookup_table_builder.h"
#include "romimage/builder/name_table_builder.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/rom_image_header.h"
#include "romimage/layout/rom_string.h"
#include "romimage/layout/vtable.h"
#include "tests/platform/test_support.h"
#include "tests/romimage/linked_image.h"

namespace {

using namespace zarn::romimage;

// The classes of a tiny ROM image: what the native interface and the exceptions need, a
// reference class, and the primitive types and arrays the registry tests name.
struct RomClass {
  // One row of kRom; the image build turns each row into a lookup entry (unless primitive) and a
  // ClassRecord.
  const char* package;  // "" for none
  const char* name;     // "" for a primitive (element) type
  uint8_t code;         // the primitive (element) type's code, else 0
  // Array dimension count; 0 for plain classes and primitive element types.
  uint16_t dims;
  // ClassFlag bits copied unchanged into the record's flags.
  uint32_t flags;
  int element;          // superclass or element type, -1 for none
  uint32_t sizeWord;    // 0: no instances
};
// Indices into kRom, and so the slot of each record: record i sits at kRecordStride * i, and its
// header and lock words are numbered i + 1. Reordering these moves every record and key.
enum : int {
  kObject, kString, kClass, kError, kNullPointer, kOutOfMemory, kStackOverflow, kIllegalMonitorState,
  kBacktraceChunk, kReference, kInt, kChar, kByte, kIntArray, kCharArray, kByteArray, kObjectArray, kStringArray, kClassCount
};
// Flags shared by the ordinary ROM classes; throwables add kThrowable on top.
constexpr uint32_t kOrdinary = ClassFlag::kOrdinary | ClassFlag::kRomState | ClassFlag::kExported | ClassFlag::kPublic;
constexpr uint32_t kThrowable = kOrdinary | ClassFlag::kThrowable;
// Array classes carry kPublicArrayAccess rather than kPublic, and are never kOrdinary.
constexpr uint32_t kArrayFlags = ClassFlag::kArray | ClassFlag::kRomState | ClassFlag::kExported | ClassFlag::kPublicArrayAccess;
// Instance size word given to every throwable row.
constexpr uint32_t kThrowableSize = 20;
constexpr uint32_t kClassInstanceSize = 0x60;  // room for the registry's words after the record
// Primitive element rows have an empty name and a nonzero code. Array rows reuse the element's
// package, name and code with dims 1, and name the element through element. For example, the int[]
// row is code 10, dims 1, element kInt.
const RomClass kRom[kClassCount] = {
    {"java/lang", "Object", 0, 0, kOrdinary, -1, 12},
    {"java/lang", "String", 0, 0, kOrdinary | ClassFlag::kFinal, kObject, kStringInstanceSize},
    {"java/lang", "Class", 0, 0, kOrdinary | ClassFlag::kFinal, kObject, kClassInstanceSize},
    {"java/lang", "Error", 0, 0, kThrowable, kObject, kThrowableSize},
    {"java/lang", "NullPointerException", 0, 0, kThrowable, kObject, kThrowableSize},
    {"java/lang", "OutOfMemoryError", 0, 0, kThrowable, kError, kThrowableSize},
    {"", "StackOverflowError", 0, 0, kThrowable, kOutOfMemory, kThrowableSize},
    {"java/lang", "IllegalMonitorStateException", 0, 0, kThrowable, kObject, kThrowableSize},
    {"", "BacktraceChunk", 0, 0, kOrdinary, kObject, 32},
    {"java/lang/ref", "WeakReference", 0, 0, kOrdinary, kObject, sizeof(ReferenceObject)},
    {"", "", 10, 0, ClassFlag::kPrimitiveRecord, -1, 0},
    {"", "", 5, 0, ClassFlag::kPrimitiveRecord, -1, 0},
    {"", "", 8, 0, ClassFlag::kPrimitiveRecord, -1, 0},
    {"", "", 10, 1, kArrayFlags, kInt, arraySizeWord(2, false)},
    {"", "", 5, 1, kArrayFlags, kChar, arraySizeWord(1, false)},
    {"", "", 8, 1, kArrayFlags, kByte, arraySizeWord(0, false)},
    {"java/lang", "Object", 0, 1, kArrayFlags, kObject, kReferenceArraySizeWord},
    {"java/lang", "String", 0, 1, kArrayFlags, kString, kReferenceArraySizeWord},
};
// Bytes set aside for each record in records_; ClassRecord must fit in it, and the rest is zero.
constexpr uint32_t kRecordStride = 128;
// Element sizes by type code (4 boolean to 11 long): the instance size of a primitive record.
constexpr uint32_t kPrimitiveSize[12] = {0, 0, 0, 0, 1, 2, 4, 8, 1, 2, 4, 8};

// Reads a heap string one UTF-16 unit at a time through the native interface; the length is asked
// again on every pass.
std::u16string textOf(uint32_t string) {
  std::u16string text;
  for (uint32_t i = 0; i < NativeInterface::stringLength(string); ++i) {
    text += static_cast<char16_t>(NativeInterface::stringCharAt(string, i));
  }
  return text;
}

// Builds a heap string from code units, so a character outside the BMP counts as two units.
uint32_t stringOf(const std::u16string& text) {
  return ZarnKNI_NewStringUtf16(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int32_t>(text.size()));
}

// A heap over a static block, the class registry over the tiny image, the exceptions and the
// native interface: the kernel as a native finds it.
class CoreNativesTest : public ::testing::Test {
 protected:
  // Image, records and vtables are static, so they are built once and reused by every test; SetUp
  // only re-boots the kernel over them.
  static void SetUpTestSuite() { buildImage(); }

  void SetUp() override {
    // The ROM header is zeroed except for the free-list sentinel size, stored at its byte offset
    // divided by 4 since the array holds words.
    std::memset(romHeader_, 0, sizeof romHeader_);
    romHeader_[kFreeListSentinelSizeOffset / 4] = kFreeListSentinelSize;
    // The heap gets the OutOfMemoryError record for the case where it cannot allocate; if init
    // fails, ASSERT stops SetUp and the test does not run.
    ASSERT_TRUE(Heap::init({addressOf(romHeader_), addressOf(heapBlock_), sizeof heapBlock_,
                            recordAddress(kOutOfMemory), {nullptr, nullptr}}));
    // The registry reads the five name tables and finds the lookup table through the directory
    // block, all at addresses the linked image resolved.
    ClassRegistry::boot({image_->address("packages"), image_->address("classNames"), image_->address("signatures"),
                         image_->address("methods"), image_->address("fields")},
                        image_->address("directory"));
    // The exception layer and the native interface take classes looked up after the registry boot.
    ASSERT_TRUE(Throw::boot(Throw::lookUpClasses()));
    NativeInterface::setClasses(NativeInterface::lookUpClasses());
    // References and properties left by an earlier test would otherwise still be listed or set.
    ReferenceList::reset();
    props_resetForTest();
  }
  void TearDown() override {
    // An exception left pending by a test is dropped here so it cannot show up in the next test's
    // checks.
    Throw::takePending();
    props_resetForTest();
  }

  // Works in two passes. The first builds the tables and lookup entries, whose record addresses
  // stay symbolic until link. The second writes the records themselves into records_, once their
  // keys are known.
  static void buildImage() {
    image_ = std::make_unique<LinkedImage>();
    NameTableBuilder packages("packages", kPackageNamesShape);
    NameTableBuilder classNames("classNames", kClassNamesShape);
    NameTableBuilder signatures("signatures", kSignaturesShape);
    NameTableBuilder methods("methods", kMethodNamesShape);
    NameTableBuilder fields("fields", kFieldNamesShape);
    ClassLookupTableBuilder lookup("lookup", kRomClassLookupShape);
    uint32_t keys[kClassCount] = {};
    for (int i = 0; i < kClassCount; ++i) {
      const RomClass& c = kRom[i];
      // Primitive element types get no lookup entry; their classKey is their type code (see the
      // record pass).
      if (c.code != 0 && c.dims == 0) continue;  // primitive types are not listed
      // Package index 0 stands for no package.
      const uint16_t p = *c.package ? packages.intern(c.package) : 0;
      // A primitive array is keyed by its element's type code instead of an interned class name.
      // For example, int[] uses 10 with dims 1.
      const uint16_t n = c.code != 0 ? c.code : classNames.intern(c.name);
      // The entry points at byte kRecordStride * i of the records block. The returned key becomes
      // the record's classKey in the second pass.
      keys[i] = lookup.add(p, n, c.dims, ImageAddress{"records", static_cast<int32_t>(kRecordStride * i)});
    }
    ASSERT_TRUE(lookup.ok()) << lookup.error();
    ImageBlock directory("directory");
    // The registry boot reaches the lookup table through the address in this block.
    directory.put32(1);
    directory.put32(0);
    directory.putAddress({"lookup", 0});
    directory.put32(0);
    for (const auto* table : {&packages, &classNames, &signatures, &methods, &fields}) image_->add(table->emit());
    image_->add(lookup.emit());
    image_->add(directory);
    // Zeroed record storage in 8-byte words: 128 * 18 / 8 = 288 words.
    records_.assign(kRecordStride * kClassCount / 8, 0);
    // The records block is defined at the host buffer's address before link, so each lookup
    // entry's "records" offset resolves into records_.
    image_->define("records", addressOf(records_.data()));
    ASSERT_TRUE(image_->link());

    for (int i = 0; i < kClassCount; ++i) {
      const RomClass& c = kRom[i];
      ClassRecord& r = record(i);
      r.object.headerWord = romHeaderWord(static_cast<uint32_t>(i + 1));
      r.object.lockWord = romLockWord(static_cast<uint32_t>(i + 1));
      r.flags = c.flags;
      // Primitive element types are keyed by their code; every other row takes the key its lookup
      // entry returned.
      r.classKey = c.code != 0 && c.dims == 0 ? c.code : keys[i];
      // Arrays put their element type's record in superclass, the same link the registry test
      // expects of an array class it makes.
      r.superclass = c.element < 0 ? 0 : recordAddress(c.element);
      // Arrays share kArrayInstanceSize, and primitive types take their element size. For example,
      // kChar has code 5, and kPrimitiveSize[5] = 2.
      r.instanceSize = c.dims > 0 ? kArrayInstanceSize : (c.code != 0 ? kPrimitiveSize[c.code] : c.sizeWord);
      // Depth is 1 for any row with a superclass or element, even for rows whose chain is longer.
      r.depth = c.element < 0 ? 0 : 1;
      r.vtableSlotCount = kObjectSlotCount;
      // Only rows with instances get a vtable. Slot 0 holds the size word and slot 1 the record
      // address, and the record points at slot 1, so the size word sits just before it.
      if (c.sizeWord != 0) {
        vtables_[i][0] = c.sizeWord;
        vtables_[i][1] = recordAddress(i);
        r.vtable = addressOf(&vtables_[i][1]);
      }
    }
  }

  // Record i lies kRecordStride * i bytes into records_.
  static ClassRecord& record(int i) {
    return *reinterpret_cast<ClassRecord*>(reinterpret_cast<uint8_t*>(records_.data()) + kRecordStride * i);
  }
  static uint32_t recordAddress(int i) { return addressOf(&record(i)); }
  static uint32_t romKey(int i) { return record(i).classKey; }

  // Runs a native body with no compiled caller recorded (the stubs called before left the test's
  // own frame in the save area) and answers the class of the exception it left pending, which is
  // cleared; 0 when none.
  template <typename Body>
  static uint32_t thrownBy(Body body) {
    NativeCallState::clearSavedFramePointer();
    body();
    // takePending both answers and clears the pending exception.
    const uint32_t thrown = Throw::takePending();
    return thrown == 0 ? 0 : ObjectLayout::classOf(thrown);
  }

  static std::unique_ptr<LinkedImage> image_;
  static std::vector<uint64_t> records_;
  static uint32_t vtables_[kClassCount][2];
  // Backs the heap; nothing else writes it, and Heap::init takes it over again before every test.
  alignas(32) static uint8_t heapBlock_[256 * 1024];
  // ROM header words; SetUp sets only the sentinel size.
  static uint32_t romHeader_[64];
};

std::unique_ptr<LinkedImage> CoreNativesTest::image_;
std::vector<uint64_t> CoreNativesTest::records_;
uint32_t CoreNativesTest::vtables_[kClassCount][2];
alignas(32) uint8_t CoreNativesTest::heapBlock_[256 * 1024];
uint32_t CoreNativesTest::romHeader_[64];

// The entry stubs as compiled code calls them.
const auto getPropertyNative = reinterpret_cast<uint32_t (*)(uint32_t)>(&System_getPropertyNative);
// The Body functions, called directly below, are the natives without their stubs, used where a
// test checks the exception left pending.
const auto currentTimeMillis = reinterpret_cast<int64_t (*)()>(&System_currentTimeMillis);
const auto getString = reinterpret_cast<uint32_t (*)(int32_t, int32_t)>(&Resources_getString);
const auto keyOfName = reinterpret_cast<int32_t (*)(uint32_t, int32_t)>(&ClassRegistry_keyOfName);
const auto findClass = reinterpret_cast<uint32_t (*)(int32_t)>(&ClassRegistry_findClass);
const auto nameOfKey = reinterpret_cast<uint32_t (*)(uint32_t, int32_t)>(&ClassRegistry_nameOfKey);
const auto registryOf = reinterpret_cast<uint32_t (*)(uint32_t)>(&Class_registryOf);

TEST_F(CoreNativesTest, PropertyNativeAnswersTheNewestHostValueOfKeysThatFitItsBuffer) {
  const std::string fits(127, 'k');      // 127 bytes and the zero fill the 128-byte buffer
  const std::string tooLong(128, 'k');
  // The second value replaces the first, so the lookup must answer "second".
  props_set("zarn.test", "first");
  props_set("zarn.test", "second");
  props_set(fits.c_str(), "fits");
  // This key is one byte too long for the buffer, so the native cannot find it, although it is
  // set.
  props_set(tooLong.c_str(), "never found");
  // UTF-8 key and value on the host side; the native must return them as the matching UTF-16
  // units.
  props_set("cl\xC3\xA9", "valeur \xC3\xBC\xE2\x82\xAC");
  struct Case {
    std::u16string key;
    const char16_t* value;  // null: the native answers null
  };
  const Case cases[] = {
      {u"zarn.test", u"second"},
      {u"file.separator", u"\\"},  // a built-in default
      {u"zarn.absent", nullptr},
      {std::u16string(fits.begin(), fits.end()), u"fits"},
      {std::u16string(tooLong.begin(), tooLong.end()), nullptr},
      {u"cl\u00e9", u"valeur \u00fc\u20ac"},
  };
  for (const Case& c : cases) {
    const uint32_t value = getPropertyNative(stringOf(c.key));
    if (c.value == nullptr) {
      // The key's length names the failing case, since the keys themselves can be 128 units long.
      EXPECT_EQ(value, 0u) << c.key.size();
    } else {
      ASSERT_NE(value, 0u) << c.key.size();
      EXPECT_EQ(textOf(value), c.value);
    }
  }
  // None of the lookups, misses included, leaves an exception pending.
  EXPECT_EQ(Throw::pending(), 0u);
  // A null key makes the body throw NullPointerException and answer 0.
  EXPECT_EQ(thrownBy([] { EXPECT_EQ(System_getPropertyNativeBody(0), 0u); }), recordAddress(kNullPointer));
}

TEST_F(CoreNativesTest, ClockNativeAnswersMillisecondsSince1970InBothHalves) {
  const int64_t wall = static_cast<int64_t>(std::time(nullptr)) * 1000;
  const int64_t now = currentTimeMillis();
  // A value above 2^32 needs the upper 32-bit half, so both halves of the 64-bit result must come
  // back.
  EXPECT_GT(now, int64_t{1} << 32);
  // The clock must agree with the host's seconds clock, scaled to milliseconds, within 5 seconds.
  EXPECT_LT(now > wall ? now - wall : wall - now, 5000);
}

TEST_F(CoreNativesTest, ResourceTextsComeFromTheTextModuleAndUnknownOnesAnswerTheMarker) {
  test_support::TempDeviceDir dir;
  test_support::writeFile(dir.path() + "/Windows/zarn.exe.0409.mui",
                          "4012=Install %1?\n6000=S\xC3\xA9lection \xE2\x82\xAC\n7005=\n");
  // The language id matches the module's 0409 suffix; the locale is reset so it is read again with
  // this id.
  platform::setUserDefaultLangIdForTest(0x0409);
  locale_resetForTest();
  struct Case {
    int32_t category, index;
    std::u16string text;
  };
  const Case cases[] = {
      {4, 12, u"Install %1?"}, {6, 0, u"S\u00e9lection \u20ac"}, {7, 5, u""},
      {5, 1, u"<unknown>"},    {4, 13, u"<unknown>"},
  };
  for (const Case& c : cases) {
    const uint32_t text = getString(c.category, c.index);
    ASSERT_NE(text, 0u) << c.category << "/" << c.index;
    EXPECT_EQ(textOf(text), c.text) << c.category << "/" << c.index;
  }
  // Restores the host language and locale so later tests read the default again.
  platform::setUserDefaultLangIdForTest(std::nullopt);
  locale_resetForTest();
}

TEST_F(CoreNativesTest, RegistryNativesTurnNamesIntoKeysClassesAndDottedNames) {
  // 304 units: longer than a short buffer, so the name must survive creation and lookup at full
  // length.
  const std::string longName = "pkg/" + std::string(300, 'L');
  struct Case {
    std::u16string name;
    bool create;
    uint32_t key;        // expected key; kAnyKey: a new key of the registry
    const char16_t* dotted;
  };
  // A key value used only as this table's marker, meaning "accept any registry key".
  constexpr uint32_t kAnyKey = 1;
  const Case cases[] = {
      {u"java/lang/String", false, romKey(kString), u"java.lang.String"},
      {u"[I", false, romKey(kIntArray), u"[I"},
      {u"[Ljava/lang/String;", false, romKey(kStringArray), u"[Ljava.lang.String;"},
      {u"[[Ljava/lang/String;", false, kAnyKey, u"[[Ljava.lang.String;"},
      {u"I", false, 0, nullptr},  // a class named I, not the type int
      {u"java/lang/Nope", false, 0, nullptr},
      {u"java/lang/Nope", true, kAnyKey, u"java.lang.Nope"},
      {u"caf\u00e9/Cr\u00e8me", true, kAnyKey, u"caf\u00e9.Cr\u00e8me"},
      {std::u16string(longName.begin(), longName.end()), true, kAnyKey, nullptr},
      {u"", true, 0, nullptr},
      {u"[", true, 0, nullptr},
  };
  for (const Case& c : cases) {
    const uint32_t key = static_cast<uint32_t>(keyOfName(stringOf(c.name), c.create ? 1 : 0));
    if (c.key == kAnyKey) {
      EXPECT_TRUE(ClassRegistry::isRegistryKey(key)) << std::hex << key;
    } else {
      EXPECT_EQ(key, c.key);
    }
    if (c.dotted != nullptr) {
      // Registry 0 is passed here; the ROM and new keys all resolve through it.
      EXPECT_EQ(textOf(nameOfKey(0, static_cast<int32_t>(key))), c.dotted);
    }
  }
  const uint32_t longKey = static_cast<uint32_t>(keyOfName(stringOf(std::u16string(longName.begin(), longName.end())), 0));
  EXPECT_EQ(textOf(nameOfKey(0, static_cast<int32_t>(longKey))), u"pkg." + std::u16string(300, u'L'));
  // A key that names no class answers an empty string, not null.
  EXPECT_EQ(textOf(nameOfKey(0, 0x7654321)), u"") << "a key of no class";

  // Classes: ROM records, and an array class made on first use from its element class.
  EXPECT_EQ(findClass(static_cast<int32_t>(romKey(kString))), recordAddress(kString));
  // Key 0 finds no class.
  EXPECT_EQ(findClass(0), 0u);
  // The array class is made on this call from its element class, String[], which is kept as its
  // superclass.
  const uint32_t matrix = findClass(keyOfName(stringOf(u"[[Ljava/lang/String;"), 0));
  ASSERT_NE(matrix, 0u);
  EXPECT_NE(ObjectLayout::classRecord(matrix).flags & ClassFlag::kArray, 0u);
  EXPECT_EQ(ObjectLayout::classRecord(matrix).superclass, recordAddress(kStringArray));
  EXPECT_EQ(findClass(keyOfName(stringOf(u"java/lang/Nope"), 0)), 0u) << "named but never defined";

  // A null name throws NullPointerException, and the body answers 0.
  EXPECT_EQ(thrownBy([] { EXPECT_EQ(ClassRegistry_keyOfNameBody(0, 1), 0); }), recordAddress(kNullPointer));
}

TEST_F(CoreNativesTest, ClassesNameTheirDefiningRegistryWhileItLivesAndTheGlobalOneOtherwise) {
  const uint32_t global = ClassRegistry::global().address();
  EXPECT_EQ(registryOf(recordAddress(kString)), global);

  // A registry of its own, beside the global one; its destructor runs at reset below.
  auto session = std::make_unique<ClassRegistry>(false);
  const uint32_t key = session->keyOfName("pkg/Defined", true);
  const uint32_t defined = session->findOrDefineClass(key);
  ASSERT_NE(defined, 0u);
  const uint32_t sessionAddress = session->address();
  EXPECT_EQ(registryOf(defined), sessionAddress);
  EXPECT_EQ(textOf(nameOfKey(sessionAddress, static_cast<int32_t>(key))), u"pkg.Defined");

  // Once the session registry is destroyed, the class it defined reports the global registry.
  session.reset();
  EXPECT_EQ(registryOf(defined), global) << "the defining registry is gone";
  // The destroyed registry's address still resolves a ROM key to its name.
  EXPECT_EQ(textOf(nameOfKey(sessionAddress, static_cast<int32_t>(romKey(kString)))), u"java.lang.String");

  EXPECT_EQ(thrownBy([] { EXPECT_EQ(Class_registryOfBody(0), 0u); }), recordAddress(kNullPointer));
}

TEST_F(CoreNativesTest, ReferencesGoToTheHeadOfTheListWithTheirReferents) {
  const uint32_t referent = Heap_newObject(recordAddress(kObject));
  const uint32_t first = Heap_newObject(recordAddress(kReference));
  const uint32_t second = Heap_newObject(recordAddress(kReference));
  ASSERT_NE(second, 0u);
  // Each init puts the reference at the head of the list, so second, made last, comes first and
  // links to first.
  Reference_initReferentBody(first, referent);
  Reference_initReferentBody(second, 0);
  const auto& a = *reinterpret_cast<const ReferenceObject*>(static_cast<uintptr_t>(first));
  const auto& b = *reinterpret_cast<const ReferenceObject*>(static_cast<uintptr_t>(second));
  EXPECT_EQ(ReferenceList::head(), second);
  EXPECT_EQ(b.next, first);
  EXPECT_EQ(a.next, 0u);
  EXPECT_EQ(a.referent, referent);
  EXPECT_EQ(b.referent, 0u) << "a null referent is stored too";

  std::vector<uint32_t> visited;
  // visitRoots reports only the head slot; first is reached through next, not visited as a root.
  ReferenceList::visitRoots([](uint32_t* slot, void* out) { static_cast<std::vector<uint32_t>*>(out)->push_back(*slot); },
                            &visited);
  EXPECT_EQ(visited, std::vector<uint32_t>{second});

  // A null reference throws NullPointerException and leaves the list unchanged.
  EXPECT_EQ(thrownBy([referent] { Reference_initReferentBody(0, referent); }), recordAddress(kNullPointer));
  EXPECT_EQ(ReferenceList::head(), second);
}

TEST_F(CoreNativesTest, HeapNativesAllocatePinAndCount) {
  const int32_t total = Heap_totalBytes();
  const int32_t free = Heap_freeBytes();
  EXPECT_GT(total, 0);
  const uint32_t plain = Heap_newObject(recordAddress(kObject));
  ASSERT_NE(plain, 0u);
  EXPECT_EQ(ObjectLayout::classOf(plain), recordAddress(kObject));
  // The 12-byte object takes one 32-byte block, so free space drops by 32.
  EXPECT_EQ(Heap_freeBytes(), free - 32) << "a 12-byte object takes one block";
  EXPECT_EQ(Heap_isImmovable(plain), 0);

  // Pinning applies to the next allocation: plain, made before, is movable, and pinned is not.
  Heap_pinNextAllocation();
  const uint32_t pinned = Heap_newObject(recordAddress(kObject));
  EXPECT_EQ(Heap_isImmovable(pinned), 1);
  EXPECT_EQ(Heap_isImmovable(recordAddress(kString)), 1) << "ROM objects never move";
  // A null address is not reported as immovable.
  EXPECT_EQ(Heap_isImmovable(0), 0);
  // Allocation changes the free count only, never the total.
  EXPECT_EQ(Heap_totalBytes(), total);

}

}  // namespace
