#include "kernel/compactor.h"

#include <algorithm>

#include "kernel/collector_roots.h"
#include "kernel/heap.h"
#include "kernel/kernel.h"
#include "kernel/mark_sweep_collector.h"
#include "kernel/memory_primitives.h"
#include "kernel/native_call_state.h"
#include "kernel/object_layout.h"
#include "kernel/thread_call_states.h"
#include "kernel/thread_stack.h"

using namespace ObjectLayout;

namespace {

constexpr uint32_t kIntact = 1;   // word 1 holds the object's own header
constexpr uint32_t kStays = 2;    // with kIntact: the object does not move in this compaction

// Root slots are threaded once each, even when two visitors report the same word.
constexpr uint32_t kRootCapacity = 16384;

struct Gap {
  uint32_t size;
  uint32_t start;
  uint32_t sequence;
};

struct CompactorState {
  Compactor compactor;
  Gap gaps[Compactor::kGapEntries];
  uint32_t largest;
  uint32_t counter;
  bool running;
  uint32_t roots[kRootCapacity];
  uint32_t rootCount;
  bool rootOverflow;
};
CompactorState gState{};

uint32_t& headerOf(uint32_t object) { return wordAt(object + kHeaderWordOffset); }

bool lockTarget(uint32_t lock) { return lock != 0 && (lock & 3) == 0; }

// Chains a slot into its object's header: the slot takes the header's value, the header the
// slot's address. Objects that do not move (and ROM-like objects) are left alone.
void threadSlot(uint32_t* slot) {
  const uint32_t object = *slot;
  if (object == 0 || !CollectorRoots::inHeap(object)) return;
  uint32_t& header = headerOf(object);
  if ((header & kIntact) != 0 && (header & kStays) != 0) return;
  *slot = header;
  header = addressOf(slot);
}

// Writes the new address into every slot of the object's chain and puts its header back.
void resolveChain(uint32_t object, uint32_t newAddress) {
  uint32_t w = headerOf(object);
  while ((w & kIntact) == 0) {
    uint32_t& slot = wordAt(w);
    w = slot;
    slot = newAddress;
  }
  headerOf(object) = w;
}

// The object's own slots: its lock word, then the elements of a reference array or the fields
// of its class's reference map.
void threadOwnSlots(uint32_t object) {
  uint32_t& lock = wordAt(object + kLockWordOffset);
  if (lockTarget(lock)) threadSlot(&lock);
  const uint32_t vtable = vtableOf(object);
  const uint32_t sizeWord = zarn::romimage::VtableView(vtable).sizeWord();
  if (isReferenceArraySizeWord(sizeWord)) {
    const uint32_t length = static_cast<uint32_t>(arrayLength(object));
    for (uint32_t i = 0; i < length; ++i) threadSlot(&arrayElement(object, i));
  } else if (!isArraySizeWord(sizeWord)) {
    for (uint32_t p = vtable;; p -= 2) {
      const int32_t entry = *reinterpret_cast<const int16_t*>(static_cast<uintptr_t>(p - kMapEntryOffset));
      if (entry <= 0) break;
      threadSlot(&wordAt(object + static_cast<uint32_t>(entry)));
    }
  }
}

class RootCollect final : public RootWalk {
 public:
  void slot(uint32_t* slot) noexcept override {
    if (gState.rootCount == kRootCapacity) {
      gState.rootOverflow = true;
      return;
    }
    gState.roots[gState.rootCount++] = addressOf(slot);
  }
  void conservative(uint32_t value) noexcept override {
    // Made immovable for this compaction, before any slot is threaded: a word that is not a
    // reference must not be rewritten.
    if (CollectorRoots::isHeapObject(value)) headerOf(value) |= kIntact | kStays;
  }
  void interior(uint32_t* entry) noexcept override {
    // The interior pointer becomes an offset from its object until the objects have moved.
    uint32_t& variable = wordAt(entry[1]);
    variable -= entry[2];
    slot(&entry[2]);
  }
};

// Interior pointers after the moves: offset plus the object's new address.
void restoreInterior(uint32_t* entry, bool interior, void*) {
  if (interior) wordAt(entry[1]) += entry[2];
}

void restoreInteriorPointers(const NativeCallStateStack& stack, void*) {
  NativeCallStateStack::visitEntries(stack, restoreInterior, nullptr);
}

void threadRoots() {
  gState.rootCount = 0;
  gState.rootOverflow = false;
  RootCollect collect;
  CollectorRoots::visitStatics(collect);
  CollectorRoots::visitStacks(collect, MarkSweepCollector::collectingSuspendedThread());
  if (gState.rootOverflow) Kernel::fatalError("Compactor roots", gState.rootCount);
  uint32_t* first = gState.roots;
  uint32_t* last = first + gState.rootCount;
  std::sort(first, last);
  last = std::unique(first, last);
  for (uint32_t* r = first; r != last; ++r) threadSlot(&wordAt(*r));
}

// Every block: word 1 |= 3 for objects with a pin count, |= 1 for the others and free blocks.
void tagBlocks() {
  for (HeapChunk* chunk = HeapChunk::at(Heap::statics().chunks); chunk != nullptr; chunk = chunk->nextChunk()) {
    for (uint32_t block = chunk->first; block < chunk->end(); block = blockEnd(block)) {
      uint32_t& header = headerOf(block);
      header |= (header & zarn::romimage::kPinCountMask) != 0 ? (kIntact | kStays) : kIntact;
    }
  }
}

// The finalizable list: its head static and every link word (the list keeps nothing alive, but
// its links must follow the objects).
void threadFinalizableList() {
  HeapStatics& h = Heap::statics();
  uint32_t* cell = &h.finalizableList;
  while (*cell != 0) {
    const uint32_t object = *cell;
    uint32_t* next = &wordAt(object + Heap::finalizerLinkOffset(object));
    threadSlot(cell);
    cell = next;
  }
}

uint32_t newAddress(uint32_t size, uint32_t& point) {
  if (size < gState.largest) return Compactor::takeGap(size);
  const uint32_t address = point;
  point += size;
  return address;
}

void computeAddresses() {
  for (HeapChunk* chunk = HeapChunk::at(Heap::statics().chunks); chunk != nullptr; chunk = chunk->nextChunk()) {
    uint32_t point = chunk->first;
    const uint32_t end = chunk->end();
    for (uint32_t block = chunk->first; block < end;) {
      const uint32_t next = blockEnd(block);
      if (!isFreeBlock(block)) {
        const uint32_t header = headerOf(block);
        if ((header & kIntact) == 0) {
          resolveChain(block, newAddress(next - block, point));
        } else if ((header & kStays) != 0) {
          if (point < block) Compactor::recordGap(point, block - point, false);
          point = next;
        } else {
          newAddress(next - block, point);
        }
        threadOwnSlots(block);
      }
      block = next;
    }
    if (point < end) Compactor::recordGap(point, end - point, false);
  }
  Compactor::flushGaps(false);
}

void moveObjects() {
  HeapStatics& h = Heap::statics();
  Heap::resetFreeList(h.sentinel);
  uint32_t allocated = 0;
  for (HeapChunk* chunk = HeapChunk::at(h.chunks); chunk != nullptr; chunk = chunk->nextChunk()) {
    uint32_t point = chunk->first;
    const uint32_t end = chunk->end();
    for (uint32_t block = chunk->first; block < end;) {
      const uint32_t next = blockEnd(block);
      if (!isFreeBlock(block)) {
        const uint32_t size = next - block;
        uint32_t target;
        const uint32_t header = headerOf(block);
        if ((header & kIntact) == 0) {
          target = newAddress(size, point);
          resolveChain(block, target);
        } else if ((header & kStays) != 0) {
          if (point < block) Compactor::recordGap(point, block - point, true);
          point = next;
          target = block;
        } else {
          target = newAddress(size, point);
        }
        headerOf(block) &= ~(kIntact | kStays);
        if (target != block) Kernel::copyBytes(block, target, size);
        allocated += size;
      }
      block = next;
    }
    if (point < end) Compactor::recordGap(point, end - point, true);
  }
  Compactor::flushGaps(true);
  for (uint32_t block = h.freeListHead; !isSentinelSize(freeBlockSize(block)); block = freeBlockNext(block)) {
    headerOf(block) = 0;
  }
  h.bytesAllocated = allocated;
}

// A gap becomes a free block, inserted in the free list in the order the gaps were found.
void gapToFreeBlock(uint32_t start, uint32_t size, uint32_t sequence) {
  if (size < kBlockSize) return;
  HeapStatics& h = Heap::statics();
  const uint32_t sentinel = h.sentinel;
  writeFreeBlock(start, size, sentinel);
  headerOf(start) = sequence;
  const uint32_t head = h.freeListHead;
  if (head == sentinel || headerOf(head) > sequence) {
    freeBlockNext(start) = head;
    Heap::resetFreeList(start);
    return;
  }
  uint32_t after = head;
  for (;;) {
    const uint32_t next = freeBlockNext(after);
    if (next == sentinel || headerOf(next) >= sequence) break;
    after = next;
  }
  freeBlockNext(start) = freeBlockNext(after);
  freeBlockNext(after) = start;
}

}  // namespace

