#include "kernel/heap.h"

#include <cstdint>
#include <typeinfo>

#include "kernel/memory_primitives.h"
#include "kernel/native_call.h"
#include "kernel/object_layout.h"
#include "kernel/thread_stack.h"
#include "platform/debug_output.h"

using namespace ObjectLayout;
using zarn::romimage::ClassFlag;
using zarn::romimage::ClassRecord;
using zarn::romimage::kPinCountMask;
using zarn::romimage::kRomMarkBit;
using zarn::romimage::kRomObjectFlags;

namespace {

HeapStatics gHeap;

constexpr const char* kStrictLockingRuleBroken = "Strict locking rule broken";
constexpr const char* kObjectLockCountExceeded = "Object lock count exceeded";
constexpr const char* kCollectorAlreadyRegistered = "Collector already registered";
constexpr const char* kCompactorAlreadyRegistered = "Compactor already registered";

// The deepest array shape that newArrayLike copies: the most dimensions an array class has.
constexpr uint32_t kMaxArrayDepth = 255;

HeapThrowHooks gThrowHooks = {Throw_raiseHeapError, Throw_recordAllocationBacktrace};

void raiseError(HeapError error, const char* message = nullptr) { gThrowHooks.raiseHeapError(error, message); }

// A retry of r bytes is worth a search only while the allocated bytes plus r stay below the
// heap limit.
bool fitsBelowLimit(uint32_t r) { return uint64_t{gHeap.bytesAllocated} + r < gHeap.limit; }

// Where a pinned or immovable object may go: a free block in a pinned area that ends at its
// chunk's end or directly below an object with a nonzero pin count, so that pinned objects
// gather from the top of the pinned areas down.
bool takesPinned(uint32_t block, uint32_t size) {
  const HeapChunk* chunk = Heap::chunkOf(block);
  if (chunk == nullptr || chunk->pinnedArea == 0) return false;
  const uint32_t end = block + size;
  return end == chunk->end() || (headerWord(end) & kPinCountMask) != 0;
}

uint32_t arrayVtable(uint32_t arrayClass) { return classRecord(arrayClass).vtable; }

uint32_t arrayShift(uint32_t arrayClass) {
  return elementShift(zarn::romimage::VtableView(arrayVtable(arrayClass)).sizeWord());
}

// A level of an array shape goes deeper when it is a reference array of positive length whose
// element 0 is an array.
bool continuesShape(uint32_t array) {
  if (!isReferenceArraySizeWord(sizeWordOf(array)) || arrayLength(array) <= 0) return false;
  const uint32_t first = arrayElement(array, 0);
  return first != 0 && isArraySizeWord(sizeWordOf(first));
}

// The shape being copied, level by level: work[0] followed through element 0.
uint32_t shapeAt(uint32_t level) {
  uint32_t array = gHeap.work[0];
  while (level-- > 0) array = arrayElement(array, 0);
  return array;
}

// The array being filled at a depth: work[1] followed through the indices of path.
uint32_t copyAt(const uint32_t* path, uint32_t depth) {
  uint32_t array = gHeap.work[1];
  for (uint32_t i = 0; i < depth; ++i) array = arrayElement(array, path[i]);
  return array;
}

void refuseAllocationInFinalizer() {
  gHeap.mode = Heap::kOrdinaryMode;
  platform::writeDebugLine("\r\n*** ASSERTION FAILED: a finalizer must not allocate\r\n");
}

void registerWorker(Collector*& slot, Collector* candidate, const char* refusal) {
  if (slot == nullptr) {
    slot = candidate;
  } else if (candidate != nullptr && typeid(*candidate) == typeid(*slot)) {
    slot = candidate;
  } else {
    raiseError(HeapError::kRuntimeException, refusal);
  }
}

}  // namespace

HeapStatics& Heap::statics() noexcept { return gHeap; }

