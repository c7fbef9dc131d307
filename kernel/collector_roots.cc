#include "kernel/collector_roots.h"

#include "kernel/class_registry.h"
#include "kernel/class_runtime.h"
#include "kernel/collector_call_site_maps.h"
#include "kernel/context_switch.h"
#include "kernel/exceptions.h"
#include "kernel/frame_walk.h"
#include "kernel/heap.h"
#include "kernel/kernel.h"
#include "kernel/kernel_statics.h"
#include "kernel/native_call_state.h"
#include "kernel/object_layout.h"
#include "kernel/thread_call_states.h"
#include "kernel/thread_scheduler.h"
#include "kernel/thread_stack.h"
#include "kernel/vm_thread.h"

using namespace ObjectLayout;

extern "C" {
[[gnu::weak]] uint32_t* ReferenceList_headSlot() noexcept { return nullptr; }
[[gnu::weak]] void ImageRoots_visitRoots(RootTable::Visitor, void*) noexcept {}
}

namespace {

constexpr const char* kMarkStack = "MarkStack";
constexpr const char* kMapCheck = "MapCheck";
constexpr uint32_t kRegisterBits = 6;

struct Table {
  uint32_t* slots[RootTable::kCapacity];
  uint32_t slotCount;
  RootTable::VisitorFunction visitors[RootTable::kCapacity];
  uint32_t visitorCount;
};
Table gTable{};

void toWalk(uint32_t* slot, void* context) { static_cast<RootWalk*>(context)->slot(slot); }

// How many of r4-r9 the frame at fp saved, sp being its stack pointer at the call.
uint32_t savedRegisterCount(uint32_t fp, uint32_t sp) {
  const uint32_t bytes = fp - FrameLayout::kCallerFramePointer - sp;
  const uint32_t count = bytes / 4;
  return count < kRegisterBits ? count : kRegisterBits;
}

// Reports the slots the call-site map names for every frame of the walk. suspended: the walk
// starts at a suspended thread's saved context, whose innermost frame may resume at a handler's
// entry rather than at a return address.
void visitFrames(FrameWalk walk, RootWalk& out, bool suspended) {
  for (bool innermost = true; !walk.done(); walk.next(), innermost = false) {
    const uint32_t returnAddress = walk.codeAddress() + 4;
    const uint32_t sp = walk.stackPointer();
    const uint32_t count = savedRegisterCount(walk.framePointer(), sp);
    if (!CallSiteMaps::isCallSite(returnAddress)) {
      // No map entry describes the frame at this address (a thread suspended at a handler's
      // entry, or a call the compiler recorded no entry for, whose nearest entry below would
      // describe another call): every register it saved and every word of its own area may hold
      // a reference, and none of them may be rewritten.
      if (!(suspended && innermost)) out.unmappedCallSite(returnAddress);
      for (uint32_t i = 0; i < count; ++i) out.conservative(*walk.registerSlot(i));
      const uint32_t savedBlock = walk.framePointer() - FrameLayout::kCallerFramePointer - 4 * count;
      for (uint32_t a = sp; a < savedBlock; a += 4) out.conservative(wordAt(a));
      continue;
    }
    for (uint32_t k = 0;; ++k) {
      const uint32_t word = CallSiteMaps::lookup(returnAddress, k);
      for (uint32_t bit = 0; bit < 31; ++bit) {
        if ((word & (1u << bit)) == 0) continue;
        const uint32_t slot = 31 * k + bit;
        if (slot < kRegisterBits) {
          if (slot >= count) Kernel::fatalError(kMarkStack, walk.codeAddress());
          out.slot(walk.registerSlot(slot));
        } else {
          out.slot(&wordAt(sp + 4 * (slot - kRegisterBits)));
        }
      }
      if ((word & 0x80000000u) == 0) break;
    }
  }
}

bool hasRun(uint32_t thread) {
  const int32_t state = VMThread::at(thread).state;
  return state != ThreadState::kCreated && state != ThreadState::kStarted && state != ThreadState::kEnded;
}

// A suspended thread from its saved context: its compiled frames, and at a handler's entry the
// exception kept above the context. Native frames are crossed from framePosition of its native
// call state stack (base: that stack's base).
void visitSuspended(uint32_t thread, uint32_t framePosition, uint32_t base, RootWalk& out) {
  uint32_t* registers = ThreadScheduler::savedRegisters(thread);
  const uint32_t fp = ThreadScheduler::savedFramePointer(thread);
  const uint32_t resume = ThreadScheduler::savedResumeAddress(thread);
  const uint32_t sp = ThreadScheduler::savedCallerStack(thread);
  const bool keepsArguments =
      reinterpret_cast<SavedContext*>(registers)->resumeAddress == addressOf(ThreadScheduler_preemptResume);
  if (keepsArguments && !CallSiteMaps::covers(resume)) {
    out.slot(&wordAt(VMThread::at(thread).savedStackPointer + ZARN_CONTEXT_BYTES));
  }
  visitFrames(FrameWalk(fp, resume - 4, sp, registers, framePosition, base), out, true);
}

void visitSuspendedWithStack(uint32_t thread, RootWalk& out) {
  const NativeCallStateStack* stack = ThreadCallStates::of(thread);
  if (stack == nullptr) {
    visitSuspended(thread, 0, 0, out);
  } else {
    visitSuspended(thread, stack->savedFrame, stack->base, out);
  }
}

// The registered variables of a native call state stack.
void visitEntry(uint32_t* entry, bool interior, void* context) {
  RootWalk& out = *static_cast<RootWalk*>(context);
  if (interior) {
    out.interior(entry);
  } else if (*entry != 0) {
    out.slot(reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(*entry)));
  }
}

