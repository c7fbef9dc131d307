/*
 * Exercises the heap's allocator, chunk list and failure procedure against fakes of everything
 * around it. Fake class records with vtables, a fake ROM image header that carries the free-list
 * sentinel, static word arrays used as host memory, a host that serves queued blocks, and
 * collectors that only record themselves all write into one shared trace, gTrace. Each test can
 * therefore compare the exact order of throws, backtraces, host requests and collections. The
 * throw hooks are swapped in once per suite. Each SetUp then clears the trace and host queues,
 * fills memory with a byte pattern and starts a fresh heap on the 8192-byte block; tests that call
 * SetUp again part-way rebuild the heap from scratch.
 */
#include "kernel/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kernel/object_layout.h"
#include "kernel/thread_stack.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/rom_image_header.h"

using namespace ObjectLayout;
namespace rom = zarn::romimage;
using rom::ClassFlag;

namespace {

// What the heap asked of its neighbours (exception code, host, collectors), in order.
std::vector<std::string> gTrace;

// Gives the text each error carries in the trace. The two out-of-memory kinds read differently, so
// tests can tell a freshly made error from the preallocated one; values outside the switch read as
// "?".
const char* errorName(HeapError error) {
  switch (error) {
    case HeapError::kError: return "Error";
    case HeapError::kNegativeArraySizeException: return "NegativeArraySizeException";
    case HeapError::kOutOfMemoryError: return "new OutOfMemoryError";
    case HeapError::kPreallocatedOutOfMemoryError: return "preallocated OutOfMemoryError";
    case HeapError::kRuntimeException: return "RuntimeException";
  }
  return "?";
}

// In place of the exception code: recorders that return.
void recordThrow(HeapError error, const char* message) noexcept {
  // Adds "throw <name>", with ": <message>" only when a message is given. Because this returns
  // instead of unwinding, the heap's code after the throw carries on, and the tests see it hand
  // back 0 with its state unchanged.
  gTrace.push_back(std::string("throw ") + errorName(error) + (message ? std::string(": ") + message : ""));
}

// Only marks in the trace that a backtrace was asked for, and gives the throwable back unchanged.
uint32_t recordBacktrace(uint32_t throwable) noexcept {
  gTrace.push_back("backtrace");
  return throwable;
}

// A class as the heap reads it: the record, and a vtable whose size word lies below it.
struct FakeClass {
  // Used only in test messages and by arrayClassName.
  const char* name;
  rom::ClassRecord record{};
  uint32_t vtableWords[3]{};  // size word, then the vtable: class record, first interface entry

  // record.vtable points at vtableWords[1], whose entry is the record's own address, so the word
  // just below the vtable is the size word. A null super leaves the superclass at 0; for array
  // classes the super given is the element class.
  FakeClass(const char* name, uint32_t flags, uint32_t sizeWord, uint32_t instanceSize,
            const FakeClass* super = nullptr)
      : name(name) {
    record.flags = flags;
    record.instanceSize = instanceSize;
    record.superclass = super == nullptr ? 0 : super->address();
    vtableWords[0] = sizeWord;
    vtableWords[1] = address();
    record.vtable = addressOf(&vtableWords[1]);
  }
  // Copying is refused because record.vtable and vtableWords[1] hold addresses inside this very
  // object, and a copy would keep pointing into the original.
  FakeClass(const FakeClass&) = delete;
  uint32_t address() const { return ObjectLayout::addressOf(&record); }
  uint32_t vtable() const { return record.vtable; }
};

constexpr uint32_t kOrdinary = ClassFlag::kOrdinary;
constexpr uint32_t kArray = ClassFlag::kArray;
// An instance size and size word of 12 give a 32-byte block, as the allocation test shows.
const FakeClass kObject("Object", kOrdinary, 12, 12);
const FakeClass kWide("Wide", kOrdinary, 40, 40);  // 64-byte blocks
const FakeClass kAbstract("Abstract", kOrdinary | ClassFlag::kAbstract, 12, 12);
const FakeClass kInterface("Interface", ClassFlag::kInterface | ClassFlag::kAbstract, 12, 12);
const FakeClass kThrowable("Throwable", kOrdinary | ClassFlag::kThrowable, 20, 20);
// Its address goes to every start-up as the class of the preallocated error, which then takes the
// first 32 bytes of the heap.
const FakeClass kOutOfMemoryError("OutOfMemoryError", kOrdinary | ClassFlag::kThrowable, 24, 24, &kThrowable);
// A finalizable chain of Object, Resource and SubResource; the finalizer test relies on Resource's
// last word lying at offset 16 of its 20 bytes.
const FakeClass kResource("Resource", kOrdinary | ClassFlag::kFinalizable, 20, 20, &kObject);
const FakeClass kSubResource("SubResource", kOrdinary | ClassFlag::kFinalizable, 28, 28, &kResource);
// Primitive classes carry a size word of 0 and their element width of 1, 2, 4 or 8 bytes as
// instance size; they serve as the superclass of the matching array classes.
const FakeClass kByte("byte", ClassFlag::kPrimitive, 0, 1);
const FakeClass kChar("char", ClassFlag::kPrimitive, 0, 2);
const FakeClass kInt("int", ClassFlag::kPrimitive, 0, 4);
const FakeClass kLong("long", ClassFlag::kPrimitive, 0, 8);
// The first argument of arraySizeWord runs from 0 to 3 alongside element widths 1, 2, 4 and 8.
// Each array class gives 16 as instance size, matching the 16 bytes every array block adds to its
// elements in the size cases below.
const FakeClass kByteArray("byte[]", kArray, rom::arraySizeWord(0, false), 16, &kByte);
const FakeClass kCharArray("char[]", kArray, rom::arraySizeWord(1, false), 16, &kChar);
const FakeClass kIntArray("int[]", kArray, rom::arraySizeWord(2, false), 16, &kInt);
const FakeClass kLongArray("long[]", kArray, rom::arraySizeWord(3, false), 16, &kLong);
// Reference arrays share one size word whatever their element class, so nesting depth shows only
// through the superclass chain.
const FakeClass kObjectArray("Object[]", kArray, rom::kReferenceArraySizeWord, 16, &kObject);
const FakeClass kObjectArray2("Object[][]", kArray, rom::kReferenceArraySizeWord, 16, &kObjectArray);
const FakeClass kIntArray2("int[][]", kArray, rom::kReferenceArraySizeWord, 16, &kIntArray);
const FakeClass kIntArray3("int[][][]", kArray, rom::kReferenceArraySizeWord, 16, &kIntArray2);

// Finds the class by comparing the object's vtable with the vtable of each array class; any other
// object reads as "?".
const char* arrayClassName(uint32_t array) {
  for (const FakeClass* c : {&kByteArray, &kCharArray, &kIntArray, &kLongArray, &kObjectArray, &kObjectArray2,
                             &kIntArray2, &kIntArray3}) {
    if (c->vtable() == vtableOf(array)) return c->name;
  }
  return "?";
}

// The image header with the word after it: its words +0x70 to +0x7c are the free-list sentinel.
struct FakeRomImage {
  rom::RomImageHeader header{};
  // Holds the value that marks the end of the free list. freeList() stops where isSentinelSize
  // holds, then checks that it stopped at sentinel().
  uint32_t sentinelSize = rom::kFreeListSentinelSize;
};

// Sized so that fragment() fills the heap exactly: the chunk keeps 8160 of the 8192 bytes, and
// after the 32-byte error 8128 = 127 × 64 remain.
constexpr uint32_t kHeapBlockBytes = 8192;
// Each spare block becomes a chunk of its own, with 2016 heap bytes between its first and last
// 32-byte boundaries.
constexpr uint32_t kSpareBlockBytes = 2048;

// 64 bytes more than a block, so the start-up test can place the 8192-byte block up to 28 bytes
// in. The 32-byte alignment makes heapBlock() itself a block boundary.
alignas(32) uint32_t gHeapMemory[(kHeapBlockBytes + 64) / 4];
// Three spare blocks, 32-byte aligned, either queued for the host or added directly as chunks.
alignas(32) uint32_t gSpareMemory[3][kSpareBlockBytes / 4];
// The start-up test points the static area at words 1 to 7, end exclusive, and checks both ends:
// words 1 and 6 are cleared, and words 0 and 7 keep their 7.
uint32_t gRomStatics[8];
FakeRomImage gRomImage;

uint32_t heapBlock() { return addressOf(gHeapMemory); }
uint32_t spareBlock(int i) { return addressOf(gSpareMemory[i]); }

// The host: a request of 0 receives the heap block, others the spare blocks queued for them.
std::vector<std::pair<uint32_t, uint32_t>> gSpareBlocks;
// Each block the heap hands back through fakeReleaseHeapBlock, in call order.
std::vector<uint32_t> gReleasedBlocks;

// Size is both the request and the answer. The request is traced before it is overwritten. A
// request of 0 gets the main heap block; any other request gets the next queued block at that
// block's own size, whatever was asked, so a 160-byte request can receive 2048. An empty queue
// answers base and size 0, after which the tests see the heap raise its error.
void fakeGetHeapBlock(uint32_t* base, uint32_t* size) noexcept {
  gTrace.push_back("host asks " + std::to_string(*size));
  if (*size == 0) {
    *base = heapBlock();
    *size = kHeapBlockBytes;
  } else if (!gSpareBlocks.empty()) {
    std::tie(*base, *size) = gSpareBlocks.front();
    gSpareBlocks.erase(gSpareBlocks.begin());
  } else {
    *base = 0;
    *size = 0;
  }
}

uint32_t fakeReleaseHeapBlock(uint32_t block) noexcept {
  gReleasedBlocks.push_back(block);
  return block;
}

// Every start uses the same ROM header, the same preallocated error class and the same two host
// callbacks; only the block and its size vary.
HeapStart startOn(uint32_t block, uint32_t size) {
  return {ObjectLayout::addressOf(&gRomImage.header), block, size, kOutOfMemoryError.address(),
          {fakeGetHeapBlock, fakeReleaseHeapBlock}};
}

// Records each call under its own name. The optional action runs after the record, so a test can
// make a collection free or move blocks.
class TracingCollector : public Collector {
 public:
  explicit TracingCollector(std::string name, std::function<void()> action = {})
      : name_(std::move(name)), action_(std::move(action)) {}
  void collect() noexcept override {
    gTrace.push_back(name_ + " collect");
    if (action_) action_();
  }
  void runFinalizers() noexcept override { gTrace.push_back(name_ + " runFinalizers"); }

