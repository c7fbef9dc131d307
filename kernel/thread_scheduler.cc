/*
 * Schedules VM thread objects by priority. A circular ready queue and an unsorted timer queue are
 * both threaded through a sentinel thread object; beside them sit the sorted monitor entry and
 * wait queues, a doubly linked signal list and a fixed thread table. Threads give up the processor
 * by setting switchRequested (yieldCurrent, blockCurrent, endSlice). The context switch entries at
 * the end call reschedule, which wakes due timers and signalled waiters, rotates the time slice
 * and resumes the ready queue's head through switchToHead. The host drives managed threads through
 * runSlice. configure, initHostThread and init must run in that order, and all shared state lives
 * in ThreadScheduler_statics.
 */
#include "kernel/thread_scheduler.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <iterator>

#include "kernel/context_switch.h"
#include "kernel/heap.h"
#include "kernel/kernel.h"
#include "kernel/mark_sweep_collector.h"
#include "kernel/kernel_statics.h"
#include "kernel/native_interface.h"
#include "kernel/object_lock.h"
#include "kernel/object_layout.h"
#include "kernel/thread_stack.h"

extern "C" {
SchedulerStatics ThreadScheduler_statics{};
uint32_t ThreadScheduler_preemptionFlag = 0;
}

// These asserts tie the field offsets to the ZARN_ constants, so a layout change breaks the build
// instead of the context switch code.
static_assert(offsetof(SchedulerStatics, current) == ZARN_SCHEDULER_CURRENT);
static_assert(offsetof(SchedulerStatics, threadBody) == ZARN_SCHEDULER_THREAD_BODY);
static_assert(offsetof(SchedulerStatics, switchRequested) == ZARN_SCHEDULER_SWITCH_REQUESTED);
static_assert(offsetof(VMThreadObject, savedStackPointer) == ZARN_VMTHREAD_SAVED_SP);