HeapThrowHooks Heap::setThrowHooksForTest(HeapThrowHooks hooks) noexcept {
  const HeapThrowHooks previous = gThrowHooks;
  gThrowHooks = hooks;
  return previous;
}

// --- Allocation ---

uint32_t Heap::allocateBlock(uint32_t bytes) noexcept {
  HeapStatics& h = gHeap;
  const uint32_t r = roundUpToBlock(bytes);
  const int32_t mode = h.mode;

  // Every block before the cached cell was smaller than the cached size when it was searched.
  uint32_t* cell = r < h.cacheSize ? &h.freeListHead : h.cacheCell;
  uint32_t* fit = nullptr;
  if (mode == kOrdinaryMode) {
    while (freeBlockSize(*cell) < r) cell = &freeBlockNext(*cell);
    fit = cell;  // the sentinel at the latest
  } else {
    for (; !isSentinelSize(freeBlockSize(*cell)); cell = &freeBlockNext(*cell)) {
      const uint32_t size = freeBlockSize(*cell);
      if (size >= r && takesPinned(*cell, size)) fit = cell;
    }
    if (fit == nullptr) fit = cell;
  }

  const uint32_t block = *fit;
  const uint32_t size = freeBlockSize(block);
  if (isSentinelSize(size)) {
    h.cacheSize = kCacheOff;
    h.lastFailedSize = r;
    return 0;
  }

  const uint32_t remainder = size - r;
  uint32_t object = block;
  if (mode == kOrdinaryMode) {
    // The object takes the front; the rest keeps the block's place in the list.
    if (remainder > 0) {
      writeFreeBlock(block + r, remainder, freeBlockNext(block));
      *fit = block + r;
    } else {
      *fit = freeBlockNext(block);
    }
    h.cacheSize = r;
    h.cacheCell = fit;
  } else {
    // The object takes the top; the rest stays a free block in place.
    if (remainder > 0) {
      freeBlockSize(block) = remainder;
      object = block + remainder;
    } else {
      *fit = freeBlockNext(block);
    }
    h.cacheSize = kCacheOff;
  }

  h.bytesAllocated += r;
  Kernel::zeroBytes(object + kHeaderWordOffset, r - kHeaderWordOffset);
  if (mode == kPinNextMode) {
    h.mode = kOrdinaryMode;
    wordAt(object + kHeaderWordOffset) = kPinCountOne;
  }
  return object;
}

uint32_t Heap::allocateAfterFailure() noexcept {
  HeapStatics& h = gHeap;
  // The collectors run in the runtime reserved stack space while a stack limit is in force. C++
  // that allocates without one (the ROM builder, a compile session, the host between slices)
  // has no limit to lower and no reserve to enter.
  const bool reserve = ThreadStack::statics().currentLimit != 0;
  if (reserve) ThreadStack::useRuntimeReservedStackSpace();

  // Each step runs in ordinary mode; each retry restores the mode of the failed request.
  const int32_t requestMode = h.mode;
  const bool pinned = requestMode != kOrdinaryMode;
  const uint32_t r = h.lastFailedSize;
  h.mode = kOrdinaryMode;
  auto retry = [&]() -> uint32_t {
    if (!fitsBelowLimit(r)) return 0;
    h.mode = requestMode;
    const uint32_t block = allocateBlock(r);
    if (block == 0) h.mode = kOrdinaryMode;
    return block;
  };

  uint32_t block = 0;
  if (h.collector != nullptr) {
    h.collector->collect();
    block = retry();
  }
  if (block == 0 && h.compactor != nullptr && fitsBelowLimit(r)) {
    h.compactor->collect();
    block = retry();
  }
  if (block == 0 && pinned && makePinnedArea(r)) block = retry();
  if (block == 0 && grow(r) && (!pinned || makePinnedArea(r))) block = retry();
  if (block == 0) h.mode = kOrdinaryMode;

  if (reserve) ThreadStack::releaseReservedStackSpace();
  return block;
}