void visitEntries(const NativeCallStateStack& stack, void* context) {
  NativeCallStateStack::visitEntries(stack, visitEntry, context);
}

class CheckWalk : public RootWalk {
 public:
  void slot(uint32_t* slot) noexcept override {
    if (!CollectorRoots::isValidReference(*slot)) Kernel::fatalError(kMapCheck, *slot);
  }
  void interior(uint32_t* entry) noexcept override {
    if (!CollectorRoots::isValidReference(entry[2])) Kernel::fatalError(kMapCheck, entry[2]);
  }
  void conservative(uint32_t) noexcept override {}
  void unmappedCallSite(uint32_t returnAddress) noexcept override { Kernel::fatalError(kMapCheck, returnAddress); }
};

}  // namespace

bool RootTable::add(uint32_t* slot) noexcept {
  if (gTable.slotCount == kCapacity) return false;
  gTable.slots[gTable.slotCount++] = slot;
  return true;
}

void RootTable::remove(uint32_t* slot) noexcept {
  for (uint32_t i = 0; i < gTable.slotCount; ++i) {
    if (gTable.slots[i] == slot) {
      gTable.slots[i] = gTable.slots[--gTable.slotCount];
      return;
    }
  }
}

bool RootTable::addVisitor(VisitorFunction function) noexcept {
  for (uint32_t i = 0; i < gTable.visitorCount; ++i) {
    if (gTable.visitors[i] == function) return true;
  }
  if (gTable.visitorCount == kCapacity) return false;
  gTable.visitors[gTable.visitorCount++] = function;
  return true;
}

void RootTable::visit(Visitor visit, void* context) noexcept {
  for (uint32_t i = 0; i < gTable.slotCount; ++i) visit(gTable.slots[i], context);
  for (uint32_t i = 0; i < gTable.visitorCount; ++i) gTable.visitors[i](visit, context);
}

void CollectorRoots::visitStatics(RootWalk& walk) noexcept {
  const zarn::romimage::RomImageHeader& h = VMGlobals::header();
  for (uint32_t a = h.referenceStaticsStart; a < h.referenceStaticsEnd; a += 4) walk.slot(&wordAt(a));
  HeapStatics& heap = Heap::statics();
  walk.slot(&heap.outOfMemoryError);
  walk.slot(&heap.work[0]);
  walk.slot(&heap.work[1]);
  Kernel::visitRoots(toWalk, &walk);
  ThreadScheduler::visitRoots(toWalk, &walk);
  ThreadStack::visitRoots(toWalk, &walk);
  Throw::visitRoots(toWalk, &walk);
  CodeContext::visitRoots(toWalk, &walk);
  ClassRegistry::visitRoots(toWalk, &walk);
  ImageRoots_visitRoots(toWalk, &walk);
  if (uint32_t* head = ReferenceList_headSlot()) walk.slot(head);
  RootTable::visit(toWalk, &walk);
}

void CollectorRoots::visitStacks(RootWalk& walk, bool currentSuspended) noexcept {
  const SchedulerStatics& s = ThreadScheduler::statics();
  const uint32_t current = s.current;
  for (uint32_t i = 0; i < kThreadTableCapacity; ++i) {
    const uint32_t thread = s.threadTable[i];
    if (thread == 0 || thread == current || thread == s.hostThread || !hasRun(thread)) continue;
    visitSuspendedWithStack(thread, walk);
  }
  // The host suspended inside managed code it entered (a delivery into the registry that
  // blocked): otherwise it waits in its own code and has no compiled frames.
  if (s.hostThread != 0 && current != s.hostThread) {
    const NativeCallStateStack* host = ThreadCallStates::of(s.hostThread);
    if (host != nullptr && !host->isBaseFrame(host->savedFrame)) visitSuspendedWithStack(s.hostThread, walk);
  }
  if (current != 0 && currentSuspended && current != s.hostThread) {
    visitSuspended(current, Zarn_nativeCallStateFrame, Zarn_nativeCallStateBase, walk);
  } else {
    visitFrames(FrameWalk::ofRunningThread(), walk, false);
  }
  ThreadCallStates::forEach(visitEntries, &walk);
}

