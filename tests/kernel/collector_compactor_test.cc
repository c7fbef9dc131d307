#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/class_init.h"
#include "kernel/collector_call_site_maps.h"
#include "kernel/compactor.h"
#include "kernel/heap.h"
#include "kernel/kernel_statics.h"
#include "kernel/mark_sweep_collector.h"
#include "kernel/native_call_state.h"
#include "kernel/object_layout.h"
#include "kernel/thread_scheduler.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/rom_image_header.h"
#include "romimage/tables/call_site_map.h"

extern "C" const uint32_t ClassRuntime_initializeClassMap[];

using namespace ObjectLayout;
namespace rom = zarn::romimage;

namespace {

// A class as the collector reads it: a ROM-like record, its vtable with the size word below it
// and the reference map below that (entries at vtable - 22, -24, ..., ended by -2k).
struct TestClass {
  rom::ClassRecord record{};
  alignas(4) uint16_t below[16]{};  // the half-words up to the vtable
  uint32_t vtableWords[2]{};        // the vtable: class record, one slot

  TestClass(uint32_t flags, uint32_t sizeWord, uint32_t instanceSize, std::vector<uint16_t> fields) {
    record.object.headerWord = rom::kRomObjectFlags;
    record.flags = flags;
    record.instanceSize = instanceSize;
    vtableWords[0] = ObjectLayout::addressOf(&record);
    record.vtable = ObjectLayout::addressOf(&vtableWords[0]);
    // The size word is the word at vtable - 4: the last two half-words of `below`.
    std::memcpy(&below[14], &sizeWord, 4);
    // Map entry k at vtable - 22 - 2k: half-word index 16 - 11 - k.
    int k = 0;
    for (uint16_t offset : fields) below[5 - k++] = offset;
    below[5 - k] = static_cast<uint16_t>(-2 * k);
  }
  uint32_t address() const { return ObjectLayout::addressOf(&record); }
};
static_assert(offsetof(TestClass, vtableWords) - offsetof(TestClass, below) == 32);

const TestClass kInt(rom::ClassFlag::kPrimitive, 0, 4, {});
const TestClass kNode(rom::ClassFlag::kOrdinary, 24, 24, {12, 20});  // next, int value, other
const TestClass kPlain(rom::ClassFlag::kOrdinary, 16, 16, {});
const TestClass kIntArray(rom::ClassFlag::kArray, rom::arraySizeWord(2, false), 16, {});
const TestClass kObjectArray(rom::ClassFlag::kArray, rom::kReferenceArraySizeWord, 16, {});
const TestClass kError(rom::ClassFlag::kOrdinary, 16, 16, {});

struct FakeRomImage {
  rom::RomImageHeader header{};
  uint32_t sentinelSize = rom::kFreeListSentinelSize;
};

constexpr uint32_t kHeapBytes = 16384;
alignas(32) uint32_t gHeapMemory[(kHeapBytes + 64) / 4];
uint32_t gRoots[8];
FakeRomImage gRom;
uint32_t gNativeStack[64];

void getBlock(uint32_t* base, uint32_t* size) noexcept {
  if (*size == 0) {
    *base = ObjectLayout::addressOf(gHeapMemory);
    *size = kHeapBytes;
  } else {
    *base = 0;
  }
}

void ignoreThrow(HeapError, const char*) noexcept {}
uint32_t keepThrowable(uint32_t t) noexcept { return t; }

uint32_t& field(uint32_t object, uint32_t offset) { return wordAt(object + offset); }

class CollectorCompactorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No threads and no native frames: the roots are the statics of the fake image.
    savedScheduler_ = ThreadScheduler::statics();
    ThreadScheduler::statics() = SchedulerStatics{};
    Zarn_nativeCallStateBase = Zarn_nativeCallStateAdr = Zarn_nativeCallStateLimit = Zarn_nativeCallStateFrame = 0;
    savedHooks_ = Heap::setThrowHooksForTest({ignoreThrow, keepThrowable});
    gRom.header.staticAreaStart = gRom.header.referenceStaticsStart = ObjectLayout::addressOf(gRoots);
    gRom.header.staticAreaEnd = gRom.header.referenceStaticsEnd = ObjectLayout::addressOf(gRoots) + sizeof gRoots;
    gRom.header.codeMapList = rom::kNoCodeMapList;
    VMGlobals::install(ObjectLayout::addressOf(&gRom.header));
    ASSERT_TRUE(Heap::init({ObjectLayout::addressOf(&gRom.header), ObjectLayout::addressOf(gHeapMemory), kHeapBytes, kError.address(),
                            {getBlock, nullptr}}));
    Heap::statics().collector = &collector_;
    Heap::statics().compactor = &compactor_;
  }
  void TearDown() override {
    Zarn_nativeCallStateBase = Zarn_nativeCallStateAdr = Zarn_nativeCallStateLimit = Zarn_nativeCallStateFrame = 0;
    VMGlobals::install(0);
    Heap::statics() = HeapStatics{};
    Heap::setThrowHooksForTest(savedHooks_);
    ThreadScheduler::statics() = savedScheduler_;
  }
  SchedulerStatics savedScheduler_{};
  HeapThrowHooks savedHooks_{};

  uint32_t node(uint32_t next, uint32_t value) {
    const uint32_t n = Heap::newObject(kNode.address());
    field(n, 12) = next;
    field(n, 16) = value;
    return n;
  }
  uint32_t used() { return Heap::statics().bytesAllocated; }

  MarkSweepCollector collector_;
  Compactor compactor_;
};