namespace {

SchedulerSetup gSetup;

constexpr const char* kNoReadyThread = "ThreadScheduler: no ready thread";
constexpr const char* kEndedThreadResumed = "ThreadScheduler: an ended thread was resumed";
constexpr const char* kBlockedOnSystemStack = "ThreadScheduler: a thread blocked on the system stack";

constexpr const char* kLockCountExceeded = "Object lock count exceeded";

SchedulerStatics& s() { return ThreadScheduler_statics; }
VMThreadObject& T(uint32_t thread) { return VMThread::at(thread); }
MonitorObject& M(uint32_t monitor) { return Monitor::at(monitor); }
SignalObject& S(uint32_t signal) { return Signal::at(signal); }

// The bytes other native threads store into: plain loads and stores, ordered by fences where
// the order matters (a signalled byte before the request; the request cleared before the
// signalled bytes are read).
uint8_t loadByte(const uint8_t& b) { return __atomic_load_n(&b, __ATOMIC_RELAXED); }
void storeByte(uint8_t& b, uint8_t value) { __atomic_store_n(&b, value, __ATOMIC_RELAXED); }

// Sorted insertion into a monitor queue: as the new head when the queue is empty or the thread's
// priority is above the head's, else behind the last queued thread of greater or equal priority.
void insertSorted(uint32_t& head, uint32_t VMThreadObject::*link, uint32_t thread) {
  // Equal priorities queue first come, first served. With priorities 7,5,5,3 queued, a new thread
  // of priority 5 goes behind the second 5 and before the 3. A new thread equal to the head's
  // priority goes behind the head, not in front of it.
  const int32_t p = T(thread).effectivePriority;
  if (head == 0 || p > T(head).effectivePriority) {
    T(thread).*link = head;
    head = thread;
    return;
  }
  uint32_t x = head;
  while (T(x).*link != 0 && T(T(x).*link).effectivePriority >= p) x = T(x).*link;
  T(thread).*link = T(x).*link;
  T(x).*link = thread;
}

void unlinkFrom(uint32_t& head, uint32_t VMThreadObject::*link, uint32_t thread) {
  // Walking a pointer to the link cell removes a head and a middle entry the same way. When the
  // thread is not queued, only its own link is cleared.
  for (uint32_t* cell = &head; *cell != 0; cell = &(T(*cell).*link)) {
    if (*cell == thread) {
      *cell = T(thread).*link;
      break;
    }
  }
  T(thread).*link = 0;
}

const SavedContext& contextOf(uint32_t thread) {
  // The saved context lies at savedStackPointer itself, read straight from that address.
  return *reinterpret_cast<const SavedContext*>(static_cast<uintptr_t>(T(thread).savedStackPointer));
}

// A thread suspended in ThreadScheduler_yieldOnTick (or ThreadScheduler_yieldOnRequest) keeps
// r0-r3, r12 and its return address above the context.
bool suspendedKeepingArguments(uint32_t thread) {
  // The thread counts as preempted when its context would resume at ThreadScheduler_preemptResume.
  return contextOf(thread).resumeAddress == zarn::romimage::addressOf(ThreadScheduler_preemptResume);
}

uint32_t aboveContext(uint32_t thread, uint32_t word) {
  // word counts 4-byte words upward from the end of the context.
  return ObjectLayout::wordAt(T(thread).savedStackPointer + ZARN_CONTEXT_BYTES + 4 * word);
}

// Milliseconds from the last switch to the earliest timed wake-up, limited to 0..0x7FFFFFFF.
int32_t millisToEarliestWakeUp() {
  const uint32_t sentinel = s().sentinel;
  // The sentinel pointing to itself means the timer queue is empty.
  if (T(sentinel).timerNext == sentinel) return ThreadScheduler::kNoTimedWakeUp;
  int64_t earliest = INT64_MAX;
  // The timer queue is unsorted, so every entry is scanned for the minimum.
  for (uint32_t t = T(sentinel).timerNext; t != sentinel; t = T(t).timerNext) {
    earliest = std::min(earliest, T(t).wakeUpTime);
  }
  const int64_t last = s().lastSwitchTime;
  if (earliest <= last) return 0;
  // Times are microseconds. With earliest 5500 and last 2000, the result is 3 ms (3.5 truncated);
  // larger gaps are capped at kNoTimedWakeUp.
  const uint64_t millis = (static_cast<uint64_t>(earliest) - static_cast<uint64_t>(last)) / 1000;
  return static_cast<int32_t>(std::min<uint64_t>(millis, ThreadScheduler::kNoTimedWakeUp));
}

const char* className(ThreadError error) {
  switch (error) {
    case ThreadError::kNullPointer: return "java/lang/NullPointerException";
    case ThreadError::kIllegalArgument: return "java/lang/IllegalArgumentException";
    case ThreadError::kIllegalMonitorState: return "java/lang/IllegalMonitorStateException";
    case ThreadError::kIllegalThreadState: return "java/lang/IllegalThreadStateException";
    case ThreadError::kError: return "java/lang/Error";
    case ThreadError::kRuntimeException:
    // Both errors map to RuntimeException; raise adds the lock count message for
    // kLockCountExceeded.
    case ThreadError::kLockCountExceeded: return "java/lang/RuntimeException";
  }
  // Reached only for a value outside the enumerators.
  return "java/lang/Error";
}

}  // namespace

SchedulerStatics& ThreadScheduler::statics() noexcept { return ThreadScheduler_statics; }

const SchedulerSetup& ThreadScheduler::setup() noexcept { return gSetup; }

// --- Start ---

void ThreadScheduler::configure(const SchedulerSetup& setup) noexcept {
  gSetup = setup;
  // Clamped so the table size never exceeds the fixed threadTable array or the per-slot call state
  // stacks.
  gSetup.threadTableSize = std::min(setup.threadTableSize, kThreadTableCapacity);
  // The reset clears current and hostThread as well, which is why initHostThread must follow;
  // threadBody is restored from the setup just after.
  s() = SchedulerStatics{};
  s().threadBody = setup.threadBody;
  ObjectLock::reset();
}

void ThreadScheduler::initHostThread(uint32_t host) noexcept {
  s().current = host;
  s().hostThread = host;
}

