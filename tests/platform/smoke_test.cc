/*
 * Passes only when built for 32-bit ARM without the hard-float calling convention.
 */
#include <gtest/gtest.h>

TEST(Toolchain, RunsArmCode) {
#if defined(__arm__) && !defined(__ARM_PCS_VFP)
  SUCCEED();
#else
  FAIL() << "not built for soft-float ARM";
#endif
}
