#pragma once

// Managed threads: the VMThread record behind every java/lang/Thread, its life (creation,
// registration, start, run, end) and the operations java/lang/Thread delegates to the kernel.
// All managed threads run on the virtual-machine thread, each on a stack of its own (a pinned
// byte[]); one more VMThread, the host thread, stands for the virtual-machine thread itself: it
// has no managed stack, priority 0, and is the scheduler's idle thread.
//
// Operations that make a thread give up the processor (a start with reschedule, sleep, yield, a
// priority change of a ready thread, the end of the running thread) do their bookkeeping here
// and ask the scheduler for a switch; their native entries (context_switch.S) make it. Join is
// java code over Monitor's entries (zarn/nopkg/VMThread.java).

#include <cstddef>
#include <cstdint>

#include "kernel/thread_stack.h"
#include "romimage/layout/object_header.h"

// A VMThread object: the fields of zarn/nopkg/VMThread.java in declaration order, each at the
// next multiple of its size (the class layout's rule, which the C++ layout follows).
struct VMThreadObject {
  zarn::romimage::ObjectHeader header;
  uint32_t stackTop;            // one past the highest byte of the stack
  uint32_t savedStackPointer;   // while not running: where its context lies
  uint32_t stackLimit;          // lowest address frames may use: storage + 552
  uint32_t stackStorage;        // byte[], pinned; null for the host thread and after the end
  uint32_t thread;              // java/lang/Thread
  uint32_t joinMonitor;         // Monitor
  uint32_t name;                // java/lang/String or null
  int32_t basePriority;
  int32_t effectivePriority;    // raised while it holds a monitor a higher thread wants
  int32_t reportedPriority;     // what Thread.getPriority answers
  int32_t number;
  int32_t state;                // ThreadState
  int64_t wakeUpTime;           // absolute microseconds of a sleep or timed wait
  uint8_t inReadyQueue;
  uint8_t inTimerQueue;
  uint8_t interrupted;
  uint8_t interruptibleWait;
  int32_t sliceCount;           // reschedules seen as current
  int32_t tableIndex;           // -1 when not registered
  uint32_t timerNext;
  uint32_t timerPrevious;
  uint32_t readyNext;
  uint32_t readyPrevious;
  uint32_t waitNext;            // in a Monitor's wait queue
  uint32_t entryNext;           // in a Monitor's entry queue
  uint32_t enteringMonitor;     // blocked to acquire it
  uint32_t waitingMonitor;      // in its wait queue
  uint32_t heldMonitors;        // first owned inflated monitor, chained through nextHeld
  uint32_t executionContext;    // the application context, inherited by new threads
  uint32_t nativeStubFrame;     // swapped with the kernel's word at every switch
  uint32_t asyncNativeState;    // Signal, made on first use
};
static_assert(offsetof(VMThreadObject, stackTop) == VMThreadStackWords::kStackTop);
static_assert(offsetof(VMThreadObject, savedStackPointer) == VMThreadStackWords::kSavedStackPointer);
static_assert(offsetof(VMThreadObject, stackLimit) == VMThreadStackWords::kStackLimit);
static_assert(offsetof(VMThreadObject, stackStorage) == VMThreadStackWords::kStackStorage);
static_assert(offsetof(VMThreadObject, wakeUpTime) == 64);
static_assert(offsetof(VMThreadObject, nativeStubFrame) == VMThreadStackWords::kNativeStubFrame);
static_assert(offsetof(VMThreadObject, asyncNativeState) == 128);  // instance size 132

struct ThreadState {
  static constexpr int32_t kCreated = 0;
  static constexpr int32_t kStarted = 1;   // has not run yet
  static constexpr int32_t kBlocked = 2;   // or woken and not yet picked
  static constexpr int32_t kRunning = 3;   // also while pre-empted in the ready queue
  static constexpr int32_t kEnded = 4;
  static constexpr int32_t kYielded = 5;   // gave way at a reschedule point, still ready
  // isAlive: bit `state` of this mask (1, 2, 3 and 5).
  static constexpr uint32_t kAliveMask = 0x6E;
};

// java/lang/Thread keeps its VMThread in its first field.
inline constexpr uint32_t kJavaThreadVMThreadOffset = zarn::romimage::kObjectFieldsOffset;