bool ThreadScheduler::init() noexcept {
  // The sentinel is an ordinary VMThread object whose ready and timer links point to itself,
  // marking both queues empty. Its tableIndex of -1 keeps it out of slot lookups.
  const uint32_t sentinel = Heap::newObject(gSetup.vmThreadClass);
  if (sentinel == 0) return false;
  s().sentinel = sentinel;
  VMThreadObject& q = T(sentinel);
  q.readyNext = q.readyPrevious = q.timerNext = q.timerPrevious = sentinel;
  q.tableIndex = -1;

  const uint32_t javaThread = Heap::newObject(gSetup.javaThreadClass);
  if (javaThread == 0) return false;
  const uint32_t host = s().hostThread;
  // The Java thread and the host VMThread are linked in both directions.
  ObjectLayout::wordAt(javaThread + kJavaThreadVMThreadOffset) = host;
  VMThreadObject& h = T(host);
  h.thread = javaThread;
  h.number = 0;
  h.basePriority = h.effectivePriority = h.reportedPriority = kHostPriority;

  // The host gets number 0 and is not entered in the table here; registered threads are numbered
  // from 1.
  std::fill(std::begin(s().threadTable), std::end(s().threadTable), 0);
  s().tableSize = gSetup.threadTableSize;
  s().lowestFreeSlot = 0;
  s().numberCounter = 0;
  s().liveCount = 0;
  s().current = host;
  // The host is the first ready thread, so the first switchToHead finds a head. lastSwitchTime
  // then starts the first time slice.
  makeReady(host);
  s().lastSwitchTime = clock();
  return true;
}

// Without a clock callback, time stays at 0.
int64_t ThreadScheduler::clock() noexcept { return gSetup.clock != nullptr ? gSetup.clock() : 0; }

// --- The thread table ---

bool ThreadScheduler::registerThread(uint32_t thread) noexcept {
  SchedulerStatics& st = s();
  // lowestFreeSlot is the lowest empty slot; reaching tableSize means the table is full.
  if (st.lowestFreeSlot >= static_cast<int32_t>(st.tableSize)) return false;
  T(thread).number = ++st.numberCounter;
  const int32_t slot = st.lowestFreeSlot;
  st.threadTable[slot] = thread;
  T(thread).tableIndex = slot;
  // The search for the next free slot goes forward from here. With tableSize 4 and slots 0, 1 and
  // 3 taken, filling slot 2 scans to 4, so the table reports full.
  int32_t next = slot + 1;
  while (next < static_cast<int32_t>(st.tableSize) && st.threadTable[next] != 0) ++next;
  st.lowestFreeSlot = next;
  return true;
}

void ThreadScheduler::unregister(uint32_t thread) noexcept {
  const int32_t slot = T(thread).tableIndex;
  // A thread that is not in the table (index -1) is left alone, so a second unregister does
  // nothing.
  if (slot < 0) return;
  SchedulerStatics& st = s();
  // A freed slot below the current mark becomes the next one handed out.
  st.lowestFreeSlot = std::min(st.lowestFreeSlot, slot);
  st.threadTable[slot] = 0;
  T(thread).tableIndex = -1;
}

int32_t ThreadScheduler::activeCount() noexcept {
  int32_t count = 0;
  for (uint32_t i = 0; i < s().tableSize; ++i) {
    const uint32_t t = s().threadTable[i];
    // Table entries whose thread is no longer alive are not counted.
    if (t != 0 && VMThread::isAlive(t)) ++count;
  }
  return count;
}

uint32_t ThreadScheduler::getThreadContext() noexcept { return T(current()).executionContext; }

void ThreadScheduler::setThreadContext(uint32_t context) noexcept { T(current()).executionContext = context; }

// --- Queues ---

void ThreadScheduler::makeReady(uint32_t thread) noexcept {
  VMThreadObject& t = T(thread);
  // A thread already queued keeps its place; a new priority takes effect only through requeue.
  if (t.inReadyQueue) return;
  const uint32_t sentinel = s().sentinel;
  uint32_t x = T(sentinel).readyNext;
  while (x != sentinel && T(x).effectivePriority >= t.effectivePriority) x = T(x).readyNext;
  const uint32_t previous = T(x).readyPrevious;
  t.readyNext = x;
  t.readyPrevious = previous;
  T(previous).readyNext = thread;
  T(x).readyPrevious = thread;
  t.inReadyQueue = 1;
}

void ThreadScheduler::removeReady(uint32_t thread) noexcept {
  VMThreadObject& t = T(thread);
  if (!t.inReadyQueue) return;
  T(t.readyPrevious).readyNext = t.readyNext;
  T(t.readyNext).readyPrevious = t.readyPrevious;
  t.readyNext = t.readyPrevious = 0;
  t.inReadyQueue = 0;
}

