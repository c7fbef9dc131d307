/*
 * Gives each CodeMemory owner blocks of one executable arena, mapped at a fixed address on first
 * use, and records every block in a process-wide registry guarded by one mutex. CodeArena hands
 * out and takes back byte ranges. allocateBlocks chooses registry slots before it takes any arena
 * range, so a failure leaves the slots unchanged. releaseAll keeps 8192-byte page blocks in their
 * slots, without an owner, for the next request; other blocks go back to the arena. at() and
 * CodeMemory_releaseAll find a live owner by the address of its header.
 */
#include "compiler/image/code_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "romimage/layout/image_memory.h"

namespace compiler {

namespace {

constexpr uint32_t kArenaGranule = 16;
constexpr uint32_t kInitialSlots = 32;

uint8_t* pointer(uint32_t address) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address)); }

// First-fit allocation over the executable arena, with neighbouring free ranges merged.
class CodeArena {
 public:
  // A zeroed range of at least `size` bytes, 0 when the arena is full or cannot be mapped.
  uint32_t take(uint32_t size) {
    if (!mapped() || size == 0) return 0;
    // Rounds up to the 16-byte granule, e.g. 20 bytes become 32; give rounds the same way, so a
    // range must be given back with the size it was taken with.
    const uint32_t bytes = (size + kArenaGranule - 1) & ~(kArenaGranule - 1);
    for (auto it = free_.begin(); it != free_.end(); ++it) {
      if (it->second < bytes) continue;
      const uint32_t start = it->first;
      const uint32_t left = it->second - bytes;
      free_.erase(it);
      // The rest of the free range stays free at its new start, so the arena is split from the low
      // end.
      if (left != 0) free_[start + bytes] = left;
      // Only ranges newly taken from the arena are zeroed; a kept block reused by allocateBlocks
      // keeps its old bytes.
      std::memset(pointer(start), 0, bytes);
      return start;
    }
    return 0;
  }

  void give(uint32_t start, uint32_t size) {
    uint32_t bytes = (size + kArenaGranule - 1) & ~(kArenaGranule - 1);
    auto next = free_.lower_bound(start);
    // Merges with the free range that starts exactly at this range's end, then with one that ends
    // exactly at its start, so neighbouring free ranges are never stored apart.
    if (next != free_.end() && start + bytes == next->first) {
      bytes += next->second;
      next = free_.erase(next);
    }
    if (next != free_.begin()) {
      auto previous = std::prev(next);
      if (previous->first + previous->second == start) {
        previous->second += bytes;
        return;
      }
    }
    free_[start] = bytes;
  }

 private:
  bool mapped() {
    // Maps only once: after a failed attempt state_ stays -1 and every later take answers 0, with
    // no second try. MAP_FIXED_NOREPLACE keeps an existing mapping at the address from being
    // replaced.
    if (state_ == 0) {
      void* wanted = pointer(kCodeMemoryBase);
      void* got = mmap(wanted, kCodeMemoryBytes, PROT_READ | PROT_WRITE | PROT_EXEC,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE, -1, 0);
      if (got == wanted) {
        state_ = 1;
        free_[kCodeMemoryBase] = kCodeMemoryBytes;
      } else {
        // A mapping placed anywhere else is unmapped, because callers need the fixed address.
        if (got != MAP_FAILED) munmap(got, kCodeMemoryBytes);
        state_ = -1;
      }
    }
    return state_ == 1;
  }

  int state_ = 0;  // 0 not yet mapped, 1 mapped, -1 the address is taken
  std::map<uint32_t, uint32_t> free_;
};

struct Registry {
  std::mutex lock;
  CodeArena arena;
  std::vector<CodeMemory::Slot> slots;  // block 0 / size 0: an empty slot
  uint32_t used = 0;
  int32_t lastOwner = 0;
  std::set<const CodeMemory*> live;
};

Registry& registry() {
  // A function-local static is built on first call, so the registry exists before any CodeMemory
  // uses it.
  static Registry r;
  return r;
}

bool isEmpty(const CodeMemory::Slot& s) { return s.size == 0; }

}  // namespace

CodeMemory::CodeMemory() noexcept : face_{0, zarn::romimage::kRomObjectFlags, 0} {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  if (r.slots.empty()) r.slots.resize(kInitialSlots, Slot{0, 0, 0});
  // Owners count up from 1, so owner 0 marks a slot that is free or kept for reuse.
  owner_ = ++r.lastOwner;
  r.live.insert(this);
}

CodeMemory::~CodeMemory() {
  releaseAll();
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  r.live.erase(this);
}

uint32_t CodeMemory::address() const noexcept { return zarn::romimage::addressOf(&face_); }

CodeMemory* CodeMemory::at(uint32_t address) noexcept {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  for (const CodeMemory* m : r.live) {
    // A linear scan of the live owners; the registry lock is released before the caller uses the
    // result.
    if (m->address() == address) return const_cast<CodeMemory*>(m);
  }
  return nullptr;
}

