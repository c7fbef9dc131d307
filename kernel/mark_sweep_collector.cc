#include "kernel/mark_sweep_collector.h"

#include "kernel/class_registry.h"
#include "kernel/class_runtime.h"
#include "kernel/collector_call_site_maps.h"
#include "kernel/collector_roots.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/kernel_statics.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/object_layout.h"
#include "kernel/signature_coder.h"
#include "kernel/thread_scheduler.h"
#include "kernel/thread_stack.h"
#include "platform/debug_output.h"

extern "C" {
// The call-site map of the class initialisation routine, which runs as compiled code does
// (kernel/class_init.cc).
extern const uint32_t ClassRuntime_initializeClassMap[];
}

using namespace ObjectLayout;
using zarn::romimage::kMarkBit;
using zarn::romimage::kPinCountMask;

namespace {

// The reference list fields the collector uses (java/lang/ref/Reference).
constexpr uint32_t kReferent = 12;
constexpr uint32_t kNext = 16;
constexpr uint32_t kSavedReferent = 20;
constexpr uint32_t kWorkLink = 24;


struct CollectorState {
  MarkSweepCollector collector;
  CollectorModes modes;
  bool collecting = false;
  bool currentSuspended = false;
  uint32_t referenceChain = 0;  // detached references, linked through their work links
  uint16_t finalizeName = 0;
  uint16_t finalizeSignature = 0;
};
CollectorState gState;

bool isMarked(uint32_t object) { return (headerWord(object) & kMarkBit) != 0; }

// Marking follows heap objects only: everything outside the heap counts as marked.
bool needsMark(uint32_t object) { return object != 0 && CollectorRoots::inHeap(object) && !isMarked(object); }

int32_t mapEntry(uint32_t position) {
  return *reinterpret_cast<const int16_t*>(static_cast<uintptr_t>(position - kMapEntryOffset));
}

// A lock word names a VMThread or a Monitor; ROM-style lock counts ((n << 1) | 1) name nothing.
bool lockTarget(uint32_t lock) { return lock != 0 && (lock & 3) == 0; }

class MarkWalk final : public RootWalk {
 public:
  // Roots may name objects outside the heap (ROM-like ones, which count as marked); only heap
  // objects are marked.
  void slot(uint32_t* slot) noexcept override { markRoot(*slot); }
  void interior(uint32_t* entry) noexcept override { markRoot(entry[2]); }
  static void markRoot(uint32_t object) { MarkSweepCollector::markIfUnmarked(object); }
  void conservative(uint32_t value) noexcept override {
    if (CollectorRoots::isHeapObject(value)) MarkSweepCollector::markIfUnmarked(value);
  }
};

uint32_t& word(uint32_t object, uint32_t offset) { return wordAt(object + offset); }

// Weak references: the list is taken off its head; every reference with a referent hides it in
// its saved-referent word, so that marking does not see it, and joins the work chain.
void detachReferences() {
  gState.referenceChain = 0;
  uint32_t* head = ReferenceList_headSlot();
  if (head == nullptr) return;
  uint32_t reference = *head;
  *head = 0;
  uint32_t last = 0;
  while (reference != 0) {
    const uint32_t next = word(reference, kNext);
    word(reference, kNext) = 0;
    const uint32_t referent = word(reference, kReferent);
    if (referent != 0) {
      word(reference, kSavedReferent) = referent;
      word(reference, kReferent) = 0;
      word(reference, kWorkLink) = 0;
      if (last == 0) {
        gState.referenceChain = reference;
      } else {
        word(last, kWorkLink) = reference;
      }
      last = reference;
    }
    reference = next;
  }
}

// After marking: a reference whose object and referent both survive gets its referent back and
// is listed again, in chain order; the others stay cleared and leave the list.
void reattachReferences() {
  uint32_t* head = ReferenceList_headSlot();
  uint32_t last = 0;
  for (uint32_t reference = gState.referenceChain; reference != 0;) {
    const uint32_t next = word(reference, kWorkLink);
    const uint32_t referent = word(reference, kSavedReferent);
    word(reference, kWorkLink) = 0;
    word(reference, kSavedReferent) = 0;
    if (isMarked(reference) && !needsMark(referent)) {
      word(reference, kReferent) = referent;
      if (last == 0) {
        *head = reference;
      } else {
        word(last, kNext) = reference;
      }
      last = reference;
    }
    reference = next;
  }
  gState.referenceChain = 0;
}

// The code of the object's finalize(): the first class up the chain that declares it.
uint32_t finalizerCode(uint32_t object) {
  for (uint32_t record = classOf(object); record != 0; record = classRecord(record).superclass) {
    const uint32_t code = ClassRuntime::methodCode(record, gState.finalizeName, gState.finalizeSignature);
    if (code != 0) return code;
  }
  return 0;
}

// Walks the finalizable list: unmarked objects are finalized and unlinked, marked ones stay in
// order. Finalized objects stay unmarked: the sweep that follows frees them.
uint32_t finalizeUnmarked(uint32_t head, uint32_t tail, bool all) {
  HeapStatics& h = Heap::statics();
  uint32_t first = tail;
  uint32_t* cell = &first;
  uint32_t object = head;
  while (object != 0) {
    const uint32_t next = Heap::finalizerLink(object);
    if (all || !isMarked(object)) {
      wordAt(object + Heap::finalizerLinkOffset(object)) = 0;
      const uint32_t code = finalizerCode(object);
      if (code != 0) {
        h.finalizing = 1;
        NativeCall::callManaged(code, {object});
        h.finalizing = 0;
        Throw::takePending();  // what a finalizer throws goes nowhere
      }
    } else {
      *cell = object;
      cell = &wordAt(object + Heap::finalizerLinkOffset(object));
    }
    object = next;
  }
  *cell = tail;
  return first;
}

void finalizeUnreachable(bool all) {
  HeapStatics& h = Heap::statics();
  ThreadStackStatics& stacks = ThreadStack::statics();
  const uint32_t systemStackTop = stacks.systemStackTop;
  // The list is taken off its head while finalizers run: none of them sees it half walked.
  const uint32_t head = h.finalizableList;
  h.finalizableList = 0;
  const uint32_t kept = finalizeUnmarked(head, 0, all);
  // Objects that finalizers made meanwhile were refused, so nothing joined the list.
  h.finalizableList = kept;
  stacks.systemStackTop = systemStackTop;
}

// Nothing is collected from C++ that runs without a thread set-up (before kernel start).
bool canCollect() { return !gState.collecting && Heap::statics().finalizing == 0; }

void markRoots() {
  MarkWalk walk;
  CollectorRoots::visitStatics(walk);
  CollectorRoots::visitStacks(walk, gState.currentSuspended);
}

}  // namespace

