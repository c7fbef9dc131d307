/*
 * Tests the kernel's Signal. Signals given before a wait merge into one that the wait consumes,
 * and a wait ends by a signal or a time-out. A second waiter is refused with an error, and a
 * signal from another native thread wakes the waiter in the next slice. Waiters are managed
 * threads from the shared thread-test world; runUntilEnded moves the clock by one time-out between
 * slices so timed waits can expire. A thread's async native state is also checked to be a pinned
 * Signal with a movable monitor.
 */
#include "kernel/signal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/heap.h"
#include "kernel/monitor.h"
#include "kernel/object_layout.h"
#include "kernel/thread_scheduler.h"
#include "kernel/vm_thread.h"

// The world of the thread tests, defined in thread_scheduler_test.cc.
namespace threads_test {
void startKernel();
void stopKernel();
uint32_t newThread(int32_t priority, std::function<void()> body);
void advanceClock(int64_t micros);
std::vector<ThreadError>& errors();
void note(const std::string& event);
std::string takeEvents();
bool signalWaitFor(uint32_t signal, int64_t micros);
}  // namespace threads_test

namespace {

using namespace threads_test;

class SignalTest : public ::testing::Test {
 protected:
  void SetUp() override { startKernel(); }
  void TearDown() override { stopKernel(); }
};

constexpr int64_t kTimeOut = 1000;

// A thread that waits on the signal `waits` times with the time-out and notes each answer.
uint32_t startWaiter(uint32_t signal, int waits, int64_t micros = kTimeOut) {
  // Each answer is noted as "true" for a signal and "false" for a time-out.
  const uint32_t thread = newThread(5, [signal, waits, micros] {
    for (int i = 0; i < waits; ++i) note(signalWaitFor(signal, micros) ? "true" : "false");
  });
  VMThread::start(thread, false);
  return thread;
}

// Slices until the thread has ended, the clock moving on by the time-out between them.
void runUntilEnded(uint32_t thread) {
  // At most five slices, enough for the waits here.
  for (int i = 0; i < 5 && VMThread::isAlive(thread); ++i) {
    ThreadScheduler::runSlice(0);
    advanceClock(kTimeOut);
  }
}

TEST_F(SignalTest, SignalsBeforeAWaitCountAsOneAndAreConsumedByIt) {
  struct Case {
    int signals, waits;
    const char* answers;
  };
  for (const Case& c : {Case{0, 1, "false"}, Case{1, 1, "true"}, Case{2, 2, "true false"}}) {
    const uint32_t signal = Signal::create();
    // Two signals before two waits give "true false": they merged into one, which the first wait
    // consumed, and the second wait timed out.
    for (int i = 0; i < c.signals; ++i) Signal_signal(signal);
    runUntilEnded(startWaiter(signal, c.waits));
    EXPECT_EQ(takeEvents(), c.answers) << c.signals;
    EXPECT_FALSE(Signal::isSignalled(signal));
    EXPECT_FALSE(Signal::at(signal).listed);
  }
}

TEST_F(SignalTest, ASignalAfterTheTimeOutButBeforeTheWaiterRunsStillCounts) {
  const uint32_t signal = Signal::create();
  startWaiter(signal, 1);
  // runSlice reports the 1000 µs time-out as 1; the signal comes after the clock has passed it but
  // before another slice.
  EXPECT_EQ(ThreadScheduler::runSlice(0), 1);
  advanceClock(kTimeOut);
  Signal_signal(signal);
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(takeEvents(), "true");
}

TEST_F(SignalTest, ASecondWaiterGetsAnErrorAndInterruptsDoNotEndTheWait) {
  const uint32_t signal = Signal::create();
  // A time-out of 0 means no time-out, so runSlice below reports kNoTimedWakeUp.
  const uint32_t first = startWaiter(signal, 1, 0);
  VMThread::start(newThread(5,
                            [&] {
                              VMThread::interrupt(first);
                              // The second waiter is refused and kError raised, while the
                              // interrupt leaves the first one waiting.
                              note(signalWaitFor(signal, 0) ? "second true" : "second refused");
                            }),
                  false);
  EXPECT_EQ(ThreadScheduler::runSlice(0), ThreadScheduler::kNoTimedWakeUp);
  EXPECT_EQ(takeEvents(), "second refused");
  EXPECT_EQ(errors(), std::vector<ThreadError>{ThreadError::kError});
  Signal::signalWithValue(signal, 42);
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(takeEvents(), "true");
  // signalWithValue stores its value as the signal's result when it wakes the waiter.
  EXPECT_EQ(Signal::at(signal).result, 42);
}

TEST_F(SignalTest, ASignalFromAnotherNativeThreadWakesTheWaiterInTheNextSlice) {
  const uint32_t signal = Signal::create();
  const uint32_t waiter = startWaiter(signal, 1, 0);
  EXPECT_EQ(ThreadScheduler::runSlice(0), ThreadScheduler::kNoTimedWakeUp);
  // A waited-on signal sits in the scheduler's signal list, which is empty again after the
  // wake-up.
  EXPECT_TRUE(Signal::at(signal).listed);
  std::thread other([signal] { Signal_signal(signal); });
  other.join();
  ThreadScheduler::runSlice(0);
  EXPECT_EQ(takeEvents(), "true");
  EXPECT_FALSE(VMThread::isAlive(waiter));
  EXPECT_EQ(ThreadScheduler::statics().signalList, 0u);
}

TEST_F(SignalTest, AThreadsAsyncNativeStateIsAPinnedSignalWithAnOrdinaryMonitorMadeOnce) {
  const uint32_t thread = newThread(5, {});
  const uint32_t state = VMThread::getAsyncNativeState(thread);
  ASSERT_NE(state, 0u);
  EXPECT_EQ(VMThread::getAsyncNativeState(thread), state);
  EXPECT_TRUE(Heap::isImmovable(state));
  EXPECT_FALSE(Heap::isImmovable(Signal::at(state).monitor));
  EXPECT_TRUE(Monitor::isMonitor(Signal::at(state).monitor));

  // A Signal made in immovable mode still gets a movable monitor, and the mode stays.
  Heap::setImmovableMode(true);
  const uint32_t monitor = Signal::newMonitor();
  // setImmovableMode returns the previous mode, so true here shows newMonitor left immovable mode
  // on.
  EXPECT_TRUE(Heap::setImmovableMode(false));
  EXPECT_FALSE(Heap::isImmovable(monitor));
}

}  // namespace
