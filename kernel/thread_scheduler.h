#pragma once

// The thread scheduler: which managed thread runs on the virtual-machine thread, and the host's
// time slices. It keeps the ready queue (sorted by effective priority, arrival order among
// equals), the timer queue (sleeps and timed waits), the thread table and the list of Signals
// whose waiter is blocked; it applies time slicing among equal priorities and honours the
// pre-emption tick.
//
// The host thread (priority 0) is the idle thread and always in the ready queue, normally last:
// when it is picked, control goes back to the host. A newly ready thread does not interrupt the
// running one: that keeps the processor until its next reschedule point (it blocks, yields,
// leaves a monitor, polls the pre-emption flag or ends).
//
// Switching (context_switch.h): yieldCurrent and blockCurrent do the bookkeeping and ask for a
// switch; the entry routine that ran the step makes it once no C++ frame is left on the managed
// stack. runSlice and the routines of context_switch.S switch themselves.
//
// Everything runs on the virtual-machine thread and takes no lock, except two plain stores from
// other native threads: the pre-emption flag (the tick) and, through Signal::signal, a Signal's
// signalled byte followed by the reschedule request.

#include <cstdint>

#include "kernel/monitor.h"
#include "kernel/signal.h"
#include "kernel/vm_thread.h"

// The word the tick sets non-zero; compiled code tests it inline (kernel_statics.h declares it).
extern "C" uint32_t ThreadScheduler_preemptionFlag;

// The errors the thread and lock operations raise (no message unless given). Raising leaves a
// pending exception and the operation returns at once.
enum class ThreadError : uint32_t {
  kNullPointer,          // java/lang/NullPointerException
  kIllegalArgument,      // java/lang/IllegalArgumentException
  kIllegalMonitorState,  // java/lang/IllegalMonitorStateException
  kIllegalThreadState,   // java/lang/IllegalThreadStateException
  kError,                // java/lang/Error
  kRuntimeException,     // java/lang/RuntimeException
  kLockCountExceeded,    // java/lang/RuntimeException "Object lock count exceeded"
};

// What the scheduler takes from kernel start.
struct SchedulerSetup {
  uint32_t vmThreadClass = 0;   // zarn/nopkg/VMThread (no package in the ROM)
  uint32_t monitorClass = 0;    // Monitor
  uint32_t signalClass = 0;     // Signal
  uint32_t javaThreadClass = 0; // java/lang/Thread
  uint32_t threadBody = 0;      // code of VMThread.run(VMThread): a new thread's first call
  uint32_t threadTableSize = 0; // from the ROM image header; at most kThreadTableCapacity
  // The clock in microseconds (os_currentTimeMicros); injectable for tests.
  int64_t (*clock)() noexcept = nullptr;
  // Re-arms the host's one-shot tick after a pre-emptive switch (os_rearmTick); may be null.
  void (*rearmTick)() noexcept = nullptr;
  // Raises a thread or lock error; null raises it through the native interface by class name.
  void (*raise)(ThreadError error) noexcept = nullptr;
};

inline constexpr uint32_t kThreadTableCapacity = 64;

// The scheduler's statics. The first words are read by context_switch.S.
struct SchedulerStatics {
  // References: the collector marks them and the compactor updates them (visitRoots).
  uint32_t current;            // the running VMThread
  uint32_t threadBody;         // a code address, not a reference
  uint8_t switchRequested;     // a step asked for a switch; cleared by every reschedule
  uint8_t rescheduleRequest;   // set by Signal::signal (any thread), cleared by reschedule
  uint8_t endSliceFlag;        // set by endSlice, cleared at the start of every slice
  uint8_t reserved;
  uint32_t hostThread;
  uint32_t sentinel;           // heads the ready queue (ready links) and the timer queue
  uint32_t signalList;         // first listed Signal
  uint32_t threadTable[kThreadTableCapacity];

  // Plain words.
  uint32_t tableSize;
  int32_t lowestFreeSlot;      // tableSize when the table is full
  int32_t numberCounter;
  // Threads that got a stack at their start and have not ended. A constructed thread holds a
  // table slot without counting: the run ends when this is 0, whatever unstarted threads remain.
  int32_t liveCount;
  int64_t lastSwitchTime;      // microseconds: the last reschedule or switch
  int64_t now;                 // microseconds: the start of the current reschedule
};

class ThreadScheduler {
 public:
  static constexpr int32_t kHostPriority = 0;
  static constexpr int32_t kMinPriority = 1;
  static constexpr int32_t kNormPriority = 5;
  static constexpr int32_t kMaxPriority = 10;
  // Lifts a due host thread to the head of the ready queue for one requeue.
  static constexpr int32_t kDueHostPriority = 11;
  // A thread gives way to an equal-priority thread at its 11th reschedule as current.
  static constexpr int32_t kSliceReschedules = 10;
  static constexpr int32_t kMaxSliceMs = 2147483;  // 0x7FFFFFFF / 1000
  // Answers of runSlice besides the milliseconds to the next timed wake-up.
  static constexpr int32_t kSliceTimeUsedUp = -1;
  static constexpr int32_t kSliceEnded = -4;
  static constexpr int32_t kNoTimedWakeUp = 0x7FFFFFFF;

  static SchedulerStatics& statics() noexcept;
  static const SchedulerSetup& setup() noexcept;

  // --- Start ---

  // Kernel start, before anything else of threads and locks: takes the setup and clears the
  // scheduler's statics and the identity-hash seed.
  static void configure(const SchedulerSetup& setup) noexcept;
  // Makes the host thread (VMThread::createHostThread) the current thread and the host thread.
  static void initHostThread(uint32_t host) noexcept;
  // The queue sentinel, the host thread's number 0, its java/lang/Thread (no constructor runs)
  // and priorities 0, an empty thread table and timer queue, the ready queue holding only the
  // host thread, the clock. False when the heap has no room (the error is pending).
  static bool init() noexcept;