uint32_t Heap::allocate(uint32_t bytes) noexcept {
  HeapStatics& h = gHeap;
  if (h.finalizing != 0) {
    // Finalizers run inside a collection, over a heap that is marked and not yet swept: an
    // object made now would be freed by the sweep that follows. The allocation is refused.
    refuseAllocationInFinalizer();
    return 0;
  }
  if (h.stress != 0) collectIfLow(100);
  const uint32_t block = allocateBlock(bytes);
  return block != 0 ? block : allocateAfterFailure();
}

uint32_t Heap::newObject(uint32_t classRecordAddress) noexcept {
  HeapStatics& h = gHeap;
  const ClassRecord& record = classRecord(classRecordAddress);
  const uint32_t flags = record.flags;
  if ((flags & (ClassFlag::kInterface | ClassFlag::kAbstract)) != 0) {
    h.mode = kOrdinaryMode;
    raiseError(HeapError::kError);
    return 0;
  }
  uint32_t object = allocate(record.instanceSize);
  if (object == 0) {
    raiseError(HeapError::kPreallocatedOutOfMemoryError);
    return 0;
  }
  wordAt(object) = record.vtable;
  if ((flags & ClassFlag::kThrowable) != 0) {
    object = gThrowHooks.recordAllocationBacktrace(object);
    if (object == 0) return 0;
  }
  if ((flags & ClassFlag::kFinalizable) != 0) {
    wordAt(object + finalizerLinkOffset(object)) = h.finalizableList;
    h.finalizableList = object;
  }
  return object;
}

uint32_t Heap::newArray(int32_t length, uint32_t arrayClass) noexcept {
  HeapStatics& h = gHeap;
  if (length < 0) {
    h.mode = kOrdinaryMode;
    raiseError(HeapError::kNegativeArraySizeException);
    return 0;
  }
  const uint32_t shift = arrayShift(arrayClass);
  if (static_cast<uint32_t>(length) >= (kArrayLengthBound >> shift)) {
    h.mode = kOrdinaryMode;
    raiseError(HeapError::kOutOfMemoryError);
    return 0;
  }
  const uint32_t array = allocate((static_cast<uint32_t>(length) << shift) + kArrayElementsOffset);
  if (array == 0) {
    raiseError(HeapError::kPreallocatedOutOfMemoryError);
    return 0;
  }
  wordAt(array) = arrayVtable(arrayClass);
  arrayLength(array) = length;
  return array;
}

uint32_t Heap::newArrayOfArrays(int32_t count, uint32_t firstSubArray, uint32_t outerClass) noexcept {
  HeapStatics& h = gHeap;
  h.work[0] = firstSubArray;
  uint32_t outer = newArray(count, outerClass);
  if (outer != 0 && count > 0) {
    arrayElement(outer, 0) = h.work[0];
    if (h.work[0] != 0) {
      h.work[1] = outer;
      outer = fillWithCopies(1, 0) ? h.work[1] : 0;
    }
  }
  h.work[0] = h.work[1] = 0;
  return outer;
}

uint32_t Heap::newArrayLike(uint32_t array) noexcept {
  HeapStatics& h = gHeap;
  h.work[0] = array;
  uint32_t result = newArray(arrayLength(array), classOf(array));
  if (result != 0 && continuesShape(h.work[0])) {
    h.work[1] = result;
    result = fillWithCopies(0, 1) ? h.work[1] : 0;
  }
  h.work[0] = h.work[1] = 0;
  return result;
}