CollectorModes& MarkSweepCollector::modes() noexcept { return gState.modes; }

bool MarkSweepCollector::collecting() noexcept { return gState.collecting; }

void MarkSweepCollector::setCurrentSuspended(bool suspended) noexcept { gState.currentSuspended = suspended; }

bool MarkSweepCollector::collectingSuspendedThread() noexcept { return gState.currentSuspended; }

void MarkSweepCollector::collect() noexcept {
  if (!canCollect()) return;
  gState.collecting = true;
  const bool reserve = ThreadStack::statics().currentLimit != 0;
  if (reserve) ThreadStack::useRuntimeReservedStackSpace();
  CollectorRoots::beginCollection();
  if (gState.modes.mapCheck) CollectorRoots::checkStacks(gState.currentSuspended);
  detachReferences();
  markRoots();
  reattachReferences();
  finalizeUnreachable(false);
  sweep();
  if (reserve) ThreadStack::releaseReservedStackSpace();
  gState.collecting = false;
}

void MarkSweepCollector::runFinalizers() noexcept {
  if (!canCollect()) return;
  gState.collecting = true;
  finalizeUnreachable(true);
  gState.collecting = false;
}

void MarkSweepCollector::markIfUnmarked(uint32_t object) noexcept {
  if (needsMark(object)) mark(object);
}