 private:
  std::string name_;
  std::function<void()> action_;
};

// Behaves exactly like TracingCollector but is a different class, which is all the registration
// test needs for the heap to refuse it.
class OtherCollector : public TracingCollector {
 public:
  using TracingCollector::TracingCollector;
};

// The heap's statics, which tests read and write directly to set free lists, modes and counters.
HeapStatics& heap() { return Heap::statics(); }

// Each free list must end here, and freeList() checks that it does.
uint32_t sentinel() { return ObjectLayout::addressOf(&gRomImage.header) + rom::kFreeListSentinelOffset; }

std::vector<uint32_t> chunkBlocks() {
  std::vector<uint32_t> blocks;
  // Gives the host block of each chunk, in list order. Testing heap().chunks first keeps an empty
  // list empty without relying on what HeapChunk::at makes of 0.
  for (HeapChunk* c = HeapChunk::at(heap().chunks); heap().chunks != 0 && c != nullptr; c = c->nextChunk()) {
    blocks.push_back(c->block);
  }
  return blocks;
}

using Blocks = std::vector<std::pair<uint32_t, uint32_t>>;

// The free list as (address, size) pairs; it must end at the sentinel.
Blocks freeList() {
  Blocks blocks;
  uint32_t block = heap().freeListHead;
  // Each block before the end must carry the free mark. Pairs come out in list order, which after
  // setFreeList or moveChunkLast need not be address order.
  for (; !isSentinelSize(freeBlockSize(block)); block = freeBlockNext(block)) {
    EXPECT_TRUE(isFreeBlock(block)) << std::hex << block;
    blocks.emplace_back(block, freeBlockSize(block));
  }
  EXPECT_EQ(block, sentinel());
  return blocks;
}

// Replaces the free list by the given blocks, as a sweep would, and recounts the allocated bytes.
void setFreeList(const Blocks& blocks) {
  // Builds from the back, so each block's next is the block after it and the last one points at
  // the sentinel. For {b, 64}, {d, 128} it writes d first and then b, which becomes the head.
  uint32_t next = sentinel();
  uint32_t freeBytes = 0;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    writeFreeBlock(it->first, it->second, next);
    next = it->first;
    freeBytes += it->second;
  }
  Heap::resetFreeList(next);
  // Everything not on the list counts as allocated. With a limit of 8160 and those two blocks,
  // bytesAllocated becomes 8160 − 192 = 7968.
  heap().bytesAllocated = heap().limit - freeBytes;
}

// "int[][](2){int[](4),int[](4)}": class, length and, for reference arrays, the elements.
std::string shapeOf(uint32_t array, std::set<uint32_t>& seen) {
  // Null elements print as "null" and are not added to seen. Each visited array goes into seen, so
  // the size of seen falls short of the count of "(" whenever two elements share one array.
  // Primitive arrays end at their length; reference arrays list their elements recursively.
  if (array == 0) return "null";
  seen.insert(array);
  std::string text = std::string(arrayClassName(array)) + "(" + std::to_string(arrayLength(array)) + ")";
  if (!isReferenceArraySizeWord(sizeWordOf(array))) return text;
  text += "{";
  for (int32_t i = 0; i < arrayLength(array); ++i) {
    if (i > 0) text += ",";
    text += shapeOf(arrayElement(array, i), seen);
  }
  return text + "}";
}

class HeapTest : public ::testing::Test {
 protected:
  // The recorders are installed once for the whole suite, and the hooks they replace are kept so
  // TearDownTestSuite can put them back.
  static void SetUpTestSuite() { previousHooks_ = Heap::setThrowHooksForTest({recordThrow, recordBacktrace}); }
  static void TearDownTestSuite() { Heap::setThrowHooksForTest(previousHooks_); }

  void SetUp() override {
    // The trace, the host queue and the release record are globals shared by all tests, so each
    // test starts by emptying them.
    gTrace.clear();
    gSpareBlocks.clear();
    gReleasedBlocks.clear();
    // The failure procedure runs in the runtime reserved stack space, which needs a limit.
    ThreadStack::init({});
    // Any nonzero limit serves here; FailureProcedureTest uses 0 for running without a limit.
    ThreadStack::statics().currentLimit = kStackLimit;
    // The heap must clear whatever it hands out.
    std::memset(gHeapMemory, 0xa5, sizeof gHeapMemory);
    // A different pattern from the heap block, so memory taken from a spare chunk must be cleared
    // as well.
    std::memset(gSpareMemory, 0x5a, sizeof gSpareMemory);
    // Each test starts from an untouched heap on the 8192-byte block: 8160 heap bytes, the
    // preallocated error at the bottom and one free block above it.
    ASSERT_TRUE(Heap::init(startOn(heapBlock(), kHeapBlockBytes)));
  }

  // Drops the stack state set up in SetUp; the heap itself is rebuilt by the next SetUp.
  void TearDown() override { ThreadStack::clear(); }

  // The chunk made from the host block at start-up.
  HeapChunk* mainChunk() { return Heap::chunkOfBlock(heapBlock()); }

  // A chunk of spare block i, added as the native interface adds blocks.
  HeapChunk* addSpareChunk(int i, bool mayTakePinned = true) {
    // The new chunk goes to the head of the chunk list, as the release order at shutdown shows, so
    // the next ordinary allocations come from it.
    EXPECT_TRUE(HeapChunk::create(spareBlock(i), kSpareBlockBytes, mayTakePinned));
    return Heap::chunkOfBlock(spareBlock(i));
  }

  // A byte array that takes exactly the given block bytes.
  uint32_t byteArrayOfBlock(uint32_t blockBytes) { return Heap::newArray(blockBytes - 16, kByteArray.address()); }

