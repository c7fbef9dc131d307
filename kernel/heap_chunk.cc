/*
 * Builds heap chunks from host blocks, starts and releases the heap, and moves, pins and gives
 * back chunks, all through the shared Heap::statics() (chunk list, free list, limit, search
 * cache). Every operation that reorders or removes chunks keeps each chunk's free blocks as one
 * unbroken run of the free list, in chunk-list order, and switches the search cache off. init must
 * run before anything else: it sets the sentinel, creates the first chunk, makes it the pinned
 * area and preallocates the OutOfMemoryError. evacuateChunk, releaseChunk, replaceMemoryBlock and
 * shrink rely on collectIfLow(100), which collects and then compacts, to empty chunks before
 * handing their blocks back.
 */
#include "kernel/heap_chunk.h"

#include <cstdint>
#include <cstring>

#include "kernel/heap.h"
#include "kernel/native_call_state.h"
#include "kernel/object_layout.h"
#include "romimage/layout/rom_image_header.h"

using namespace ObjectLayout;

namespace {

bool isPinnedArea(const HeapChunk* chunk, bool pinned) { return (chunk->pinnedArea != 0) == pinned; }

HeapChunk* firstChunk() { return Heap::statics().chunks == 0 ? nullptr : HeapChunk::at(Heap::statics().chunks); }

// 64-bit so that an area ending at the top of the address space does not wrap: first 0xFFFFFF00
// plus 0x100 heap bytes gives 0x100000000.
uint64_t areaEnd(const HeapChunk* chunk) { return uint64_t{chunk->first} + chunk->heapBytes; }

}  // namespace

// --- HeapChunk ---

bool HeapChunk::create(uint32_t block, uint32_t size, bool mayTakePinned) noexcept {
  HeapStatics& h = Heap::statics();
  if (block == 0) return false;
  // With a kBlockSize of 32, block 0x1004 gives first (0x1004 + 0x3F) & ~0x1F = 0x1040, past the
  // record at 0x1004..0x1022.
  const uint64_t first = (uint64_t{block} + kBlockSize + (kBlockSize - 1)) & ~uint64_t{kBlockSize - 1};
  const uint64_t end = uint64_t{block} + size;
  // For example, block 0x1004 of size 0x50 ends at 0x1054, below first + 32 = 0x1060, and is
  // refused.
  if (end > (uint64_t{1} << 32) || end < first + kBlockSize) return false;
  // A block that the heap holds already (the host answers every request of 0 with the same
  // heap block) must not become a second chunk over live objects.
  for (const HeapChunk* chunk = firstChunk(); chunk != nullptr; chunk = chunk->nextChunk()) {
    // Half-open overlap test of [block, end) against each chunk's [block, areaEnd).
    if (block < areaEnd(chunk) && chunk->block < end) return false;
  }

  HeapChunk* chunk = at((block + 3) & ~3u);
  chunk->vtable = 0;
  chunk->headerWord = kHeaderWord;
  chunk->lockWord = 0;
  chunk->first = static_cast<uint32_t>(first);
  chunk->block = block;
  // Rounded down: block 0x1004 of size 0x1000 gives 0x2004 - 0x1040 = 0xFC4, so 0xFC0 heap bytes.
  chunk->heapBytes = static_cast<uint32_t>((end - first) & ~uint64_t{kBlockSize - 1});
  chunk->next = h.chunks;
  chunk->pinnedArea = 0;
  chunk->mayTakePinned = mayTakePinned ? 1 : 0;
  h.chunks = chunk->address();
  h.limit += chunk->heapBytes;

  // The new area is linked ahead of the old head, so its run leads the free list just as the chunk
  // leads the chunk list.
  writeFreeBlock(chunk->first, chunk->heapBytes, h.freeListHead);
  Heap::resetFreeList(chunk->first);
  return true;
}

bool HeapChunk::isEmpty() const noexcept {
  // One free block must start at first and reach the area end.
  return isFreeBlock(first) && uint64_t{first} + freeBlockSize(first) >= areaEnd(this);
}

uint32_t HeapChunk::usedBytes() const noexcept {
  uint32_t freeBytes = 0;
  // Scans the whole free list to the sentinel and counts only the blocks inside this chunk.
  for (uint32_t block = Heap::statics().freeListHead; !isSentinelSize(freeBlockSize(block));
       block = freeBlockNext(block)) {
    if (holds(block)) freeBytes += freeBlockSize(block);
  }
  return heapBytes - freeBytes;
}

// --- Start-up and shutdown ---

