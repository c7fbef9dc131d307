/*
 * Exercises the kernel's object locks: thin locks kept in an object's lock word, their inflation
 * to monitors on re-entry and contention, waiting and notifying, priority inheritance across
 * chains of owners, lock state of image objects kept in a table, misuse errors, identity hashes,
 * class-initialisation races, and lock release while an exception unwinds. Managed threads come
 * from the shared thread-test world, whose note/takeEvents log fixes the order in which threads
 * ran within a slice. ARM routines written in the style of compiled code let a throw unwind
 * through a real synchronized frame or static initialiser and land in a catch-all handler.
 */
#include "kernel/object_lock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/class_init.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/kernel_statics.h"
#include "kernel/monitor.h"
#include "kernel/object_layout.h"
#include "kernel/thread_scheduler.h"
#include "kernel/vm_thread.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/object_header.h"

namespace rom = zarn::romimage;

// The world of the thread tests, defined in thread_scheduler_test.cc.
namespace threads_test {
void startKernel();
void stopKernel();
uint32_t newThread(int32_t priority, std::function<void()> body);
uint32_t newObject();
void advanceClock(int64_t micros);
std::vector<ThreadError>& errors();
void note(const std::string& event);
std::string takeEvents();
void monitorEnter(uint32_t object);
void monitorExit(uint32_t object);
void monitorWait(uint32_t monitor, int64_t micros, bool interruptible);
}  // namespace threads_test

// Compiled-style code for the unwinding tests. olCatch(next, a, b) calls next(a, b) inside the
// range of a handler that catches everything and reports "handler"; olSyncThrow(throwable, lock)
// is a synchronized method (its lock in r4) whose body throws; olInitialiser is a static
// initialiser that starts the rival thread (which then waits for the class) and throws.
extern "C" {
void olCatch(uint32_t next, uint32_t a, uint32_t b) noexcept;
extern const char olSyncThrow[], olInitialiser[];
extern uint32_t olThrown;
void olHandlerRan() noexcept;
void olStartRival() noexcept;
}

// olCatch moves its first argument into ip and the other two into r0 and r1, then calls it from
// inside the olCatchTry to olCatchTryEnd range that olCatchTable covers. The handler and
// olInitialiser round sp down to 8 bytes around their C calls and restore it from r4. olSyncThrow
// copies its lock argument from r1 into r4 before Throw_athrow.
asm(R"(
        .data
        .balign 4
        .global olThrown
olThrown:       .word   0
olCatchTable:
        .word   olCatchTry, olCatchTryEnd, olCatchHandler, 0, 0

        .text
        .balign 4
        .global olCatch
olCatch:
        ldr     ip, =olCatchTable + 1
        stmdb   sp!, {r4-r9, fp, ip, lr}
        add     fp, sp, #36
        mov     ip, r0
        mov     r0, r1
        mov     r1, r2
olCatchTry:
        blx     ip
olCatchTryEnd:
        ldmia   sp!, {r4-r9, fp, ip, pc}
olCatchHandler:
        mov     r4, sp
        bic     sp, sp, #7
        bl      olHandlerRan
        mov     sp, r4
        ldmia   sp!, {r4-r9, fp, ip, pc}
        .ltorg

        .global olSyncThrow
olSyncThrow:
        mov     ip, #2
        stmdb   sp!, {r4, fp, ip, lr}
        add     fp, sp, #16
        mov     r4, r1
        bl      Throw_athrow

        .global olInitialiser
olInitialiser:
        mov     ip, #0
        stmdb   sp!, {r4, fp, ip, lr}
        add     fp, sp, #16
        mov     r4, sp
        bic     sp, sp, #7
        bl      olStartRival
        mov     sp, r4
        ldr     r0, =olThrown
        ldr     r0, [r0]
        bl      Throw_athrow
        .ltorg
)");

namespace {

using namespace threads_test;

// Thread that olStartRival starts; each unwinding test sets it before the throwing code runs.
uint32_t gRival = 0;

}  // namespace

extern "C" void olHandlerRan() noexcept { note("handler"); }
// Called from inside olInitialiser, so the rival starts while the class is still being
// initialised.
extern "C" void olStartRival() noexcept { VMThread_start(gRival, 1); }

