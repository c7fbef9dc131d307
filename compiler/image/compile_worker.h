#pragma once

// The compile of a suite runs on a worker thread of its own, with a large stack, while the
// managed thread that asked for it waits in a loop of short natives. The heap, the class
// registry and the collector serve one mutator at a time, so the two threads hand the
// processor over strictly ("the baton"): the virtual-machine thread starts or resumes the
// worker and waits until the worker gives the baton back, which it does at every progress
// step of the compile and at its end. Between two turns the managed caller runs Java code:
// it tells its listener the percent, other managed threads get their time slices, and the
// listener's answer goes back with the next turn (false cancels the session).
//
// During its turn the worker acts as the native of the waiting managed thread: it allocates,
// the collector may run on its stack, and finalizers run compiled code there. For that turn
// the system-stack words of the thread stacks describe the worker's stack (nesting 1, so
// that natives which ask for the system stack stay on it, and compiled code entered from C++
// checks the worker's limit); the pending exception and the heap's allocation mode belong to
// the compile and are swapped with the waiting side's at every hand-over.
//
// One compile at a time. A compile whose managed side gives up (its listener threw) or whose
// virtual machine shuts down while it waits for its turn is cancelled and run to its end, so
// that no worker stays blocked and the driver's compile lock is released.

#include <cstdint>
#include <functional>

#include "compiler/loader/app_class_loader.h"

namespace compiler {

class CompileWorker {
 public:
  // The compile itself: runs on the worker with the baton as its progress listener and
  // answers the final status.
  using Job = std::function<int32_t(ProgressListener& baton)>;

  // What a turn of the worker ended with.
  struct Turn {
    bool finished = false;
    int32_t percent = 0;  // the progress step reached, while not finished
    int32_t status = 0;   // the job's answer, once finished
  };

  static constexpr uint32_t kStackSize = 1024 * 1024;
  // Worker stack below the limit that compiled code checks: the C++ of the natives that
  // compiled code calls there, and the collector's reserved space.
  static constexpr uint32_t kStackReserve = 64 * 1024;

  // Starts a worker on the job and runs its first turn. False (nothing started) when a
  // compile is running already or no thread could be made.
  static bool start(Job job, Turn& turn) noexcept;
  // The next turn, the listener having answered goOn. False when no compile is running.
  static bool resume(bool goOn, Turn& turn) noexcept;
  // Cancels the running compile, if any: turns answered false until the job ends, then the
  // worker is joined.
  static void abandon() noexcept;
  // A worker exists (started and not yet joined).
  static bool active() noexcept;
};

}  // namespace compiler

extern "C" {
// Kernel shutdown: the compile a managed thread left waiting is cancelled and finished.
void CompileWorker_abandonAtShutdown() noexcept;
}
