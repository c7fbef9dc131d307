/*
 * Implements the kernel side of managed threads over VMThreadObject records, each named by its
 * 32-bit address. Each operation edits the record's fields and then leaves queueing and switching
 * to ThreadScheduler. A record is filled by init and setPriorityFields and registered by
 * checkRunnable. start then moves it from created to started, gives it a pinned stack and makes it
 * ready, and terminate undoes the live count, the queue places and the registration. Methods that
 * allocate first add the local handle to a NativeReferenceScope so the collector can see and
 * update it.
 */
#include "kernel/vm_thread.h"

#include "kernel/heap.h"
#include "kernel/monitor.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/object_layout.h"
#include "kernel/signal.h"
#include "kernel/thread_call_states.h"
#include "kernel/thread_scheduler.h"
#include "kernel/thread_stack.h"

namespace {

// Shorthand for VMThread::at. The handle is the record's own address, so each call reads the
// record at the handle's current value.
VMThreadObject& T(uint32_t thread) { return VMThread::at(thread); }

}  // namespace

uint32_t VMThread::ofJavaThread(uint32_t javaThread) noexcept {
  // A null java/lang/Thread gives 0 instead of reading a field at a small address.
  return javaThread == 0 ? 0 : ObjectLayout::wordAt(javaThread + kJavaThreadVMThreadOffset);
}

void VMThread::init(uint32_t thread, uint32_t javaThread, uint32_t runTarget) noexcept {
  // The target is reached through java/lang/Thread.run; the record keeps only the thread.
  static_cast<void>(runTarget);
  T(thread).thread = javaThread;
  // -1 marks the record as not yet in the thread table; checkRunnable registers it.
  T(thread).tableIndex = -1;
  const uint32_t current = ThreadScheduler::current();
  // The new thread takes its creator's execution context. With no current thread it gets 0.
  T(thread).executionContext = current != 0 ? T(current).executionContext : 0;
  NativeReferenceScope scope;
  scope.add(&thread);
  const uint32_t monitor = Monitor::create();
  // A failed creation leaves joinMonitor unset; terminate checks for 0 and then wakes no joiners.
  if (monitor != 0) T(thread).joinMonitor = monitor;
}

void VMThread::setPriorityFields(uint32_t thread, int32_t priority) noexcept {
  VMThreadObject& t = T(thread);
  t.basePriority = t.effectivePriority = t.reportedPriority = priority;
}

void VMThread::checkRunnable(uint32_t thread) noexcept {
  // A record without a java/lang/Thread is neither registered nor an error. A failed registration
  // is raised as java/lang/Error.
  if (T(thread).thread == 0) return;
  if (!ThreadScheduler::registerThread(thread)) ThreadScheduler::raise(ThreadError::kError);
}

void VMThread::start(uint32_t thread, bool reschedule) noexcept {
  // Only kCreated may start, so a second start finds kStarted or a later state and raises
  // IllegalThreadStateException.
  if (T(thread).state != ThreadState::kCreated) {
    ThreadScheduler::raise(ThreadError::kIllegalThreadState);
    return;
  }
  // The state changes before the stack is allocated, so a start whose allocation fails cannot be
  // repeated.
  T(thread).state = ThreadState::kStarted;
  NativeReferenceScope scope;
  scope.add(&thread);
  if (!allocateStack(thread)) return;
  // Live from here to its end: a thread that never got its stack never runs, so it cannot end
  // and must not keep the run going.
  ++ThreadScheduler::statics().liveCount;
  ThreadScheduler::makeReady(thread);
  if (reschedule) ThreadScheduler::yieldCurrent();
}

