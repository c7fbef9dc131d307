/*
 * Boots a small kernel on fake class records, a ROM header that supplies only the heap's free-list
 * sentinel, and a 640 KiB heap block, then drives ThreadScheduler from the gtest thread through
 * runSlice. startKernel resets the globals the helpers record into and boots the kernel. It must
 * run before newThread, which allocates a Java thread and VMThread pair from that heap and files
 * the body under the VMThread address, where runBody finds it on the thread's first run. Bodies
 * report progress through note, while the scheduler reads time from gNow and reports errors
 * through recordError. Tests check the order of noted events, each slice's answer and the raised
 * errors, and stopKernel clears per-thread state afterwards.
 */
#include "kernel/thread_scheduler.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kernel/context_switch.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/kernel_statics.h"
#include "kernel/monitor.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/object_layout.h"
#include "kernel/object_lock.h"
#include "kernel/signal.h"
#include "kernel/thread_call_states.h"
#include "kernel/thread_stack.h"
#include "kernel/vm_thread.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/rom_image_header.h"
#include "romimage/layout/vtable.h"

namespace rom = zarn::romimage;

// --- The world of the thread tests (declared again in object_lock_test.cc and signal_test.cc) ---
//
// Managed threads are C++ functions run on their own heap stacks through the kernel's entry
// path: the first switch to a thread resumes at ThreadScheduler_threadEntry, which calls the
// thread body (here runBody) with the VMThread. They call the kernel through the same entries
// compiled code uses. The gtest thread is the host thread; its slices run the managed threads.

namespace threads_test {

void startKernel();
void stopKernel();
// A constructed and registered thread, as java/lang/Thread's constructor makes it; body is its run.
uint32_t newThread(int32_t priority, std::function<void()> body);
uint32_t newObject();
// Moves the clock the scheduler reads, in microseconds; only tests move it after startKernel.
void advanceClock(int64_t micros);
// Errors the scheduler raised through its raise hook, in order, plus the kError that signalWaitFor
// records.
std::vector<ThreadError>& errors();
void note(const std::string& event);
// The events noted so far, separated by blanks; they are cleared.
std::string takeEvents();
// How often the scheduler called its rearmTick hook since startKernel.
int rearmCount();
// The entries of monitorenter and monitorexit.
void monitorEnter(uint32_t object);
void monitorExit(uint32_t object);
// The java code of Monitor.wait, VMThread.join and Signal.waitFor.
void monitorWait(uint32_t monitor, int64_t micros, bool interruptible);
// A millis of 0 waits with no time limit, as the joiner of the sleeping target shows.
void join(uint32_t thread, int64_t millis);
// Answers whether the signal was set when the wait ended.
bool signalWaitFor(uint32_t signal, int64_t micros);

}  // namespace threads_test

namespace threads_test {

namespace {

// A class record whose vtable lives in the same object: the word before the vtable is the size
// word, and the vtable's first word points back at the record.
struct FakeClass {
  rom::ClassRecord record{};
  uint32_t vtableWords[3]{};  // size word | class record, first interface entry