bool Heap::init(const HeapStart& start) noexcept {
  HeapStatics& h = statics();
  // Zeroing everything (no chunks, no collector, ordinary mode) lets a restart on the same block
  // begin from nothing.
  h = HeapStatics{};

  const auto& header = *zarn::romimage::pointerTo<zarn::romimage::RomImageHeader>(start.romImageHeader);
  if (header.staticAreaEnd > header.staticAreaStart) {
    std::memset(reinterpret_cast<void*>(static_cast<uintptr_t>(header.staticAreaStart)), 0,
                header.staticAreaEnd - header.staticAreaStart);
  }
  // The sentinel must be known before resetFreeList, because the list ends there and create links
  // the first chunk's block in front of it.
  h.sentinel = start.romImageHeader + zarn::romimage::kFreeListSentinelOffset;
  h.host = start.host;
  resetFreeList(h.sentinel);

  // The host's heap block becomes the first chunk and the pinned area.
  if (!HeapChunk::create(start.block, start.blockSize, true)) return false;
  // Size 0 accepts any free block; only the new chunk exists, so it becomes the pinned area.
  makePinnedArea(0);

  // The error for a shortage exists before it is needed; it never records a backtrace.
  const auto& errorClass = classRecord(start.outOfMemoryErrorClass);
  const uint32_t error = allocate(errorClass.instanceSize);
  if (error == 0) return false;
  // allocate leaves word 0 to the caller; no backtrace or finalizable handling happens here.
  wordAt(error) = errorClass.vtable;
  h.outOfMemoryError = error;
  return true;
}

void Heap::runFinalizers() noexcept {
  if (statics().collector != nullptr) statics().collector->runFinalizers();
}

void Heap::releaseAll() noexcept {
  const HeapStatics& h = statics();
  NativeCall_clearStatePointers();
  for (uint32_t address = h.chunks; address != 0;) {
    const HeapChunk* chunk = HeapChunk::at(address);
    address = chunk->next;  // read before the block (and the record in it) goes back
    // Without a release hook the blocks stay with the host; neither the chunk list nor the statics
    // change.
    if (h.host.releaseHeapBlock != nullptr) h.host.releaseHeapBlock(chunk->block);
  }
}

// --- Chunks and pinned areas ---

bool Heap::grow(uint32_t bytes) noexcept {
  const HeapStatics& h = statics();
  // Guards bytes + kOverhead against 32-bit overflow.
  if (h.host.getHeapBlock == nullptr || bytes > UINT32_MAX - HeapChunk::kOverhead) return false;
  uint32_t base = 0;
  // A request of 0 stays 0 and asks for the thread's heap block; create refuses it when the heap
  // already holds that block.
  uint32_t size = bytes == 0 ? 0 : bytes + HeapChunk::kOverhead;
  h.host.getHeapBlock(&base, &size);
  return HeapChunk::create(base, size, true);
}

HeapChunk* Heap::chunkOf(uint32_t address) noexcept {
  for (HeapChunk* chunk = firstChunk(); chunk != nullptr; chunk = chunk->nextChunk()) {
    // Addresses outside every heap area, such as chunk records or ROM, give null.
    if (chunk->holds(address)) return chunk;
  }
  return nullptr;
}

HeapChunk* Heap::chunkOfBlock(uint32_t block) noexcept {
  for (HeapChunk* chunk = firstChunk(); chunk != nullptr; chunk = chunk->nextChunk()) {
    if (chunk->block == block) return chunk;
  }
  return nullptr;
}

void Heap::moveChunkLast(HeapChunk* chunk) noexcept {
  HeapStatics& h = statics();

  // Chunk list: unlink and append.
  if (chunk->next != 0) {
    uint32_t* cell = &h.chunks;
    while (*cell != 0 && *cell != chunk->address()) cell = &HeapChunk::at(*cell)->next;
    // A chunk that is not on the list is left alone, free list included.
    if (*cell == 0) return;
    *cell = chunk->next;
    HeapChunk* last = HeapChunk::at(chunk->next);
    while (last->next != 0) last = last->nextChunk();
    last->next = chunk->address();
    chunk->next = 0;
  }

  // Free list: the chunk's run of free blocks goes after the last block, in its order. A run
  // that ends the list already stays where it is.
  uint32_t* beforeRun = nullptr;
  uint32_t runLast = 0;
  uint32_t listLast = 0;
  // Walks link cells, noting the cell that points to the chunk's first free block, its last free
  // block and the list's last block.
  for (uint32_t* cell = &h.freeListHead; !isSentinelSize(freeBlockSize(*cell)); cell = &freeBlockNext(*cell)) {
    if (chunk->holds(*cell)) {
      if (beforeRun == nullptr) beforeRun = cell;
      runLast = *cell;
    }
    listLast = *cell;
  }
  // Example: free list A(c1) B(c2) C(c2) D(c3), moving c2: the cell before B now points to D, D to
  // B, and C to the old terminator, giving A D B C.
  if (beforeRun != nullptr && runLast != listLast) {
    const uint32_t runFirst = *beforeRun;
    const uint32_t terminator = freeBlockNext(listLast);
    *beforeRun = freeBlockNext(runLast);
    freeBlockNext(listLast) = runFirst;
    freeBlockNext(runLast) = terminator;
  }
  h.cacheSize = kCacheOff;
}

