/*
 * Checks the platform layer's host-side pieces: where the device directory is and how device paths
 * map below it, creating that directory, the debug log, the clock offsets, the OEM and language
 * answers, and the hand-off recorder. Most tests steer the code through environment variables.
 * TempDeviceDir points ZARN_DEVICE_DIR at a fresh directory and puts the old value back when it
 * goes out of scope. DebugCapture collects each debug line, so a test can count what was logged.
 */
#include "platform/device_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/clock.h"
#include "platform/handoff_recorder.h"
#include "platform/oem_info.h"
#include "tests/platform/test_support.h"

using namespace platform;
using test_support::DebugCapture;
using test_support::readFile;
using test_support::TempDeviceDir;
using test_support::writeFile;

namespace {

TEST(DeviceDir, ComesFromTheEnvironmentElseTheHomeDirectory) {
  TempDeviceDir dir;
  EXPECT_EQ(deviceDir(), dir.path());
  // Trailing separators on the variable are dropped, so "dir//" still answers dir.
  setenv("ZARN_DEVICE_DIR", (dir.path() + "//").c_str(), 1);
  EXPECT_EQ(deviceDir(), dir.path());
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // With ZARN_DEVICE_DIR unset the answer is HOME followed by "/.zarn/device". HOME is saved first
  // and put back at the end of the test.
  setenv("HOME", "/home/someone", 1);
  unsetenv("ZARN_DEVICE_DIR");
  EXPECT_EQ(deviceDir(), "/home/someone/.zarn/device");
  setenv("HOME", home.c_str(), 1);
}

TEST(DeviceDir, MapsDevicePathsBelowTheDeviceDirectory) {
  TempDeviceDir dir;
  struct Case {
    const char* device;
    const char* below;
  };
  // Backslashes become slashes, "." and ".." are resolved, and a path without a leading separator
  // gets one. Trailing separators and spaces are kept, and "" maps to the device directory itself.
  const Case cases[] = {
      {"\\Windows\\appdb\\", "/Windows/appdb/"},
      {"/Windows/appdb/selector.utf", "/Windows/appdb/selector.utf"},
      {"Storage Card\\a b.txt", "/Storage Card/a b.txt"},
      {"\\Windows\\.\\x\\..\\y", "/Windows/y"},
      {"\\..\\..\\etc\\passwd", "/etc/passwd"},  // never above the device directory
      {"/", "/"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapDevicePath(c.device), dir.path() + c.below) << c.device;
  }
}

TEST(DeviceDir, CreatesNestedDirectoriesOrSaysWhyNot) {
  TempDeviceDir dir;
  DebugCapture debug;
  setenv("ZARN_DEVICE_DIR", (dir.path() + "/a/b/device").c_str(), 1);
  // Every missing level (a, b and device) is made in one call, and a second call on an existing
  // directory still succeeds.
  EXPECT_TRUE(createDeviceDir());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/a/b/device"));
  EXPECT_TRUE(createDeviceDir());  // already there

  writeFile(dir.path() + "/file", "x");
  // A regular file named as a parent makes creation impossible, which gives the failing case.
  setenv("ZARN_DEVICE_DIR", (dir.path() + "/file/device").c_str(), 1);
  std::string message;
  EXPECT_FALSE(createDeviceDir(&message));
  EXPECT_NE(message.find("cannot create the device directory " + dir.path() + "/file/device"), std::string::npos)
      << message;
  // The reason is returned through the pointer and is also written as exactly one debug line with
  // the same text.
  ASSERT_EQ(debug.lines().size(), 1u);
  EXPECT_EQ(debug.lines()[0], message);
}

TEST(DebugOutput, WritesWholeLinesToTheLogFileNamedByTheEnvironment) {
  TempDeviceDir dir;
  std::string log = dir.path() + "/debug.log";
  setenv("ZARN_DEBUG_LOG", log.c_str(), 1);
  writeDebugLine("first");
  // A line that already ends in a newline gets no second one, so the file holds "first\nsecond\n".
  writeDebugLine("second\n");
  unsetenv("ZARN_DEBUG_LOG");
  // With ZARN_DEBUG_LOG unset the line goes to standard error, which is why it is absent from the
  // log file.
  writeDebugLine("to standard error");
  EXPECT_EQ(readFile(log), "first\nsecond\n");
}

TEST(PlatformClock, OffsetsMoveBothClocks) {
  uint32_t tick = tickCountMillis();
  int64_t wall = systemTimeMillis();
  setTickOffsetForTest(0xFFFFF000u);
  // -86400000 ms moves the wall clock back by 24 hours.
  setSystemTimeOffsetForTest(-86400000);
  // Subtracting in uint32_t cancels any wrap. With the offset 0xFFFFF000, which is 4096 short of
  // 2^32, the result is that offset plus the few elapsed milliseconds, and the 1000 ms tolerance
  // below allows for them.
  uint32_t movedTick = tickCountMillis() - tick;
  int64_t movedWall = systemTimeMillis() - wall;
  // Both offsets go back to zero here, so later tests read unshifted clocks.
  setTickOffsetForTest(0);
  setSystemTimeOffsetForTest(0);
  EXPECT_NEAR(static_cast<double>(movedTick), 0xFFFFF000u, 1000);
  EXPECT_NEAR(static_cast<double>(movedWall), -86400000, 1000);
  EXPECT_GT(wall, int64_t{1600000000000});  // a plausible date, in milliseconds
}

TEST(OemInfo, DefaultEnvironmentAndTestAnswers) {
  unsetenv("ZARN_OEM_INFO");
  // With ZARN_OEM_INFO unset, a non-empty default is answered.
  ASSERT_TRUE(oemInfo().has_value());
  EXPECT_FALSE(oemInfo()->empty());
  setenv("ZARN_OEM_INFO", "Bench Phone", 1);
  // The variable's narrow text comes back as UTF-16.
  EXPECT_EQ(oemInfo(), u"Bench Phone");
  unsetenv("ZARN_OEM_INFO");
  // This override makes oemInfo answer no value at all; passing std::nullopt afterwards removes
  // the override.
  setOemInfoForTest(u"", true);
  EXPECT_FALSE(oemInfo().has_value());
  setOemInfoForTest(std::nullopt);

  setenv("ZARN_USER_LANGID", "0807", 1);
  // The variable is read as hexadecimal digits. Text that does not parse, like "german", gives
  // 0x0409 instead.
  EXPECT_EQ(userDefaultLangId(), 0x0807);
  setenv("ZARN_USER_LANGID", "german", 1);
  EXPECT_EQ(userDefaultLangId(), 0x0409);
  unsetenv("ZARN_USER_LANGID");
}

TEST(HandoffRecorder, RecordsRequestsAndAnswersAsConfigured) {
  DebugCapture debug;
  handoffResetForTest();
  // With no failures configured, a start request succeeds.
  EXPECT_TRUE(handoffStartProgram("viewer", "http://x/"));
  // From here on, both the program start and the phone call are answered with failure.
  handoffSetFailuresForTest(true, true);
  EXPECT_FALSE(handoffStartProgram("viewer", "http://y/"));
  EXPECT_FALSE(handoffPhoneCall("+123"));
  handoffSetDisplayOrientation(3);
  EXPECT_EQ(handoffDisplayOrientation(), 3);
  std::vector<HandoffRequest> record = handoffRecordForTest();
  // Failed requests are recorded too: the two program starts, the phone call and the orientation
  // change make four entries.
  ASSERT_EQ(record.size(), 4u);
  EXPECT_EQ(record[1].argument, "http://y/");
  EXPECT_EQ(record[2].kind, HandoffKind::PhoneCall);
  // The orientation is recorded as text in the target field.
  EXPECT_EQ(record[3].target, "3");
  EXPECT_EQ(debug.lines().size(), 4u);  // every hand-off is a logged line
  handoffResetForTest();
}

}  // namespace
