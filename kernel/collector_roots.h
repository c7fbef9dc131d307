#pragma once

// Every place that holds a reference the collector must keep alive and the compactor must
// update: the reference statics of the ROM image, the kernel's C++ statics and tables (through
// their visitRoots), the root table of other C++ globals, the heap's own statics, the frames of
// every managed thread as the call-site maps describe them, and the variables that natives
// registered on the native call state stack.
//
// A walk reports slots: words that hold a reference or 0. The frames of the running thread are
// those of FrameWalk::ofRunningThread, unless it is suspended in a switch (its context saved),
// when they start at its saved context like every other suspended thread's.

#include <cstdint>

class RootWalk {
 public:
  virtual ~RootWalk() = default;
  // A word that holds a reference or 0.
  virtual void slot(uint32_t* slot) noexcept = 0;
  // A registered interior pointer: entry[1] is the address of the native variable that holds an
  // address inside the object at entry[2].
  virtual void interior(uint32_t* entry) noexcept = 0;
  // A word of a frame that no call-site map describes (a thread suspended at a handler's entry):
  // it may hold a reference. A valid object it names stays alive and does not move.
  virtual void conservative(uint32_t value) noexcept = 0;
  // A frame other than a suspended thread's innermost one whose return address has no call-site
  // map entry of its own: the compiler left a call site out. Its words are then reported as
  // conservative ones, the safety net of ordinary runs; the map check stops on it.
  virtual void unmappedCallSite(uint32_t) noexcept {}
};

// C++ globals outside the kernel's own statics that hold references across allocations. Slots
// are added for the life of the program or removed again; visitors report a module's slots.
class RootTable {
 public:
  using Visitor = void (*)(uint32_t* slot, void* context);
  using VisitorFunction = void (*)(Visitor visit, void* context) noexcept;

  static constexpr uint32_t kCapacity = 64;

  // False when the table is full.
  static bool add(uint32_t* slot) noexcept;
  static void remove(uint32_t* slot) noexcept;
  static bool addVisitor(VisitorFunction function) noexcept;
  static void visit(Visitor visit, void* context) noexcept;
};

namespace CollectorRoots {

// Every root except the frames and the registered native variables.
void visitStatics(RootWalk& walk) noexcept;
// The frames of every thread that has run, and the registered native variables of the running
// thread. currentSuspended: the running thread's context is saved (a switch is under way).
void visitStacks(RootWalk& walk, bool currentSuspended) noexcept;

// The map-check mode: every reference slot that a call-site map names in any thread holds 0 or
// a valid object, and no map names a register its frame did not save; a violation stops the
// virtual machine (Kernel.fatalError).
void checkStacks(bool currentSuspended) noexcept;
// True for 0, an object of the heap (the start of an object block) or a ROM-like object with a
// consistent vtable.
bool isValidReference(uint32_t value) noexcept;
// True only for the start of an object block of the heap; reads nothing outside the heap.
bool isHeapObject(uint32_t value) noexcept;
// A collection or compaction starts: the blocks may have changed since the last one.
void beginCollection() noexcept;
// Whether an address lies in the heap area of a chunk (the chunk ranges as beginCollection
// found them). Objects elsewhere (the ROM image, code memory, C++ faces) are never marked,
// swept or moved.
bool inHeap(uint32_t address) noexcept;

}  // namespace CollectorRoots

extern "C" {
// Hooks of modules linked above the kernel (defined weak here, strong by the module): the
// reference list's head, and the references an image load holds.
uint32_t* ReferenceList_headSlot() noexcept;
void ImageRoots_visitRoots(RootTable::Visitor visit, void* context) noexcept;
}
