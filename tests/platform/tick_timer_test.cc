/*
 * Checks that TickTimer makes one call a period after arm, that arming again replaces the pending
 * call, and that cancel drops it. countCall records how many calls happened and when the last one
 * did. It stores these in globals that each test resets first, and the mutex guards the time point
 * shared by the call and the test.
 */
#include "platform/tick_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> calls{0};
std::mutex lastCallMutex;
Clock::time_point lastCall;

void countCall() {
  {
    std::lock_guard<std::mutex> lock(lastCallMutex);
    lastCall = Clock::now();
  }
  calls++;
}

long msToLastCall(Clock::time_point start) {
  std::lock_guard<std::mutex> lock(lastCallMutex);
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(lastCall - start).count());
}

void waitForCalls(int n) {
  // Polls every 10 ms for up to 500 rounds, about five seconds, then returns even if fewer calls
  // came; the caller's check reports that.
  for (int i = 0; i < 500 && calls.load() < n; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(TickTimer, CallsOnceAfterThePeriodAndThenStaysIdle) {
  calls = 0;
  TickTimer timer;
  auto start = Clock::now();
  ASSERT_TRUE(timer.arm(40, countCall));
  waitForCalls(1);
  EXPECT_EQ(calls.load(), 1);
  // The call came no earlier than the 40 ms period.
  EXPECT_GE(msToLastCall(start), 40);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(calls.load(), 1);  // one-shot: nothing more until armed again

  ASSERT_TRUE(timer.arm(10, countCall));
  waitForCalls(2);
  EXPECT_EQ(calls.load(), 2);
}

TEST(TickTimer, ArmingAgainMovesThePendingCall) {
  calls = 0;
  TickTimer timer;
  ASSERT_TRUE(timer.arm(1000, countCall));
  auto start = Clock::now();
  ASSERT_TRUE(timer.arm(30, countCall));
  waitForCalls(1);
  EXPECT_EQ(calls.load(), 1);
  // Well under the first arming's 1000 ms, so the call came from the second arming.
  EXPECT_LT(msToLastCall(start), 900);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(calls.load(), 1);  // the first arming did not leave a second call behind
}

TEST(TickTimer, CancelDropsThePendingCall) {
  calls = 0;
  TickTimer timer;
  ASSERT_TRUE(timer.arm(50, countCall));
  timer.cancel();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace platform