void Compactor::recordGap(uint32_t start, uint32_t size, bool fill) noexcept {
  uint32_t smallest = 0;
  for (uint32_t i = 1; i < kGapEntries; ++i) {
    if (gState.gaps[i].size < gState.gaps[smallest].size) smallest = i;
  }
  Gap& entry = gState.gaps[smallest];
  if (entry.size < size) {
    if (fill && entry.size != 0) gapToFreeBlock(entry.start, entry.size, entry.sequence);
    entry = Gap{size, start, gState.counter++};
  } else if (fill) {
    gapToFreeBlock(start, size, gState.counter++);
  }
  gState.largest = std::max(gState.largest, size);
}

uint32_t Compactor::takeGap(uint32_t size) noexcept {
  Gap* best = nullptr;
  for (Gap& g : gState.gaps) {
    if (g.size >= size && (best == nullptr || g.size < best->size)) best = &g;
  }
  if (best == nullptr) return 0;
  const uint32_t address = best->start;
  best->start += size;
  best->size -= size;
  gState.largest = 0;
  for (const Gap& g : gState.gaps) gState.largest = std::max(gState.largest, g.size);
  return address;
}

void Compactor::flushGaps(bool fill) noexcept {
  if (fill) {
    for (const Gap& g : gState.gaps) {
      if (g.size != 0) gapToFreeBlock(g.start, g.size, g.sequence);
    }
  }
  for (Gap& g : gState.gaps) g = Gap{};
  gState.largest = 0;
  gState.counter = 0;
}

uint32_t Compactor::largestGap() noexcept { return gState.largest; }

void Compactor::compact() noexcept {
  if (gState.running) return;
  gState.running = true;
  CollectorRoots::beginCollection();
  tagBlocks();
  threadRoots();
  threadFinalizableList();
  computeAddresses();
  moveObjects();
  ThreadCallStates::forEach(restoreInteriorPointers, nullptr);
  gState.running = false;
}

void Compactor::collect() noexcept {
  if (MarkSweepCollector::collecting() || Heap::statics().finalizing != 0) return;
  const bool reserve = ThreadStack::statics().currentLimit != 0;
  if (reserve) ThreadStack::useRuntimeReservedStackSpace();
  compact();
  if (reserve) ThreadStack::releaseReservedStackSpace();
}

void Compactor::install() noexcept {
  flushGaps(false);
  gState.running = false;
  Heap::statics().compactor = nullptr;
  Heap::registerCompactor(&gState.compactor);
}

extern "C" void Compactor_install() noexcept { Compactor::install(); }
