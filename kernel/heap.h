#pragma once

// The heap: every object made at run time. Objects share the layout of object_layout.h; the
// memory comes in heap chunks (heap_chunk.h), at start-up exactly one, the block that the host
// hands over once. Allocation is first fit in blocks of 32 bytes over one free list that ends
// at the sentinel of the ROM image header; every new field and element starts at zero. When an
// allocation cannot be served, the registered collector and compactor (collector.h) and the
// chunk operations run at once on the same thread, and the allocation is retried.
//
// Everything here runs on the virtual-machine thread only and takes no lock. Objects move:
// a caller that keeps a reference across an allocation must hold it where the collector
// finds and the compactor updates it.

#include <cstdint>

#include "kernel/collector.h"
#include "kernel/heap_chunk.h"

// The host's memory services (vm_getHeapBlock and vm_releaseHeapBlock of the host). A request
// of 0 asks for the virtual-machine thread's heap block; the answer base 0 means no block.
struct HeapHost {
  void (*getHeapBlock)(uint32_t* base, uint32_t* size) noexcept;  // in: *size the request
  uint32_t (*releaseHeapBlock)(uint32_t block) noexcept;
};

struct HeapStart {
  uint32_t romImageHeader;         // its static area is cleared; its free-list sentinel is used
  uint32_t block;                  // the host's heap block, the first chunk
  uint32_t blockSize;
  uint32_t outOfMemoryErrorClass;  // class record of java/lang/OutOfMemoryError
  HeapHost host;                   // later requests and releases; null entries: none
};

// The heap's state. The collector and the compactor read and rebuild it (free list, bytes
// allocated, pinned-area flags, finalizable list).
struct HeapStatics {
  // References: roots that the collector marks and the compactor updates.
  uint32_t outOfMemoryError;   // preallocated, thrown when memory stays short
  uint32_t work[2];            // arrays that newArrayLike and newArrayOfArrays hold while they allocate

  uint32_t freeListHead;       // first FreeBlock, or the sentinel
  uint32_t bytesAllocated;     // sum of the block sizes of all objects
  uint32_t limit;              // sum of the heap bytes of all chunks
  int32_t mode;                // Heap::kOrdinaryMode, kPinNextMode or kImmovableMode
  uint32_t* cacheCell;         // link cell (the head or word 2 of a free block) of the last fit
  uint32_t cacheSize;          // request size of the last fit; kCacheOff switches the cache off
  uint32_t lastFailedSize;     // block size of the last request that found no block
  uint32_t chunks;             // first HeapChunk
  uint32_t finalizableList;    // first object of a finalizable class; linked through hidden words
  Collector* collector;
  Collector* compactor;
  uint32_t sentinel;           // the free-list sentinel: ROM image header + 0x70
  HeapHost host;
  // Set while a finalizer runs: allocations are refused and collection requests ignored.
  uint8_t finalizing;
  // The stress mode: collect and compact before every allocation.
  uint8_t stress;
};

// The exceptions that the heap raises. Throwing from C++ leaves a pending exception that the
// caller's entry shim throws once the C++ frames are gone; the entry point returns null.
enum class HeapError : uint32_t {
  kError,                          // new java/lang/Error, no message
  kNegativeArraySizeException,     // new java/lang/NegativeArraySizeException, no message
  kOutOfMemoryError,               // new java/lang/OutOfMemoryError, no message
  kPreallocatedOutOfMemoryError,   // Heap::statics().outOfMemoryError
  kRuntimeException,               // new java/lang/RuntimeException with the message
};

