#pragma once

// A heap chunk: a block of memory received from the host, headed by this record. The record
// sits at the block address raised to a multiple of 4; the chunk's heap area
// [first, first + heapBytes) starts at (block + 32) raised to a multiple of 32 and is always
// covered completely by object blocks and free blocks. The record carries a managed object
// header whose low bits 3 mark it ROM-like (never marked through, swept or moved); it is not
// reachable as a managed object, so its vtable word stays 0.
//
// The chunk list (Heap's statics) and the free list keep one order: the free blocks of a chunk
// form one unbroken run of the free list, and the runs follow the chunk list. The chunk
// operations of Heap (heap.h) keep that order.

#include <cstddef>
#include <cstdint>

struct HeapChunk {
  uint32_t vtable;         // 0
  uint32_t headerWord;     // 3: ROM-like
  uint32_t lockWord;       // 0
  uint32_t first;          // first heap address, a multiple of 32
  uint32_t block;          // the block address received from the host
  uint32_t heapBytes;      // a multiple of 32, at least 32
  uint32_t next;           // next chunk of the chunk list, or 0
  uint8_t pinnedArea;      // pinned and immovable allocations are placed here
  uint8_t mayTakePinned;   // the chunk may become a pinned area

  static constexpr uint32_t kHeaderWord = 3;
  static constexpr uint32_t kInstanceSize = 30;
  // The record and the alignment of the heap area take at most this many bytes of a block.
  static constexpr uint32_t kOverhead = 64;

  // Makes a chunk of a host block and puts it, with its heap area as one free block, at the
  // front of the chunk list and the free list (the search cache goes off); the heap limit
  // grows by its heap bytes. False, and nothing changed, for block address 0, a block too
  // small for 32 heap bytes, or a block that overlaps a chunk of the heap.
  static bool create(uint32_t block, uint32_t size, bool mayTakePinned) noexcept;

  static HeapChunk* at(uint32_t address) noexcept {
    return reinterpret_cast<HeapChunk*>(static_cast<uintptr_t>(address));
  }
  uint32_t address() const noexcept { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)); }
  HeapChunk* nextChunk() const noexcept { return next == 0 ? nullptr : at(next); }

  uint32_t end() const noexcept { return first + heapBytes; }
  bool holds(uint32_t address) const noexcept { return address >= first && address - first < heapBytes; }

  // The heap area is one free block.
  bool isEmpty() const noexcept;
  // Heap bytes minus the sizes of the free blocks that lie in the chunk.
  uint32_t usedBytes() const noexcept;
};

static_assert(offsetof(HeapChunk, headerWord) == 4);
static_assert(offsetof(HeapChunk, first) == 12);
static_assert(offsetof(HeapChunk, block) == 16);
static_assert(offsetof(HeapChunk, heapBytes) == 20);
static_assert(offsetof(HeapChunk, next) == 24);
static_assert(offsetof(HeapChunk, pinnedArea) == 28);
static_assert(offsetof(HeapChunk, mayTakePinned) == 29);
static_assert(offsetof(HeapChunk, mayTakePinned) + 1 == HeapChunk::kInstanceSize);
