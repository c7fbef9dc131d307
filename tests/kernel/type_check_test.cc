/*
 * Tests the type checks that compiled code relies on (instance tests, casts, assignability, catch
 * matching and checked array stores). The class records, vtables and objects they run against are
 * laid out by TypeWorld in a zeroed word buffer, the way the image lays them out. TypeCheckTest
 * builds one class world per test in SetUp: a primitive, Object, three interfaces, a six-deep
 * class chain with a sibling, and arrays of one and two dimensions. It then calls the C++ checks
 * and the compiled entries directly with inputs that pass. TypeCheckTrapTest adds throwable
 * classes and boots the heap, thread stacks and Throw over them, then runs failing entries through
 * NativeCall::callManaged so the thrown object is left pending and read back by its class. Its
 * TearDown takes any pending throwable and clears the array-store class, the native call state and
 * the thread stacks.
 */
#include "kernel/type_checks.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/object_layout.h"
#include "kernel/thread_stack.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/image_memory.h"
#include "romimage/layout/object_header.h"
#include "romimage/layout/rom_image_header.h"
#include "romimage/layout/vtable.h"

namespace {

using namespace zarn::romimage;

// The compiled code's entries, called here with the C convention they share for these
// arguments and results.
using IsInstanceEntry = int32_t (*)(uint32_t object, uint32_t classRecord);
using CheckCastEntry = uint32_t (*)(uint32_t object, uint32_t classRecord);
using StoreEntry = void (*)(uint32_t array, int32_t index, uint32_t value);
// Called directly like this, the entries are only given inputs that pass; failing casts and stores
// are run through thrownBy in TypeCheckTrapTest.
const auto isInstanceEntry = reinterpret_cast<IsInstanceEntry>(&TypeCheck_isInstance);
const auto checkCastEntry = reinterpret_cast<CheckCastEntry>(&TypeCheck_checkCast);
const auto storeEntry = reinterpret_cast<StoreEntry>(&TypeCheck_storeArrayElement);

// Class records, vtables (display, size word, record, interface chain) and objects laid out in
// test memory as the image lays them out.
class TypeWorld {
 public:
  // The buffer holds 1 << 14 words (64 KiB), all zero. Allocation only bumps and never reuses, so
  // record, vtable and list fields that no builder sets read as 0.
  TypeWorld() : memory_(1 << 14, 0) {}

  uint32_t primitive(uint32_t size) {
    // A primitive record has no superclass, depth 0 and no vtable; only instanceSize is set, which
    // arrayOf may use as the element size.
    const uint32_t c = newRecord(ClassFlag::kPrimitiveRecord, 0, 0);
    at<ClassRecord>(c).instanceSize = size;
    return c;
  }
  // A class (with a vtable) below superclass; interfaces lists the ones it declares, chain
  // every one it implements.
  uint32_t klass(uint32_t superclass, std::vector<uint32_t> interfaces = {}, std::vector<uint32_t> chain = {},
                 uint32_t flags = ClassFlag::kOrdinary, uint32_t size = 12) {
    const uint32_t list = interfaceList(interfaces);
    // Depth counts superclass steps from the root: Object is 0 and levels[d] is d.
    const uint16_t depth = superclass == 0 ? 0 : static_cast<uint16_t>(at<ClassRecord>(superclass).depth + 1);
    const uint32_t c = newRecord(flags, superclass, depth);
    at<ClassRecord>(c).interfaces = list;
    at<ClassRecord>(c).instanceSize = size;
    // The vtable is built last because it reads the record's depth and walks its superclass links.
    at<ClassRecord>(c).vtable = vtable(c, size, chain);
    return c;
  }
  uint32_t throwable(uint32_t superclass) { return klass(superclass, {}, {}, ClassFlag::kOrdinary | ClassFlag::kThrowable, 20); }
  uint32_t interface(uint32_t object, std::vector<uint32_t> extended = {}) {
    const uint32_t list = interfaceList(extended);
    // Interfaces sit at depth 1 under Object and get no vtable, so no test here passes one to
    // object().
    const uint32_t c = newRecord(ClassFlag::kInterface | ClassFlag::kAbstract, object, 1);
    at<ClassRecord>(c).interfaces = list;
    return c;
  }
  uint32_t arrayOf(uint32_t component) {
    // The array record keeps its component in the superclass field and takes kArrayDepth as its
    // depth.
    const uint32_t c = newRecord(ClassFlag::kArray, component, kArrayDepth);
    const bool primitive = (at<ClassRecord>(component).flags & ClassFlag::kPrimitive) != 0;
    // Components flagged kPrimitive give their instanceSize as the element size, others 4-byte
    // references. The size word gets that size's log2 (2 for 4 bytes, 0 for 1 byte) and whether
    // elements are references.
    const uint32_t size = primitive ? at<ClassRecord>(component).instanceSize : 4;
    at<ClassRecord>(c).vtable = vtable(c, arraySizeWord(static_cast<uint32_t>(__builtin_ctz(size)), !primitive), {});
    return c;
  }

