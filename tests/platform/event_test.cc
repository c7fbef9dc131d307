/*
 * Exercises Event, a flag that waiters block on with a millisecond timeout. Auto-reset events wake
 * one wait and clear, manual-reset events stay set until reset, and named events are shared per
 * name. A timeout of 0 polls without blocking, which most checks use.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Whole elapsed milliseconds on the steady clock, so wall-clock changes cannot skew the timed-wait
// check.
long msSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(Event, AutoResetWakesOneWaitAndClears) {
  Event event(Event::Reset::Auto);
  EXPECT_FALSE(event.wait(0));
  event.set();
  event.set();  // two sets before a wait count as one
  EXPECT_TRUE(event.wait(0));
  EXPECT_FALSE(event.wait(0));
}

TEST(Event, ManualResetStaysSetUntilReset) {
  Event event(Event::Reset::Manual, true);
  EXPECT_TRUE(event.wait(0));
  EXPECT_TRUE(event.wait(0));
  event.reset();
  EXPECT_FALSE(event.wait(0));
}

TEST(Event, TimedWaitEndsAfterItsTimeout) {
  Event event(Event::Reset::Auto);
  auto start = Clock::now();
  EXPECT_FALSE(event.wait(60));
  EXPECT_GE(msSince(start), 60);
}

TEST(Event, SetFromAnotherThreadEndsAnEndlessWait) {
  Event event(Event::Reset::Auto);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    event.set();
  });
  EXPECT_TRUE(event.wait(Event::kInfinite));
  setter.join();
  // The wakeup consumed the set, so afterwards the auto-reset event reports clear.
  EXPECT_FALSE(event.isSet());
}

TEST(Event, ManualSetReleasesEveryWaiter) {
  Event event(Event::Reset::Manual);
  std::atomic<int> woken{0};
  // wait returns true on wakeup, so the sum reaches 2 only when each thread was released; the 5000
  // ms timeout keeps a missed set from hanging the test.
  std::thread a([&] { woken += event.wait(5000); });
  std::thread b([&] { woken += event.wait(5000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  event.set();
  a.join();
  b.join();
  EXPECT_EQ(woken.load(), 2);
}

TEST(Event, NamedEventIsOneObjectPerName) {
  Event& first = Event::named("event_test.one", Event::Reset::Auto);
  Event& again = Event::named("event_test.one", Event::Reset::Manual);
  Event& other = Event::named("event_test.two", Event::Reset::Auto);
  EXPECT_EQ(&first, &again);
  EXPECT_NE(&first, &other);
  first.set();
  // Both references are one object, so a set through either one is seen through the other.
  EXPECT_TRUE(again.wait(0));
  EXPECT_FALSE(first.wait(0));  // still auto-reset: the first mode holds
}

}  // namespace
}  // namespace platform