  FakeClass(uint32_t flags, uint32_t sizeWord, uint32_t instanceSize) {
    record.flags = flags;
    record.instanceSize = instanceSize;
    vtableWords[0] = sizeWord;
    vtableWords[1] = address();
    record.vtable = rom::addressOf(&vtableWords[1]);
  }
  // Copying is deleted because record.vtable points into this object's own words, so a copy would
  // point at the original.
  FakeClass(const FakeClass&) = delete;
  uint32_t address() const { return rom::addressOf(&record); }
};

constexpr uint32_t kOrdinary = rom::ClassFlag::kOrdinary;
// Classes the kernel allocates from; for plain classes the size word equals the instance size.
const FakeClass kObject(kOrdinary, 12, 12);
const FakeClass kVMThread(kOrdinary, 132, 132);
const FakeClass kMonitor(kOrdinary, 32, 32);
const FakeClass kSignal(kOrdinary, 56, 56);
const FakeClass kThread(kOrdinary, 20, 20);
// Handed to Heap::init in startKernel.
const FakeClass kOutOfMemoryError(kOrdinary | rom::ClassFlag::kThrowable, 20, 20);
// Thread stacks are allocated as arrays of kByteArray, and kObjectArray types the ROM lock table.
const FakeClass kByteArray(rom::ClassFlag::kArray, rom::arraySizeWord(0, false), 16);
const FakeClass kObjectArray(rom::ClassFlag::kArray, rom::kReferenceArraySizeWord, 16);

// The image header, whose words from +0x70 are the heap's free-list sentinel.
struct FakeRomImage {
  rom::RomImageHeader header{};
  // Sits right after the header, as the first word of the free-list sentinel.
  uint32_t sentinelSize = rom::kFreeListSentinelSize;
};

// Length of the object array that startKernel stores as the ROM lock table.
constexpr uint32_t kRomLockSlots = 8;

// Objects and thread stacks come out of these 640 KiB, so enough started threads exhaust it.
alignas(32) uint8_t gHeapBlock[640 * 1024];
FakeRomImage gRomImage;
// Thread bodies keyed by VMThread address, read by runBody when each thread first runs.
std::map<uint32_t, std::function<void()>> gBodies;
std::vector<ThreadError> gErrors;
std::vector<std::string> gEvents;
int64_t gNow = 0;
int gRearms = 0;

int64_t testClock() noexcept { return gNow; }
void countRearm() noexcept { ++gRearms; }
void recordError(ThreadError error) noexcept { gErrors.push_back(error); }

// Reached through setup.threadBody with the VMThread. A thread without an entry, or with an empty
// body, ends at once.
void runBody(uint32_t thread) {
  const auto found = gBodies.find(thread);
  if (found == gBodies.end()) return;
  // Copied so the callable stays alive even if its map entry is replaced or erased while the body
  // runs.
  const std::function<void()> body = found->second;
  if (body) body();
}

// Splits a 64-bit count for entries that take two 32-bit halves: shift 0 gives the low word and 32
// the high one. For example, INT64_MAX gives 0xffffffff and 0x7fffffff.
uint32_t halfOf(int64_t value, int shift) { return static_cast<uint32_t>(static_cast<uint64_t>(value) >> shift); }

}  // namespace

void startKernel() {
  gBodies.clear();
  gErrors.clear();
  gEvents.clear();
  gRearms = 0;
  gNow = 1000000;
  ThreadScheduler_preemptionFlag = 0;
  Throw::takePending();  // nothing an earlier test left may be thrown at the first entry
  Kernel::resetStatics();
  // Heap::init must come before the steps that allocate, among them the lock table's newArray at
  // the end.
  ASSERT_TRUE(Heap::init({rom::addressOf(&gRomImage.header), rom::addressOf(gHeapBlock), sizeof gHeapBlock,
                          kOutOfMemoryError.address(), {nullptr, nullptr}}));
  ThreadStack::Config stacks;
  stacks.byteArrayClass = kByteArray.address();
  // Stacks are allocated as arrays of kByteArray.
  ThreadStack::init(stacks);
  ASSERT_TRUE(ThreadCallStates::boot(kByteArray.address()));

  // configure runs before the host thread object is created, and init only after initHostThread
  // has named the host.
  SchedulerSetup setup;
  setup.vmThreadClass = kVMThread.address();
  setup.monitorClass = kMonitor.address();
  setup.signalClass = kSignal.address();
  setup.javaThreadClass = kThread.address();
  // Every thread's entry ends in runBody with its VMThread.
  setup.threadBody = rom::addressOf(reinterpret_cast<const void*>(&runBody));
  setup.threadTableSize = rom::kDefaultThreadTableSize;
  // Time, tick rearms and errors go through hooks, so tests control gNow and read gRearms and
  // gErrors.
  setup.clock = testClock;
  setup.rearmTick = countRearm;
  setup.raise = recordError;
  ThreadScheduler::configure(setup);
  const uint32_t host = VMThread::createHostThread();
  ASSERT_NE(host, 0u);
  ThreadScheduler::initHostThread(host);
  ASSERT_TRUE(ThreadScheduler::init());
  Kernel::statics().romLockTable = Heap::newArray(kRomLockSlots, kObjectArray.address());
}

// Runs after each test so the next startKernel finds no native-call state pointers or thread
// stacks from this one.
void stopKernel() {
  // A step a test ran directly on the host thread may have asked for a switch that no entry made.
  ThreadScheduler::statics().switchRequested = 0;
  NativeCall_clearStatePointers();
  ThreadStack::clear();
}

uint32_t newThread(int32_t priority, std::function<void()> body) {
  const uint32_t javaThread = Heap::newObject(kThread.address());
  const uint32_t thread = Heap::newObject(kVMThread.address());
  VMThread::init(thread, javaThread, javaThread);
  // The Java thread gets a link back to its VMThread, as Thread's constructor sets it.
  ObjectLayout::wordAt(javaThread + kJavaThreadVMThreadOffset) = thread;
  VMThread::setPriorityFields(thread, priority);
  VMThread::checkRunnable(thread);
  // The body is filed even when the table was full and the thread got tableIndex -1.
  gBodies[thread] = std::move(body);
  return thread;
}

uint32_t newObject() { return Heap::newObject(kObject.address()); }

void advanceClock(int64_t micros) { gNow += micros; }

std::vector<ThreadError>& errors() { return gErrors; }

void note(const std::string& event) { gEvents.push_back(event); }

std::string takeEvents() {
  std::string text;
  for (const std::string& e : gEvents) text += (text.empty() ? "" : " ") + e;
  gEvents.clear();
  return text;
}

int rearmCount() { return gRearms; }

void monitorEnter(uint32_t object) { reinterpret_cast<void (*)(uint32_t)>(&ObjectLock_monitorEnter)(object); }

void monitorExit(uint32_t object) { reinterpret_cast<void (*)(uint32_t)>(&ObjectLock_monitorExit)(object); }

void monitorWait(uint32_t monitor, int64_t micros, bool interruptible) {
  // beginWait answers a recursion count, which is written back to the monitor after endWait. A
  // negative answer means no wait was begun, so the thread neither switches nor calls endWait.
  const int32_t recursion = Monitor_beginWait(monitor, halfOf(micros, 0), halfOf(micros, 32), interruptible);
  if (recursion < 0) return;
  // Switches away if beginWait asked for it; the thread continues here once it runs again.
  VMThread_switchIfRequested();
  Monitor_endWait(monitor, halfOf(micros, 0), halfOf(micros, 32));
  Monitor::at(monitor).recursion = static_cast<int16_t>(recursion);
}

void join(uint32_t thread, int64_t millis) {
  // A thread that is not alive, such as one never started, is joined at once.
  if (!VMThread::isAlive(thread)) return;
  const uint32_t monitor = VMThread::at(thread).joinMonitor;
  Monitor_enter(monitor);
  // Checked again once the monitor is held, since the thread may have ended in between; millis
  // becomes microseconds, so 1 ms waits 1000 µs.
  if (VMThread::isAlive(thread)) monitorWait(monitor, millis * 1000, true);
  Monitor_exit(monitor);
}

bool signalWaitFor(uint32_t signal, int64_t micros) {
  const uint32_t monitor = Signal::at(signal).monitor;
  Monitor_enter(monitor);
  // A second waiter on the same signal is refused with kError and answers false.
  if (Signal::at(signal).waiting) {
    Monitor_exit(monitor);
    gErrors.push_back(ThreadError::kError);  // java/lang/Error, thrown by the java code
    return false;
  }
  Signal::at(signal).waiting = 1;
  // A signal that is already set needs no wait. Otherwise the signal is listed and the wait cannot
  // be interrupted.
  if (!Signal::isSignalled(signal)) {
    Signal_listSignal(signal);
    monitorWait(monitor, micros, false);
  }
  Signal_unlistSignal(signal);
  Signal::at(signal).waiting = 0;
  // The result is read before signalled is cleared, so one wait consumes one signal.
  const bool result = Signal::isSignalled(signal);
  Signal::at(signal).signalled = 0;
  Monitor_exit(monitor);
  return result;
}

}  // namespace threads_test