  uint32_t object(uint32_t c) {
    // Every object gets 16 bytes whatever the class's instanceSize. Only its first word, the
    // class's vtable, is set.
    const uint32_t o = allocate(4 * 4);
    at<uint32_t>(o) = at<ClassRecord>(c).vtable;
    return o;
  }
  uint32_t array(uint32_t c, int32_t length) {
    // A 16-byte header, then 4 bytes per element; element() reads them back from
    // kArrayElementsOffset.
    const uint32_t a = allocate(16 + 4 * static_cast<uint32_t>(length));
    at<uint32_t>(a) = at<ClassRecord>(c).vtable;
    at<int32_t>(a + kArrayLengthOffset) = length;
    return a;
  }
  uint32_t element(uint32_t array, uint32_t i) const { return load32(array + kArrayElementsOffset + 4 * i); }
  uint32_t vtableOf(uint32_t c) { return at<ClassRecord>(c).vtable; }

 private:
  template <typename T>
  static T& at(uint32_t address) {
    return *reinterpret_cast<T*>(static_cast<uintptr_t>(address));
  }

  uint32_t allocate(uint32_t bytes) {
    const uint32_t a = addressOf(memory_.data()) + used_;
    // Sizes round up to a multiple of 8 bytes, so each block starts 8-aligned relative to the
    // buffer.
    used_ += (bytes + 7) & ~7u;
    // used_ counts bytes while memory_ holds words, hence the factor 4; the test fails once more
    // than 64 KiB are handed out.
    EXPECT_LE(used_, memory_.size() * 4);
    return a;
  }

  uint32_t newRecord(uint32_t flags, uint32_t superclass, uint16_t depth) {
    const uint32_t c = allocate(sizeof(ClassRecord));
    ClassRecord& r = at<ClassRecord>(c);
    r.object.headerWord = kRomObjectFlags;
    r.flags = flags;
    r.superclass = superclass;
    r.depth = depth;
    return c;
  }

  uint32_t interfaceList(const std::vector<uint32_t>& interfaces) {
    // No interfaces gives 0; otherwise an array-shaped block with its length at kArrayLengthOffset
    // and the records from byte 16.
    if (interfaces.empty()) return 0;
    const uint32_t list = allocate(16 + 4 * static_cast<uint32_t>(interfaces.size()));
    at<int32_t>(list + kArrayLengthOffset) = static_cast<int32_t>(interfaces.size());
    for (size_t i = 0; i < interfaces.size(); ++i) at<uint32_t>(list + 16 + 4 * static_cast<uint32_t>(i)) = interfaces[i];
    return list;
  }

