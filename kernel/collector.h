#pragma once

// The interface of the heap's two registered workers, the mark-sweep collector and the
// compactor (Heap::registerCollector, Heap::registerCompactor). The heap calls them on the
// virtual-machine thread, at once, when an allocation fails, when managed or native code asks
// for a collection, and from the chunk operations; they allocate nothing.
class Collector {
 public:
  virtual ~Collector() = default;

  // One full run: a collection for the collector, a compaction for the compactor.
  virtual void collect() noexcept = 0;

  // At shutdown: finalizes every object still on the finalizable list (the compactor does
  // nothing here).
  virtual void runFinalizers() noexcept = 0;
};