TEST_F(CollectorCompactorTest, CollectionFreesOnlyUnreachableObjectsAndKeepsTheGraph) {
  const uint32_t base = used();
  // A list of 200 nodes (deep: marking must not recurse), garbage between its nodes, a cycle
  // through the last node, and an array holding every tenth node.
  uint32_t list = 0;
  for (uint32_t i = 0; i < 200; ++i) {
    list = node(list, i);
    gRoots[0] = list;
    Heap::newObject(kPlain.address());  // garbage
  }
  gRoots[1] = Heap::newArray(20, kObjectArray.address());
  uint32_t n = gRoots[0];
  for (uint32_t i = 0; n != 0; ++i, n = field(n, 12)) {
    if (i % 10 == 0) arrayElement(gRoots[1], i / 10) = n;
    if (field(n, 12) == 0) field(n, 20) = gRoots[0];  // the cycle
  }
  Heap::newArray(100, kIntArray.address());  // garbage
  const uint32_t live = base + 200 * 32 + 96;
  collector_.collect();
  EXPECT_EQ(used(), live);
  collector_.collect();  // marks were cleared: the same result again
  EXPECT_EQ(used(), live);
  // Fields, elements and array lengths are back after the pointer reversal.
  uint32_t count = 0;
  for (n = gRoots[0]; n != 0; n = field(n, 12)) {
    EXPECT_EQ(field(n, 16), 199 - count);
    EXPECT_EQ(headerWord(n) & 1, 0u);
    ++count;
  }
  EXPECT_EQ(count, 200u);
  EXPECT_EQ(arrayLength(gRoots[1]), 20);
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(field(arrayElement(gRoots[1], i), 16), 199 - 10 * i);
  // Every free block is whole: the free list covers exactly what is not used.
  uint32_t freeBytes = 0;
  for (uint32_t b = Heap::statics().freeListHead; !isSentinelSize(freeBlockSize(b)); b = freeBlockNext(b)) {
    EXPECT_TRUE(isFreeBlock(b));
    freeBytes += freeBlockSize(b);
  }
  EXPECT_EQ(freeBytes + used(), Heap::statics().limit);
  gRoots[0] = gRoots[1] = 0;
}

TEST_F(CollectorCompactorTest, CompactionSlidesObjectsUpdatesReferencesAndLeavesPinnedOnes) {
  // garbage, A, garbage, pinned P, garbage, B -> A and B slide down, P stays.
  Heap::newObject(kPlain.address());
  const uint32_t a = node(0, 11);
  Heap::newArray(40, kIntArray.address());
  Heap::pinNextAllocation();
  const uint32_t pinned = node(0, 22);
  Heap::newObject(kPlain.address());
  const uint32_t b = node(a, 33);
  field(a, 12) = b;       // A <-> B
  field(pinned, 12) = b;  // a pinned object refers to a movable one
  field(b, 20) = pinned;
  wordAt(a + 4) |= 0x1234500;  // an identity hash in the header
  gRoots[0] = a;
  gRoots[1] = pinned;
  // A registered native variable and an interior pointer into B.
  Zarn_nativeCallStateBase = ObjectLayout::addressOf(gNativeStack);
  Zarn_nativeCallStateLimit = Zarn_nativeCallStateBase + sizeof gNativeStack;
  Zarn_nativeCallStateFrame = Zarn_nativeCallStateBase + 4;
  Zarn_nativeCallStateAdr = Zarn_nativeCallStateFrame + 4 * NativeCallSaveArea::kWords;
  uint32_t held = b;
  uint32_t inside = b + 16;
  {
    NativeReferenceScope scope;
    scope.add(&held);
    scope.addInterior(&inside, b);
    collector_.collect();
    compactor_.compact();
  }
  const uint32_t newA = gRoots[0];
  const uint32_t newB = field(newA, 12);
  EXPECT_LT(newA, a);
  EXPECT_LT(newB, b);
  EXPECT_EQ(gRoots[1], pinned);  // pinned: never moves
  EXPECT_EQ(field(newA, 16), 11u);
  EXPECT_EQ(field(newB, 16), 33u);
  EXPECT_EQ(field(newB, 12), newA);
  EXPECT_EQ(field(newB, 20), pinned);
  EXPECT_EQ(field(pinned, 12), newB);
  EXPECT_EQ(headerWord(newA), 0x1234500u);  // the hash moved with it, the tags are gone
  EXPECT_EQ(headerWord(pinned), 0x10u);
  EXPECT_EQ(held, newB);
  EXPECT_EQ(inside, newB + 16);
  // Everything else is free, in address order, and the accounting agrees.
  uint32_t freeBytes = 0;
  uint32_t previous = 0;
  for (uint32_t f = Heap::statics().freeListHead; !isSentinelSize(freeBlockSize(f)); f = freeBlockNext(f)) {
    EXPECT_TRUE(isFreeBlock(f));
    EXPECT_GT(f, previous);
    EXPECT_EQ(headerWord(f), 0u);
    previous = f;
    freeBytes += freeBlockSize(f);
  }
  EXPECT_EQ(freeBytes + used(), Heap::statics().limit);
  gRoots[0] = gRoots[1] = 0;
}

