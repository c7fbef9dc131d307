#pragma once

// Memory for the compiled code of suites: blocks of one executable arena that never move,
// each owned by one CodeMemory until that owner releases them. The image loader and the
// direct code writer each take a new CodeMemory, fill blocks in it and hand it to the code
// context they make current; the end of the suite's task releases it.
//
// The arena is mapped read-write-execute once, at a fixed address below the image address
// ranges (0x40000000 up) and beside the heap block (0x20000000); it is small enough that a
// branch from any block reaches every other. A shared registry of at most 1024 owned blocks
// records the owner of each block; 8192-byte blocks (code pages) stay in the registry when
// released and are handed out again before new ones, so that launching suite after suite
// does not fragment the arena. Other blocks go back to the arena.
//
// A CodeMemory carries an object header that marks it as ROM-like, so that the code context
// may hold its address among its references: the collector never marks through it or moves
// it. A CodeMemory handed to a code context belongs to it: the context's release gives its
// blocks back and deletes it (CodeMemory_releaseAll).

#include <cstdint>
#include <functional>
#include <vector>

#include "romimage/layout/object_header.h"

namespace compiler {

inline constexpr uint32_t kCodeMemoryBase = 0x30000000;
inline constexpr uint32_t kCodeMemoryBytes = 16u << 20;
inline constexpr uint32_t kMaxOwnedCodeBlocks = 1024;
inline constexpr uint32_t kCodePageBytes = 8192;
inline constexpr uint32_t kNoCodeBlock = 0xFFFFFFFF;

class CodeMemory {
 public:
  // Takes the next owner identity; the registry is made on first use.
  CodeMemory() noexcept;
  // Gives back whatever blocks it still owns.
  ~CodeMemory();
  CodeMemory(const CodeMemory&) = delete;
  CodeMemory& operator=(const CodeMemory&) = delete;

  int32_t owner() const noexcept { return owner_; }

  // Gives this owner `count` blocks of `size` bytes and writes their addresses to
  // addresses[0..count). False, with the registry unchanged, when more than 1024 blocks would
  // then be owned or the arena has no room.
  bool allocateBlocks(uint32_t count, uint32_t* addresses, uint32_t size) noexcept;
  // One block of `size` bytes; kNoCodeBlock when none can be had.
  uint32_t allocate(uint32_t size) noexcept;
  // Copies length bytes into this owner's block that holds [address, address + length) and
  // flushes the instruction cache over them; false when no block of this owner holds them.
  bool write(uint32_t address, const uint8_t* source, uint32_t length) noexcept;
  // The size of this owner's block that starts at the address, 0 when there is none.
  uint32_t blockSize(uint32_t address) const noexcept;
  // Whether one of this owner's blocks holds [address, address + length).
  bool holds(uint32_t address, uint32_t length) const noexcept;
  // Flushes the instruction cache over every block of this owner.
  void flush() const noexcept;
  // Gives back every block of this owner; the release hook runs first.
  void releaseAll() noexcept;
  // What must be forgotten before the blocks go back (an installed image's tables, which
  // live in them); runs once, at the first release.
  void setReleaseHook(std::function<void()> hook) noexcept { releaseHook_ = std::move(hook); }

  // The address the code context holds; at() finds the live CodeMemory behind it.
  uint32_t address() const noexcept;
  static CodeMemory* at(uint32_t address) noexcept;

  // The registry as a whole.
  static uint32_t ownedBlockCount() noexcept;
  // Every block the registry keeps (owned or kept for reuse): address, size, owner (0: free).
  struct Slot {
    uint32_t block;
    uint32_t size;
    int32_t owner;
  };
  static std::vector<Slot> slots() noexcept;

 private:
  zarn::romimage::ObjectHeader face_;
  int32_t owner_;
  std::function<void()> releaseHook_;
};

}  // namespace compiler

// The code context's release of the CodeMemory it holds: its blocks go back and the object
// is deleted. Unknown addresses are ignored.
extern "C" void CodeMemory_releaseAll(uint32_t codeMemory) noexcept;
