/*
 * Drives the kernel's blocking native-call protocol from managed test threads. step() plays the
 * managed loop around NativeCallStep: each time it asks the kernel whether to call the native,
 * wait on the thread's signal, retry, or stop. startBlockingCall runs that loop and notes each
 * record state the native sees. Natives answer only through their NativeWaitRecord (state,
 * time-out, hooks), and other native threads end a wait with vm_completeWait on the record kept in
 * gRecord. The tests check which states show up in which slice, that release hooks run once, and
 * how the per-thread state and its pinned work buffer are made and torn down.
 */
#include "kernel/native_call_step.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/kernel_interface.h"
#include "host/native_wait.h"
#include "kernel/async_native_state.h"
#include "kernel/context_switch.h"
#include "kernel/heap.h"
#include "kernel/main_task.h"
#include "kernel/object_layout.h"
#include "kernel/thread_scheduler.h"
#include "kernel/vm_thread.h"

// The world of the thread tests, defined in thread_scheduler_test.cc.
namespace threads_test {
uint32_t newThread(int32_t priority, std::function<void()> body);
void advanceClock(int64_t micros);
void note(const std::string& event);
std::string takeEvents();
bool signalWaitFor(uint32_t signal, int64_t micros);
}  // namespace threads_test

// The world of the event tests, defined in upcall_queue_test.cc.
namespace events_test {
void start();
void stop();
}  // namespace events_test

namespace {

using namespace threads_test;

// Microseconds per millisecond: advanceClock takes microseconds, while the cases give their
// time-outs in milliseconds.
constexpr int64_t kMilli = 1000;
// The native's answer after it has put a wait or retry request on its record; the next call's
// answer then replaces it in the loop's result.
constexpr int32_t kWouldBlock = -100;

class NativeCallStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events_test::start();
    vm_bindKernel(kernel_entryPoints());
  }
  void TearDown() override { events_test::stop(); }
};

// NativeCall.step as the managed loop runs it: the wait and the pre-emption points are the
// managed code's, around the kernel's steps.
int32_t step() {
  // The same handle is the signal the wait blocks on and the key for the wait's time-out and for
  // endWait.
  const uint32_t state = NativeCallStep::currentState();
  switch (NativeCallStep::advance(state)) {
    case NativeCallStep::kCallNative:
      return 1;
    case NativeCallStep::kWait:
      // endWait learns whether the signal came (true) or the time-out ran out (false); the
      // expectations show this as record state 3 or 4 on the next call.
      NativeCallStep::endWait(state, signalWaitFor(state, NativeCallStep::waitMicros(state)));
      return 1;
    case NativeCallStep::kRetry:
      // A retry passes a pre-emption point before the native is called again, giving other threads
      // a chance to run.
      VMThread_checkPreemption();
      return 1;
    default:
      // Only the end of the call returns 0, which stops the caller's loop.
      VMThread_checkPreemption();
      return 0;
  }
}

// A native as blocking natives are written: it sees its record's state and answers, possibly
// asking to wait (state 1 with a time-out) or to be called again (state 5).
using Native = std::function<int32_t(NativeWaitRecord* record)>;

// Last record a native saw, kept so the test body and other native threads can complete or inspect
// it after the managed thread has moved on.
NativeWaitRecord* gRecord = nullptr;
int gReleases = 0;
// Release hook put on each record; counting its calls shows whether the kernel released a call's
// state exactly once.
void countRelease(NativeWaitRecord*) noexcept { ++gReleases; }

// A managed thread that runs one blocking call and notes every state the native saw and the
// result.
uint32_t startBlockingCall(Native native) {
  const uint32_t thread = newThread(5, [native] {
    int32_t result = -1;
    while (step() != 0) {
      NativeWaitRecord* record = AsyncNativeState::currentRecord();
      gRecord = record;
      // Set before every native call, so any path that releases the record reports through
      // gReleases.
      record->releaseHook = countRelease;
      note("saw " + std::to_string(record->state));
      result = native(record);
    }
    note("result " + std::to_string(result));
  });
  VMThread::start(thread, false);
  return thread;
}