  // The limit that SetUp installs and that each failure procedure must leave in force when it
  // exits.
  static constexpr uint32_t kStackLimit = 0x10000;
  static inline HeapThrowHooks previousHooks_{};
};

TEST_F(HeapTest, StartUpMakesTheHostBlockOneChunkThatIsThePinnedArea) {
  struct Case {
    uint32_t offset, size;
    bool made;
    uint32_t firstOffset, heapBytes;
  };
  // The heap area runs from the first 32-byte boundary at least 32 bytes into the block to the
  // last 32-byte boundary within it. At offset 4, block + 32 is heapBlock + 36, raised to
  // heapBlock + 64 (60 bytes in); the end, heapBlock + 8196, falls to heapBlock + 8192, giving
  // 8128 bytes. With size 63, both ends land on block + 32, leaving no bytes.
  const Case cases[] = {
      {0, kHeapBlockBytes, true, 32, 8160},
      {4, kHeapBlockBytes, true, 60, 8128},   // a 4-byte aligned block: the area starts 32 to 60 bytes in
      {28, kHeapBlockBytes, true, 36, 8128},
      {0, 64, true, 32, 32},                  // room for the preallocated error and nothing else
      {0, 63, false, 0, 0},                   // less than 32 heap bytes: no chunk
  };
  for (const Case& c : cases) {
    // Words 1 to 6 form the static area, which start-up must clear on every run.
    gRomImage.header.staticAreaStart = addressOf(&gRomStatics[1]);
    gRomImage.header.staticAreaEnd = addressOf(&gRomStatics[7]);
    for (int run = 0; run < 2; ++run) {  // a restart runs the start-up again on the same block
      SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size << " run " << run);
      // Refilled on each run, so the second run shows that start-up clears the words again rather
      // than finding the zeros left by the first.
      for (uint32_t& word : gRomStatics) word = 7;
      gTrace.clear();
      const uint32_t block = heapBlock() + c.offset;
      const bool made = Heap::init(startOn(block, c.size));
      EXPECT_EQ(gRomStatics[0], 7u);
      EXPECT_EQ(gRomStatics[1], 0u);
      EXPECT_EQ(gRomStatics[6], 0u);
      EXPECT_EQ(gRomStatics[7], 7u);
      EXPECT_EQ(made, c.made);
      if (!c.made) {
        EXPECT_EQ(heap().chunks, 0u);
        EXPECT_EQ(Heap::totalBytes(), 0);
        continue;
      }
      const HeapChunk* chunk = Heap::chunkOfBlock(block);
      ASSERT_NE(chunk, nullptr);
      // The chunk record sits at the block raised to a 4-byte boundary; offsets 4 and 28 leave it
      // at the block itself.
      EXPECT_EQ(chunk->address(), (block + 3) & ~3u);
      EXPECT_EQ(chunk->headerWord, 3u);
      EXPECT_EQ(chunk->first - block, c.firstOffset);
      EXPECT_EQ(chunk->first % 32, 0u);
      EXPECT_EQ(chunk->heapBytes, c.heapBytes);
      EXPECT_EQ(chunk->next, 0u);
      EXPECT_TRUE(chunk->pinnedArea && chunk->mayTakePinned);
      EXPECT_EQ(Heap::totalBytes(), static_cast<int32_t>(c.heapBytes));
      // The 32 bytes of the preallocated error count as used from the start.
      EXPECT_EQ(Heap::freeBytes(), static_cast<int32_t>(c.heapBytes - 32));

      // The error lies at the bottom, made without a backtrace; the rest is one free block.
      EXPECT_EQ(heap().outOfMemoryError, chunk->first);
      EXPECT_EQ(vtableOf(chunk->first), kOutOfMemoryError.vtable());
      // The error is built without calling the backtrace hook, and the host is not asked because
      // the block comes with the start.
      EXPECT_TRUE(gTrace.empty());
      // At size 64 the error fills the whole area, leaving only the sentinel on the free list.
      const Blocks rest = c.heapBytes > 32 ? Blocks{{chunk->first + 32, c.heapBytes - 32}} : Blocks{};
      EXPECT_EQ(freeList(), rest);
      EXPECT_EQ(heap().mode, Heap::kOrdinaryMode);

      Heap::newArray(100, kIntArray.address());  // state the restart must drop
    }
  }
  // Later tests share gRomImage, and an empty static area keeps their start-ups from clearing
  // gRomStatics.
  gRomImage.header.staticAreaStart = gRomImage.header.staticAreaEnd = 0;
}

TEST_F(HeapTest, ObjectsAndArraysTakeTheirSizeRaisedTo32AndStartZeroed) {
  struct Case {
    const FakeClass& type;
    int32_t length;  // -1: an instance
    uint32_t blockBytes;
  };
  // Arrays take 16 bytes plus length times element width, raised to a multiple of 32. byte[17]
  // needs 33, char[10] and Object[5] need 36 each (references are 4 bytes) and long[3] needs 40,
  // so each takes 64; int[4] needs exactly 32.
  const Case cases[] = {
      {kObject, -1, 32},     {kWide, -1, 64},        {kByteArray, 0, 32},  {kByteArray, 16, 32},
      {kByteArray, 17, 64},  {kCharArray, 10, 64},   {kIntArray, 4, 32},   {kLongArray, 3, 64},
      {kLongArray, 0, 32},   {kObjectArray, 5, 64},  {kObjectArray, 0, 32},
  };
  uint32_t expected = mainChunk()->first + 32;  // after the preallocated error
  uint32_t allocated = heap().bytesAllocated;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type.name << " " << c.length);
    // A negative length selects an instance rather than an array.
    const uint32_t object = c.length < 0 ? Heap::newObject(c.type.address()) : Heap::newArray(c.length, c.type.address());
    ASSERT_EQ(object, expected);
    EXPECT_EQ(object % 32, 0u);
    EXPECT_EQ(vtableOf(object), c.type.vtable());
    EXPECT_EQ(blockEnd(object), object + c.blockBytes);
    if (c.length >= 0) {
      EXPECT_EQ(arrayLength(object), c.length);
    }
    // Word 0 holds the vtable and the array length word is skipped. Every other word must be 0
    // even though SetUp filled the block with 0xa5.
    for (uint32_t offset = 4; offset < c.blockBytes; offset += 4) {
      if (c.length >= 0 && offset == kArrayLengthOffset) continue;
      ASSERT_EQ(wordAt(object + offset), 0u) << "byte " << offset;
    }
    // Ordinary blocks are handed out back to back from the bottom of the single free block.
    expected += c.blockBytes;
    allocated += c.blockBytes;
    EXPECT_EQ(heap().bytesAllocated, allocated);
  }
  // What remains is one free block from the last object to the end of the chunk.
  EXPECT_EQ(freeList(), (Blocks{{expected, mainChunk()->end() - expected}}));
  EXPECT_TRUE(gTrace.empty());
}

