/*
 * Implements the monitor operations on MonitorObject and VMThread fields: acquire and release keep
 * the owner, the owner's held list and the entry queue consistent, with priority raises recorded
 * in kPriorityRaised and undone on release. The wait steps and notifications move threads between
 * the wait queue, the timer and the ready queue, and the waiter always re-acquires through
 * acquire. The extern "C" bodies forward to the static methods, joining a 64-bit timeout passed as
 * two words.
 */
#include "kernel/monitor.h"

#include "kernel/heap.h"
#include "kernel/native_call.h"
#include "kernel/object_layout.h"
#include "kernel/thread_scheduler.h"
#include "kernel/vm_thread.h"

namespace {

VMThreadObject& T(uint32_t thread) { return VMThread::at(thread); }
MonitorObject& M(uint32_t monitor) { return Monitor::at(monitor); }

// The high word goes above the low one: low 5 and high 1 give 4294967301 microseconds.
int64_t joinHalves(uint32_t low, uint32_t high) {
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

bool ownedByCurrent(uint32_t monitor) { return M(monitor).owner == ThreadScheduler::current(); }

// The new owner goes ahead of the monitors it already holds.
void pushHeld(uint32_t monitor, uint32_t thread) {
  // The held list is last-in first-out; release walks it to recompute the owner's priority.
  M(monitor).nextHeld = T(thread).heldMonitors;
  T(thread).heldMonitors = monitor;
}

void unlinkHeld(uint32_t monitor, uint32_t thread) {
  // Walking through the cell pointer unlinks the head and an inner monitor alike; a monitor that
  // is not found leaves the list unchanged.
  for (uint32_t* cell = &T(thread).heldMonitors; *cell != 0; cell = &M(*cell).nextHeld) {
    if (*cell == monitor) {
      *cell = M(monitor).nextHeld;
      break;
    }
  }
  M(monitor).nextHeld = 0;
}

}  // namespace

uint32_t Monitor::create() noexcept { return Heap::newObject(ThreadScheduler::setup().monitorClass); }

bool Monitor::isMonitor(uint32_t object) noexcept {
  return object != 0 &&
         ObjectLayout::vtableOf(object) == ObjectLayout::classRecord(ThreadScheduler::setup().monitorClass).vtable;
}

void Monitor::acquire(uint32_t monitor, uint32_t thread) noexcept {
  // Ownership by the same thread is not checked here: enterFor handles that case before calling.
  if (M(monitor).flags & kOwned) {
    // Priority inheritance along the chain of owners, each blocked on the next monitor.
    const int32_t p = T(thread).effectivePriority;
    for (uint32_t x = monitor; x != 0;) {
      const uint32_t owner = M(x).owner;
      // The chain stops at a free monitor or at an owner already running at least as high, so no
      // priority is ever lowered here.
      if (owner == 0 || p <= T(owner).effectivePriority) break;
      // The flag makes release recompute the owner's priority once it lets this monitor go.
      M(x).flags = static_cast<int8_t>(M(x).flags | kPriorityRaised);
      ThreadScheduler::changePriority(owner, p);
      x = T(owner).enteringMonitor;
    }
    // The thread is not made owner here: release sets owner and pushes the held entry when it
    // hands the monitor over.
    ThreadScheduler::enqueueEntrant(thread, monitor);
    ThreadScheduler::blockCurrent();
    return;
  }
  M(monitor).flags = static_cast<int8_t>(M(monitor).flags | kOwned);
  M(monitor).owner = thread;
  pushHeld(monitor, thread);
}

void Monitor::enterFor(uint32_t monitor, uint32_t thread) noexcept {
  if (M(monitor).owner == thread) {
    // The cap keeps the count within the int16_t recursion field.
    if (M(monitor).recursion == kMaxRecursion) {
      ThreadScheduler::raise(ThreadError::kLockCountExceeded);
      return;
    }
    ++M(monitor).recursion;
    return;
  }
  acquire(monitor, thread);
  // A blocked thread gets the monitor with recursion 0 when it is handed over.
  if (M(monitor).owner == thread) M(monitor).recursion = 0;
}

void Monitor::enter(uint32_t monitor) noexcept { enterFor(monitor, ThreadScheduler::current()); }

void Monitor::release(uint32_t monitor) noexcept {
  const uint32_t current = ThreadScheduler::current();
  unlinkHeld(monitor, current);
  // The released monitor is already unlinked, so only the first entrants of monitors still held
  // count: base 5 with one held monitor whose first entrant has priority 8 gives 8.
  if (M(monitor).flags & kPriorityRaised) {
    M(monitor).flags = static_cast<int8_t>(M(monitor).flags & ~kPriorityRaised);
    int32_t p = T(current).basePriority;
    for (uint32_t held = T(current).heldMonitors; held != 0; held = M(held).nextHeld) {
      const uint32_t first = M(held).entryQueue;
      if (first != 0 && T(first).effectivePriority > p) p = T(first).effectivePriority;
    }
    ThreadScheduler::changePriority(current, p);
  }
  // The next owner starts at recursion 0.
  M(monitor).recursion = 0;
  if (const uint32_t next = M(monitor).entryQueue; next != 0) {
    M(monitor).entryQueue = T(next).entryNext;
    T(next).entryNext = 0;
    T(next).enteringMonitor = 0;
    // kOwned stays set through the handover, so no other thread can take the monitor in between.
    M(monitor).owner = next;
    pushHeld(monitor, next);
    ThreadScheduler::makeReady(next);
  } else {
    M(monitor).owner = 0;
    M(monitor).flags = static_cast<int8_t>(M(monitor).flags & ~kOwned);
  }
}

void Monitor::exit(uint32_t monitor) noexcept {
  if (!ownedByCurrent(monitor)) {
    ThreadScheduler::raise(ThreadError::kIllegalMonitorState);
    return;
  }
  // Recursion counts entries beyond the first, so 0 means this exit is the last.
  if (M(monitor).recursion == 0) {
    release(monitor);
    // A reschedule point: a thread the release made ready may run now.
    ThreadScheduler::yieldCurrent();
  } else {
    --M(monitor).recursion;
  }
}

bool Monitor::exitIfOwner(uint32_t monitor) noexcept {
  if (!ownedByCurrent(monitor)) return false;
  exit(monitor);
  return true;
}

void Monitor::notifyOne(uint32_t monitor) noexcept {
  if (!ownedByCurrent(monitor)) {
    ThreadScheduler::raise(ThreadError::kIllegalMonitorState);
    return;
  }
  // The waiter is not made owner; it re-acquires in endWait once it runs.
  const uint32_t waiter = M(monitor).waitQueue;
  if (waiter == 0) return;
  M(monitor).waitQueue = T(waiter).waitNext;
  T(waiter).waitNext = 0;
  T(waiter).waitingMonitor = 0;
  // The notifier keeps its place in the ready queue with the waiter's priority until it
  // releases the monitor.
  const uint32_t current = ThreadScheduler::current();
  if (T(current).effectivePriority < T(waiter).effectivePriority) {
    M(monitor).flags = static_cast<int8_t>(M(monitor).flags | kPriorityRaised);
    T(current).effectivePriority = T(waiter).effectivePriority;
  }
  // A timed waiter is also taken off the timer so the time-out cannot wake it a second time.
  ThreadScheduler::removeTimer(waiter);
  ThreadScheduler::makeReady(waiter);
}

void Monitor::notifyAll(uint32_t monitor) noexcept {
  // An empty wait queue returns before the ownership check, so a non-owner raises nothing in that
  // case.
  if (M(monitor).waitQueue == 0) return;
  if (!ownedByCurrent(monitor)) {
    ThreadScheduler::raise(ThreadError::kIllegalMonitorState);
    return;
  }
  while (M(monitor).waitQueue != 0) notifyOne(monitor);
}

int32_t Monitor::beginWait(uint32_t monitor, int64_t timeoutMicros, bool interruptible) noexcept {
  const uint32_t current = ThreadScheduler::current();
  if (M(monitor).owner != current) {
    ThreadScheduler::raise(ThreadError::kIllegalMonitorState);
    return -1;
  }
  // Captured before release resets recursion to 0, so the caller can restore it after endWait.
  const int32_t saved = M(monitor).recursion;
  // Returning here leaves the monitor owned and nothing queued.
  if (interruptible && T(current).interrupted) return -1;
  T(current).interruptibleWait = interruptible ? 1 : 0;
  ThreadScheduler::enqueueWaiter(current, monitor);
  // A timeout of 0 sets no timer: the thread waits until notified, interrupted or signalled.
  if (timeoutMicros != 0) ThreadScheduler::wakeAfter(current, timeoutMicros);
  release(monitor);
  ThreadScheduler::blockCurrent();
  return saved;
}

void Monitor::endWait(uint32_t monitor, int64_t timeoutMicros) noexcept {
  const uint32_t current = ThreadScheduler::current();
  // After a time-out the thread may still be queued; a notify, an interrupt or a Signal took
  // it off already.
  if (timeoutMicros != 0 && T(current).waitingMonitor == monitor) ThreadScheduler::removeWaiter(current, monitor);
  T(current).interruptibleWait = 0;
  // The monitor may have a new owner meanwhile, in which case the thread blocks again as an
  // entrant.
  acquire(monitor, current);
}

bool Monitor::hasWaiters(uint32_t monitor) noexcept { return M(monitor).waitQueue != 0; }

// --- Natives ---

extern "C" {

void Monitor_notifyOneBody(uint32_t monitor) noexcept { Monitor::notifyOne(monitor); }

void Monitor_notifyAllBody(uint32_t monitor) noexcept { Monitor::notifyAll(monitor); }

// The 64-bit timeout arrives as two words after the monitor; a nonzero word selects an
// interruptible wait.
int32_t Monitor_beginWaitBody(uint32_t monitor, uint32_t timeoutLow, uint32_t timeoutHigh,
                              int32_t interruptible) noexcept {
  return Monitor::beginWait(monitor, joinHalves(timeoutLow, timeoutHigh), interruptible != 0);
}

void Monitor_enterStep(uint32_t monitor) noexcept { Monitor::enter(monitor); }

void Monitor_exitStep(uint32_t monitor) noexcept { Monitor::exit(monitor); }

void Monitor_endWaitStep(uint32_t monitor, uint32_t timeoutLow, uint32_t timeoutHigh) noexcept {
  Monitor::endWait(monitor, joinHalves(timeoutLow, timeoutHigh));
}

}  // extern "C"

ZARN_NATIVE_ENTRY(Monitor_notifyOne, Monitor_notifyOneBody, 0)
ZARN_NATIVE_ENTRY(Monitor_notifyAll, Monitor_notifyAllBody, 0)
ZARN_NATIVE_ENTRY(Monitor_beginWait, Monitor_beginWaitBody, 0)