  // Display (depth 4, 3, 2, 1), size word, then V: record, first interface entry, no slots;
  // the interface entries follow.
  uint32_t vtable(uint32_t c, uint32_t sizeWord, const std::vector<uint32_t>& chain) {
    // Seven fixed words (four display slots, the size word, the record, the first link) plus 8
    // bytes per chain entry. v lies 20 bytes in, past the display and the size word.
    const uint32_t block = allocate(4 * 7 + 8 * static_cast<uint32_t>(chain.size()));
    const uint32_t v = block + 20;
    std::vector<uint32_t> ancestors;  // by depth, from 0
    // Collects ancestors root first, so for levels[6] the list is Object, levels[1] ... levels[6]
    // and each index equals a depth. An array record ends the walk instead of following its
    // superclass field, which holds the component.
    for (uint32_t a = c; a != 0; a = (at<ClassRecord>(a).flags & ClassFlag::kArray) ? 0 : at<ClassRecord>(a).superclass) {
      ancestors.insert(ancestors.begin(), a);
    }
    const uint32_t depth = at<ClassRecord>(c).depth;
    // An array's display can name only the array class itself, in the depth-1 slot and only if
    // kArrayDepth reaches 1; every other slot stays 0.
    if ((at<ClassRecord>(c).flags & ClassFlag::kArray) != 0) ancestors = {0, c};
    for (uint32_t d = 1; d <= kDisplayDepths; ++d) {
      // Slot d holds the depth-d ancestor, or 0 past the class's own depth. For example, levels[2]
      // gets levels[1] and itself, then zeros.
      at<uint32_t>(v + static_cast<uint32_t>(vtableAncestorOffset(d))) = d <= depth && d < ancestors.size() ? ancestors[d] : 0;
    }
    at<uint32_t>(v - 4) = sizeWord;
    at<uint32_t>(v) = c;
    // Builds a singly linked list: the word at v+4 points to the first 8-byte entry (interface,
    // next link), each link points to the next entry, and the last link is 0. An empty chain
    // leaves v+4 at 0.
    uint32_t* link = &at<uint32_t>(v + 4);
    uint32_t entry = v + 8;
    for (uint32_t interface : chain) {
      *link = entry;
      at<uint32_t>(entry) = interface;
      link = &at<uint32_t>(entry + 4);
      entry += 8;
    }
    *link = 0;
    return v;
  }

  std::vector<uint32_t> memory_;
  uint32_t used_ = 0;
};

class TypeCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    intType = w.primitive(4);
    object = w.klass(0);
    runnable = w.interface(object);
    closeable = w.interface(object);
    channel = w.interface(object, {closeable});  // extends closeable
    string = w.klass(object, {runnable}, {runnable});
    // A chain six deep: depths 1 .. 6; level 2 implements channel (and so closeable), which
    // the levels below inherit.
    uint32_t parent = object;
    for (int d = 1; d <= 6; ++d) {
      const bool implements = d == 2;
      const bool inherits = d > 2;
      // levels[2] declares channel. It and every deeper level carry both channel and closeable in
      // their chain, closeable because channel extends it.
      levels[d] = w.klass(parent, implements ? std::vector<uint32_t>{channel} : std::vector<uint32_t>{},
                          implements || inherits ? std::vector<uint32_t>{channel, closeable} : std::vector<uint32_t>{});
      parent = levels[d];
    }
    sibling = w.klass(levels[4]);  // depth 5, beside levels[5]
    objectArray = w.arrayOf(object);
    stringArray = w.arrayOf(string);
    intArray = w.arrayOf(intType);
    // int[][] has a reference component (int[]), so the cases below expect it to be an Object[]
    // while int[] is not.
    intArrayArray = w.arrayOf(intArray);
    stringArrayArray = w.arrayOf(stringArray);
    objectArrayArray = w.arrayOf(objectArray);
  }

  TypeWorld w;
  uint32_t intType, object, runnable, closeable, channel, string, sibling;
  uint32_t levels[7] = {};
  uint32_t objectArray, stringArray, intArray, intArrayArray, stringArrayArray, objectArrayArray;
};

TEST_F(TypeCheckTest, InstanceTestsAgreeWithTheDisplayTheChainAndTheArrayRules) {
  struct Case {
    const char* what;
    uint32_t objectClass;
    uint32_t target;
    bool expected;
  };
  const uint32_t deep = levels[6];
  const Case cases[] = {
      {"own class", string, string, true},
      {"java/lang/Object", deep, object, true},
      {"display depths 1 to 4", deep, levels[1], true},
      {"display depth 4", deep, levels[4], true},
      {"superclass walk depth 5", deep, levels[5], true},
      {"own class at depth 6", deep, deep, true},
      {"not a descendant at depth 5", deep, sibling, false},
      {"deep class is no subclass of a shallower one", levels[3], levels[4], false},
      {"declared interface", string, runnable, true},
      {"unimplemented interface", string, channel, false},
      {"interface inherited from the superclass", deep, channel, true},
      {"interface extended by an implemented one", deep, closeable, true},
      {"String[] is an Object[]", stringArray, objectArray, true},
      {"String[] is an Object", stringArray, object, true},
      {"String[] is no String", stringArray, string, false},
      {"String[] implements no interface", stringArray, runnable, false},
      {"int[] is no Object[]", intArray, objectArray, false},
      {"int[][] is an Object[]", intArrayArray, objectArray, true},
      {"String[][] is an Object[][]", stringArrayArray, objectArrayArray, true},
      {"Object[] is no String[]", objectArray, stringArray, false},
      {"Object[][] is no String[][]", objectArrayArray, stringArrayArray, false},
  };
  for (const Case& c : cases) {
    const uint32_t instance = w.object(c.objectClass);
    EXPECT_EQ(TypeCheck::isInstance(instance, c.target), c.expected) << c.what;
    // The compiled entry answers 1 or 0 rather than a bool.
    EXPECT_EQ(isInstanceEntry(instance, c.target), c.expected ? 1 : 0) << c.what << " (compiled entry)";
    // A passing cast returns the object itself; failing casts are left to TypeCheckTrapTest.
    if (c.expected) {
      EXPECT_EQ(checkCastEntry(instance, c.target), instance) << c.what;
    }
  }
}