void ThreadScheduler::requeue(uint32_t thread) noexcept {
  removeReady(thread);
  makeReady(thread);
}

void ThreadScheduler::wakeAfter(uint32_t thread, int64_t delayMicros) noexcept {
  int64_t when;
  // A sum that overflows saturates: a positive delay near the limit gives INT64_MAX instead of
  // wrapping into the past.
  if (__builtin_add_overflow(clock(), delayMicros, &when)) when = delayMicros > 0 ? INT64_MAX : INT64_MIN;
  VMThreadObject& t = T(thread);
  t.wakeUpTime = when;
  // A thread already in the timer queue only gets its new wake-up time. New entries go to the
  // front, since the queue is kept unsorted.
  if (t.inTimerQueue) return;
  const uint32_t sentinel = s().sentinel;
  const uint32_t first = T(sentinel).timerNext;
  t.timerNext = first;
  t.timerPrevious = sentinel;
  T(first).timerPrevious = thread;
  T(sentinel).timerNext = thread;
  t.inTimerQueue = 1;
}

void ThreadScheduler::removeTimer(uint32_t thread) noexcept {
  VMThreadObject& t = T(thread);
  if (!t.inTimerQueue) return;
  T(t.timerPrevious).timerNext = t.timerNext;
  T(t.timerNext).timerPrevious = t.timerPrevious;
  t.timerNext = t.timerPrevious = 0;
  t.inTimerQueue = 0;
}

void ThreadScheduler::enqueueEntrant(uint32_t thread, uint32_t monitor) noexcept {
  insertSorted(M(monitor).entryQueue, &VMThreadObject::entryNext, thread);
  T(thread).enteringMonitor = monitor;
}

void ThreadScheduler::enqueueWaiter(uint32_t thread, uint32_t monitor) noexcept {
  insertSorted(M(monitor).waitQueue, &VMThreadObject::waitNext, thread);
  T(thread).waitingMonitor = monitor;
}

void ThreadScheduler::removeEntrant(uint32_t thread, uint32_t monitor) noexcept {
  unlinkFrom(M(monitor).entryQueue, &VMThreadObject::entryNext, thread);
  T(thread).enteringMonitor = 0;
}

void ThreadScheduler::removeWaiter(uint32_t thread, uint32_t monitor) noexcept {
  unlinkFrom(M(monitor).waitQueue, &VMThreadObject::waitNext, thread);
  T(thread).waitingMonitor = 0;
}

void ThreadScheduler::changePriority(uint32_t thread, int32_t priority) noexcept {
  // Each queue the thread sits in is rebuilt, so its place follows the new priority; this includes
  // the running thread, which stays in the ready queue.
  T(thread).effectivePriority = priority;
  if (T(thread).inReadyQueue) requeue(thread);
  if (const uint32_t m = T(thread).waitingMonitor; m != 0) {
    removeWaiter(thread, m);
    enqueueWaiter(thread, m);
  }
  if (const uint32_t m = T(thread).enteringMonitor; m != 0) {
    removeEntrant(thread, m);
    enqueueEntrant(thread, m);
  }
}

void ThreadScheduler::wakeAllWaiters(uint32_t monitor) noexcept {
  // Waiters are popped from the head. Each loses its timer as well, so a timed wait does not fire
  // after the wake-up.
  while (const uint32_t t = M(monitor).waitQueue) {
    M(monitor).waitQueue = T(t).waitNext;
    T(t).waitNext = 0;
    T(t).waitingMonitor = 0;
    removeTimer(t);
    makeReady(t);
  }
}

void ThreadScheduler::wakeInterrupted(uint32_t thread) noexcept {
  makeReady(thread);
  if (const uint32_t m = T(thread).waitingMonitor; m != 0) removeWaiter(thread, m);
  removeTimer(thread);
}

void ThreadScheduler::listSignal(uint32_t signal) noexcept {
  SignalObject& sig = S(signal);
  // The listed flag keeps a signal from being inserted twice. previous is 0 for the head.
  if (sig.listed) return;
  const uint32_t first = s().signalList;
  sig.next = first;
  sig.previous = 0;
  if (first != 0) S(first).previous = signal;
  s().signalList = signal;
  sig.listed = 1;
}