// Gives the elements from `from` on of the array in work[1] fresh arrays shaped like level
// `shapeLevel` of the shape in work[0], and their elements likewise, depth first. Nothing is
// held in C++ across an allocation: after each one the shape and the copy are found again from
// the two work roots (which the compactor updates) by the index path.
bool Heap::fillWithCopies(uint32_t from, uint32_t shapeLevel) noexcept {
  uint32_t path[kMaxArrayDepth];
  uint32_t depth = 0;
  path[0] = from;
  for (;;) {
    const uint32_t parent = copyAt(path, depth);
    if (path[depth] >= static_cast<uint32_t>(arrayLength(parent))) {
      if (depth == 0) return true;
      ++path[--depth];
      continue;
    }
    const uint32_t model = shapeAt(shapeLevel + depth);
    const uint32_t copy = newArray(arrayLength(model), classOf(model));
    if (copy == 0) return false;
    arrayElement(copyAt(path, depth), path[depth]) = copy;
    if (depth + 1 < kMaxArrayDepth && continuesShape(shapeAt(shapeLevel + depth))) {
      path[++depth] = 0;
    } else {
      ++path[depth];
    }
  }
}

uint32_t Heap::newObjectOrNull(uint32_t classRecordAddress) noexcept {
  const ClassRecord& record = classRecord(classRecordAddress);
  const uint32_t object = allocate(record.instanceSize);
  if (object == 0) return 0;
  wordAt(object) = record.vtable;
  wordAt(object + kArrayLengthOffset) = 0;
  return object;
}

uint32_t Heap::newArrayOrNull(int32_t length, uint32_t arrayClass) noexcept {
  HeapStatics& h = gHeap;
  const uint32_t shift = arrayShift(arrayClass);
  const uint32_t bytes = (static_cast<uint32_t>(length) << shift) + kArrayElementsOffset;
  if (length < 0 || static_cast<uint32_t>(length) >= (kArrayLengthBound >> shift) || bytes > h.limit) {
    h.mode = kOrdinaryMode;
    return 0;
  }
  const uint32_t array = allocate(bytes);
  if (array == 0) return 0;
  wordAt(array) = arrayVtable(arrayClass);
  arrayLength(array) = length;
  return array;
}

uint32_t Heap::shrinkArray(uint32_t array, int32_t newLength) noexcept {
  if (array == 0) return 0;
  const uint32_t arrayClass = classOf(array);
  if ((classRecord(arrayClass).flags & ClassFlag::kArray) == 0) return array;
  if (newLength < 0) return newArray(newLength, arrayClass);  // NegativeArraySizeException

  // The element size comes from the size word, which is right for every array class.
  const uint32_t shift = elementShift(sizeWordOf(array));
  auto blockBytes = [shift](uint32_t length) {
    return ((uint64_t{length} << shift) + kArrayElementsOffset + (kBlockSize - 1)) & ~uint64_t{kBlockSize - 1};
  };
  const uint64_t oldBlock = blockBytes(static_cast<uint32_t>(arrayLength(array)));
  const uint64_t newBlock = blockBytes(static_cast<uint32_t>(newLength));
  if (newBlock > oldBlock) return newArray(newLength, arrayClass);
  if (newBlock < oldBlock) {
    // A filler array of the same class whose block ends where the old block ended.
    const uint32_t filler = array + static_cast<uint32_t>(newBlock);
    wordAt(filler) = vtableOf(array);
    wordAt(filler + 4) = 0;
    wordAt(filler + 8) = 0;
    arrayLength(filler) = static_cast<int32_t>((oldBlock - newBlock - kArrayElementsOffset) >> shift);
  }
  arrayLength(array) = newLength;
  return array;
}

void Heap::pinNextAllocation() noexcept { gHeap.mode = kPinNextMode; }

bool Heap::setImmovableMode(bool on) noexcept {
  const bool wasOn = gHeap.mode == kImmovableMode;
  gHeap.mode = on ? kImmovableMode : kOrdinaryMode;
  return wasOn;
}