// The class initialisation routine runs as compiled code, so its frames are walked: its map must
// have an entry at the return address of every call it makes (BL and BLX of any condition) and
// nowhere else, each with an empty bitmap.
TEST(CallSiteMapOfClassInit, NamesExactlyTheReturnAddressOfEveryCall) {
  CallSiteMaps::reset();
  const uint32_t map = ObjectLayout::addressOf(ClassRuntime_initializeClassMap);
  CallSiteMaps::add(map);
  const uint32_t start = ObjectLayout::addressOf(reinterpret_cast<const void*>(&ClassRuntime_initializeClass));
  uint32_t calls = 0;
  for (uint32_t a = start; a < map; a += 4) {
    const uint32_t word = wordAt(a);
    const bool bl = (word & 0x0f000000u) == 0x0b000000u && (word >> 28) != 0xf;
    const bool blx = (word & 0x0ffffff0u) == 0x012fff30u;
    EXPECT_EQ(CallSiteMaps::isCallSite(a + 4), bl || blx) << std::hex << a;
    if (bl || blx) {
      ++calls;
      EXPECT_EQ(CallSiteMaps::lookup(a + 4, 0), 0u);
    }
  }
  EXPECT_EQ(calls, rom::CallSiteMapView(map).entryCount());
  CallSiteMaps::reset();
}

// Only a return address with an entry of its own counts as a call site, although the decoding
// answers the last entry below it for any other address.
TEST(CallSiteMaps, OnlyExactEntriesAreCallSites) {
  alignas(4) static uint32_t words[] = {0, 0, 0x20, 2, 1, rom::callSiteEntry(0, rom::inlineDescriptor(1)),
                                        rom::callSiteEntry(3, rom::inlineDescriptor(6))};
  words[0] = 0x400000;  // the code base
  CallSiteMaps::reset();
  CallSiteMaps::add(ObjectLayout::addressOf(words));
  EXPECT_TRUE(CallSiteMaps::isCallSite(0x400000));
  EXPECT_TRUE(CallSiteMaps::isCallSite(0x40000c));
  EXPECT_FALSE(CallSiteMaps::isCallSite(0x400004));
  EXPECT_EQ(CallSiteMaps::lookup(0x400004, 0), 1u);
  EXPECT_EQ(CallSiteMaps::lookup(0x40000c, 0), 6u);
  EXPECT_FALSE(CallSiteMaps::isCallSite(0x400020));  // beyond the code length
  CallSiteMaps::reset();
}

TEST(CompactorGaps, SmallestFittingGapIsTakenAndTheLargestIsTracked) {
  Compactor::flushGaps(false);
  Compactor::recordGap(0x1000, 96, false);
  Compactor::recordGap(0x2000, 64, false);
  Compactor::recordGap(0x3000, 256, false);
  EXPECT_EQ(Compactor::largestGap(), 256u);
  EXPECT_EQ(Compactor::takeGap(64), 0x2000u);   // exact fit
  EXPECT_EQ(Compactor::takeGap(32), 0x1000u);   // smallest that holds it
  EXPECT_EQ(Compactor::takeGap(64), 0x1020u);   // the rest of that gap
  EXPECT_EQ(Compactor::largestGap(), 256u);
  EXPECT_EQ(Compactor::takeGap(224), 0x3000u);
  EXPECT_EQ(Compactor::largestGap(), 32u);
  // A seventh gap displaces the smallest entry only when it is larger.
  Compactor::flushGaps(false);
  for (uint32_t i = 0; i < Compactor::kGapEntries; ++i) Compactor::recordGap(0x1000 * (i + 1), 64, false);
  Compactor::recordGap(0x9000, 32, false);
  Compactor::recordGap(0xa000, 128, false);
  EXPECT_EQ(Compactor::takeGap(96), 0xa000u);
  EXPECT_EQ(Compactor::takeGap(32), 0xa060u);
  Compactor::flushGaps(false);
  EXPECT_EQ(Compactor::largestGap(), 0u);
}

}  // namespace