TEST_F(TypeCheckTest, NullIsNoInstanceButPassesTheCast) {
  // Null is never an instance, yet a cast of null returns null rather than throwing.
  EXPECT_FALSE(TypeCheck::isInstance(0, object));
  EXPECT_EQ(isInstanceEntry(0, string), 0);
  EXPECT_EQ(checkCastEntry(0, string), 0u);
}

TEST_F(TypeCheckTest, AssignabilityOfPrimitivesArraysAndInterfaces) {
  struct Case {
    const char* what;
    uint32_t target;
    uint32_t source;
    bool expected;
  };
  const Case cases[] = {
      {"a primitive type to itself", intType, intType, true},
      {"a primitive type to Object", object, intType, false},
      {"Object to a primitive type", intType, object, false},
      {"int[] to itself", intArray, intArray, true},
      {"int[] to Object[]", objectArray, intArray, false},
      {"an interface to Object", object, channel, true},
      {"an interface to the one it extends", closeable, channel, true},
      {"a superinterface's class through the superclass", closeable, levels[5], true},
      {"an array class to an interface", runnable, stringArray, false},
      {"a class to its subclass", levels[5], levels[4], false},
  };
  // The target comes first, then the source: each case asks whether values of source may be
  // assigned to target.
  for (const Case& c : cases) EXPECT_EQ(TypeCheck::isAssignableFrom(c.target, c.source), c.expected) << c.what;
}

TEST_F(TypeCheckTest, CatchMatchesByDisplayAndBySuperclassWalk) {
  struct Case {
    const char* what;
    uint32_t thrownClass;
    uint32_t catchClass;
    bool expected;
  };
  const Case cases[] = {
      {"an entry that catches everything", string, 0, true},
      {"its own class", sibling, sibling, true},
      {"depth 1 catches all its subclasses", levels[6], levels[1], true},
      {"depth 4 through the display", levels[6], levels[4], true},
      {"depth 5 through the superclass walk", levels[6], levels[5], true},
      {"a sibling at depth 5", levels[6], sibling, false},
      {"a deeper class does not catch its ancestor", levels[3], levels[6], false},
      {"java/lang/Object catches everything", levels[2], object, true},
      {"an unrelated class at depth 1", levels[3], string, false},
  };
  // catchMatches takes the thrown object's vtable rather than its record, and a catch class of 0
  // matches any class.
  for (const Case& c : cases) EXPECT_EQ(TypeCheck::catchMatches(w.vtableOf(c.thrownClass), c.catchClass), c.expected) << c.what;
}

TEST_F(TypeCheckTest, StoreArrayElementStoresWhatPassesTheChecks) {
  // An Object[] of three, so both a String and null may be stored into it.
  const uint32_t strings = w.array(objectArray, 3);
  const uint32_t value = w.object(string);
  storeEntry(strings, 2, value);
  EXPECT_EQ(w.element(strings, 2), value);
  storeEntry(strings, 2, 0);  // null passes the type test
  EXPECT_EQ(w.element(strings, 2), 0u);
  const uint32_t nested = w.array(objectArrayArray, 1);
  const uint32_t inner = w.array(stringArray, 0);
  storeEntry(nested, 0, inner);  // String[] into Object[][]
  EXPECT_EQ(w.element(nested, 0), inner);
}