// Deutsch-Schorr-Waite marking. The path back to the root runs through the words being
// scanned: word 0 of an object whose fields are scanned holds its map position, the field or
// element being followed holds the parent link, whose low two bits tell where it was taken from
// (0 a field, 1 an array element, 2 the lock word, 3 word 0 while the class record is visited).
// An array being scanned holds 2n + 1 in its length word, which ends the element scan.
void MarkSweepCollector::mark(uint32_t root) noexcept {
  enum Phase { kVisit, kFields, kElements, kRetreat };
  uint32_t parent = 0;
  uint32_t current = root;
  uint32_t position = 0;
  Phase phase = kVisit;
  for (;;) {
    switch (phase) {
      case kVisit: {
        uint32_t& header = wordAt(current + kHeaderWordOffset);
        // A free block named by a stale word is not an object: nothing to mark.
        if (isFreeBlock(current)) {
          phase = kRetreat;
          break;
        }
        header |= kMarkBit;
        const uint32_t vtable = vtableOf(current);
        const uint32_t record = wordAt(vtable);
        if (needsMark(record)) {
          wordAt(current) = parent;
          parent = current | 3;
          current = record;
          break;
        }
        const uint32_t lock = word(current, kLockWordOffset);
        if (lockTarget(lock) && needsMark(lock)) {
          word(current, kLockWordOffset) = parent;
          parent = current | 2;
          current = lock;
          break;
        }
        const uint32_t sizeWord = zarn::romimage::VtableView(vtable).sizeWord();
        if (isReferenceArraySizeWord(sizeWord)) {
          const uint32_t length = static_cast<uint32_t>(arrayLength(current));
          arrayLength(current) = static_cast<int32_t>(2 * length + 1);
          position = current + kArrayElementsOffset + 4 * length - 4;
          phase = kElements;
        } else if (isArraySizeWord(sizeWord)) {
          phase = kRetreat;
        } else {
          position = vtable;
          phase = kFields;
        }
        break;
      }
      case kFields: {
        const int32_t entry = mapEntry(position);
        if (entry <= 0) {
          wordAt(current) = position - static_cast<uint32_t>(entry);
          phase = kRetreat;
          break;
        }
        uint32_t& field = word(current, static_cast<uint32_t>(entry));
        const uint32_t target = field;
        if (needsMark(target)) {
          wordAt(current) = position;
          field = parent;
          parent = current;
          current = target;
          phase = kVisit;
        } else {
          position -= 2;
        }
        break;
      }
      case kElements: {
        const uint32_t w = wordAt(position);
        if ((w & 1) != 0) {
          wordAt(position) = w >> 1;
          current = position - kArrayLengthOffset;
          phase = kRetreat;
        } else if (needsMark(w)) {
          wordAt(position) = parent;
          parent = position | 1;
          current = w;
          phase = kVisit;
        } else {
          position -= 4;
        }
        break;
      }
      case kRetreat: {
        if (parent == 0) return;
        const uint32_t p = parent & ~3u;
        switch (parent & 3) {
          case 0: {
            position = wordAt(p);
            uint32_t& field = word(p, static_cast<uint32_t>(mapEntry(position)));
            parent = field;
            field = current;
            current = p;
            position -= 2;
            phase = kFields;
            break;
          }
          case 1:
            parent = wordAt(p);
            wordAt(p) = current;
            position = p - 4;
            phase = kElements;
            break;
          case 2:
            parent = word(p, kLockWordOffset);
            word(p, kLockWordOffset) = current;
            current = p;
            phase = kVisit;
            break;
          default:
            parent = wordAt(p);
            wordAt(p) = classRecord(current).vtable;
            current = p;
            phase = kVisit;
            break;
        }
        break;
      }
    }
  }
}

void MarkSweepCollector::sweep() noexcept {
  HeapStatics& h = Heap::statics();
  const uint32_t sentinel = h.sentinel;
  uint32_t head = sentinel;
  uint32_t* tail = &head;
  uint32_t allocated = 0;
  for (HeapChunk* chunk = HeapChunk::at(h.chunks); chunk != nullptr; chunk = chunk->nextChunk()) {
    chunk->pinnedArea = 0;
    uint32_t openFree = 0;  // the free block that the next garbage joins
    const uint32_t end = chunk->end();
    for (uint32_t block = chunk->first; block < end;) {
      const uint32_t next = blockEnd(block);
      uint32_t& header = wordAt(block + kHeaderWordOffset);
      if (!isFreeBlock(block) && (header & kMarkBit) != 0) {
        header &= ~kMarkBit;
        if ((header & kPinCountMask) != 0) chunk->pinnedArea = 1;
        allocated += next - block;
        openFree = 0;
      } else if (openFree != 0) {
        freeBlockSize(openFree) += next - block;
      } else {
        writeFreeBlock(block, next - block, sentinel);
        *tail = block;
        tail = &freeBlockNext(block);
        openFree = block;
      }
      block = next;
    }
  }
  *tail = sentinel;
  Heap::resetFreeList(head);
  h.bytesAllocated = allocated;
}

void MarkSweepCollector::install() noexcept {
  CallSiteMaps::reset();
  CallSiteMaps::addCodeMapList(VMGlobals::header().codeMapList);
  CallSiteMaps::add(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ClassRuntime_initializeClassMap)));
  gState.collecting = false;
  gState.currentSuspended = false;
  gState.finalizeName = ClassRuntime::methodNameTable().lookup("finalize", false);
  SignatureCoder coder(ClassRegistry::global());
  coder.reset();
  coder.endParameters();
  gState.finalizeSignature = static_cast<uint16_t>(coder.finish());
  Heap::statics().collector = nullptr;
  Heap::registerCollector(&gState.collector);
  Heap::statics().stress = gState.modes.stress ? 1 : 0;
}

// A pre-emption poll took the slow path: the running thread's context is saved. In the stress
// mode the heap is collected and compacted here, and the flag stays set so that the next poll
// comes back.
extern "C" void MarkSweepCollector_atPreemption() noexcept {
  if (!gState.modes.stress || gState.collecting) return;
  gState.currentSuspended = true;
  Heap::collectIfLow(100);
  gState.currentSuspended = false;
  ThreadScheduler_preemptionFlag = 1;
}

// A thread stops at a switch (its context saved): the map-check mode checks every slot.
extern "C" void MarkSweepCollector_atThreadStop() noexcept {
  if (!gState.modes.mapCheck || gState.collecting) return;
  CollectorRoots::checkStacks(true);
}

extern "C" void MarkSweepCollector_install() noexcept { MarkSweepCollector::install(); }