bool VMThread::allocateStack(uint32_t thread) noexcept {
  NativeReferenceScope scope;
  scope.add(&thread);
  // If the call-state block fails, nothing else is allocated and the thread keeps no stack.
  if (!ThreadCallStates::allocate(thread)) return false;
  const ThreadStackStatics& stacks = ThreadStack::statics();
  // The array is pinned because stackTop, stackLimit and the saved pointer are raw addresses into
  // its bytes.
  Heap::pinNextAllocation();
  const uint32_t storage = Heap::newArray(static_cast<int32_t>(stacks.initialStackSize), stacks.byteArrayClass);
  if (storage == 0) return false;
  const uint32_t first = storage + ObjectLayout::kArrayElementsOffset;
  // The record is read only after the allocation, through the handle the scope kept up to date.
  VMThreadObject& t = T(thread);
  t.stackStorage = storage;
  // Example: a 4096-byte array whose elements begin at first gives stackTop = first + 4096, and
  // frames may go down to first + kRuntimeReservedStackSpace.
  t.stackTop = first + static_cast<uint32_t>(ObjectLayout::arrayLength(storage));
  t.stackLimit = first + ThreadStack::kRuntimeReservedStackSpace;
  // The saved pointer starts at the top of the empty stack, where prepareInitialFrame builds the
  // first context.
  t.savedStackPointer = t.stackTop;
  ThreadScheduler::prepareInitialFrame(thread);
  return true;
}

void VMThread::terminate(uint32_t thread) noexcept {
  // The joiners re-enter the join monitor themselves; the ending thread need not own it.
  if (const uint32_t joinMonitor = T(thread).joinMonitor; joinMonitor != 0) {
    ThreadScheduler::wakeAllWaiters(joinMonitor);
  }
  // Only a thread that got its stack at its start was counted live.
  if (T(thread).stackStorage != 0) --ThreadScheduler::statics().liveCount;
  // The count is decremented before the field is cleared, so a second terminate finds 0 and does
  // not decrement again.
  T(thread).stackStorage = 0;
  T(thread).state = ThreadState::kEnded;
  ThreadScheduler::removeReady(thread);
  ThreadScheduler::removeTimer(thread);
  ThreadScheduler::unregister(thread);
  // In no queue any more: the switch never comes back to it.
  if (ThreadScheduler::isCurrent(thread)) ThreadScheduler::yieldCurrent();
}

bool VMThread::isAlive(uint32_t thread) noexcept {
  const uint32_t state = static_cast<uint32_t>(T(thread).state);
  // A state of 32 or more, or a negative state once cast to unsigned, counts as not alive.
  // Example: kBlocked tests bit 2 of 0x6E, which is set; kEnded tests bit 4, where 0x6E >> 4 = 6
  // and 6 & 1 = 0, so it is not alive.
  return state < 32 && ((ThreadState::kAliveMask >> state) & 1) != 0;
}

void VMThread::interrupt(uint32_t thread) noexcept {
  VMThreadObject& t = T(thread);
  t.interrupted = 1;
  // Only a blocked thread in an interruptible wait is woken. Any other thread just carries the
  // flag, which sleep and interrupted() read later.
  if (t.interruptibleWait && t.state == ThreadState::kBlocked) ThreadScheduler::wakeInterrupted(thread);
}

bool VMThread::interrupted() noexcept {
  VMThreadObject& t = T(ThreadScheduler::current());
  // Test and clear, so a second call returns false unless the thread was interrupted again.
  const bool was = t.interrupted != 0;
  t.interrupted = 0;
  return was;
}

void VMThread::sleep(int64_t micros) noexcept {
  const uint32_t thread = ThreadScheduler::current();
  // The caller reports a pending interrupt; the flag stays set for it.
  if (T(thread).interrupted) return;
  // The wait is made interruptible and the timer is set before blocking, because a blocked thread
  // runs no further code until it is woken.
  T(thread).interruptibleWait = 1;
  ThreadScheduler::wakeAfter(thread, micros);
  ThreadScheduler::blockCurrent();
}

void VMThread::yield() noexcept {
  // The requeue comes before the switch request, so the switch sees the current thread behind its
  // peers.
  ThreadScheduler::requeue(ThreadScheduler::current());
  ThreadScheduler::yieldCurrent();
}

void VMThread::setPriority(uint32_t thread, int32_t priority) noexcept {
  VMThreadObject& t = T(thread);
  // An equal base priority changes nothing and causes no switch, even when the effective priority
  // is raised.
  if (priority == t.basePriority) return;
  t.basePriority = t.effectivePriority = t.reportedPriority = priority;
  // Only a thread in the ready queue must move to its new place. The current thread then yields,
  // so the new order takes effect.
  if (t.inReadyQueue) {
    ThreadScheduler::requeue(thread);
    ThreadScheduler::yieldCurrent();
  }
}