  static uint32_t current() noexcept { return statics().current; }
  static uint32_t hostThread() noexcept { return statics().hostThread; }
  static bool isCurrent(uint32_t thread) noexcept { return statics().current == thread; }
  // A fresh clock reading in microseconds.
  static int64_t clock() noexcept;

  // --- The thread table ---

  // A slot and the next number for the thread; false when the table is full. The live count is
  // VMThread's: start and terminate keep it.
  static bool registerThread(uint32_t thread) noexcept;
  static void unregister(uint32_t thread) noexcept;
  // Threads in the table that are alive (started and not ended).
  static int32_t activeCount() noexcept;
  // The execution context of the current thread.
  static uint32_t getThreadContext() noexcept;
  static void setThreadContext(uint32_t context) noexcept;

  // --- Queues (none of them switches) ---

  // Inserts the thread in front of the first ready thread of lower effective priority; nothing
  // when it is in the ready queue.
  static void makeReady(uint32_t thread) noexcept;
  static void removeReady(uint32_t thread) noexcept;
  // Behind every ready thread of equal priority.
  static void requeue(uint32_t thread) noexcept;
  // Wake-up time = clock + delay (saturating); pushed at the front of the timer queue.
  static void wakeAfter(uint32_t thread, int64_t delayMicros) noexcept;
  static void removeTimer(uint32_t thread) noexcept;
  // Into the entry or wait queue of the monitor, sorted like the ready queue.
  static void enqueueEntrant(uint32_t thread, uint32_t monitor) noexcept;
  static void enqueueWaiter(uint32_t thread, uint32_t monitor) noexcept;
  static void removeEntrant(uint32_t thread, uint32_t monitor) noexcept;
  static void removeWaiter(uint32_t thread, uint32_t monitor) noexcept;
  // Effective priority := p, keeping every queue the thread is in sorted.
  static void changePriority(uint32_t thread, int32_t priority) noexcept;
  // Every waiter of the monitor leaves its wait queue and the timer queue and becomes ready;
  // the monitor need not be owned.
  static void wakeAllWaiters(uint32_t monitor) noexcept;
  // An interrupted thread in an interruptible wait becomes ready.
  static void wakeInterrupted(uint32_t thread) noexcept;
  static void listSignal(uint32_t signal) noexcept;
  // Unlinks the Signal; answers the Signal that followed it.
  static uint32_t unlistSignal(uint32_t signal) noexcept;

  // --- Switching ---

  // The current thread stays ready (state 3 becomes 5); asks for a switch.
  static void yieldCurrent() noexcept;
  // The current thread leaves the ready queue (state 2); asks for a switch. It runs again once
  // something made it ready and it is picked.
  static void blockCurrent() noexcept;
  // Asks the entry routine that runs the current step for a switch.
  static void requestSwitch() noexcept;
  // Runs on the stack of the thread that gives up the processor, below its saved context: timed
  // wake-ups, signals, the time slice of the previous thread, the host when due; then the head
  // of the ready queue runs.
  [[noreturn]] static void reschedule() noexcept;
  [[noreturn]] static void switchToHead() noexcept;
  // The initial context of a started thread below its stack top: resume at
  // ThreadScheduler_threadEntry, frame pointer 0, r10 = stack limit + native reserve.
  static void prepareInitialFrame(uint32_t thread) noexcept;

  // --- Host slices ---

  // Runs managed threads for at most ms milliseconds (0: until none is ready). Answers
  // kSliceTimeUsedUp, kSliceEnded (endSlice), or the milliseconds until the earliest timed
  // wake-up (kNoTimedWakeUp when none). Sets the exit request when no live thread is left.
  // Outside the host thread or above kMaxSliceMs: RuntimeException.
  static int32_t runSlice(int32_t ms) noexcept;
  // From a managed thread: ends the running slice at this thread's switch (asks for it).
  static void endSlice() noexcept;

  // java/lang/Thread priority: outside 1..10 IllegalArgumentException, else
  // VMThread::setPriority of its record.
  static void setPriority(uint32_t javaThread, int32_t priority) noexcept;

  // --- Suspended threads, for frame walks ---

  // The frame pointer, the six words that hold r4..r9, the resume address in compiled code (the
  // call site is 4 bytes before it) and the compiled caller's stack pointer of a thread that is
  // not running. The host thread is suspended only in C++ (runSlice): its frame pointer is 0.
  static uint32_t savedFramePointer(uint32_t thread) noexcept;
  static uint32_t* savedRegisters(uint32_t thread) noexcept;
  static uint32_t savedResumeAddress(uint32_t thread) noexcept;
  static uint32_t savedCallerStack(uint32_t thread) noexcept;

  static void raise(ThreadError error) noexcept;

  using RootVisitor = void (*)(uint32_t* slot, void* context);
  static void visitRoots(RootVisitor visit, void* context) noexcept;
};

extern "C" {

// Called by context_switch.S.
[[noreturn]] void ThreadScheduler_reschedule() noexcept;
[[noreturn]] void ThreadScheduler_preemptSwitch() noexcept;
void ThreadScheduler_endCurrentThread() noexcept;
[[noreturn]] void ThreadScheduler_resumedAfterEnd() noexcept;

// ThreadScheduler::endSlice as a switching entry (context_switch.S) and its step.
void ThreadScheduler_endSlice() noexcept;
void ThreadScheduler_endSliceStep() noexcept;

extern SchedulerStatics ThreadScheduler_statics;

}  // extern "C"