extern "C" {

// Raises a heap exception (message null unless kRuntimeException): the exception code leaves it
// pending (exceptions.h).
void Throw_raiseHeapError(HeapError error, const char* message) noexcept;

// Records the backtrace of the allocation site in a new Throwable and returns the object, which
// may have moved if the backtrace needed memory (Throw::fillBacktrace).
uint32_t Throw_recordAllocationBacktrace(uint32_t throwable) noexcept;

// The allocation entries of compiled code: entry stubs (native_call.h) that record the compiled
// caller in the current save area, so that a collection finds its registers and a Throwable's
// backtrace starts at the allocating call, reload its registers afterwards and throw what the
// allocation raised at the call. The new object or array comes back in r0.
uint32_t Heap_newObject(uint32_t classRecord) noexcept;
uint32_t Heap_newArray(int32_t length, uint32_t arrayClass) noexcept;
uint32_t Heap_newArrayOfArrays(int32_t count, uint32_t firstSubArray, uint32_t outerClass) noexcept;
uint32_t Heap_newObjectBody(uint32_t classRecord) noexcept;
uint32_t Heap_newArrayBody(int32_t length, uint32_t arrayClass) noexcept;
uint32_t Heap_newArrayOfArraysBody(int32_t count, uint32_t firstSubArray, uint32_t outerClass) noexcept;

}  // extern "C"

// Where the heap's exceptions and backtrace requests go: the two functions above, or what a
// test (or the ROM builder, which runs the heap without the exception code's classes) installs
// in their place.
struct HeapThrowHooks {
  void (*raiseHeapError)(HeapError error, const char* message) noexcept;
  uint32_t (*recordAllocationBacktrace)(uint32_t throwable) noexcept;
};

class Heap {
 public:
  static constexpr int32_t kOrdinaryMode = 0;
  static constexpr int32_t kPinNextMode = 1;
  static constexpr int32_t kImmovableMode = -1;
  static constexpr uint32_t kCacheOff = 0x7fffffff;

  static HeapStatics& statics() noexcept;
  // Tests observe what the heap raises: installed hooks receive the calls instead of the
  // exception code. Returns the previous hooks.
  static HeapThrowHooks setThrowHooksForTest(HeapThrowHooks hooks) noexcept;

  // --- Start-up and shutdown (heap_chunk.cc) ---

  // Clears the heap's state and the ROM image's static area, makes the host's block the only
  // chunk and the pinned area, and preallocates the OutOfMemoryError (its backtrace empty).
  // Runs again on the same block when the virtual machine restarts. False when the block
  // gives no chunk or no room for the error.
  static bool init(const HeapStart& start) noexcept;
  // The registered collector's runFinalizers(): every object still on the finalizable list.
  static void runFinalizers() noexcept;
  // Clears the native-call state pointers and hands every chunk's block back to the host, in
  // list order. The chunk list stays as it is; the heap is not used again before init.
  static void releaseAll() noexcept;

  // --- Allocation ---

  // A new instance with word 0 the class's vtable and every other word zero. Interfaces and
  // abstract classes raise java/lang/Error; no memory raises the preallocated error. Throwable
  // classes record their backtrace; finalizable classes go on the finalizable list.
  static uint32_t newObject(uint32_t classRecord) noexcept;
  // A new array; a negative length raises NegativeArraySizeException, a length at or above
  // 0x7fff0000 >> log2(element size) a new OutOfMemoryError without touching the heap.
  static uint32_t newArray(int32_t length, uint32_t arrayClass) noexcept;
  // An outer array of count elements: element 0 is firstSubArray, elements 1.. fresh arrays
  // shaped like it (newArrayLike). Compiled code builds multi-dimensional arrays this way,
  // innermost first.
  static uint32_t newArrayOfArrays(int32_t count, uint32_t firstSubArray, uint32_t outerClass) noexcept;
  // A new array of the same class and length; for a reference array of positive length whose
  // element 0 is not null, every element is a fresh newArrayLike of element 0.
  static uint32_t newArrayLike(uint32_t array) noexcept;
  // For natives: null instead of an exception, no class-flag checks, no Throwable or
  // finalizable handling; word 3 is 0 (an array class gives an empty array).
  static uint32_t newObjectOrNull(uint32_t classRecord) noexcept;
  // For natives: null for a negative or too large length, a size above the heap limit (without
  // collecting) or no memory after the failure procedure.
  static uint32_t newArrayOrNull(int32_t length, uint32_t arrayClass) noexcept;
  // Changes the length of an array in place when its block does not grow; a smaller block
  // leaves an unreachable filler array in the freed tail. A larger block gives a new array of
  // the new length (nothing copied). Null gives null; a non-array is returned unchanged.
  static uint32_t shrinkArray(uint32_t array, int32_t newLength) noexcept;