void Heap::pinObject(uint32_t object) noexcept {
  if (object == 0) return;
  uint32_t& header = wordAt(object + kHeaderWordOffset);
  if ((header & kRomMarkBit) != 0) return;
  const HeapChunk* chunk = chunkOf(object);
  if (chunk == nullptr || chunk->pinnedArea == 0) {
    raiseError(HeapError::kRuntimeException, kStrictLockingRuleBroken);
    return;
  }
  const uint32_t count = (header + kPinCountOne) & kPinCountMask;
  if (count == 0) {
    raiseError(HeapError::kRuntimeException, kObjectLockCountExceeded);
    return;
  }
  header = (header & ~kPinCountMask) | count;
}

// --- Header tests ---

bool Heap::isRomObject(uint32_t object) noexcept {
  return object != 0 && (headerWord(object) & kRomObjectFlags) == kRomObjectFlags;
}

bool Heap::isImmovable(uint32_t object) noexcept {
  return object != 0 && (headerWord(object) & kImmovableBits) != 0;
}

bool Heap::isBuiltInRomObject(uint32_t object) noexcept {
  return object != 0 && (headerWord(object) & kBuiltInRomMask) == kRomObjectFlags;
}

// --- Accounting and collection ---

int32_t Heap::freeBytes() noexcept { return static_cast<int32_t>(gHeap.limit - gHeap.bytesAllocated); }

int32_t Heap::totalBytes() noexcept { return static_cast<int32_t>(gHeap.limit); }

void Heap::addToLimit(int32_t bytes) noexcept { gHeap.limit += static_cast<uint32_t>(bytes); }

void Heap::collect() noexcept {
  if (gHeap.finalizing != 0) return;
  if (gHeap.collector != nullptr) gHeap.collector->collect();
}

void Heap::collectIfLow(int32_t percent) noexcept {
  const HeapStatics& h = gHeap;
  if (h.finalizing != 0) return;
  if (percent < 100 && h.limit != 0) {
    const uint64_t freePercent = uint64_t{h.limit - h.bytesAllocated} * 100 / h.limit;
    if (static_cast<int64_t>(freePercent) > percent) return;
  }
  collect();
  if (h.compactor != nullptr) h.compactor->collect();
}

void Heap::registerCollector(Collector* collector) noexcept {
  registerWorker(gHeap.collector, collector, kCollectorAlreadyRegistered);
}

void Heap::registerCompactor(Collector* compactor) noexcept {
  registerWorker(gHeap.compactor, compactor, kCompactorAlreadyRegistered);
}

void Heap::resetFreeList(uint32_t block) noexcept {
  gHeap.freeListHead = block;
  gHeap.cacheSize = kCacheOff;
}

uint32_t Heap::finalizerLinkOffset(uint32_t object) noexcept {
  uint32_t record = classOf(object);
  for (;;) {
    const uint32_t super = classRecord(record).superclass;
    if (super == 0 || (classRecord(super).flags & ClassFlag::kFinalizable) == 0) break;
    record = super;
  }
  return classRecord(record).instanceSize - 4;
}

uint32_t Heap::finalizerLink(uint32_t object) noexcept { return wordAt(object + finalizerLinkOffset(object)); }

// --- Entries of compiled code ---

extern "C" {

uint32_t Heap_newObjectBody(uint32_t classRecord) noexcept { return Heap::newObject(classRecord); }

uint32_t Heap_newArrayBody(int32_t length, uint32_t arrayClass) noexcept { return Heap::newArray(length, arrayClass); }

uint32_t Heap_newArrayOfArraysBody(int32_t count, uint32_t firstSubArray, uint32_t outerClass) noexcept {
  return Heap::newArrayOfArrays(count, firstSubArray, outerClass);
}

}  // extern "C"

ZARN_NATIVE_ENTRY(Heap_newObject, Heap_newObjectBody, 0)
ZARN_NATIVE_ENTRY(Heap_newArray, Heap_newArrayBody, 0)
ZARN_NATIVE_ENTRY(Heap_newArrayOfArrays, Heap_newArrayOfArraysBody, 0)