TEST_F(HeapTest, RefusedRequestsRaiseTheirErrorAndEndThePinnedOrImmovableMode) {
  TracingCollector collector("collector");
  Heap::registerCollector(&collector);
  // 0x1fffbfff ints are 0x7ffefffc bytes of data, just under the bound used by the cases below.
  const uint32_t tooBig = 0x1fffbfff;  // an int array below the length bound that cannot fit
  const uint32_t tooBigBlock = roundUpToBlock(tooBig * 4 + 16);
  struct Case {
    const char* name;
    std::function<uint32_t()> call;
    std::vector<std::string> trace;
  };
  // Each bound case is 0x7fff0000 bytes of data (0x1fffc000 × 4, 0x0fffe000 × 8) and raises a new
  // error without any collection. tooBig, one int fewer, passes that check: it runs the collector
  // and asks the host for its block plus 64 before the preallocated error is raised.
  const Case cases[] = {
      {"abstract", [] { return Heap::newObject(kAbstract.address()); }, {"throw Error"}},
      {"interface", [] { return Heap::newObject(kInterface.address()); }, {"throw Error"}},
      {"negative", [] { return Heap::newArray(-1, kIntArray.address()); }, {"throw NegativeArraySizeException"}},
      {"byte bound", [] { return Heap::newArray(0x7fff0000, kByteArray.address()); }, {"throw new OutOfMemoryError"}},
      {"int bound", [] { return Heap::newArray(0x1fffc000, kIntArray.address()); }, {"throw new OutOfMemoryError"}},
      {"long bound", [] { return Heap::newArray(0x0fffe000, kLongArray.address()); }, {"throw new OutOfMemoryError"}},
      {"no room", [&] { return Heap::newArray(tooBig, kIntArray.address()); },
       {"collector collect", "host asks " + std::to_string(tooBigBlock + 64), "throw preallocated OutOfMemoryError"}},
  };
  for (const Case& c : cases) {
    // Both placement modes are tried, since a refused request must end either one.
    for (bool immovable : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (immovable ? " immovable" : " pinned"));
      gTrace.clear();
      if (immovable) {
        Heap::setImmovableMode(true);
      } else {
        Heap::pinNextAllocation();
      }
      const uint32_t allocated = heap().bytesAllocated;
      const Blocks before = freeList();
      // A refused request answers 0 and leaves the allocated count and the free list as they were.
      EXPECT_EQ(c.call(), 0u);
      EXPECT_EQ(gTrace, c.trace);
      EXPECT_EQ(heap().mode, Heap::kOrdinaryMode);
      EXPECT_EQ(heap().bytesAllocated, allocated);
      EXPECT_EQ(freeList(), before);
    }
  }
}

TEST_F(HeapTest, AllocationsForNativesAnswerNullInsteadOfRaising) {
  TracingCollector collector("collector");
  Heap::registerCollector(&collector);
  Heap::newArray(1000 - 16, kByteArray.address());  // with the error, 1056 of 8160 bytes in use
  struct Case {
    int32_t length;
    const FakeClass& type;
    bool made;
    std::vector<std::string> trace;
  };
  // The limit is 8160. A byte array of length 8145 needs 8161, above the limit, so nothing is
  // tried. Length 7500 needs 7516, raised to 7520: within the limit but above the 7104 bytes still
  // free. The collector runs and the host is asked for 7520 + 64 = 7584, yet no error is recorded.
  const Case cases[] = {
      {-1, kIntArray, false, {}},
      {0x7fff0000, kByteArray, false, {}},
      {8160 - 15, kByteArray, false, {}},                   // above the heap limit: not even a collection
      {7500, kByteArray, false, {"collector collect", "host asks 7584"}},  // within the limit, not the heap
      {3, kIntArray, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    gTrace.clear();
    const uint32_t array = Heap::newArrayOrNull(c.length, c.type.address());
    EXPECT_EQ(array != 0, c.made);
    EXPECT_EQ(gTrace, c.trace);
    if (c.made) {
      EXPECT_EQ(vtableOf(array), c.type.vtable());
      EXPECT_EQ(arrayLength(array), c.length);
    }
  }

  // No flag checks and no Throwable or finalizable handling; an array class gives an empty array.
  gTrace.clear();
  const uint32_t empty = Heap::newObjectOrNull(kIntArray.address());
  EXPECT_EQ(vtableOf(empty), kIntArray.vtable());
  EXPECT_EQ(arrayLength(empty), 0);
  EXPECT_EQ(blockEnd(empty), empty + 32);
  // Here a throwable gets no backtrace, and a finalizable object joins no list.
  EXPECT_NE(Heap::newObjectOrNull(kThrowable.address()), 0u);
  EXPECT_NE(Heap::newObjectOrNull(kResource.address()), 0u);
  EXPECT_EQ(heap().finalizableList, 0u);
  EXPECT_TRUE(gTrace.empty());
}

TEST_F(HeapTest, FirstFitSplitsBlocksInPlaceAndStopsAtTheSentinel) {
  // From the bottom, after the error: a 32-byte object, b (64 bytes), a 32-byte object, d (128
  // bytes), then another 32-byte object. The objects between b and d keep the two blocks apart.
  Heap::newObject(kObject.address());
  const uint32_t b = Heap::newObject(kWide.address());
  Heap::newObject(kObject.address());
  const uint32_t d = byteArrayOfBlock(128);
  Heap::newObject(kObject.address());
  setFreeList({{b, 64}, {d, 128}});  // the heap beyond is full

  struct Step {
    uint32_t blockBytes;
    uint32_t at;
    Blocks after;
  };
  const Step steps[] = {
      {96, d, {{b, 64}, {d + 96, 32}}},  // b is too small: d is split, the rest keeps its place
      {32, b, {{b + 32, 32}, {d + 96, 32}}},  // smaller than the last request: searched from the head
      {32, b + 32, {{d + 96, 32}}},      // an exact fit is unlinked
      {64, 0, {{d + 96, 32}}},           // nothing fits: the search ends at the sentinel
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.blockBytes);
    const uint32_t allocated = heap().bytesAllocated;
    // Each request is 8 bytes below its block size and comes back raised to that size, so 88 takes
    // 96. The allocated count grows by the block size only when a block is found.
    EXPECT_EQ(Heap::allocateBlock(s.blockBytes - 8), s.at);
    EXPECT_EQ(freeList(), s.after);
    EXPECT_EQ(heap().bytesAllocated, allocated + (s.at != 0 ? s.blockBytes : 0));
  }
  // The failed last step leaves its 64-byte block size recorded, and cacheSize stays kCacheOff.
  EXPECT_EQ(heap().lastFailedSize, 64u);
  EXPECT_EQ(heap().cacheSize, Heap::kCacheOff);
}

TEST_F(HeapTest, PinnedAndImmovableObjectsGatherAtTheTopOfThePinnedArea) {
  // Pinned and immovable blocks come from the top of the pinned area, working downwards.
  const uint32_t top = mainChunk()->end();
  Heap::pinNextAllocation();
  const uint32_t pinned = Heap::newArray(4, kIntArray.address());
  EXPECT_EQ(pinned, top - 32);
  // One pin shows as 0x10 in the header word; the pin-count test reaches 0xf0 after 15 pins.
  EXPECT_EQ(headerWord(pinned), 0x10u);
  EXPECT_EQ(heap().mode, Heap::kOrdinaryMode);

  Heap::pinNextAllocation();
  const uint32_t below = Heap::newObject(kWide.address());  // directly below a pinned object
  // The 64-byte object sits directly under the 32-byte pinned array, at top − 32 − 64.
  EXPECT_EQ(below, top - 96);
  EXPECT_EQ(headerWord(below), 0x10u);

  EXPECT_EQ(Heap::newObject(kObject.address()), mainChunk()->first + 32);  // ordinary: from the bottom

  // The call answers the mode it replaces: false when entering immovable mode and true when
  // leaving it.
  EXPECT_FALSE(Heap::setImmovableMode(true));
  const uint32_t immovable = Heap::newObject(kObject.address());
  // Immovable requests keep taking blocks downwards from the top, without a pin count. Unlike a
  // pinned request, they leave the mode set until it is turned off.
  EXPECT_EQ(immovable, top - 128);
  EXPECT_EQ(headerWord(immovable), 0u);
  EXPECT_EQ(heap().mode, Heap::kImmovableMode);
  EXPECT_TRUE(Heap::setImmovableMode(false));
  EXPECT_EQ(heap().mode, Heap::kOrdinaryMode);

  EXPECT_TRUE(Heap::isImmovable(pinned));
  EXPECT_FALSE(Heap::isImmovable(immovable));  // placed like a pinned object, but free to move
  // 64 bytes are used at the bottom (the error and one object) and 128 at the top (32 + 64 + 32),
  // so the free block starts at first + 64 and spans heapBytes − 192.
  EXPECT_EQ(freeList(), (Blocks{{mainChunk()->first + 64, mainChunk()->heapBytes - 192}}));

  // Of several blocks that may take it, the last in the list is used.
  SetUp();
  // On the fresh heap, hole (64 bytes) lies at first + 32, pinnedAbove at first + 96 and another
  // object at first + 128, so rest begins at first + 160.
  const uint32_t hole = Heap::newObject(kWide.address());
  const uint32_t pinnedAbove = Heap::newObject(kObject.address());
  // Pinned so that the hole also lies directly under a pinned object and could take the request;
  // the pinned block still comes from the top of the last free block.
  Heap::pinObject(pinnedAbove);
  const uint32_t rest = Heap::newObject(kObject.address()) + 32;
  setFreeList({{hole, 64}, {rest, top - rest}});
  Heap::pinNextAllocation();
  EXPECT_EQ(Heap::newObject(kObject.address()), top - 32);
  EXPECT_EQ(freeList(), (Blocks{{hole, 64}, {rest, top - rest - 32}}));
}

