#pragma once

// The heap's registered collector: a stop-the-world mark-sweep collection on the
// virtual-machine thread. Marking reverses pointers (no recursion and no mark stack), weak
// references whose referents die are cleared, unreachable objects of finalizable classes are
// finalized once and freed, and the sweep rebuilds a coalesced free list in chunk order.
//
// Finalizers run inside the collection and must not allocate: while they run the heap refuses
// every allocation (a finalizer that tries gets the preallocated OutOfMemoryError and an
// assertion line on the debug output) and ignores collection requests, so the heap stays
// consistent.

#include <cstdint>

#include "kernel/collector.h"

// The kernel's collection modes, switched by the start options "-Xgcstress" and "-Xgcmapcheck".
struct CollectorModes {
  // Collect and compact at every allocation and at every pre-emption poll.
  bool stress = false;
  // Check every reference slot that a call-site map names whenever a thread stops.
  bool mapCheck = false;
};

class MarkSweepCollector final : public Collector {
 public:
  void collect() noexcept override;
  void runFinalizers() noexcept override;

  // Registers the ROM image's call-site maps and the collector (kernel start).
  static void install() noexcept;

  // Marks everything reachable from the object (pointer reversal).
  static void mark(uint32_t object) noexcept;
  static void markIfUnmarked(uint32_t object) noexcept;
  // The sweep: every unmarked block becomes free, marks are cleared, the free list is rebuilt.
  static void sweep() noexcept;

  // A collection is running (requests made meanwhile are ignored).
  static bool collecting() noexcept;
  // The running thread's context is saved (a switch under way): its frames start there.
  static void setCurrentSuspended(bool suspended) noexcept;
  static bool collectingSuspendedThread() noexcept;

  static CollectorModes& modes() noexcept;
};

extern "C" {
// Kernel start: after the thread set-up, before the compactor.
void MarkSweepCollector_install() noexcept;
// The stress and map-check hooks: a pre-emption poll took the slow path (the running thread's
// context is saved), and a thread stops at a switch.
void MarkSweepCollector_atPreemption() noexcept;
void MarkSweepCollector_atThreadStop() noexcept;
}