// Asks once to wait (or retry), then completes with 7.
Native waitsOnce(int32_t asked, int32_t timeoutMs) {
  return [asked, timeoutMs](NativeWaitRecord* record) {
    // Any state but the first call's (2, as the notes show) means the wait or retry is over, so
    // the native completes with 7.
    if (record->state != kWaitCalled) return 7;
    record->state = asked;
    record->timeoutMs = timeoutMs;
    return kWouldBlock;
  };
}

TEST_F(NativeCallStepTest, ANativeThatFinishesAtOnceIsCalledOnceAndReleased) {
  gReleases = 0;
  // Answers at once: the only call sees state 2, no wait happens, and finishing runs the release
  // hook once and leaves the record idle.
  const uint32_t thread = startBlockingCall([](NativeWaitRecord*) { return 3; });
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(takeEvents(), "saw 2 result 3");
  EXPECT_EQ(gReleases, 1);
  EXPECT_EQ(gRecord->state, kWaitIdle);
  EXPECT_FALSE(VMThread::isAlive(thread));
}

TEST_F(NativeCallStepTest, AWaitingNativeSuspendsOnlyItsOwnThreadUntilWokenOrTimedOut) {
  struct Case {
    const char* name;
    int32_t timeout;  // ms
    std::function<void()> meanwhile;
    const char* resumed;  // what the blocked thread notes after it was woken
  };
  const Case cases[] = {
      {"time-out of 50 ms", 50, [] { advanceClock(50 * kMilli); }, "saw 4 result 7"},
      {"completion from another native thread", 50,
       [] { std::thread([] { vm_completeWait(gRecord); }).join(); }, "saw 3 result 7"},
      {"completion without a time-out", 0,
       [] { std::thread([] { vm_completeWait(gRecord); }).join(); }, "saw 3 result 7"},
  };
  for (const Case& c : cases) {
    // Each case uses a fresh blocked thread; the "other" note in the same slice shows the block
    // leaves the rest of the scheduler running.
    const uint32_t blocked = startBlockingCall(waitsOnce(kWaitAsked, c.timeout));
    VMThread::start(newThread(5, [] { note("other"); }), false);
    ThreadScheduler::runSlice(0);
    EXPECT_EQ(takeEvents(), "saw 2 other") << c.name;
    // 49 ms of a 50 ms time-out must not wake the thread; with a time-out of 0 there is none, so
    // only the completion ends that case.
    advanceClock(49 * kMilli);  // not yet
    ThreadScheduler::runSlice(0);
    EXPECT_EQ(takeEvents(), "") << c.name;
    // A time-out shows as state 4, and a completion from another thread as state 3, on the call
    // after the wait.
    c.meanwhile();
    ThreadScheduler::runSlice(0);
    EXPECT_EQ(takeEvents(), c.resumed) << c.name;
    EXPECT_FALSE(VMThread::isAlive(blocked)) << c.name;
  }
}

TEST_F(NativeCallStepTest, ANativeThatAsksForARetryIsCalledAgainAtOnce) {
  // kWaitRetry makes the kernel call the native again in the same slice with state 3, with no wait
  // between.
  startBlockingCall(waitsOnce(kWaitRetry, 0));
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(takeEvents(), "saw 2 saw 3 result 7");
}

TEST_F(NativeCallStepTest, AnEarlierCompletionWinsOverTheTimeOut) {
  startBlockingCall(waitsOnce(kWaitAsked, 50));
  ThreadScheduler::runSlice(0);
  // The completion comes first and the clock then passes the 50 ms time-out; the native still sees
  // 3, so the earlier cause decides.
  std::thread([] { vm_completeWait(gRecord); }).join();
  advanceClock(60 * kMilli);
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(takeEvents(), "saw 2 saw 3 result 7");
}