TEST_F(HeapTest, PinnedRequestWithoutPinnedAreaMakesOneDuringTheFailureProcedure) {
  enum Place { kNowhere, kMainChunk, kSpareChunk };
  struct Case {
    bool mainMayTakePinned;
    bool spareGiven;
    Place place;
    std::vector<std::string> trace;
  };
  // The host is asked for 96 bytes, the 32-byte block plus 64, only when no existing chunk may
  // become the pinned area.
  const Case cases[] = {
      {true, false, kMainChunk, {}},                        // the main chunk becomes a pinned area again
      {false, true, kSpareChunk, {"host asks 96"}},         // a new chunk is made the pinned area
      {false, false, kNowhere, {"host asks 96", "throw preallocated OutOfMemoryError"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    SetUp();
    mainChunk()->pinnedArea = 0;  // as after a sweep that found no pinned object
    mainChunk()->mayTakePinned = c.mainMayTakePinned;
    if (c.spareGiven) gSpareBlocks.emplace_back(spareBlock(0), kSpareBlockBytes);
    Heap::pinNextAllocation();
    const uint32_t array = Heap::newArray(4, kIntArray.address());
    EXPECT_EQ(gTrace, c.trace);
    EXPECT_EQ(heap().mode, Heap::kOrdinaryMode);
    if (c.place == kNowhere) {
      EXPECT_EQ(array, 0u);
      continue;
    }
    const HeapChunk* chunk = c.place == kSpareChunk ? Heap::chunkOfBlock(spareBlock(0)) : mainChunk();
    ASSERT_NE(chunk, nullptr);
    EXPECT_TRUE(chunk->pinnedArea);
    EXPECT_EQ(array, chunk->end() - 32);
    EXPECT_EQ(headerWord(array), 0x10u);
  }
}

TEST_F(HeapTest, PinCountsUpTo15OnlyInsideAPinnedArea) {
  const uint32_t object = Heap::newObject(kObject.address());
  // Each pin adds 0x10 to the header word, so 15 pins reach 0xf0.
  for (int i = 1; i <= 15; ++i) Heap::pinObject(object);
  EXPECT_EQ(headerWord(object), 0xf0u);
  EXPECT_TRUE(gTrace.empty());
  // A sixteenth pin is refused and leaves the count at 0xf0.
  Heap::pinObject(object);
  EXPECT_EQ(gTrace, std::vector<std::string>{"throw RuntimeException: Object lock count exceeded"});
  EXPECT_EQ(headerWord(object), 0xf0u);

  // ROM-like objects and null are left alone, wherever they lie.
  gTrace.clear();
  // A three-word object outside every chunk, whose header word must stay as it is.
  uint32_t romObject[3] = {kObject.vtable(), 0x12345603, 1};
  Heap::pinObject(addressOf(romObject));
  // Null is ignored without a trace.
  Heap::pinObject(0);
  EXPECT_EQ(romObject[1], 0x12345603u);
  EXPECT_TRUE(Heap::isBuiltInRomObject(addressOf(romObject)));
  EXPECT_TRUE(Heap::isRomObject(addressOf(romObject)) && Heap::isImmovable(addressOf(romObject)));
  EXPECT_TRUE(gTrace.empty());

  const uint32_t other = Heap::newObject(kObject.address());
  // Once its chunk is no longer a pinned area, pinning the object is refused.
  mainChunk()->pinnedArea = 0;
  Heap::pinObject(other);
  EXPECT_EQ(gTrace, std::vector<std::string>{"throw RuntimeException: Strict locking rule broken"});
  EXPECT_EQ(headerWord(other), 0u);
  EXPECT_FALSE(Heap::isBuiltInRomObject(other) || Heap::isRomObject(other));
}

TEST_F(HeapTest, ShrinkArrayChangesTheLengthInPlaceAndLeavesAFillerInTheFreedTail) {
  struct Case {
    const FakeClass& type;
    int32_t length, newLength;
    int32_t fillerLength;  // -1: the block keeps its size; -2: a new array
  };
  // long[20] takes 176, raised to 192, and long[1] takes 24, raised to 32; that frees 160 bytes,
  // and the filler holds (160 − 16) / 8 = 18 longs. Object[20] takes 96 and Object[2] takes 32,
  // freeing 64 bytes for (64 − 16) / 4 = 12 references. int[4] takes 32, but int[5] needs 36, so a
  // new 64-byte array is made.
  const Case cases[] = {
      {kCharArray, 10, 9, -1},     // 36 and 34 bytes both take 64
      {kCharArray, 100, 10, 72},   // 224 -> 64: (224 - 64 - 16) / 2
      {kLongArray, 20, 1, 18},
      {kObjectArray, 20, 2, 12},
      {kIntArray, 4, 5, -2},       // the block would grow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type.name << " " << c.length << " -> " << c.newLength);
    const uint32_t array = Heap::newArray(c.length, c.type.address());
    const uint32_t next = Heap::newObject(kObject.address());
    const uint32_t allocated = heap().bytesAllocated;
    const uint32_t result = Heap::shrinkArray(array, c.newLength);
    if (c.fillerLength == -2) {
      EXPECT_NE(result, array);
      EXPECT_EQ(arrayLength(array), c.length);
      EXPECT_EQ(arrayLength(result), c.newLength);
      EXPECT_EQ(vtableOf(result), c.type.vtable());
      continue;
    }
    EXPECT_EQ(result, array);
    EXPECT_EQ(arrayLength(array), c.newLength);
    // The filler still counts as allocated, so the count does not change.
    EXPECT_EQ(heap().bytesAllocated, allocated);
    // The filler starts where the shrunk array's block now ends, and carries the array's own class
    // with an empty header word.
    const uint32_t filler = blockEnd(array);
    if (c.fillerLength >= 0) {
      EXPECT_EQ(vtableOf(filler), c.type.vtable());
      EXPECT_EQ(headerWord(filler), 0u);
      EXPECT_EQ(arrayLength(filler), c.fillerLength);
      EXPECT_EQ(blockEnd(filler), next);  // the heap walk still steps over every block
    } else {
      EXPECT_EQ(filler, next);
    }
  }

  // A plain object comes back unchanged and null gives 0, neither one tracing; a negative length
  // raises and answers 0.
  const uint32_t plain = Heap::newObject(kObject.address());
  EXPECT_EQ(Heap::shrinkArray(plain, 0), plain);
  EXPECT_EQ(Heap::shrinkArray(0, 0), 0u);
  EXPECT_TRUE(gTrace.empty());
  EXPECT_EQ(Heap::shrinkArray(Heap::newArray(4, kIntArray.address()), -1), 0u);
  EXPECT_EQ(gTrace, std::vector<std::string>{"throw NegativeArraySizeException"});
}

TEST_F(HeapTest, ArraysOfArraysGetFreshSubArraysShapedLikeTheFirst) {
  struct Case {
    const char* name;
    std::function<uint32_t()> make;
    std::string shape;
  };
  const Case cases[] = {
      {"int[3][4]",
       [] { return Heap::newArrayOfArrays(3, Heap::newArray(4, kIntArray.address()), kIntArray2.address()); },
       "int[][](3){int[](4),int[](4),int[](4)}"},
      {"int[2][3][2]",
       [] {
         // The finished int[][](3) is itself the template for the outer level, so copies are made
         // at every depth.
         const uint32_t inner = Heap::newArrayOfArrays(3, Heap::newArray(2, kIntArray.address()), kIntArray2.address());
         return Heap::newArrayOfArrays(2, inner, kIntArray3.address());
       },
       "int[][][](2){int[][](3){int[](2),int[](2),int[](2)},int[][](3){int[](2),int[](2),int[](2)}}"},
      {"Object[3][2] of nulls",
       [] { return Heap::newArrayOfArrays(3, Heap::newArray(2, kObjectArray.address()), kObjectArray2.address()); },
       "Object[][](3){Object[](2){null,null},Object[](2){null,null},Object[](2){null,null}}"},
      {"int[0][4]", [] { return Heap::newArrayOfArrays(0, Heap::newArray(4, kIntArray.address()), kIntArray2.address()); },
       "int[][](0){}"},
      {"like int[2][1]",
       [] {
         const uint32_t model = Heap::newArrayOfArrays(2, Heap::newArray(1, kIntArray.address()), kIntArray2.address());
         // newArrayLike copies both levels of the model.
         return Heap::newArrayLike(model);
       },
       "int[][](2){int[](1),int[](1)}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<uint32_t> arrays;
    const uint32_t array = c.make();
    const std::string shape = shapeOf(array, arrays);
    EXPECT_EQ(shape, c.shape);
    // Every array of the shape is an object of its own.
    EXPECT_EQ(arrays.size(), static_cast<size_t>(std::count(shape.begin(), shape.end(), '(')));
    // Both work roots are cleared once the build is done.
    EXPECT_EQ(heap().work[0] | heap().work[1], 0u);
  }
  EXPECT_TRUE(gTrace.empty());
}

TEST_F(HeapTest, ArraysOfArraysFindTheirArraysAgainAfterACollectionMovedThem) {
  // A stand-in for a moving collection: it moves the array held in one work root into the
  // space of a dead byte array and frees the rest.
  struct Case {
    int root;               // 0: the first sub-array moves before the outer array exists; 1: the outer array moves
    uint32_t leaveFree;     // bytes left free after filling the heap: room for the outer array or not
  };
  // In {0, 0} the heap is full, so the outer array cannot be placed and the collection moves the
  // template held in work[0]. In {1, 32} the outer array takes the last 32 bytes; the collection
  // then runs when the sub-arrays find no room, and moves the outer array held in work[1].
  const Case cases[] = {{0, 0}, {1, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    SetUp();
    const uint32_t first = Heap::newArray(4, kIntArray.address());
    // A marked element that must survive the move.
    arrayElement(first, 3) = 0x1234;
    const uint32_t end = mainChunk()->end();
    // The byte array made next starts here; the mover treats it as dead and reuses its first 32
    // bytes.
    const uint32_t dead = blockEnd(first);
    // Fills the heap up to end − leaveFree.
    byteArrayOfBlock(end - dead - c.leaveFree);
    bool moved = false;
    TracingCollector mover("mover", [&] {
      // Only the first collection moves anything.
      if (moved) return;
      moved = true;
      uint32_t& root = heap().work[c.root];
      // Each moved array is a single 32-byte block: int[4] needs 32 bytes and int[][](3) needs 28.
      std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(dead)),
                  reinterpret_cast<const void*>(static_cast<uintptr_t>(root)), 32);
      const uint32_t old = root;
      root = dead;
      // For root 0 the template's old block is freed as well; for root 1 the template stays where
      // it is.
      setFreeList(c.root == 0 ? Blocks{{old, 32}, {dead + 32, end - dead - 32}} : Blocks{{dead + 32, end - dead - 32}});
    });
    Heap::registerCollector(&mover);

    const uint32_t outer = Heap::newArrayOfArrays(3, first, kIntArray2.address());
    ASSERT_TRUE(moved);
    ASSERT_NE(outer, 0u);
    EXPECT_EQ(outer == dead, c.root == 1);
    const uint32_t template0 = arrayElement(outer, 0);
    // Element 0 is the template itself, wherever the collection left it.
    EXPECT_EQ(template0, c.root == 0 ? dead : first);
    EXPECT_EQ(arrayElement(template0, 3), 0x1234u);
    std::set<uint32_t> arrays;
    EXPECT_EQ(shapeOf(outer, arrays), "int[][](3){int[](4),int[](4),int[](4)}");
    EXPECT_EQ(arrays.size(), 4u);
  }
}

TEST_F(HeapTest, ThrowablesRecordABacktraceAndFinalizableObjectsJoinTheList) {
  Heap::newObject(kObject.address());
  EXPECT_TRUE(gTrace.empty());
  Heap::newObject(kThrowable.address());
  // Only the throwable calls the backtrace hook.
  EXPECT_EQ(gTrace, std::vector<std::string>{"backtrace"});

  const uint32_t resource = Heap::newObject(kResource.address());
  const uint32_t sub = Heap::newObject(kSubResource.address());
  Heap::newObject(kObject.address());
  // The newest finalizable object heads the list, and each object links to the one made before it.
  EXPECT_EQ(heap().finalizableList, sub);
  // The link is the last word of the topmost finalizable class, not of the object's own class.
  EXPECT_EQ(Heap::finalizerLinkOffset(sub), 16u);
  EXPECT_EQ(Heap::finalizerLinkOffset(resource), 16u);
  EXPECT_EQ(Heap::finalizerLink(sub), resource);
  // The last word of SubResource's own 28 bytes stays 0, because the link does not go there.
  EXPECT_EQ(wordAt(sub + 24), 0u);
  EXPECT_EQ(Heap::finalizerLink(resource), 0u);
}

class FailureProcedureTest : public HeapTest {
 protected:
  // Fills the heap with 64-byte objects and frees every other one: 64-byte holes only.
  void fragment() {
    // The 8128 free bytes hold exactly 127 Wide objects, so the loop ends at 0 without a failed
    // request. Objects 0, 2, … 126 then become 64 holes of 64 bytes, 4096 bytes free in all.
    std::vector<uint32_t> objects;
    while (Heap::freeBytes() > 0) objects.push_back(Heap::newObject(kWide.address()));
    // Cleared so that each case's trace starts with the failure procedure.
    gTrace.clear();
    Blocks holes;
    for (size_t i = 0; i < objects.size(); i += 2) holes.emplace_back(objects[i], 64);
    setFreeList(holes);
  }
};

TEST_F(FailureProcedureTest, StepsRunInOrderUntilARetryFindsABlock) {
  struct Case {
    const char* name;
    bool collector, compactor, collectorFrees, spare;
    uint32_t blockBytes;
    std::vector<std::string> trace;
    bool made;
    uint32_t stackLimit = kStackLimit;  // 0: C++ that runs without one (the ROM builder)
  };
  // A 96-byte request has the host asked for 96 + 64 = 160. A request of 4160 exceeds the 4096
  // bytes free in the holes, so the compactor is skipped and the host is asked for 4224.
  const Case cases[] = {
      {"nothing helps", true, true, false, false, 96,
       {"collector collect", "compactor collect", "host asks 160", "throw preallocated OutOfMemoryError"}, false},
      {"the collection frees room", true, true, true, false, 96, {"collector collect"}, true},
      {"nothing registered yet", false, false, false, false, 96,
       {"host asks 160", "throw preallocated OutOfMemoryError"}, false},
      {"the host gives a block", true, true, false, true, 96,
       {"collector collect", "compactor collect", "host asks 160"}, true},
      // Above the free bytes: no compaction and no retry in the heap as it is.
      {"more than is free", true, true, false, false, 4096 + 64,
       {"collector collect", "host asks 4224", "throw preallocated OutOfMemoryError"}, false},
      {"no stack limit in force", true, true, false, false, 96,
       {"collector collect", "compactor collect", "host asks 160", "throw preallocated OutOfMemoryError"}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ThreadStack::statics().currentLimit = c.stackLimit;
    fragment();
    const Blocks holes = freeList();
    bool collectedInReserve = false;
    TracingCollector collector("collector", [&] {
      // Notes whether the collection ran inside the reserved stack space.
      collectedInReserve = ThreadStack::reservedSpaceInUse();
      if (!c.collectorFrees) return;
      // The first hole, the object after it and the next hole become one block.
      Blocks merged = holes;
      // Hole 0, the object after it and hole 1 are contiguous, 3 × 64 = 192 bytes, so the 96-byte
      // request fits on the retry.
      merged[0].second = 192;
      merged.erase(merged.begin() + 1);
      setFreeList(merged);
    });
    TracingCollector compactor("compactor");
    if (c.collector) Heap::registerCollector(&collector);
    if (c.compactor) Heap::registerCompactor(&compactor);
    if (c.spare) gSpareBlocks.emplace_back(spareBlock(0), kSpareBlockBytes);

    const uint32_t array = byteArrayOfBlock(c.blockBytes);
    EXPECT_EQ(gTrace, c.trace);
    EXPECT_EQ(array != 0, c.made);
    EXPECT_EQ(heap().mode, Heap::kOrdinaryMode);
    // The collectors ran in the reserved stack space, which every exit leaves.
    EXPECT_EQ(collectedInReserve, c.collector && c.stackLimit != 0);
    EXPECT_FALSE(ThreadStack::reservedSpaceInUse());
    EXPECT_EQ(ThreadStack::statics().currentLimit, c.stackLimit);
    if (c.spare) {
      // The host block becomes a chunk, and the request is served from it.
      EXPECT_EQ(Heap::chunkOf(array), Heap::chunkOfBlock(spareBlock(0)));
    }
    if (c.collectorFrees) {
      // The retry finds the merged block at the head of the list.
      EXPECT_EQ(array, holes[0].first);
    }
  }
}

TEST_F(HeapTest, ASecondWorkerReplacesTheFirstOnlyWhenOfTheSameClass) {
  struct Case {
    void (*registerWorker)(Collector*);
    // A pointer to member, so one loop can check both slots.
    Collector* HeapStatics::*slot;
    const char* refusal;
  };
  const Case cases[] = {
      {Heap::registerCollector, &HeapStatics::collector, "throw RuntimeException: Collector already registered"},
      {Heap::registerCompactor, &HeapStatics::compactor, "throw RuntimeException: Compactor already registered"},
  };
  for (const Case& c : cases) {
    gTrace.clear();
    TracingCollector first("first");
    TracingCollector second("second");
    OtherCollector other("other");
    c.registerWorker(&first);
    // A worker of the same class replaces the first without a throw.
    c.registerWorker(&second);
    EXPECT_EQ(heap().*c.slot, &second);
    EXPECT_TRUE(gTrace.empty());
    // A worker of a different class is refused, and the slot keeps the second.
    c.registerWorker(&other);
    EXPECT_EQ(heap().*c.slot, &second);
    EXPECT_EQ(gTrace, std::vector<std::string>{c.refusal});
    // The workers are locals that end with this iteration, so the slot is emptied before they do.
    heap().*c.slot = nullptr;
  }
}

TEST_F(HeapTest, CollectIfLowCollectsAndCompactsUnlessEnoughIsFree) {
  TracingCollector collector("collector");
  TracingCollector compactor("compactor");
  // With no worker registered, the call does nothing.
  Heap::collectIfLow(100);
  EXPECT_TRUE(gTrace.empty());  // nothing registered
  Heap::registerCollector(&collector);
  Heap::registerCompactor(&compactor);
  struct Case {
    int32_t percent;
    uint32_t freePercent;
    bool collects;
  };
  // A collection happens when the free share is at or below the percent given: 50 with 50% free
  // collects, 50 with 60% free does not, and 0 with 5% free does not.
  const Case cases[] = {{100, 99, true}, {50, 60, false}, {50, 50, true}, {50, 40, true}, {0, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.percent << " with " << c.freePercent << "% free");
    gTrace.clear();
    // For a limit of 8160 and 50% free, this sets 8160 − 4080 = 4080 bytes allocated.
    heap().bytesAllocated = heap().limit - heap().limit * c.freePercent / 100;
    Heap::collectIfLow(c.percent);
    EXPECT_EQ(gTrace, (c.collects ? std::vector<std::string>{"collector collect", "compactor collect"}
                                  : std::vector<std::string>{}));
  }
  gTrace.clear();
  // collect runs only the collector, and runFinalizers goes to the collector as well.
  Heap::collect();
  Heap::runFinalizers();
  EXPECT_EQ(gTrace, (std::vector<std::string>{"collector collect", "collector runFinalizers"}));
}

TEST_F(HeapTest, ChunksAreMadeOnlyFromBlocksThatGiveAFreshHeapArea) {
  const uint32_t limit = heap().limit;
  struct Case {
    uint32_t block, size;
  };
  // The cases are block 0, a 63-byte block that leaves no heap bytes, the main block (already a
  // chunk), and a block 1024 bytes into it, which overlaps that chunk.
  const Case cases[] = {
      {0, kSpareBlockBytes},
      {spareBlock(0), 63},
      {spareBlock(0) + 3, 66},               // the record and the alignment leave 5 bytes
      {heapBlock(), kHeapBlockBytes},        // the heap block again
      {heapBlock() + 1024, kSpareBlockBytes},
  };
  for (const Case& c : cases) EXPECT_FALSE(HeapChunk::create(c.block, c.size, true)) << std::hex << c.block;
  // grow asks the host for the request plus 64, so 100 becomes 164.
  EXPECT_FALSE(Heap::grow(100));  // the host gives nothing more
  EXPECT_FALSE(Heap::grow(0));    // the host's answer to 0 is the heap block, a chunk already
  EXPECT_EQ(gTrace, (std::vector<std::string>{"host asks 164", "host asks 0"}));
  EXPECT_EQ(heap().limit, limit);
  EXPECT_EQ(chunkBlocks(), std::vector<uint32_t>{heapBlock()});

  gSpareBlocks.emplace_back(spareBlock(0), kSpareBlockBytes);
  // With a block queued, the chunk is made and placed first in the chunk list, its whole area goes
  // first on the free list, and the limit grows by its heap bytes.
  EXPECT_TRUE(Heap::grow(100));
  HeapChunk* added = Heap::chunkOfBlock(spareBlock(0));
  EXPECT_EQ(chunkBlocks(), (std::vector<uint32_t>{spareBlock(0), heapBlock()}));
  EXPECT_EQ(freeList().front(), std::make_pair(added->first, added->heapBytes));
  EXPECT_EQ(heap().limit, limit + added->heapBytes);
  EXPECT_TRUE(added->mayTakePinned && !added->pinnedArea && added->isEmpty());
  EXPECT_EQ(Heap::chunkOf(added->first + 100), added);
  // A chunk's end belongs to no chunk; the range is exclusive at the top.
  EXPECT_EQ(Heap::chunkOf(added->end()), nullptr);
}

TEST_F(HeapTest, MovingAChunkLastMovesItsRunOfFreeBlocksWithIt) {
  // With a single chunk there is nothing to move.
  Heap::moveChunkLast(mainChunk());  // the only chunk: nothing changes
  const Blocks mainFree = freeList();
  EXPECT_EQ(chunkBlocks(), std::vector<uint32_t>{heapBlock()});

  HeapChunk* one = addSpareChunk(1);
  // New chunks go first, so the list is zero, one, heap, and both objects come from zero.
  HeapChunk* zero = addSpareChunk(0);
  // Two free blocks in chunk zero: an object between them.
  const uint32_t a = Heap::newObject(kObject.address());
  const uint32_t b = Heap::newObject(kObject.address());
  ASSERT_EQ(Heap::chunkOf(b), zero);
  // The free list is in chunk order, with zero's two blocks first.
  setFreeList({{a, 32}, {b + 32, zero->end() - b - 32}, {one->first, one->heapBytes}, mainFree[0]});

  // zero goes to the end of the chunk list, and its free blocks, in their order, go to the end of
  // the free list.
  Heap::moveChunkLast(zero);
  EXPECT_EQ(chunkBlocks(), (std::vector<uint32_t>{spareBlock(1), heapBlock(), spareBlock(0)}));
  EXPECT_EQ(freeList(), (Blocks{{one->first, one->heapBytes}, mainFree[0], {a, 32}, {b + 32, zero->end() - b - 32}}));
  EXPECT_EQ(heap().cacheSize, Heap::kCacheOff);

  Heap::moveChunkLast(zero);  // last already
  // one now moves behind zero, and its free block follows.
  Heap::moveChunkLast(one);
  EXPECT_EQ(chunkBlocks(), (std::vector<uint32_t>{heapBlock(), spareBlock(0), spareBlock(1)}));
  EXPECT_EQ(freeList(), (Blocks{mainFree[0], {a, 32}, {b + 32, zero->end() - b - 32}, {one->first, one->heapBytes}}));
}

TEST_F(HeapTest, PinnedAreasAreMadeOfChunksThatMayTakePinnedObjectsAndOrderedOnRequest) {
  HeapChunk* refuses = addSpareChunk(0, false);
  HeapChunk* takes = addSpareChunk(1);
  // The main chunk is already the pinned area, and the one chunk that may still become one has
  // only 2016 free bytes.
  EXPECT_FALSE(Heap::makePinnedArea(4096));  // no such block
  // The chosen chunk becomes a pinned area and moves to the end of the chunk list.
  EXPECT_TRUE(Heap::makePinnedArea(32));
  EXPECT_TRUE(takes->pinnedArea);
  EXPECT_FALSE(refuses->pinnedArea);
  EXPECT_EQ(chunkBlocks(), (std::vector<uint32_t>{spareBlock(0), heapBlock(), spareBlock(1)}));
  EXPECT_FALSE(Heap::makePinnedArea(0));  // every chunk that may take pinned objects is one already

  HeapChunk* ordinary = addSpareChunk(2);  // list: 2 (ordinary), 0 (ordinary), heap (pinned), 1 (pinned)
  // true puts the pinned areas first and false puts them last; both keep the order within each
  // group.
  Heap::orderChunks(true);
  EXPECT_EQ(chunkBlocks(), (std::vector<uint32_t>{heapBlock(), spareBlock(1), spareBlock(2), spareBlock(0)}));
  Heap::orderChunks(false);
  EXPECT_EQ(chunkBlocks(), (std::vector<uint32_t>{spareBlock(2), spareBlock(0), heapBlock(), spareBlock(1)}));
  Heap::orderChunks(false);  // in order already
  EXPECT_EQ(chunkBlocks(), (std::vector<uint32_t>{spareBlock(2), spareBlock(0), heapBlock(), spareBlock(1)}));
  // The free list follows the chunk list.
  const Blocks free = freeList();
  ASSERT_EQ(free.size(), 4u);
  EXPECT_EQ(free[0].first, ordinary->first);
  EXPECT_EQ(free[1].first, refuses->first);
  EXPECT_EQ(free[3].first, takes->first);
}

TEST_F(HeapTest, OnlyEmptyOrdinaryChunksGoBackToTheHost) {
  TracingCollector collector("collector");
  TracingCollector compactor("compactor");
  Heap::registerCollector(&collector);
  Heap::registerCompactor(&compactor);
  const uint32_t limit = heap().limit;

  EXPECT_FALSE(Heap::releaseChunk(mainChunk(), true));  // the pinned area
  EXPECT_FALSE(Heap::removeMemoryBlock(spareBlock(2)));  // no chunk of it

  // A chunk whose first block is free but which still holds an object.
  HeapChunk* used = addSpareChunk(0);
  // The newest chunk comes first, so both objects land in it; gone is then put back on the free
  // list.
  const uint32_t gone = Heap::newObject(kObject.address());
  const uint32_t object = Heap::newObject(kObject.address());
  ASSERT_EQ(Heap::chunkOf(object), used);
  Blocks free = freeList();
  free.insert(free.begin(), {gone, 32});
  setFreeList(free);
  EXPECT_EQ(used->usedBytes(), 32u);
  EXPECT_FALSE(used->isEmpty());
  gTrace.clear();
  // Together these two calls ran the collector, then the compactor, then asked the host for 96
  // bytes, and the chunk stayed in place.
  EXPECT_FALSE(Heap::releaseChunk(used, false));
  EXPECT_FALSE(Heap::removeMemoryBlock(spareBlock(0)));  // the stand-ins free nothing; growth gives nothing
  EXPECT_EQ(gTrace, (std::vector<std::string>{"collector collect", "compactor collect", "host asks 96"}));

  HeapChunk* empty = addSpareChunk(1);
  // An empty ordinary chunk goes back to the host at once, no free block is left inside it, and
  // the limit loses its heap bytes.
  EXPECT_TRUE(Heap::removeMemoryBlock(spareBlock(1)));
  EXPECT_EQ(gReleasedBlocks, std::vector<uint32_t>{spareBlock(1)});
  EXPECT_EQ(Heap::chunkOfBlock(spareBlock(1)), nullptr);
  EXPECT_EQ(heap().limit, limit + used->heapBytes);
  EXPECT_EQ(Heap::chunkOf(empty->first), nullptr);
  for (const auto& block : freeList()) EXPECT_NE(Heap::chunkOf(block.first), nullptr);

  // Shrinking keeps the pinned area and the chunk in use.
  gReleasedBlocks.clear();
  // Nothing is released: the main chunk is the pinned area and the remaining spare chunk holds an
  // object.
  Heap::shrink();
  EXPECT_TRUE(gReleasedBlocks.empty());
  HeapChunk* spare = addSpareChunk(2);
  Heap::shrink();
  EXPECT_EQ(gReleasedBlocks, std::vector<uint32_t>{spareBlock(2)});
  EXPECT_NE(spare, nullptr);
}

TEST_F(HeapTest, ReplacingABlockMovesItsChunkIntoTheNewBlock) {
  TracingCollector compactor("compactor");
  Heap::registerCompactor(&compactor);
  HeapChunk* old = addSpareChunk(0);
  const uint32_t oldBytes = old->heapBytes;
  struct Case {
    uint32_t oldBlock, newBlock, newSize;
  };
  const Case refused[] = {
      {spareBlock(2), spareBlock(1), kSpareBlockBytes},  // no chunk of the old block
      {spareBlock(0), spareBlock(1), oldBytes - 32},     // the new block is too small
      {heapBlock(), spareBlock(1), kHeapBlockBytes},     // a pinned area
      {spareBlock(0), 0, kSpareBlockBytes},              // no new block
  };
  for (const Case& c : refused) EXPECT_FALSE(Heap::replaceMemoryBlock(c.oldBlock, c.newBlock, c.newSize, true));
  EXPECT_EQ(chunkBlocks(), (std::vector<uint32_t>{spareBlock(0), heapBlock()}));

  gTrace.clear();
  // The compactor runs once and the old block goes back to the host. The chunk now made on the new
  // block sits at the end of the list and may not take pinned objects, as the false argument
  // asked.
  EXPECT_TRUE(Heap::replaceMemoryBlock(spareBlock(0), spareBlock(1), kSpareBlockBytes, false));
  EXPECT_EQ(gTrace, std::vector<std::string>{"compactor collect"});
  EXPECT_EQ(gReleasedBlocks, std::vector<uint32_t>{spareBlock(0)});
  EXPECT_EQ(chunkBlocks(), (std::vector<uint32_t>{heapBlock(), spareBlock(1)}));
  EXPECT_FALSE(Heap::chunkOfBlock(spareBlock(1))->mayTakePinned);
}

TEST_F(HeapTest, ShutdownFinalizesThenHandsEveryBlockBackInListOrder) {
  TracingCollector collector("collector");
  Heap::registerCollector(&collector);
  addSpareChunk(0);
  addSpareChunk(1);
  Heap::runFinalizers();
  Heap::releaseAll();
  EXPECT_EQ(gTrace, std::vector<std::string>{"collector runFinalizers"});
  // Blocks go back in chunk-list order: the newest spare first and the main block last.
  EXPECT_EQ(gReleasedBlocks, (std::vector<uint32_t>{spareBlock(1), spareBlock(0), heapBlock()}));
}

}  // namespace
