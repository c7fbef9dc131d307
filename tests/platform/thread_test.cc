#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace platform {
namespace {

// Fills a large local array, which only fits a thread started with a large stack.
void useDeepStack(void* result) {
  volatile char block[3 * 1024 * 1024];
  memset(const_cast<char*>(block), 7, sizeof block);
  static_cast<std::atomic<int>*>(result)->store(block[sizeof block - 1]);
}

void sleepAWhile(void* flag) {
  sleepMillis(300);
  static_cast<std::atomic<bool>*>(flag)->store(true);
}

TEST(Thread, RunsOnAStackOfTheRequestedSize) {
  std::atomic<int> result{0};
  Thread thread;
  ASSERT_TRUE(thread.start(useDeepStack, &result, 4 * 1024 * 1024 + 64 * 1024));
  EXPECT_TRUE(thread.join());
  EXPECT_EQ(result.load(), 7);
}

TEST(Thread, TimedJoinReturnsFalseWhileTheThreadRuns) {
  std::atomic<bool> done{false};
  Thread thread;
  ASSERT_TRUE(thread.start(sleepAWhile, &done, 64 * 1024));
  EXPECT_FALSE(thread.join(20));
  EXPECT_TRUE(thread.join(5000));
  EXPECT_TRUE(done.load());
  EXPECT_TRUE(thread.join(0));  // already ended
}

}  // namespace
}  // namespace platform