namespace {

using namespace threads_test;

class ThreadSchedulerTest : public ::testing::Test {
 protected:
  // Every test gets a fresh kernel and leaves no thread stacks behind.
  void SetUp() override { startKernel(); }
  void TearDown() override { stopKernel(); }
};

// runSlice's answer when no thread waits for a time.
constexpr int32_t kNoWakeUp = ThreadScheduler::kNoTimedWakeUp;

TEST_F(ThreadSchedulerTest, RunsByPriorityThenArrivalAndAsksForTheExitAfterTheLastThread) {
  struct Started {
    const char* name;
    int32_t priority;
  };
  for (const Started& s : {Started{"a", 3}, Started{"b", 7}, Started{"c", 5}, Started{"d", 5}}) {
    // Started in the order a, b, c, d; none of them runs before runSlice.
    VMThread::start(newThread(s.priority, [name = s.name] { note(name); }), false);
  }
  EXPECT_EQ(ThreadScheduler::activeCount(), 4);
  // Higher priority runs first and equal priorities run in start order: b (7), then c and d (5),
  // then a (3). With no sleeper left, the answer is kNoWakeUp, the exit is requested once the last
  // thread ends, and the host is current again.
  EXPECT_EQ(ThreadScheduler::runSlice(0), kNoWakeUp);
  EXPECT_EQ(takeEvents(), "b c d a");
  EXPECT_EQ(ThreadScheduler::activeCount(), 0);
  EXPECT_EQ(Kernel::statics().exitRequested, 1);
  EXPECT_TRUE(ThreadScheduler::isCurrent(ThreadScheduler::hostThread()));
}

TEST_F(ThreadSchedulerTest, AStartWithRescheduleRunsAHigherThreadAtOnceAndAStartedThreadCannotStartAgain) {
  const uint32_t high = newThread(7, [] { note("high"); });
  const uint32_t low = newThread(3, [] { note("low"); });
  VMThread::start(newThread(5,
                            [&] {
                              note("a1");
                              // With reschedule 1, a higher thread (7 over 5) runs before start
                              // returns. A lower one (3) waits until this body ends.
                              VMThread_start(high, 1);
                              note("a2");
                              VMThread_start(low, 1);
                              note("a3");
                              // Starting the same thread a second time raises kIllegalThreadState.
                              VMThread_start(low, 1);
                            }),
                  false);
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(takeEvents(), "a1 high a2 a3 low");
  EXPECT_EQ(errors(), std::vector<ThreadError>{ThreadError::kIllegalThreadState});
}

TEST_F(ThreadSchedulerTest, ASliceAnswersTheTimeToTheEarliestWakeUpAndASleeperWakesWhenItIsDue) {
  struct Case {
    int64_t micros;
    int32_t answer;
  };
  for (const Case& c : {Case{5000, 5}, Case{1999, 1}}) {
    // c is captured by reference. That is valid because the body reads c.micros before sleeping,
    // and every slice of a case runs within its loop pass.
    VMThread::start(newThread(5, [&] { VMThread_sleep(c.micros); note("woke"); }), false);
    // The answer is the time to the earliest wake-up in whole milliseconds, rounded down, so 1999
    // µs gives 1. After 1998 µs more, 1 µs is left: the answer is 0 and the sleeper still waits,
    // and one more µs wakes it.
    EXPECT_EQ(ThreadScheduler::runSlice(0), c.answer) << c.micros;
    advanceClock(c.micros - 1);
    EXPECT_EQ(ThreadScheduler::runSlice(0), 0) << c.micros;
    EXPECT_EQ(takeEvents(), "");
    advanceClock(1);
    EXPECT_EQ(ThreadScheduler::runSlice(0), kNoWakeUp) << c.micros;
    EXPECT_EQ(takeEvents(), "woke") << c.micros;
  }

  // The longest sleep saturates its wake-up time; the slice's answer is clamped.
  const uint32_t forever = newThread(5, [] { VMThread_sleep(INT64_MAX); note("woke"); });
  VMThread::start(forever, false);
  EXPECT_EQ(ThreadScheduler::runSlice(0), kNoWakeUp);
  // 1000000 plus INT64_MAX would overflow, so the stored wake-up time is INT64_MAX.
  EXPECT_EQ(VMThread::at(forever).wakeUpTime, INT64_MAX);
  // Only the interrupt ends this sleep.
  VMThread::interrupt(forever);
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(takeEvents(), "woke");
}

TEST_F(ThreadSchedulerTest, SleepZeroAndYieldLetTheOtherThreadsOfTheSamePriorityRunFirst) {
  // sleep(0) lets b run, b's yield returns to a, a's yield returns to b, which ends, and then a
  // ends: a1 b1 a2 b2 a3.
  VMThread::start(newThread(5, [] { note("a1"); VMThread_sleep(0); note("a2"); VMThread_yield(); note("a3"); }), false);
  VMThread::start(newThread(5, [] { note("b1"); VMThread_yield(); note("b2"); }), false);
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(takeEvents(), "a1 b1 a2 b2 a3");
}

TEST_F(ThreadSchedulerTest, ASliceWithATimeLimitEndsWhenTheHostIsDueOrAThreadEndsIt) {
  VMThread::start(newThread(5,
                            [] {
                              for (int i = 0; i < 3; ++i) {
                                note("t");
                                advanceClock(4000);
                                VMThread_yield();
                              }
                              note("t done");
                            }),
                  false);
  // The limit of 10 ms is measured against gNow. After two passes 8 ms have gone and the slice
  // goes on. After the third, 12 ms exceed the limit, so the yield returns to the host with
  // kSliceTimeUsedUp before "t done".
  EXPECT_EQ(ThreadScheduler::runSlice(10), ThreadScheduler::kSliceTimeUsedUp);
  EXPECT_EQ(takeEvents(), "t t t");
  EXPECT_EQ(ThreadScheduler::runSlice(0), kNoWakeUp);
  EXPECT_EQ(takeEvents(), "t done");

  VMThread::start(newThread(5, [] { note("u"); ThreadScheduler_endSlice(); note("u done"); }), false);
  // endSlice returns control to the host at once with kSliceEnded; the thread stays ready and
  // resumes in the next slice.
  EXPECT_EQ(ThreadScheduler::runSlice(10), ThreadScheduler::kSliceEnded);
  EXPECT_EQ(takeEvents(), "u");
  ThreadScheduler::runSlice(10);
  EXPECT_EQ(takeEvents(), "u done");
}

TEST_F(ThreadSchedulerTest, ASliceOutsideTheHostThreadOrLongerThanTheLimitRaisesRuntimeException) {
  // A limit over kMaxSliceMs is refused with kRuntimeException and answered as time used up. A
  // runSlice called from a managed thread raises the second exception.
  EXPECT_EQ(ThreadScheduler::runSlice(ThreadScheduler::kMaxSliceMs + 1), ThreadScheduler::kSliceTimeUsedUp);
  VMThread::start(newThread(5, [] { ThreadScheduler::runSlice(0); }), false);
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(errors(), (std::vector<ThreadError>{ThreadError::kRuntimeException, ThreadError::kRuntimeException}));
}

TEST_F(ThreadSchedulerTest, PollingThreadsOfEqualPriorityTakeTurnsEveryEleventhTick) {
  const auto spin = [](std::string name) {
    return [name] {
      for (int i = 0; i < 22; ++i) {
        note(name);
        ThreadScheduler_preemptionFlag = 1;
        // Each check with the flag set is one tick: it rearms the tick (44 rearms for 44 checks)
        // and clears the flag. Every eleventh tick hands the processor to the other thread of
        // equal priority, so a and b alternate in runs of 11.
        ThreadScheduler_checkPreemption();
      }
    };
  };
  VMThread::start(newThread(5, spin("a")), false);
  VMThread::start(newThread(5, spin("b")), false);
  ThreadScheduler::runSlice(0);

  std::string expected;
  for (const char* name : {"a", "b", "a", "b"}) {
    for (int i = 0; i < 11; ++i) expected += std::string(expected.empty() ? "" : " ") + name;
  }
  EXPECT_EQ(takeEvents(), expected);
  EXPECT_EQ(rearmCount(), 44);
  EXPECT_EQ(ThreadScheduler_preemptionFlag, 0u);
}

TEST_F(ThreadSchedulerTest, ATickSwitchesAwayFromCompiledCodeThatCppCalledAndItsFramesStayWithIt) {
  // Compiled code called from C++ runs in a frame of its thread's own native-call state stack:
  // the 11th tick lets b run on a stack of its own, and a finds its frame and registered
  // variable as it left them.
  static uint32_t aBase = 0;
  VMThread::start(newThread(5,
                            [] {
                              // Static so that b's body, a separate lambda, can compare its own
                              // base with a's.
                              aBase = Zarn_nativeCallStateBase;
                              uint32_t kept = 0;
                              NativeReferenceScope scope;
                              scope.add(&kept);
                              const uint32_t top = Zarn_nativeCallStateAdr;
                              // From here a runs as compiled code called from C++, in a frame on
                              // its own native-call state stack.
                              NativeCall_enterManaged(0);
                              const uint32_t inside = Zarn_nativeCallStateFrame;
                              for (int i = 0; i < 15; ++i) {
                                note("a");
                                ThreadScheduler_preemptionFlag = 1;
                                ThreadScheduler_checkPreemption();
                              }
                              // After b has run, a's base, its frame and that frame's enclosing
                              // link must all be as a left them.
                              const bool intact = Zarn_nativeCallStateBase == aBase &&
                                                  Zarn_nativeCallStateFrame == inside &&
                                                  NativeCallState::enclosingFrame(inside) == aBase;
                              note(intact ? "kept" : "lost");
                              // Leaving must restore the frame to the base and the state address
                              // to its value before enterManaged.
                              NativeCall_leaveManaged();
                              note(Zarn_nativeCallStateFrame == aBase && Zarn_nativeCallStateAdr == top ? "back" : "wrong");
                            }),
                  false);
  VMThread::start(newThread(5,
                            [] {
                              const bool own = Zarn_nativeCallStateBase != aBase &&
                                               Zarn_nativeCallStateFrame == Zarn_nativeCallStateBase;
                              note(own ? "b" : "b on a's stack");
                            }),
                  false);
  ThreadScheduler::runSlice(0);
  std::string expected;
  for (int i = 0; i < 11; ++i) expected += "a ";
  expected += "b ";
  for (int i = 0; i < 4; ++i) expected += "a ";
  EXPECT_EQ(takeEvents(), expected + "kept back");
}

TEST_F(ThreadSchedulerTest, ATickDoesNotSwitchAwayFromTheSystemStackOrTheReservedStackSpace) {
  // C++ on the system stack that called compiled code, and code in the runtime reserved stack
  // space (a stack overflow's trace), keep the processor until they leave.
  static int32_t ThreadStackStatics::*const kNesting[] = {&ThreadStackStatics::systemStackNesting,
                                                          &ThreadStackStatics::reservedNesting};
  for (int32_t ThreadStackStatics::*nesting : kNesting) {
    // Static so the capture-free thread body reaches the counter chosen for this pass. It is set
    // before the thread starts and read only while this pass's slice runs.
    static int32_t ThreadStackStatics::*current;
    current = nesting;
    VMThread::start(newThread(5,
                              [] {
                                // While the counter is raised no tick switches, so all 15 a's come
                                // before b.
                                ++(ThreadStack::statics().*current);
                                for (int i = 0; i < 15; ++i) {
                                  note("a");
                                  ThreadScheduler_preemptionFlag = 1;
                                  ThreadScheduler_checkPreemption();
                                }
                                --(ThreadStack::statics().*current);
                                note("back");
                                // Once the counter is back down, these ticks let b run before "a
                                // again".
                                for (int i = 0; i < 11; ++i) {
                                  ThreadScheduler_preemptionFlag = 1;
                                  ThreadScheduler_checkPreemption();
                                }
                                note("a again");
                              }),
                    false);
    VMThread::start(newThread(5, [] { note("b"); }), false);
    ThreadScheduler::runSlice(0);
    std::string expected;
    for (int i = 0; i < 15; ++i) expected += "a ";
    EXPECT_EQ(takeEvents(), expected + "back b a again");
  }
}

TEST_F(ThreadSchedulerTest, OnlyThreadsThatGotTheirStackAtStartKeepTheRunGoing) {
  // A thread constructed and never started holds its slot but does not keep the run going.
  const uint32_t unstarted = newThread(5, {});
  VMThread::start(newThread(5, [] { VMThread_sleep(1000); note("woke"); }), false);
  // Answers 1 for the sleeper's 1000 µs; while the sleeper lives, the exit is not requested.
  EXPECT_EQ(ThreadScheduler::runSlice(0), 1);
  EXPECT_EQ(Kernel::statics().exitRequested, 0);
  advanceClock(1000);
  EXPECT_EQ(ThreadScheduler::runSlice(0), kNoWakeUp);
  EXPECT_EQ(takeEvents(), "woke");
  EXPECT_EQ(Kernel::statics().exitRequested, 1);
  // The unstarted thread keeps slot 0 and stays kCreated, yet the exit was requested.
  EXPECT_EQ(VMThread::at(unstarted).tableIndex, 0);
  EXPECT_EQ(VMThread::at(unstarted).state, ThreadState::kCreated);

  // A start that finds no room for the stack leaves a thread that is alive but can never run
  // and so never end: it must not keep the run going either.
  Kernel::statics().exitRequested = 0;
  uint32_t starved = 0;
  // Starts threads with empty bodies until one gets no stack storage. The failed start leaves a
  // pending throwable, which is taken below so it is not thrown at the next entry.
  for (int i = 0; i < 63 && starved == 0; ++i) {
    const uint32_t thread = newThread(5, {});
    VMThread::start(thread, false);
    if (VMThread::at(thread).stackStorage == 0) starved = thread;
  }
  ASSERT_NE(starved, 0u);
  EXPECT_NE(Throw::takePending(), 0u);
  // Threads with stacks run and end while the starved one stays alive, and the exit is still
  // requested.
  EXPECT_EQ(ThreadScheduler::runSlice(0), kNoWakeUp);
  EXPECT_TRUE(VMThread::isAlive(starved));
  EXPECT_EQ(Kernel::statics().exitRequested, 1);
}

TEST_F(ThreadSchedulerTest, AThreadMadeReadyDoesNotRunBeforeTheRunningThreadReachesAReschedulePoint) {
  const uint32_t high = newThread(9, [] { note("high"); });
  VMThread::start(newThread(5,
                            [&] {
                              VMThread::start(high, false);  // ready, but no reschedule point
                              note("low");
                              ThreadScheduler_checkPreemption();  // no tick pending
                              note("low again");
                              ThreadScheduler_preemptionFlag = 1;
                              // With a higher thread ready, a single tick switches to it at once,
                              // unlike the eleventh-tick turn among equal priorities.
                              ThreadScheduler_checkPreemption();
                              note("low last");
                            }),
                  false);
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(takeEvents(), "low low again high low last");
}

TEST_F(ThreadSchedulerTest, JoinEndsWithTheThreadItsTimeOutOrAnInterrupt) {
  const uint32_t target = newThread(5, [] { VMThread_sleep(2000); note("target"); });
  const uint32_t unstarted = newThread(5, {});
  // Declared first and captured by reference, so the body reads the id assigned before the thread
  // starts.
  uint32_t selfJoiner = 0;
  VMThread::start(target, false);
  VMThread::start(newThread(5, [&] { join(target, 0); note("joined"); }), false);
  VMThread::start(newThread(5, [&] { join(target, 1); note("timed out"); }), false);
  selfJoiner = newThread(5, [&] {
    join(selfJoiner, 0);
    note(VMThread::interrupted() ? "self interrupted" : "self");
  });
  VMThread::start(selfJoiner, false);
  VMThread::start(newThread(5, [&] { join(unstarted, 0); note("unstarted"); }), false);
  VMThread::start(newThread(3, [&] { VMThread::interrupt(selfJoiner); note("interrupt"); }), false);

  // The priority-5 threads run first in start order: the target sleeps, the joiners of live
  // threads wait, and the joiner of the unstarted thread returns. The priority-3 thread then
  // interrupts selfJoiner, which runs only after that thread ends. The answer 1 is the 1 ms timed
  // join.
  EXPECT_EQ(ThreadScheduler::runSlice(0), 1);
  EXPECT_EQ(takeEvents(), "unstarted interrupt self interrupted");
  advanceClock(1000);
  // After 1 ms the timed join ends, and 1 ms remains until the target wakes.
  EXPECT_EQ(ThreadScheduler::runSlice(0), 1);
  EXPECT_EQ(takeEvents(), "timed out");
  advanceClock(1000);
  EXPECT_EQ(ThreadScheduler::runSlice(0), kNoWakeUp);
  // The target's end wakes its untimed joiner.
  EXPECT_EQ(takeEvents(), "target joined");
  EXPECT_FALSE(VMThread::isAlive(target));
}

TEST_F(ThreadSchedulerTest, AnInterruptWakesASleeperAndAPendingInterruptEndsTheNextSleepAtOnce) {
  const uint32_t sleeper = newThread(5, [] {
    VMThread_sleep(1000000);
    note(VMThread::interrupted() ? "woke interrupted" : "woke");
  });
  VMThread::start(sleeper, false);
  VMThread::start(newThread(5,
                            [] {
                              // An interrupt set before sleeping ends the sleep at once. The flag
                              // survives it, and interrupted() answers true once and clears the
                              // flag.
                              VMThread::interrupt(ThreadScheduler::current());
                              VMThread_sleep(1000000);
                              note(VMThread::at(ThreadScheduler::current()).interrupted ? "flag kept" : "flag lost");
                              note(VMThread::interrupted() ? "cleared" : "");
                              note(VMThread::interrupted() ? "still set" : "clear");
                            }),
                  false);
  // The priority-3 thread runs after the others wait, and its interrupt wakes the long sleeper.
  VMThread::start(newThread(3, [&] { VMThread::interrupt(sleeper); }), false);
  EXPECT_EQ(ThreadScheduler::runSlice(0), kNoWakeUp);
  EXPECT_EQ(takeEvents(), "flag kept cleared clear woke interrupted");
}

TEST_F(ThreadSchedulerTest, TheTableHolds64ThreadsAndReusesItsLowestFreeSlot) {
  std::vector<uint32_t> threads;
  for (int i = 0; i < 64; ++i) threads.push_back(newThread(5, {}));
  EXPECT_TRUE(errors().empty());
  // The 65th thread finds the table full: it raises kError and gets tableIndex -1.
  const uint32_t refused = newThread(5, {});
  EXPECT_EQ(errors(), std::vector<ThreadError>{ThreadError::kError});
  EXPECT_EQ(VMThread::at(refused).tableIndex, -1);

  // Constructed threads hold their slots but are not active until started.
  EXPECT_EQ(ThreadScheduler::activeCount(), 0);
  // Only started threads count as active, and both end within the slice.
  VMThread::start(threads[20], false);
  VMThread::start(threads[10], false);
  EXPECT_EQ(ThreadScheduler::activeCount(), 2);
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(ThreadScheduler::activeCount(), 0);

  struct Case {
    int32_t slot, number;
  };
  // New threads take the lowest free slots, 10 then 20, while their numbers go on counting
  // upwards.
  for (const Case& c : {Case{10, 65}, Case{20, 66}}) {
    const uint32_t thread = newThread(5, {});
    EXPECT_EQ(VMThread::at(thread).tableIndex, c.slot);
    EXPECT_EQ(VMThread::at(thread).number, c.number);
  }
  EXPECT_EQ(errors().size(), 1u);
  // With slots 10 and 20 filled again, the table is full once more.
  newThread(5, {});
  EXPECT_EQ(errors().size(), 2u);
}

TEST_F(ThreadSchedulerTest, PrioritiesOutsideOneToTenAreRefusedAndAChangeRequeuesAReadyThread) {
  const uint32_t a = newThread(5, [] { note("a"); });
  const uint32_t b = newThread(5, [] { note("b"); });
  VMThread::start(a, false);
  VMThread::start(b, false);
  // setPriority takes the Java thread object; priorities 0 and 11 are each refused with
  // kIllegalArgument.
  for (int32_t priority : {0, 11}) ThreadScheduler::setPriority(VMThread::at(b).thread, priority);
  EXPECT_EQ(errors(), (std::vector<ThreadError>{ThreadError::kIllegalArgument, ThreadError::kIllegalArgument}));
  // A valid change sets all three priorities and requeues b while it is ready, so b (6) runs
  // before a (5) although a started first.
  ThreadScheduler::setPriority(VMThread::at(b).thread, 6);
  EXPECT_EQ(VMThread::at(b).basePriority, 6);
  EXPECT_EQ(VMThread::at(b).effectivePriority, 6);
  EXPECT_EQ(VMThread::at(b).reportedPriority, 6);
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(takeEvents(), "b a");
}

TEST_F(ThreadSchedulerTest, AStartedThreadHasAPinnedStackWithItsInitialContextBelowTheTop) {
  const uint32_t thread = newThread(5, {});
  VMThread::start(thread, false);
  const VMThreadObject& t = VMThread::at(thread);
  // The stack begins at the first element of the storage array.
  const uint32_t first = t.stackStorage + ObjectLayout::kArrayElementsOffset;
  EXPECT_TRUE(Heap::isImmovable(t.stackStorage));
  // The top lies the initial stack size above that, and the limit keeps the runtime reserved space
  // at the bottom.
  EXPECT_EQ(t.stackTop, first + rom::kDefaultInitialStackSize);
  EXPECT_EQ(t.stackLimit, first + ThreadStack::kRuntimeReservedStackSpace);
  // One SavedContext sits just below the top. It makes the first switch resume in
  // ThreadScheduler_threadEntry with frame pointer 0 and the caller's stack at the top.
  EXPECT_EQ(t.savedStackPointer, t.stackTop - sizeof(SavedContext));
  EXPECT_EQ(ThreadScheduler::savedFramePointer(thread), 0u);
  EXPECT_EQ(ThreadScheduler::savedCallerStack(thread), t.stackTop);
  EXPECT_EQ(ThreadScheduler::savedResumeAddress(thread),
            rom::addressOf(reinterpret_cast<const void*>(&ThreadScheduler_threadEntry)));
  // Saved register 6 starts at the limit plus the native stack reserve.
  EXPECT_EQ(ThreadScheduler::savedRegisters(thread)[6], t.stackLimit + rom::kDefaultNativeStackReserve);
  EXPECT_EQ(t.state, ThreadState::kStarted);
  EXPECT_TRUE(VMThread::isAlive(thread));
}

}  // namespace