bool CodeMemory::allocateBlocks(uint32_t count, uint32_t* addresses, uint32_t size) noexcept {
  if (count == 0) return true;
  if (size == 0) return false;
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  if (r.used + count > kMaxOwnedCodeBlocks) return false;
  if (r.used + count > r.slots.size()) {
    size_t grown = r.slots.size();
    while (grown < r.used + count) grown *= 2;
    r.slots.resize(grown, Slot{0, 0, 0});
  }

  // Choose the slots first, so that a block the arena cannot give leaves the registry as it
  // was: a kept block of the size is taken as it is; a kept block of another size is passed
  // over while enough empty slots follow, else replaced.
  struct Choice {
    size_t slot;
    bool fresh;
  };
  std::vector<Choice> chosen;
  std::vector<size_t> emptyAfter(r.slots.size() + 1, 0);
  // emptyAfter[i] counts empty slots at index i and above, so a kept block of another size is
  // replaced only when too few empty slots remain. Example: count 2, none chosen yet, emptyAfter[i
  // + 1] 1: slot i is replaced.
  for (size_t i = r.slots.size(); i-- > 0;) emptyAfter[i] = emptyAfter[i + 1] + (isEmpty(r.slots[i]) ? 1 : 0);
  for (size_t i = 0; i < r.slots.size() && chosen.size() < count; i++) {
    const Slot& s = r.slots[i];
    if (s.owner != 0) continue;
    if (isEmpty(s)) {
      chosen.push_back({i, true});
    } else if (s.size == size) {
      chosen.push_back({i, false});
    } else if (emptyAfter[i + 1] < count - chosen.size()) {
      chosen.push_back({i, true});
    }
  }
  if (chosen.size() < count) return false;

  std::vector<uint32_t> fresh(count, 0);
  for (size_t k = 0; k < count; k++) {
    if (!chosen[k].fresh) continue;
    fresh[k] = r.arena.take(size);
    if (fresh[k] == 0) {
      // Undoes the ranges already taken in this call, so a full arena leaves both arena and
      // registry as they were.
      for (size_t j = 0; j < k; j++) {
        if (fresh[j] != 0) r.arena.give(fresh[j], size);
      }
      return false;
    }
  }
  for (size_t k = 0; k < count; k++) {
    Slot& s = r.slots[chosen[k].slot];
    if (chosen[k].fresh) {
      // A kept block that is being replaced goes back to the arena only after the new ranges are
      // taken, so this call cannot get that space again.
      if (!isEmpty(s)) r.arena.give(s.block, s.size);
      s.block = fresh[k];
      s.size = size;
    }
    s.owner = owner_;
    addresses[k] = s.block;
  }
  r.used += count;
  return true;
}

uint32_t CodeMemory::allocate(uint32_t size) noexcept {
  uint32_t address = 0;
  return allocateBlocks(1, &address, size) ? address : kNoCodeBlock;
}

bool CodeMemory::holds(uint32_t address, uint32_t length) const noexcept {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  for (const Slot& s : r.slots) {
    // Compares the offset rather than address + length, so the test cannot overflow: a block of
    // 8192 bytes holds 192 bytes at offset 8000, but not 193.
    if (s.owner == owner_ && address >= s.block && address - s.block < s.size &&
        length <= s.size - (address - s.block)) {
      return true;
    }
  }
  return false;
}

bool CodeMemory::write(uint32_t address, const uint8_t* source, uint32_t length) noexcept {
  if (!holds(address, length)) return false;
  std::memcpy(pointer(address), source, length);
  // The copied bytes may be run as instructions, so the instruction cache over them is made
  // coherent after the copy.
  __builtin___clear_cache(reinterpret_cast<char*>(pointer(address)),
                          reinterpret_cast<char*>(pointer(address) + length));
  return true;
}

uint32_t CodeMemory::blockSize(uint32_t address) const noexcept {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  for (const Slot& s : r.slots) {
    // Only a block's start address matches; an address inside a block answers 0.
    if (s.owner == owner_ && s.block == address) return s.size;
  }
  return 0;
}

void CodeMemory::flush() const noexcept {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  for (const Slot& s : r.slots) {
    if (s.owner != owner_) continue;
    __builtin___clear_cache(reinterpret_cast<char*>(pointer(s.block)),
                            reinterpret_cast<char*>(pointer(s.block) + s.size));
  }
}

void CodeMemory::releaseAll() noexcept {
  if (releaseHook_) {
    // The hook is moved out and cleared before it runs, so it runs at most once. It runs before
    // the lock is taken, so it may call members that take the lock.
    std::function<void()> hook = std::move(releaseHook_);
    releaseHook_ = nullptr;
    hook();
  }
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  // Kept pages gather at the low end of the registry, where the next request finds them.
  size_t cursor = 0;
  for (size_t i = 0; i < r.slots.size(); i++) {
    Slot& s = r.slots[i];
    if (s.owner != owner_) continue;
    s.owner = 0;
    r.used--;
    // Only page-sized blocks stay in their slot, now without an owner; every other block goes back
    // to the arena and its slot is emptied.
    if (s.size != kCodePageBytes) {
      r.arena.give(s.block, s.size);
      s = Slot{0, 0, 0};
    }
    while (cursor < i && !isEmpty(r.slots[cursor])) cursor++;
    if (cursor < i) {
      r.slots[cursor] = s;
      s = Slot{0, 0, 0};
    }
  }
}

uint32_t CodeMemory::ownedBlockCount() noexcept {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  return r.used;
}

std::vector<CodeMemory::Slot> CodeMemory::slots() noexcept {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  std::vector<Slot> kept;
  for (const Slot& s : r.slots) {
    if (!isEmpty(s)) kept.push_back(s);
  }
  return kept;
}

}  // namespace compiler

extern "C" void CodeMemory_releaseAll(uint32_t codeMemory) noexcept {
  // delete on the null that at() answers for an unknown address does nothing; the destructor gives
  // back the blocks.
  delete compiler::CodeMemory::at(codeMemory);
}