TEST_F(NativeCallStepTest, AWakeUpBeforeTheWaitEndsItAtOnceButNotTheNextCall) {
  int calls = 0;
  startBlockingCall([&calls](NativeWaitRecord* record) {
    ++calls;
    if (calls == 1) {
      vm_completeWait(record);  // completes before the native has even asked to wait
      record->state = kWaitAsked;
      return kWouldBlock;
    }
    return 7;
  });
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(takeEvents(), "saw 2 saw 3 result 7");
  // A wake-up left over from that call does not reach the thread's next blocking call.
  vm_completeWait(gRecord);
  // After that stray completion, a new call that asks to wait with no time-out stays blocked
  // through two slices, noting only its first state.
  const uint32_t next = startBlockingCall(waitsOnce(kWaitAsked, 0));
  ThreadScheduler::runSlice(0);
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(takeEvents(), "saw 2");
  EXPECT_TRUE(VMThread::isAlive(next));
}

TEST_F(NativeCallStepTest, TheStateIsMadeOnTheFirstCallWithAPinnedWorkBuffer) {
  uint32_t before = 1;
  uint32_t state = 0;
  void* data = nullptr;
  VMThread::start(newThread(5,
                            [&] {
                              before = ZarnKNI_GetNativeState();
                              while (step() != 0) {
                                state = ZarnKNI_GetNativeState();
                                data = vm_bufferData(AsyncNativeState::currentRecord());
                              }
                            }),
                  false);
  ThreadScheduler::runSlice(0);
  // No state exists before the first step; that step makes it.
  EXPECT_EQ(before, 0u);
  ASSERT_NE(state, 0u);
  const uint32_t buffer = AsyncNativeState::workBuffer(state);
  EXPECT_TRUE(Heap::isImmovable(state));
  EXPECT_TRUE(Heap::isImmovable(buffer));
  // The work buffer is a 128-element array, and vm_bufferData points 16 bytes past its address.
  EXPECT_EQ(ObjectLayout::arrayLength(buffer), 128);
  EXPECT_EQ(data, reinterpret_cast<void*>(static_cast<uintptr_t>(buffer + 16)));

  // A wait object's record keeps its work area inline.
  NativeWaitObject object{};
  object.record.wakeHook = vm_cancelWaitHook;
  EXPECT_EQ(vm_bufferData(&object.record), object.workArea);
}

TEST_F(NativeCallStepTest, AThrowAbandonsTheBlockingCallAndRunsItsReleaseHook) {
  gReleases = 0;
  bool abandoned = false;
  VMThread::start(newThread(5,
                            [&] {
                              step();
                              NativeWaitRecord* record = AsyncNativeState::currentRecord();
                              record->state = kWaitAsked;
                              record->wakeHook = countRelease;
                              record->releaseHook = countRelease;
                              // Abandoning resets the record to idle and clears both hooks; a
                              // count of 1 with both hooks set to countRelease shows only one of
                              // them was called.
                              AsyncNativeState::abandonCurrent();
                              abandoned = record->state == kWaitIdle && record->wakeHook == nullptr &&
                                          record->releaseHook == nullptr;
                            }),
                  false);
  ThreadScheduler::runSlice(0);
  EXPECT_TRUE(abandoned);
  EXPECT_EQ(gReleases, 1);
}

TEST_F(NativeCallStepTest, ShutdownReleasesEveryWaitingThreadsStateOnce) {
  gReleases = 0;
  const uint32_t blocked = startBlockingCall(waitsOnce(kWaitAsked, 0));
  ThreadScheduler::runSlice(0);
  ASSERT_EQ(takeEvents(), "saw 2");
  const uint32_t state = VMThread::at(blocked).asyncNativeState;
  ASSERT_NE(state, 0u);
  // Releases the state of the thread still blocked in its wait; the second call finds the release
  // hook already cleared.
  MainTask::releaseNativeStates();
  MainTask::releaseNativeStates();  // a hook already run is not run again
  EXPECT_EQ(gReleases, 1);
  const NativeWaitRecord* record = AsyncNativeState::record(state);
  EXPECT_EQ(record->state, kWaitIdle);
  EXPECT_EQ(record->releaseHook, nullptr);
  EXPECT_EQ(record->timeoutMs, 0);
  EXPECT_EQ(AsyncNativeState::workBuffer(state), 0u);
}

}  // namespace