  // The next allocation goes into a pinned area with pin count 1.
  static void pinNextAllocation() noexcept;
  // Immovable mode: every allocation placed like a pinned one, without pin count. Returns
  // whether the mode was on before.
  static bool setImmovableMode(bool on) noexcept;
  // Adds 1 to the pin count of an object in a pinned area (ROM-like objects and null are left
  // alone).
  static void pinObject(uint32_t object) noexcept;

  // The core of every entry point: a block of at least bytes (raised to a multiple of 32),
  // bytes 4 and up zeroed, word 0 left to the caller; null when no free block fits.
  static uint32_t allocateBlock(uint32_t bytes) noexcept;
  // Collect, compact, make a pinned area, grow, retrying the last failed size after each
  // step; null when memory stays short (the mode is then ordinary). Runs in the runtime
  // reserved stack space (thread_stack.h) while a stack limit is in force.
  static uint32_t allocateAfterFailure() noexcept;

  // --- Header tests ---

  static bool isRomObject(uint32_t object) noexcept;         // low bits 3
  static bool isImmovable(uint32_t object) noexcept;         // ROM-like or pinned
  static bool isBuiltInRomObject(uint32_t object) noexcept;  // low three bits exactly 3

  // --- Accounting and collection ---

  static int32_t freeBytes() noexcept;
  static int32_t totalBytes() noexcept;
  static void addToLimit(int32_t bytes) noexcept;
  // The registered collector's collect(), nothing when none is registered.
  static void collect() noexcept;
  // Nothing when percent < 100 and the free share of the heap is above percent; otherwise
  // collect, then compact.
  static void collectIfLow(int32_t percent) noexcept;
  // The first registration is stored; a later one replaces it only when it is of the same
  // class, else RuntimeException "Collector already registered" / "Compactor already
  // registered" and the old one stays.
  static void registerCollector(Collector* collector) noexcept;
  static void registerCompactor(Collector* compactor) noexcept;
  // Free-list head := block; the search cache goes off.
  static void resetFreeList(uint32_t block) noexcept;
  // The hidden link word of a finalizable object: the last word of the topmost finalizable
  // class in its superclass chain.
  static uint32_t finalizerLinkOffset(uint32_t object) noexcept;
  static uint32_t finalizerLink(uint32_t object) noexcept;

  // --- Chunks and pinned areas (heap_chunk.cc) ---

  // Asks the host for a block of bytes plus room for the chunk record and adds it as a chunk
  // that may take pinned objects; true when a chunk was added.
  static bool grow(uint32_t bytes) noexcept;
  static HeapChunk* chunkOf(uint32_t address) noexcept;
  static HeapChunk* chunkOfBlock(uint32_t block) noexcept;
  // Moves the chunk, and its run of free blocks, to the end of both lists.
  static void moveChunkLast(HeapChunk* chunk) noexcept;
  // Makes the chunk of the first free block of at least bytes that may take pinned objects
  // and is not a pinned area yet a pinned area (and moves it last); false when none.
  static bool makePinnedArea(uint32_t bytes) noexcept;
  // Moves every chunk whose pinned-area flag differs from pinned to the end of the list.
  static void orderChunks(bool pinned) noexcept;
  // Tries to empty the chunk by compaction, growing the heap once if that helps.
  static bool evacuateChunk(HeapChunk* chunk) noexcept;
  // Gives an empty ordinary chunk back to the host (emptying it first when evacuate is set).
  static bool releaseChunk(HeapChunk* chunk, bool evacuate) noexcept;
  static bool removeMemoryBlock(uint32_t block) noexcept;
  // Moves the heap contents of the old block's chunk into a new block; true once the new
  // chunk exists, whether or not the old one could be released.
  static bool replaceMemoryBlock(uint32_t oldBlock, uint32_t newBlock, uint32_t newSize,
                                 bool mayTakePinned) noexcept;
  // Gives every ordinary chunk that compaction can empty back to the host.
  static void shrink() noexcept;

 private:
  // allocateBlock, then the failure procedure.
  static uint32_t allocate(uint32_t bytes) noexcept;
  static bool fillWithCopies(uint32_t from, uint32_t templateLevel) noexcept;
};
