/*
 * Checks that an InstanceLock is held per directory and name. The holder can acquire again,
 * another object is refused until release, other names are independent, and a missing directory
 * fails without holding anything.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace platform {
namespace {

std::string makeTempDir() {
  char pattern[] = "/tmp/instance_lock_test.XXXXXX";
  // mkdtemp fills in the X's of the array in place. The result is copied into the returned string
  // before the array goes out of scope.
  return mkdtemp(pattern);
}

TEST(InstanceLock, OnlyOneHolderUntilReleased) {
  std::string dir = makeTempDir();
  InstanceLock first;
  InstanceLock second;
  EXPECT_EQ(first.acquire(dir, "Zarn_NativeUI"), InstanceLock::Result::Acquired);
  EXPECT_EQ(first.acquire(dir, "Zarn_NativeUI"), InstanceLock::Result::Acquired);
  EXPECT_EQ(second.acquire(dir, "Zarn_NativeUI"), InstanceLock::Result::HeldElsewhere);
  EXPECT_EQ(second.acquire(dir, "Other"), InstanceLock::Result::Acquired);
  second.release();
  first.release();
  EXPECT_EQ(second.acquire(dir, "Zarn_NativeUI"), InstanceLock::Result::Acquired);
}

TEST(InstanceLock, MissingDirectoryFails) {
  InstanceLock lock;
  EXPECT_EQ(lock.acquire("/nonexistent/instance_lock_test", "x"), InstanceLock::Result::Failed);
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace platform