uint32_t ThreadScheduler::unlistSignal(uint32_t signal) noexcept {
  SignalObject& sig = S(signal);
  const uint32_t next = sig.next;
  // next is returned even for an unlisted signal, so a caller walking the list can go on.
  if (!sig.listed) return next;
  if (sig.previous != 0) {
    S(sig.previous).next = next;
  } else {
    s().signalList = next;
  }
  if (next != 0) S(next).previous = sig.previous;
  sig.next = sig.previous = 0;
  sig.listed = 0;
  return next;
}

// --- Switching ---

void ThreadScheduler::yieldCurrent() noexcept {
  s().now = s().lastSwitchTime = clock();
  VMThreadObject& t = T(current());
  // A yield keeps the thread in the ready queue; only its state changes, and reschedule may pick
  // it again.
  if (t.state == ThreadState::kRunning) t.state = ThreadState::kYielded;
  requestSwitch();
}

void ThreadScheduler::blockCurrent() noexcept {
  s().now = s().lastSwitchTime = clock();
  const uint32_t thread = current();
  // A blocked thread leaves the ready queue, so it stays off the processor until something calls
  // makeReady.
  removeReady(thread);
  T(thread).state = ThreadState::kBlocked;
  requestSwitch();
}

void ThreadScheduler::requestSwitch() noexcept { s().switchRequested = 1; }

void ThreadScheduler::reschedule() noexcept {
  SchedulerStatics& st = s();
  st.switchRequested = 0;
  // C++ that runs on the system stack (a native that needs its room) and called compiled code
  // has frames there that the next thread's natives would overwrite, and a thread in the
  // runtime reserved stack space (the trace of a stack overflow under "-Xexcept") holds limits
  // that are its own: while the thread stays ready it keeps the processor until it leaves
  // them; it must never block there (the switch then halts: "RRSS in use at thread switch.").
  const ThreadStackStatics& stacks = ThreadStack::statics();
  if (st.current != st.hostThread && (stacks.systemStackNesting > 0 || stacks.reservedNesting != 0)) {
    VMThreadObject& t = T(st.current);
    if (t.inReadyQueue && (t.state == ThreadState::kRunning || t.state == ThreadState::kYielded)) {
      t.state = ThreadState::kRunning;
      // Here the current thread is resumed in place, with no switch.
      Kernel_resumeContext(st.current);
    }
    // A thread on the system stack that cannot keep running halts the kernel. One only in reserved
    // stack space goes on to a normal switch.
    if (stacks.systemStackNesting > 0) Kernel::fatalError(kBlockedOnSystemStack);
  }
  const uint32_t previous = st.current;
  // now is read once, and every timer below is compared against that same instant.
  st.now = st.lastSwitchTime = clock();

  // Timed wake-ups: the whole timer queue.
  bool hostDue = false;
  const uint32_t sentinel = st.sentinel;
  for (uint32_t t = T(sentinel).timerNext; t != sentinel;) {
    // next is read first because removeTimer zeroes timerNext.
    const uint32_t next = T(t).timerNext;
    if (T(t).wakeUpTime <= st.now) {
      makeReady(t);
      removeTimer(t);
      if (t == st.hostThread) hostDue = true;
    }
    t = next;
  }

  // Signals: a signal set during the walk raises the request again and is seen next time.
  if (loadByte(st.rescheduleRequest) != 0) {
    storeByte(st.rescheduleRequest, 0);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    for (uint32_t signal = st.signalList; signal != 0;) {
      // A signalled signal with no waiters stays listed and raises the request again, so it is
      // checked at the next reschedule.
      if (Signal::isSignalled(signal)) {
        const uint32_t monitor = S(signal).monitor;
        if (monitor != 0 && Monitor::hasWaiters(monitor)) {
          wakeAllWaiters(monitor);
          // unlistSignal already returns the following signal, so the loop skips its own advance.
          signal = unlistSignal(signal);
          continue;
        }
        storeByte(st.rescheduleRequest, 1);
      }
      signal = S(signal).next;
    }
  }

  // The time slice of the thread that gave up the processor.
  VMThreadObject& p = T(previous);
  // sliceCount counts reschedules. Once it reaches kSliceReschedules, the thread gives way round
  // robin to an equal-priority successor by moving behind all its equals. The count restarts only
  // when such a rotation happens.
  if (p.sliceCount < kSliceReschedules) {
    ++p.sliceCount;
  } else if (p.inReadyQueue) {
    const uint32_t next = p.readyNext;
    if (next != sentinel && next != previous && T(next).effectivePriority == p.effectivePriority) {
      requeue(previous);
      p.sliceCount = 0;
    }
  }

  // A due host goes to the head of the ready queue and keeps its priority 0 there.
  if (hostDue) {
    const uint32_t host = st.hostThread;
    const int32_t former = T(host).effectivePriority;
    // makeReady places the host by this raised priority; the old value is put back at once, so
    // later insertions compare against the host's real priority.
    T(host).effectivePriority = kDueHostPriority;
    requeue(host);
    T(host).effectivePriority = former;
  }
  switchToHead();
}