class VMThread {
 public:
  static VMThreadObject& at(uint32_t thread) noexcept {
    return *reinterpret_cast<VMThreadObject*>(static_cast<uintptr_t>(thread));
  }
  static uint32_t ofJavaThread(uint32_t javaThread) noexcept;

  // Fills a new record: the java/lang/Thread, a new join monitor, the current thread's execution
  // context, no table slot. runTarget is the object whose run() the thread runs (the thread
  // itself when it has no target); java/lang/Thread.run reaches it.
  static void init(uint32_t thread, uint32_t javaThread, uint32_t runTarget) noexcept;
  // Base, effective and reported priority.
  static void setPriorityFields(uint32_t thread, int32_t priority) noexcept;
  // Registers a record that has a java/lang/Thread; java/lang/Error when the table is full.
  static void checkRunnable(uint32_t thread) noexcept;

  // IllegalThreadStateException unless created; otherwise state 1, a stack, counted live, ready,
  // and with reschedule a yield of the current thread (asks for a switch). A stack that cannot
  // be allocated leaves the OutOfMemoryError pending and the thread alive but never run; it is
  // not counted live, so it does not keep the run going.
  static void start(uint32_t thread, bool reschedule) noexcept;
  // A pinned byte[] of the initial stack size with the thread's initial context; false when the
  // heap has no room (the error is pending).
  static bool allocateStack(uint32_t thread) noexcept;
  // Joiners woken, no longer counted live, stack released, state 4, out of the queues and the
  // table; the running thread asks for its last switch.
  static void terminate(uint32_t thread) noexcept;
  static bool isAlive(uint32_t thread) noexcept;

  // Sets the flag; a thread in an interruptible wait becomes ready.
  static void interrupt(uint32_t thread) noexcept;
  // The current thread's flag, which is cleared.
  static bool interrupted() noexcept;
  // The current thread sleeps (asks for a switch), unless its interrupted flag is set.
  static void sleep(int64_t micros) noexcept;
  // The current thread goes behind the ready threads of its priority (asks for a switch).
  static void yield() noexcept;
  // Base, effective and reported priority; a ready thread is requeued and the current thread
  // yields (asks for a switch). Nothing when the priority equals the base priority.
  static void setPriority(uint32_t thread, int32_t priority) noexcept;

  static uint32_t currentJavaThread() noexcept;
  // The thread's AsyncNativeState, a pinned Signal made on first use; 0 when the heap has no
  // room (the error is pending).
  static uint32_t getAsyncNativeState(uint32_t thread) noexcept;

  // Kernel start: the host thread's record (stack top the outermost frame of the running code,
  // its limit 4096 bytes below plus 552), running, with its limits installed. 0 when the heap
  // has no room.
  static uint32_t createHostThread() noexcept;
};

// Natives of zarn/nopkg/VMThread.java. The switching ones are entries of context_switch.S over
// the steps below; the others are plain functions or entry stubs of the native bridge.
extern "C" {
void VMThread_init(uint32_t thread, uint32_t javaThread, uint32_t runTarget) noexcept;
void VMThread_setPriorityFields(uint32_t thread, int32_t priority) noexcept;
void VMThread_checkRunnable(uint32_t thread) noexcept;
uint32_t VMThread_currentJavaThread() noexcept;
int32_t VMThread_interrupted() noexcept;
void VMThread_interrupt(uint32_t thread) noexcept;
int32_t VMThread_activeCount() noexcept;
uint32_t VMThread_getThreadContext() noexcept;
void VMThread_setThreadContext(uint32_t context) noexcept;
uint32_t VMThread_getAsyncNativeState(uint32_t thread) noexcept;

// Switching entries (context_switch.S) and their steps.
void VMThread_start(uint32_t thread, int32_t reschedule) noexcept;
void VMThread_startStep(uint32_t thread, int32_t reschedule) noexcept;
void VMThread_sleep(int64_t micros) noexcept;
void VMThread_sleepStep(int64_t micros) noexcept;
void VMThread_yield() noexcept;
void VMThread_yieldStep() noexcept;
void VMThread_setPriority(uint32_t thread, int32_t priority) noexcept;
void VMThread_setPriorityStep(uint32_t thread, int32_t priority) noexcept;
}
