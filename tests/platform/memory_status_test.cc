/*
 * Checks that availablePhysicalMemory answers the test override exactly while it is set, and
 * answers the system figure again once std::nullopt clears it.
 */
#include "platform/memory_status.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(MemoryStatus, ReportsTheSystemFigureUnlessForced) {
  EXPECT_GT(availablePhysicalMemory(), 0u);
  setAvailablePhysicalMemoryForTest(12345);
  EXPECT_EQ(availablePhysicalMemory(), 12345u);
  setAvailablePhysicalMemoryForTest(std::nullopt);
  EXPECT_NE(availablePhysicalMemory(), 12345u);
}

}  // namespace
}  // namespace platform