void ThreadScheduler::switchToHead() noexcept {
  SchedulerStatics& st = s();
  const uint32_t old = st.current;
  const uint32_t next = T(st.sentinel).readyNext;
  // An empty ready queue is fatal, since there is nothing to resume.
  if (next == st.sentinel) Kernel::fatalError(kNoReadyThread);
  st.current = next;
  st.lastSwitchTime = clock();
  T(next).state = ThreadState::kRunning;
  // A thread that runs is in no interruptible wait any more.
  T(next).interruptibleWait = 0;
  if (next != old) {
    // Stack limits and the system stack change only on a real switch; resuming the same thread
    // skips this.
    ThreadStack::switchLimits(next, old);
    if (next == st.hostThread) {
      // The host gets the full system stack back when it runs again.
      ThreadStack::setSystemStack(0, ThreadStack::statics().systemStackLimit);
    } else if (old == st.hostThread) {
      // Natives that need a large stack run below the host thread's saved context.
      ThreadStack::setSystemStack(T(old).savedStackPointer, T(old).stackLimit);
    }
  }
  Kernel_resumeContext(next);
}

void ThreadScheduler::prepareInitialFrame(uint32_t thread) noexcept {
  VMThreadObject& t = T(thread);
  // The new thread's first context sits at the very top of its stack. The resume address goes to
  // ThreadScheduler_threadEntry, and the limit adds nativeReserve to the thread's stack limit.
  const uint32_t sp = t.stackTop - ZARN_CONTEXT_BYTES;
  SavedContext& context = *reinterpret_cast<SavedContext*>(static_cast<uintptr_t>(sp));
  context = SavedContext{};
  context.stackLimit = t.stackLimit + ThreadStack::statics().nativeReserve;
  context.framePointer = 0;
  context.resumeAddress = zarn::romimage::addressOf(reinterpret_cast<const void*>(&ThreadScheduler_threadEntry));
  t.savedStackPointer = sp;
}

// --- Host slices ---

int32_t ThreadScheduler::runSlice(int32_t ms) noexcept {
  SchedulerStatics& st = s();
  // Only the host may run a slice, and only for at most kMaxSliceMs.
  if (st.current != st.hostThread || ms > kMaxSliceMs) {
    raise(ThreadError::kRuntimeException);
    return kSliceTimeUsedUp;
  }
  st.endSliceFlag = 0;
  // The host goes behind the ready threads of its own priority. For ms > 0, its timer marks the
  // end of the slice.
  requeue(st.hostThread);
  if (ms > 0) wakeAfter(st.hostThread, int64_t{ms} * 1000);

  // Managed threads run until the host is the head of the ready queue again; signals that are
  // still pending are served within the slice.
  do {
    Kernel_switchThread();
  } while (loadByte(st.rescheduleRequest) != 0 && (T(st.hostThread).inTimerQueue || ms <= 0));

  int32_t result;
  // The host's timer has gone only when it fired or endSlice re-armed it at 0. endSliceFlag tells
  // those two cases apart.
  if (!T(st.hostThread).inTimerQueue && ms > 0) {
    result = st.endSliceFlag ? kSliceEnded : kSliceTimeUsedUp;
  } else {
    removeTimer(st.hostThread);
    // The host came back before its timer, so the timer is dropped and the time to the next timed
    // wake-up is reported.
    result = millisToEarliestWakeUp();
  }
  // When no live threads remain, the kernel is asked to exit.
  if (st.liveCount == 0) Kernel::statics().exitRequested = 1;
  return result;
}