void CollectorRoots::checkStacks(bool currentSuspended) noexcept {
  CheckWalk check;
  visitStacks(check, currentSuspended);
}

bool CollectorRoots::isValidReference(uint32_t value) noexcept {
  if (value == 0) return true;
  if ((value & 3) != 0) return false;
  if (const HeapChunk* chunk = Heap::chunkOf(value)) {
    if (!chunk->holds(value) || (value & (kBlockSize - 1)) != 0 || isFreeBlock(value)) return false;
  } else if ((headerWord(value) & zarn::romimage::kRomObjectFlags) != zarn::romimage::kRomObjectFlags) {
    return false;
  }
  const uint32_t vtable = vtableOf(value);
  if (vtable == 0 || (vtable & 1) != 0) return (headerWord(value) & 3) == 3;  // a chunk record or a C++ face
  const uint32_t record = wordAt(vtable);
  return record != 0 && (record & 3) == 0 && classRecord(record).vtable == vtable;
}

namespace {

// Which heap addresses start a block, built at the first question of each collection or
// compaction (block starts do not change while one runs): conservative words may point anywhere
// into the heap, and only a block start may be read as an object.
constexpr uint32_t kMaxStartBits = 2u << 20;  // 64 MiB of heap
constexpr uint32_t kMaxChunks = 32;
struct BlockStarts {
  uint32_t bits[kMaxStartBits / 32];
  struct Range {
    uint32_t first;
    uint32_t end;
    uint32_t index;
  } ranges[kMaxChunks];
  uint32_t rangeCount;
  bool valid;
};
BlockStarts gStarts{};

void buildBlockStarts() {
  BlockStarts& b = gStarts;
  b.rangeCount = 0;
  uint32_t index = 0;
  for (HeapChunk* chunk = HeapChunk::at(Heap::statics().chunks); chunk != nullptr; chunk = chunk->nextChunk()) {
    const uint32_t blocks = chunk->heapBytes / kBlockSize;
    if (b.rangeCount == kMaxChunks || index + blocks > kMaxStartBits) break;
    b.ranges[b.rangeCount++] = {chunk->first, chunk->end(), index};
    for (uint32_t i = 0; i < (blocks + 31) / 32; ++i) b.bits[index / 32 + i] = 0;
    for (uint32_t block = chunk->first; block < chunk->end(); block = blockEnd(block)) {
      const uint32_t n = index + (block - chunk->first) / kBlockSize;
      b.bits[n / 32] |= 1u << (n % 32);
    }
    index += (blocks + 31) & ~31u;
  }
  b.valid = true;
}

}  // namespace

struct HeapRanges {
  uint32_t first[kMaxChunks];
  uint32_t end[kMaxChunks];
  uint32_t count;
  bool overflow;
};
HeapRanges gRanges{};

void CollectorRoots::beginCollection() noexcept {
  gStarts.valid = false;
  gRanges.count = 0;
  gRanges.overflow = false;
  for (HeapChunk* chunk = HeapChunk::at(Heap::statics().chunks); chunk != nullptr; chunk = chunk->nextChunk()) {
    if (gRanges.count == kMaxChunks) {
      gRanges.overflow = true;
      break;
    }
    gRanges.first[gRanges.count] = chunk->first;
    gRanges.end[gRanges.count++] = chunk->end();
  }
}

bool CollectorRoots::inHeap(uint32_t address) noexcept {
  for (uint32_t i = 0; i < gRanges.count; ++i) {
    if (address - gRanges.first[i] < gRanges.end[i] - gRanges.first[i]) return true;
  }
  return gRanges.overflow && Heap::chunkOf(address) != nullptr;
}

bool CollectorRoots::isHeapObject(uint32_t value) noexcept {
  if (value == 0 || (value & (kBlockSize - 1)) != 0) return false;
  if (!gStarts.valid) buildBlockStarts();
  for (uint32_t i = 0; i < gStarts.rangeCount; ++i) {
    const auto& r = gStarts.ranges[i];
    if (value >= r.first && value < r.end) {
      const uint32_t n = r.index + (value - r.first) / kBlockSize;
      if ((gStarts.bits[n / 32] & (1u << (n % 32))) == 0) return false;
      return !isFreeBlock(value);
    }
  }
  return false;
}
