#pragma once

// The heap's registered compactor: runs right after a mark-sweep collection, when every block
// is live or free, and slides the movable objects of each chunk towards its start or drops
// small ones into gaps left earlier in the heap (in front of pinned objects and at chunk ends).
// References are found by threading (Jonkers): every slot that refers to a movable object is
// chained through that object's header word, so the two passes over the heap need no table
// per object, only a six-entry gap table.
//
// Objects with a nonzero pin count and ROM-like objects never move. Registered interior
// pointers of natives are turned into offsets before the moves and back afterwards, so they
// point into the same place of the moved object.

#include <cstdint>

#include "kernel/collector.h"

class Compactor final : public Collector {
 public:
  void collect() noexcept override;
  void runFinalizers() noexcept override {}

  static void install() noexcept;
  static void compact() noexcept;

  // The gap table (six {size, start, sequence} entries), exposed for tests.
  static constexpr uint32_t kGapEntries = 6;
  static void recordGap(uint32_t start, uint32_t size, bool fill) noexcept;
  static uint32_t takeGap(uint32_t size) noexcept;
  static void flushGaps(bool fill) noexcept;
  static uint32_t largestGap() noexcept;
};

extern "C" void Compactor_install() noexcept;