// The failures of the compiled entries, thrown at their call through the exception code: the
// entries are called as compiled code, from C++, so that what they throw is left pending.
class TypeCheckTrapTest : public TypeCheckTest {
 protected:
  void SetUp() override {
    TypeCheckTest::SetUp();
    // Each exception class is a distinct record, so the class that thrownBy reports tells which
    // check failed.
    const uint32_t throwableClass = w.throwable(object);
    const uint32_t runtime = w.throwable(throwableClass);
    classes_.nullPointerException = w.throwable(runtime);
    classes_.arrayIndexOutOfBoundsException = w.throwable(runtime);
    classes_.classCastException = w.throwable(runtime);
    classes_.error = w.throwable(throwableClass);
    classes_.illegalMonitorStateException = w.throwable(runtime);
    classes_.stackOverflowError = w.throwable(classes_.error);
    classes_.backtraceChunk = w.klass(object, {}, {}, ClassFlag::kOrdinary, 32);
    classes_.byteArray = w.arrayOf(w.primitive(1));
    arrayStore_ = w.throwable(runtime);
    // The ROM header's free-list sentinel size is set before the heap is initialised over heap_.
    romHeader_[kFreeListSentinelSizeOffset / 4] = kFreeListSentinelSize;
    ASSERT_TRUE(Heap::init({addressOf(romHeader_), addressOf(heap_), sizeof heap_, classes_.error, {nullptr, nullptr}}));
    ThreadStack::Config stacks;
    stacks.byteArrayClass = classes_.byteArray;
    ThreadStack::init(stacks);
    ASSERT_TRUE(Throw::boot(classes_));
    TypeCheck::setArrayStoreExceptionClass(arrayStore_);
    // The host thread is passed as both the new and the old thread, so its own limits are current
    // before any entry runs.
    ThreadStack::switchLimits(addressOf(hostThread_), addressOf(hostThread_));
  }
  void TearDown() override {
    Throw::takePending();
    TypeCheck::setArrayStoreExceptionClass(0);
    NativeCall_clearStatePointers();
    ThreadStack::clear();
  }

  // The class of what the entry threw, or 0.
  uint32_t thrownBy(void (*entry)() noexcept, std::initializer_list<uint32_t> words) {
    // Runs the entry as compiled code with words as its arguments. Its result is ignored; only
    // what it left pending counts.
    NativeCall::callManaged(addressOf(reinterpret_cast<const void*>(entry)), words);
    // takePending also clears the pending throwable, so the next case starts with none.
    const uint32_t thrown = Throw::takePending();
    return thrown == 0 ? 0 : ObjectLayout::classOf(thrown);
  }

  ThrowClasses classes_;
  uint32_t arrayStore_ = 0;
  uint32_t romHeader_[32] = {};
  alignas(8) uint32_t hostThread_[33] = {};
  alignas(32) uint8_t heap_[64 * 1024] = {};
};

TEST_F(TypeCheckTrapTest, StoreChecksTheArrayThenTheTypeThenTheIndex) {
  const uint32_t strings = w.array(stringArray, 3);
  const uint32_t notAString = w.object(levels[1]);
  struct Case {
    const char* what;
    uint32_t array;
    int32_t index;
    uint32_t value;
    uint32_t thrown;
  };
  // The order shows a precedence: a null array wins over a wrong value, and the type test wins
  // over a bad index. Null values skip the type test, so the index check decides.
  const Case cases[] = {
      {"a null array", 0, 0, notAString, classes_.nullPointerException},
      {"a wrong type at a bad index", strings, -1, notAString, arrayStore_},
      {"a wrong type at a good index", strings, 0, notAString, arrayStore_},
      {"null at a bad index", strings, -1, 0, classes_.arrayIndexOutOfBoundsException},
      {"an index at the length", strings, 3, w.object(string), classes_.arrayIndexOutOfBoundsException},
      {"a fitting value", strings, 2, w.object(string), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(thrownBy(&TypeCheck_storeArrayElement, {c.array, static_cast<uint32_t>(c.index), c.value}), c.thrown)
        << c.what;
  }
  // The wrong-type case at index 0 threw before storing, so that slot keeps its zero; only the
  // fitting case stored, at index 2.
  EXPECT_EQ(w.element(strings, 0), 0u) << "nothing stored by a failed check";
}

TEST_F(TypeCheckTrapTest, AFailedCastThrowsClassCastException) {
  EXPECT_EQ(thrownBy(&TypeCheck_checkCast, {w.object(levels[1]), string}), classes_.classCastException);
  // A String[] passes a cast to Object[], so nothing is thrown and thrownBy reports 0.
  EXPECT_EQ(thrownBy(&TypeCheck_checkCast, {w.object(stringArray), objectArray}), 0u);
}

}  // namespace