void ThreadScheduler::endSlice() noexcept {
  SchedulerStatics& st = s();
  // Called on the host itself, this does nothing.
  if (st.current == st.hostThread) return;
  st.endSliceFlag = 1;
  removeTimer(st.hostThread);
  // A zero-delay timer makes the host due at the next reschedule, which moves it to the head of
  // the ready queue.
  wakeAfter(st.hostThread, 0);
  requestSwitch();
}

void ThreadScheduler::setPriority(uint32_t javaThread, int32_t priority) noexcept {
  if (javaThread == 0) {
    raise(ThreadError::kNullPointer);
    return;
  }
  if (priority < kMinPriority || priority > kMaxPriority) {
    raise(ThreadError::kIllegalArgument);
    return;
  }
  VMThread::setPriority(VMThread::ofJavaThread(javaThread), priority);
}

// --- Suspended threads ---

uint32_t ThreadScheduler::savedFramePointer(uint32_t thread) noexcept {
  // The host has no saved context to read, so its frame pointer is 0.
  return thread == s().hostThread ? 0 : contextOf(thread).framePointer;
}

uint32_t* ThreadScheduler::savedRegisters(uint32_t thread) noexcept {
  return reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(T(thread).savedStackPointer));
}

uint32_t ThreadScheduler::savedResumeAddress(uint32_t thread) noexcept {
  // A preempted thread's real return address is the last of the saved words above its context.
  return suspendedKeepingArguments(thread) ? aboveContext(thread, ZARN_PREEMPT_SAVED_WORDS - 1)
                                 : contextOf(thread).resumeAddress;
}

uint32_t ThreadScheduler::savedCallerStack(uint32_t thread) noexcept {
  const uint32_t above = T(thread).savedStackPointer + ZARN_CONTEXT_BYTES;
  // The caller's stack starts past the context and, for a preempted thread, past the saved words
  // too.
  return suspendedKeepingArguments(thread) ? above + 4 * ZARN_PREEMPT_SAVED_WORDS : above;
}

void ThreadScheduler::raise(ThreadError error) noexcept {
  // A raise hook from the setup replaces the built-in exceptions.
  if (gSetup.raise != nullptr) {
    gSetup.raise(error);
  } else if (error == ThreadError::kLockCountExceeded) {
    ZarnKNI_ThrowWithMessage(className(error), kLockCountExceeded);
  } else {
    ZarnKNI_ThrowByClassName(className(error));
  }
}

void ThreadScheduler::visitRoots(RootVisitor visit, void* context) noexcept {
  SchedulerStatics& st = s();
  // Each reference slot is passed by address, so the visitor can rewrite it.
  for (uint32_t* slot : {&st.current, &st.hostThread, &st.sentinel, &st.signalList}) visit(slot, context);
  for (uint32_t& slot : st.threadTable) visit(&slot, context);
}

// --- Entries of context_switch.S ---

extern "C" void ThreadScheduler_reschedule() noexcept {
  // The collector is told of the stop before the scheduler switches away.
  MarkSweepCollector_atThreadStop();
  ThreadScheduler::reschedule();
}

extern "C" void ThreadScheduler_preemptSwitch() noexcept {
  MarkSweepCollector_atPreemption();
  MarkSweepCollector_atThreadStop();
  // The tick is re-armed only when the setup provides a hook.
  if (gSetup.rearmTick != nullptr) gSetup.rearmTick();
  ThreadScheduler::reschedule();
}

// The current thread is terminated when its body returns.
extern "C" void ThreadScheduler_endCurrentThread() noexcept { VMThread::terminate(ThreadScheduler::current()); }

// A thread that was ended must never be resumed, so resuming one is fatal.
extern "C" void ThreadScheduler_resumedAfterEnd() noexcept { Kernel::fatalError(kEndedThreadResumed); }

// This entry from the switch code ends the host's slice early.
extern "C" void ThreadScheduler_endSliceStep() noexcept { ThreadScheduler::endSlice(); }