uint32_t VMThread::currentJavaThread() noexcept {
  const uint32_t current = ThreadScheduler::current();
  // 0 when no thread is current.
  return current != 0 ? T(current).thread : 0;
}

uint32_t VMThread::getAsyncNativeState(uint32_t thread) noexcept {
  // Made once; later calls return the stored Signal.
  if (const uint32_t state = T(thread).asyncNativeState; state != 0) return state;
  NativeReferenceScope scope;
  scope.add(&thread);
  Heap::pinNextAllocation();
  const uint32_t state = Signal::create();
  // On failure nothing is stored, so the next call tries again.
  if (state != 0) T(thread).asyncNativeState = state;
  return state;
}

uint32_t VMThread::createHostThread() noexcept {
  uint32_t host = Heap::newObject(ThreadScheduler::setup().vmThreadClass);
  if (host == 0) return 0;
  NativeReferenceScope scope;
  scope.add(&host);
  // The host thread uses the stack already in use, so it has no stackStorage; it is never counted
  // live, and terminate does not uncount it.
  const uint32_t top = ThreadStack::outermostFrame();
  T(host).stackTop = top;
  // Example: top 100000, allowance 4096 and reserve 552 give a limit of 100000 - 4096 + 552 =
  // 96456.
  T(host).stackLimit = top - ThreadStack::statics().hostStackAllowance + ThreadStack::kRuntimeReservedStackSpace;
  T(host).tableIndex = -1;
  const uint32_t monitor = Monitor::create();
  if (monitor == 0) return 0;
  T(host).joinMonitor = monitor;
  // It starts as running because it is the code already executing; it is never made ready and gets
  // no initial frame.
  T(host).state = ThreadState::kRunning;
  ThreadStack::switchLimits(host, host);
  return host;
}

// --- Natives ---

extern "C" {

void VMThread_initBody(uint32_t thread, uint32_t javaThread, uint32_t runTarget) noexcept {
  VMThread::init(thread, javaThread, runTarget);
}

void VMThread_setPriorityFields(uint32_t thread, int32_t priority) noexcept {
  VMThread::setPriorityFields(thread, priority);
}

void VMThread_checkRunnableBody(uint32_t thread) noexcept { VMThread::checkRunnable(thread); }

uint32_t VMThread_currentJavaThread() noexcept { return VMThread::currentJavaThread(); }

// The bool is handed to Java as 1 or 0.
int32_t VMThread_interrupted() noexcept { return VMThread::interrupted() ? 1 : 0; }

void VMThread_interrupt(uint32_t thread) noexcept { VMThread::interrupt(thread); }

int32_t VMThread_activeCount() noexcept { return ThreadScheduler::activeCount(); }

uint32_t VMThread_getThreadContext() noexcept { return ThreadScheduler::getThreadContext(); }

void VMThread_setThreadContext(uint32_t context) noexcept { ThreadScheduler::setThreadContext(context); }

uint32_t VMThread_getAsyncNativeStateBody(uint32_t thread) noexcept { return VMThread::getAsyncNativeState(thread); }

// Any nonzero reschedule asks for the yield.
void VMThread_startStep(uint32_t thread, int32_t reschedule) noexcept { VMThread::start(thread, reschedule != 0); }

void VMThread_sleepStep(int64_t micros) noexcept { VMThread::sleep(micros); }

void VMThread_yieldStep() noexcept { VMThread::yield(); }

void VMThread_setPriorityStep(uint32_t thread, int32_t priority) noexcept { VMThread::setPriority(thread, priority); }

}  // extern "C"

// Builds the entry stubs VMThread_init, VMThread_checkRunnable and VMThread_getAsyncNativeState
// over their bodies, each of which can allocate or raise.
ZARN_NATIVE_ENTRY(VMThread_init, VMThread_initBody, 0)
ZARN_NATIVE_ENTRY(VMThread_checkRunnable, VMThread_checkRunnableBody, 0)
ZARN_NATIVE_ENTRY(VMThread_getAsyncNativeState, VMThread_getAsyncNativeStateBody, 0)