bool Heap::makePinnedArea(uint32_t bytes) noexcept {
  for (uint32_t block = statics().freeListHead; !isSentinelSize(freeBlockSize(block));
       block = freeBlockNext(block)) {
    // First fit in free-list order; bytes 0 takes any block.
    if (freeBlockSize(block) < bytes) continue;
    HeapChunk* chunk = chunkOf(block);
    if (chunk != nullptr && chunk->mayTakePinned != 0 && chunk->pinnedArea == 0) {
      chunk->pinnedArea = 1;
      // The new pinned area goes to the end of both lists.
      moveChunkLast(chunk);
      return true;
    }
  }
  return false;
}

void Heap::orderChunks(bool pinned) noexcept {
  HeapChunk* differing = firstChunk();
  while (differing != nullptr && isPinnedArea(differing, pinned)) differing = differing->nextChunk();
  if (differing == nullptr) return;
  bool laterMatch = false;
  HeapChunk* last = differing;
  for (HeapChunk* chunk = differing->nextChunk(); chunk != nullptr; chunk = chunk->nextChunk()) {
    laterMatch = laterMatch || isPinnedArea(chunk, pinned);
    last = chunk;
  }
  // No later chunk matches, so the differing ones are already at the end.
  if (!laterMatch) return;
  // Stops at the original last chunk so that moved chunks are not visited again; for pinned true,
  // P O P O becomes P P O O.
  for (HeapChunk* chunk = differing; chunk != last;) {
    HeapChunk* next = chunk->nextChunk();
    if (!isPinnedArea(chunk, pinned)) moveChunkLast(chunk);
    chunk = next;
  }
}

bool Heap::evacuateChunk(HeapChunk* chunk) noexcept {
  moveChunkLast(chunk);
  collectIfLow(100);
  if (chunk->isEmpty()) return true;
  // Growing by the chunk's used bytes gives its live objects room elsewhere before the second
  // compaction.
  if (grow(chunk->usedBytes())) {
    collectIfLow(100);
    if (chunk->isEmpty()) return true;
  }
  // On failure pinned areas go back to the end of the list.
  orderChunks(false);
  return false;
}

bool Heap::releaseChunk(HeapChunk* chunk, bool evacuate) noexcept {
  HeapStatics& h = statics();
  if (chunk->pinnedArea != 0) return false;
  // Objects still in the chunk would be lost with its block: a chunk that is not empty (after
  // evacuation, when asked for) stays.
  if (!chunk->isEmpty() && !(evacuate && evacuateChunk(chunk))) return false;

  uint32_t* cell = &h.freeListHead;
  while (*cell != chunk->first && !isSentinelSize(freeBlockSize(*cell))) cell = &freeBlockNext(*cell);
  // A chunk whose first block is not on the free list is left unchanged.
  if (*cell != chunk->first) return false;
  *cell = freeBlockNext(chunk->first);
  h.cacheSize = kCacheOff;
  addToLimit(-static_cast<int32_t>(chunk->heapBytes));

  uint32_t* link = &h.chunks;
  while (*link != chunk->address()) link = &HeapChunk::at(*link)->next;
  *link = chunk->next;
  if (h.host.releaseHeapBlock != nullptr) h.host.releaseHeapBlock(chunk->block);
  return true;
}

bool Heap::removeMemoryBlock(uint32_t block) noexcept {
  HeapChunk* chunk = chunkOfBlock(block);
  return chunk != nullptr && releaseChunk(chunk, true);
}

bool Heap::replaceMemoryBlock(uint32_t oldBlock, uint32_t newBlock, uint32_t newSize,
                              bool mayTakePinned) noexcept {
  HeapChunk* old = chunkOfBlock(oldBlock);
  if (old == nullptr || newSize < old->heapBytes || old->pinnedArea != 0) return false;
  if (!HeapChunk::create(newBlock, newSize, mayTakePinned)) return false;
  // create put the new chunk first; these two moves leave it next to last, with the old chunk at
  // the very end.
  moveChunkLast(firstChunk());  // the new chunk
  moveChunkLast(old);
  collectIfLow(100);
  // The result is ignored: true is returned even when the old chunk stays.
  releaseChunk(old, true);
  return true;
}

void Heap::shrink() noexcept {
  // Ordinary chunks go behind the pinned areas before compaction.
  orderChunks(true);
  collectIfLow(100);
  for (HeapChunk* chunk = firstChunk(); chunk != nullptr;) {
    HeapChunk* next = chunk->nextChunk();
    // next is read first because the record goes back with the block; releaseChunk refuses pinned
    // areas.
    if (chunk->isEmpty()) releaseChunk(chunk, false);
    chunk = next;
  }
  // Pinned areas return to the end of the list.
  orderChunks(false);
}