// The static initialisers of the racing classes: plain functions, called as compiled code calls
// them. The subclass's gives up the processor half way, so the other users get to run.
namespace {
// Counts runs of the racing initialiser; the race test expects exactly one.
int gRacingRuns = 0;
}  // namespace
extern "C" void olBaseInitialiser() noexcept { note("base init"); }
extern "C" void olRacingInitialiser() noexcept {
  ++gRacingRuns;
  note("init begins");
  // Yields half way so the second user gets a chance to run while the class is still being
  // initialised.
  VMThread_yield();
  note("init ends");
}

namespace {

class ObjectLockTest : public ::testing::Test {
 protected:
  void SetUp() override { startKernel(); }
  void TearDown() override { stopKernel(); }
};

// Lock word of a test object, at offset 8. The tests below expect 0 when free, the owner's thread
// id while thin-locked, and a monitor handle once inflated.
uint32_t& lockWord(uint32_t object) { return ObjectLayout::wordAt(object + 8); }
uint32_t self() { return ThreadScheduler::current(); }
int32_t priorityOf(uint32_t thread) { return VMThread::at(thread).effectivePriority; }
// Text "name P" for a thread's effective priority, which the tests see raised while it lends
// priority through locks.
std::string priorityText(const char* name, uint32_t thread) { return name + (" " + std::to_string(priorityOf(thread))); }

TEST_F(ObjectLockTest, AnUncontendedLockUsesOnlyTheLockWordAndAllocatesNothing) {
  const uint32_t object = newObject();
  uint32_t held = 0;
  int64_t allocated = -1;
  const uint32_t thread = newThread(5, [&] {
    const uint32_t before = Heap::statics().bytesAllocated;
    monitorEnter(object);
    held = lockWord(object);
    monitorExit(object);
    allocated = Heap::statics().bytesAllocated - before;
  });
  VMThread::start(thread, false);
  ThreadScheduler::runSlice(0);
  // A thin lock stores the owner's thread id directly and clears back to 0, with no heap bytes
  // allocated.
  EXPECT_EQ(held, thread);
  EXPECT_EQ(lockWord(object), 0u);
  EXPECT_EQ(allocated, 0);
}

TEST_F(ObjectLockTest, ReEnteringInflatesAndTheMonitorCountsRecursionAndStaysAfterTheLastExit) {
  const uint32_t object = newObject();
  struct Step {
    bool enter;
    int16_t recursion;  // of the monitor afterwards; -1 for a thin lock
    bool holds;
  };
  // Enter once (thin, shown as -1), twice more (inflated with recursion 1, then 2), then exit
  // three times; after the last exit the monitor is still there but unowned.
  const Step steps[] = {{true, -1, true}, {true, 1, true}, {true, 2, true}, {false, 1, true}, {false, 0, true}, {false, 0, false}};
  uint32_t monitor = 0;
  VMThread::start(newThread(5,
                            [&] {
                              for (const Step& s : steps) {
                                s.enter ? monitorEnter(object) : monitorExit(object);
                                const uint32_t state = lockWord(object);
                                const bool inflated = Monitor::isMonitor(state);
                                EXPECT_EQ(inflated ? Monitor::at(state).recursion : -1, s.recursion);
                                EXPECT_EQ(ObjectLock::holdsLock(object), s.holds);
                                if (inflated) monitor = state;
                              }
                              monitorExit(object);  // not owned any more
                            }),
                  false);
  ThreadScheduler::runSlice(0);
  ASSERT_NE(monitor, 0u);
  // The monitor stays in the lock word after the last exit, with no owner and flags 0.
  EXPECT_EQ(lockWord(object), monitor);
  EXPECT_EQ(Monitor::at(monitor).owner, 0u);
  EXPECT_EQ(Monitor::at(monitor).flags, 0);
  // Only the extra exit after the steps raised an error.
  EXPECT_EQ(errors(), std::vector<ThreadError>{ThreadError::kIllegalMonitorState});
}

TEST_F(ObjectLockTest, ContentionInflatesTheThinLockAndTheReleaseHandsTheMonitorToTheWaitingThread) {
  const uint32_t object = newObject();
  uint32_t a = 0;
  a = newThread(5, [&] {
    monitorEnter(object);
    note("a holds");
    VMThread_yield();
    // b's blocked entry has inflated the thin lock meanwhile, into a monitor that names a as its
    // owner.
    note(Monitor::isMonitor(lockWord(object)) && Monitor::at(lockWord(object)).owner == a ? "a owns the monitor" : "?");
    monitorExit(object);
    note("a done");
  });
  VMThread::start(a, false);
  VMThread::start(newThread(5,
                            [&] {
                              note("b enters");
                              monitorEnter(object);
                              note(ObjectLock::holdsLock(object) ? "b holds" : "?");
                              monitorExit(object);
                            }),
                  false);
  ThreadScheduler::runSlice(0);
  // a's exit hands the monitor to b, which notes only after a's "a done" since both have priority
  // 5.
  EXPECT_EQ(takeEvents(), "a holds b enters a owns the monitor a done b holds");
  EXPECT_EQ(Monitor::at(lockWord(object)).owner, 0u);
}

TEST_F(ObjectLockTest, AWaitWithATimeOutInflatesAThinLockAndReturnsOwningItWithItsRecursion) {
  struct Case {
    int entries;
    int64_t micros;
    int32_t answer;
  };
  for (const Case& c : {Case{1, 1000, 1}, Case{3, 3000, 3}}) {
    const uint32_t object = newObject();
    VMThread::start(newThread(5,
                              [&] {
                                for (int i = 0; i < c.entries; ++i) monitorEnter(object);
                                // Inflates the lock so the wait has a monitor, even after a single
                                // entry.
                                const uint32_t monitor = ObjectLock::getMonitor(object, true);
                                monitorWait(monitor, c.micros, true);
                                const MonitorObject& m = Monitor::at(monitor);
                                // After the wait the thread owns the monitor again with its
                                // recursion restored: entries - 1, so 2 for three entries.
                                note(m.owner == self() && m.recursion == c.entries - 1 ? "back" : "wrong");
                                for (int i = 0; i < c.entries; ++i) monitorExit(object);
                              }),
                    false);
    // With the waiter blocked, runSlice's answer follows its time-out: 1000 µs gives 1 and 3000 µs
    // gives 3.
    EXPECT_EQ(ThreadScheduler::runSlice(0), c.answer) << c.entries;
    EXPECT_FALSE(ObjectLock::holdsLock(object));
    advanceClock(c.micros);
    ThreadScheduler::runSlice(0);
    EXPECT_EQ(takeEvents(), "back") << c.entries;
    EXPECT_EQ(Monitor::at(lockWord(object)).owner, 0u);
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(ObjectLockTest, NotifyWakesTheWaitersByPriorityThenArrivalAndLendsTheNotifierTheirPriority) {
  const uint32_t object = newObject();
  const auto waiter = [&](const char* name) {
    return [&object, name] {
      monitorEnter(object);
      // No time-out, so only a notify ends each wait.
      monitorWait(ObjectLock::getMonitor(object, true), 0, true);
      note(name);
      monitorExit(object);
    };
  };
  VMThread::start(newThread(5, waiter("w1")), false);
  VMThread::start(newThread(5, waiter("w2")), false);
  VMThread::start(newThread(7, waiter("w3")), false);
  VMThread::start(newThread(1,
                            [&] {
                              for (int i = 0; i < 3; ++i) {
                                monitorEnter(object);
                                // The woken waiter must re-enter the monitor the notifier holds,
                                // so the notifier takes on that waiter's priority until it exits.
                                Monitor_notifyOne(ObjectLock::getMonitor(object, false));
                                note(priorityText("n", self()));
                                monitorExit(object);
                              }
                              note(priorityText("n", self()));
                            }),
                  false);
  ThreadScheduler::runSlice(0);
  // w3 (priority 7) wakes first, then w1 and w2 in arrival order; the notifier at priority 1 runs
  // at 7, then 5, and is back at 1 once it holds nothing.
  EXPECT_EQ(takeEvents(), "n 7 w3 n 5 w1 n 5 w2 n 1");
}

TEST_F(ObjectLockTest, PriorityInheritanceRaisesTheChainOfOwnersUntilTheyRelease) {
  const uint32_t first = newObject();
  const uint32_t second = newObject();
  uint32_t low = 0, middle = 0, high = 0;
  high = newThread(9, [&] {
    monitorEnter(second);
    note("high owns");
    monitorExit(second);
  });
  middle = newThread(5, [&] {
    monitorEnter(second);
    monitorEnter(first);
    note("middle owns");
    monitorExit(first);
    note(priorityText("middle", middle));
    monitorExit(second);
    note(priorityText("middle", middle));
  });
  low = newThread(1, [&] {
    monitorEnter(first);
    VMThread_start(middle, 1);  // blocks on first: low runs at 5
    note(priorityText("low", low));
    VMThread_start(high, 1);  // blocks on second, owned by middle, which waits for low
    note(priorityText("low", low) + " " + priorityText("middle", middle));
    monitorExit(first);
    note(priorityText("low", low));
  });
  VMThread::start(low, false);
  ThreadScheduler::runSlice(0);
  // low's release of first lets middle run at 9, since high still waits on second; middle stays at
  // 9 until it exits second, then drops to 5, and low ends at 1.
  EXPECT_EQ(takeEvents(), "low 5 low 9 middle 9 middle owns middle 9 high owns middle 5 low 1");
}

TEST_F(ObjectLockTest, AReleaseKeepsThePriorityOfTheFirstEntrantOfAnotherHeldMonitor) {
  const uint32_t first = newObject();
  const uint32_t second = newObject();
  const auto enterAndNote = [](uint32_t object, const char* name) {
    return [object, name] {
      monitorEnter(object);
      note(name);
      monitorExit(object);
    };
  };
  const uint32_t four = newThread(4, enterAndNote(first, "four"));
  const uint32_t nine = newThread(9, enterAndNote(second, "nine"));
  uint32_t low = 0;
  low = newThread(1, [&] {
    monitorEnter(first);
    // low holds both; four will wait on first and nine on second, so low runs at 9.
    monitorEnter(second);
    VMThread_start(four, 1);
    VMThread_start(nine, 1);
    note(priorityText("low", low));
    monitorExit(second);
    note(priorityText("low", low));
    monitorExit(first);
    note(priorityText("low", low));
  });
  VMThread::start(low, false);
  ThreadScheduler::runSlice(0);
  // Releasing second lets nine run, and low keeps 4 because four still waits on first; releasing
  // first drops low to 1.
  EXPECT_EQ(takeEvents(), "low 9 nine low 4 four low 1");
}

TEST_F(ObjectLockTest, AnInterruptOfANotifiedWaiterDoesNotReleaseItBeforeItOwnsTheMonitor) {
  const uint32_t object = newObject();
  const uint32_t waiter = newThread(5, [&] {
    monitorEnter(object);
    monitorWait(ObjectLock::getMonitor(object, true), 0, true);
    note(ObjectLock::holdsLock(object) ? "waiter owns" : "waiter does not own");
    note(VMThread::interrupted() ? "interrupted" : "not interrupted");
    monitorExit(object);
  });
  VMThread::start(waiter, false);
  VMThread::start(newThread(3,
                            [&] {
                              monitorEnter(object);
                              Monitor_notifyOne(ObjectLock::getMonitor(object, false));
                              // The waiter is notified and then interrupted before it can re-enter
                              // the monitor the notifier still holds.
                              VMThread::interrupt(waiter);
                              VMThread_yield();  // the waiter runs and blocks to re-acquire
                              note(VMThread::at(waiter).enteringMonitor != 0 ? "waiter blocked" : "?");
                              monitorExit(object);
                            }),
                  false);
  ThreadScheduler::runSlice(0);
  // The interrupt does not let the waiter return without the lock: it blocks re-entering, owns the
  // monitor after the notifier exits, and still reports the interrupt.
  EXPECT_EQ(takeEvents(), "waiter blocked waiter owns interrupted");
}

TEST_F(ObjectLockTest, ARomObjectKeepsItsLockStateInTheLockTable) {
  const uint32_t object = newObject();
  const uint32_t romLockWord = rom::romLockWord(3);
  // The lock word now refers to slot 3 of the kernel's image lock table, where this object's lock
  // state is kept.
  lockWord(object) = romLockWord;
  const auto slot = [] { return ObjectLayout::arrayElement(Kernel::statics().romLockTable, 3); };
  std::vector<std::string> states;
  const auto record = [&] {
    const uint32_t s = slot();
    // A slot holds 0 when free, the owner's thread id for a thin lock, or a monitor once inflated.
    states.push_back(s == 0 ? "free" : s == self() ? "thin" : Monitor::isMonitor(s) ? "monitor" : "?");
  };
  VMThread::start(newThread(5,
                            [&] {
                              monitorEnter(object);
                              record();
                              monitorEnter(object);
                              record();
                              // A 1 µs wait, not interruptible; the clock step between the two
                              // slices ends it.
                              monitorWait(ObjectLock::getMonitor(object, false), 1, false);
                              monitorExit(object);
                              monitorExit(object);
                              EXPECT_FALSE(ObjectLock::holdsLock(object));
                            }),
                  false);
  VMThread::start(newThread(5,
                            [&] {
                              monitorEnter(object);
                              monitorExit(object);
                              record();
                            }),
                  false);
  ThreadScheduler::runSlice(0);
  advanceClock(1);
  ThreadScheduler::runSlice(0);
  // Nesting inflated the slot's lock, and it stays a monitor after the other thread's use, while
  // the object's own lock word never changes.
  EXPECT_EQ(states, (std::vector<std::string>{"thin", "monitor", "monitor"}));
  EXPECT_EQ(lockWord(object), romLockWord);
  EXPECT_TRUE(errors().empty());
}

TEST_F(ObjectLockTest, MisusedLocksRaiseTheirErrorsAndChangeNothing) {
  const uint32_t unlocked = newObject();
  const uint32_t object = newObject();
  // Inflating an unlocked object gives a monitor with no owner, the "free monitor" of the cases
  // below.
  const uint32_t monitor = ObjectLock::inflate(object);  // free
  using E = ThreadError;
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<E> raised;
  };
  const Case cases[] = {
      {"exit unlocked", [&] { ObjectLock::exit(unlocked); }, {E::kIllegalMonitorState}},
      {"exit free monitor", [&] { ObjectLock::exit(object); }, {E::kIllegalMonitorState}},
      {"notify free monitor", [&] { Monitor::notifyOne(monitor); }, {E::kIllegalMonitorState}},
      {"notifyAll without waiters", [&] { Monitor::notifyAll(monitor); }, {}},
      {"wait free monitor", [&] { EXPECT_EQ(Monitor::beginWait(monitor, 0, true), -1); }, {E::kIllegalMonitorState}},
      {"enter null", [] { ObjectLock::enter(0); }, {E::kNullPointer}},
      {"exit null", [] { ObjectLock::exit(0); }, {E::kNullPointer}},
      {"holdsLock null", [] { ObjectLock::holdsLock(0); }, {E::kNullPointer}},
      {"getMonitor null", [] { ObjectLock::getMonitor(0, true); }, {E::kNullPointer}},
      {"32768th nested entry",
       [&] {
         ObjectLock::enter(object);
         // Forcing the recursion to the maximum makes the next entry raise kLockCountExceeded and
         // leaves the count as it was; resetting it to 0 lets the single exit free the monitor.
         Monitor::at(monitor).recursion = Monitor::kMaxRecursion;
         ObjectLock::enter(object);
         EXPECT_EQ(Monitor::at(monitor).recursion, Monitor::kMaxRecursion);
         Monitor::at(monitor).recursion = 0;
         ObjectLock::exit(object);
       },
       {E::kLockCountExceeded}},
  };
  for (const Case& c : cases) {
    // Errors are collected per case; after each one the unlocked object's word must still be 0 and
    // the monitor still unowned.
    errors().clear();
    c.run();
    EXPECT_EQ(errors(), c.raised) << c.name;
    EXPECT_EQ(lockWord(unlocked), 0u) << c.name;
    EXPECT_EQ(Monitor::at(monitor).owner, 0u) << c.name;
  }
}

TEST_F(ObjectLockTest, UnwindingASynchronizedFrameReleasesTheLockOrReportsThatItWasNotOwned) {
  const uint32_t preallocated = newObject();
  // The exception unlockForUnwind returns when the frame's lock was not owned.
  Throw::statics().illegalMonitorStateException = preallocated;
  const uint32_t thrown = newObject();
  const uint32_t outOfMemory = Heap::statics().outOfMemoryError;
  struct Case {
    const char* name;
    int entries;  // by the current thread before the unwind
    uint32_t exception, continuesWith;
    bool freed;
  };
  // A thin lock is freed. An inflated lock entered twice loses one entry. An unowned lock turns
  // the exception into the preallocated one, except the out-of-memory error, which goes on
  // unchanged.
  const Case cases[] = {
      {"thin", 1, thrown, thrown, true},
      {"inflated", 2, thrown, thrown, false},  // one entry left
      {"not owned", 0, thrown, preallocated, true},
      {"not owned, out of memory", 0, outOfMemory, outOfMemory, true},
  };
  for (const Case& c : cases) {
    const uint32_t object = newObject();
    for (int i = 0; i < c.entries; ++i) ObjectLock::enter(object);
    EXPECT_EQ(ObjectLock::unlockForUnwind(c.exception, object), c.continuesWith) << c.name;
    EXPECT_EQ(ObjectLock::holdsLock(object), !c.freed) << c.name;
  }
}

TEST_F(ObjectLockTest, IdentityHashesComeFromTheSharedGeneratorAndStay) {
  const uint32_t a = newObject();
  const uint32_t b = newObject();
  const int32_t hashA = ObjectLock::identityHash(a);
  const int32_t hashB = ObjectLock::identityHash(b);
  // Each new hash takes the next step of the shared seed, starting from the image's initial seed,
  // and keeps its low 24 bits sign-extended (<<8, then >>8 on the signed value).
  const uint32_t seed = rom::stepIdentityHashSeed(rom::kIdentityHashSeed);
  EXPECT_EQ(hashA, static_cast<int32_t>(seed << 8) >> 8);
  EXPECT_EQ(hashB, static_cast<int32_t>(rom::stepIdentityHashSeed(seed) << 8) >> 8);
  EXPECT_NE(hashA, hashB);
  EXPECT_EQ(ObjectLock::identityHash(a), hashA);
  EXPECT_NE(hashA, 0);

  // A hash in the image stays; bit 23 makes it negative.
  const uint32_t imageObject = newObject();
  ObjectLayout::wordAt(imageObject + 4) = rom::romHeaderWord(0x800001);
  // The hash carried in the image header word at offset 4 comes back as it is, sign-extended to
  // 0xff800001.
  EXPECT_EQ(ObjectLock::identityHash(imageObject), static_cast<int32_t>(0xff800001));
}

// Two threads use a class at the same time while a third holds the class's lock: the superclass
// is initialised first, the initialiser runs once, and the second user waits for it to finish.
TEST_F(ObjectLockTest, ThreadsRacingToInitialiseAClassRunItsInitialiserOnce) {
  // Both classes start loaded and prepared, and initializeClass runs both initialisers, as the
  // expectations show.
  constexpr uint32_t kLoaded = rom::ClassFlag::kOrdinary | rom::ClassFlag::kDefinedAtRunTime | rom::ClassFlag::kPrepared;
  rom::ClassRecord base{};
  rom::ClassRecord racing{};
  base.flags = racing.flags = kLoaded;
  base.staticInitializer = rom::addressOf(reinterpret_cast<const void*>(olBaseInitialiser));
  racing.superclass = rom::addressOf(&base);
  racing.staticInitializer = rom::addressOf(reinterpret_cast<const void*>(olRacingInitialiser));
  const uint32_t c = rom::addressOf(&racing);
  // Users reach the kernel's class-initialisation entry through olCatch, with the class as its
  // first argument.
  const uint32_t entry = rom::addressOf(reinterpret_cast<const void*>(ClassRuntime_initializeClass));
  gRacingRuns = 0;
  const auto user = [&](std::string name) {
    return [&, name] {
      note(name + " uses");
      olCatch(entry, c, 0);
      note(name + " done");
    };
  };
  VMThread::start(newThread(5,
                            [&] {
                              monitorEnter(c);
                              VMThread::start(newThread(5, user("a")), false);
                              VMThread::start(newThread(5, user("b")), false);
                              VMThread_yield();  // both users block on the class's lock
                              note("holder leaves");
                              monitorExit(c);
                            }),
                  false);
  ThreadScheduler::runSlice(0);
  // Both users block on the class's lock until the holder leaves. Base's initialiser then runs
  // before the subclass's, which yields half way yet runs once, and b finishes only after a's
  // initialisation ends.
  EXPECT_EQ(takeEvents(), "a uses b uses holder leaves base init init begins init ends a done b done");
  EXPECT_EQ(gRacingRuns, 1);
  EXPECT_TRUE(ClassInit::isInitialized(c));
  EXPECT_TRUE(ClassInit::isInitialized(rom::addressOf(&base)));
  EXPECT_FALSE(ClassInit::hasFailed(c));
  EXPECT_TRUE(errors().empty());
}

// A lock released while an exception unwinds goes to the thread waiting for it, and that thread
// runs at once when it has the higher priority: the switch the release asked for is made when
// the exception reaches its handler, before the handler's code.
class UnwindingReleaseTest : public ObjectLockTest {
 protected:
  void SetUp() override {
    ObjectLockTest::SetUp();
    previousHooks_ = Throw::setHooks({});  // the kernel's own lock release
    // Saved because the failed-initialisation test overwrites classes.error; TearDown restores it.
    previousClasses_ = Throw::statics().classes;
    // Turns tracing off for the deliberate throws.
    Throw::setTraceEnabled(false);
  }
  void TearDown() override {
    Throw::setHooks(previousHooks_);
    Throw::statics().classes = previousClasses_;
    ObjectLockTest::TearDown();
  }
  // Image address of a routine, the form olCatch and class records take code in.
  static uint32_t code(const void* routine) { return rom::addressOf(routine); }

  ThrowHooks previousHooks_{};
  ThrowClasses previousClasses_{};
};

TEST_F(UnwindingReleaseTest, TheWaitingThreadRunsBeforeTheHandlerOfTheThreadThatLeftASynchronizedFrame) {
  const uint32_t object = newObject();
  const uint32_t thrown = newObject();
  gRival = newThread(9, [&] {
    monitorEnter(object);
    note("rival owns");
    monitorExit(object);
  });
  VMThread::start(newThread(5,
                            [&] {
                              monitorEnter(object);  // as the synchronized method's entry
                              VMThread_start(gRival, 1);
                              note("low throws");
                              // olSyncThrow throws `thrown` with `object` as its frame's lock. The
                              // unwind releases the lock, the rival at priority 9 runs, and only
                              // then does olCatch's handler note "handler".
                              olCatch(code(olSyncThrow), thrown, object);
                              note("low goes on");
                            }),
                  false);
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(takeEvents(), "low throws rival owns handler low goes on");
  EXPECT_TRUE(errors().empty());
}

TEST_F(UnwindingReleaseTest, TheWaitingThreadRunsBeforeTheHandlerOfAFailedClassInitialisation) {
  rom::ClassRecord failing{};
  failing.staticInitializer = code(olInitialiser);
  const uint32_t c = rom::addressOf(&failing);
  // The object olInitialiser throws.
  olThrown = newObject();
  Throw::statics().classes.error = ObjectLayout::classOf(olThrown);  // thrown on as it is
  gRival = newThread(9, [&] {
    monitorEnter(c);  // as another initialisation of the class waits for the first
    note("rival owns");
    monitorExit(c);
  });
  // The rival starts from inside the initialiser and blocks on the class. The failed
  // initialisation lets it run before the handler, and the class is left marked as failed.
  VMThread::start(newThread(5, [&] { olCatch(code(reinterpret_cast<const void*>(ClassRuntime_initializeClass)), c, 0); }),
                  false);
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(takeEvents(), "rival owns handler");
  EXPECT_TRUE(ClassInit::hasFailed(c));
  EXPECT_TRUE(errors().empty());
}

}  // namespace
