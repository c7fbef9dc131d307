/*
 * Checks the launcher: install URL normalising, the preinstall command line, single-instance
 * handling and the free-memory check before the virtual machine boots. Every fixture test binds
 * kEndingKernel, whose boot entry records its arguments in boots, so a launch returns quickly and
 * the test inspects what was booted. FirstInstance holds the instance lock and can listen on the
 * instance message path, so a test can play the instance already running. TearDown releases the
 * launcher's own single-instance hold, so the next test starts as a first instance again.
 */
#include "host/launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "host/host_options.h"
#include "host/kernel_interface.h"
#include "host/main_loop.h"
#include "host/properties.h"
#include "platform/device_dir.h"
#include "platform/instance_lock.h"
#include "platform/local_message.h"
#include "platform/memory_status.h"
#include "tests/platform/test_support.h"

namespace {

using Words = std::vector<std::u16string>;

// A kernel whose first slice ends the run; it records the arguments of each boot.
std::vector<std::vector<std::string>> boots;
// Copies each argument into a std::string so boots can be checked after the launch returns.
int32_t recordBoot(int32_t count, char** vector) {
  boots.emplace_back(vector, vector + count);
  return 0;
}
// Accepts and ignores every upcall.
int32_t upcallPost(UpcallQueue*, int32_t, int32_t, int32_t, const char*, ...) { return 0; }
constexpr KernelInterface kEndingKernel = {
    recordBoot, [](int32_t) { return kKernelEnded; }, [] {}, [] { return 0; }, [] {},
    [](void*) {}, [](void*, int32_t) {}, [](int32_t) {}, [] { return 1; }, [] { return 0; },
    upcallPost};

// Stands in for a first instance already running: it holds the lock and its endpoint
// records what second instances send.
struct FirstInstance {
  // Taking the lock must succeed, which needs no other holder in the device directory. When
  // answers is set, the endpoint records each message that second instances send.
  explicit FirstInstance(bool answers) {
    EXPECT_EQ(lock.acquire(platform::deviceDir(), kInstanceName), platform::InstanceLock::Result::Acquired);
    if (answers) {
      EXPECT_TRUE(endpoint.start(os_instanceMessagePath(), record, this));
    }
  }
  // Runs as the endpoint's callback. The mutex guards received against the test reading it at the
  // same time.
  static void record(const platform::LocalMessage& message, void* self) {
    auto* first = static_cast<FirstInstance*>(self);
    std::lock_guard<std::mutex> guard(first->mutex);
    first->received.push_back(message);
  }
  platform::InstanceLock lock;
  platform::LocalMessageServer endpoint;
  std::mutex mutex;
  std::vector<platform::LocalMessage> received;
};

class LauncherTest : public ::testing::Test {
 protected:
  // Clearing boots and rebinding the kernel keeps records from one test out of the next.
  // os_heapSize 0 means no -heapsize has been seen.
  void SetUp() override {
    boots.clear();
    props_resetForTest();
    vm_bindKernel(&kEndingKernel);
    os_heapSize = 0;
  }
  void TearDown() override {
    os_releaseSingleInstanceForTest();
    platform::setAvailablePhysicalMemoryForTest(std::nullopt);
    props_resetForTest();
  }
  test_support::TempDeviceDir device_;
};

TEST_F(LauncherTest, InstallUrlsAreNormalised) {
  struct Case {
    std::u16string url;
    std::string expected;
  };
  const Case cases[] = {
      {u"file:\\My Documents\\a.jad", "file:///My Documents/a.jad"},
      {u"wsp://host/a\\b.jar", "http://host/a/b.jar"},
      {u"FILE:\\a", "FILE:/a"},  // the prefix is case-sensitive
      {u"http://h/\u00e9", "http://h/\xC3\xA9"},
  };
  for (const Case& c : cases) {
    char* url = os_normalizeInstallUrl(c.url);
    EXPECT_EQ(std::string(url), c.expected);
    free(url);
  }
}

// The line is replaced only when appdb/selector.utf is absent and JPreinstall exists as a
// directory; a file of that name does not count.
TEST_F(LauncherTest, PreinstallCommandLineReplacesTheGivenOneOnlyWithoutASelectorStore) {
  struct Case {
    bool selectorFile;
    bool preinstallDir;
    bool preinstallIsFile;
    bool replaced;
  };
  const Case cases[] = {
      {false, true, false, true},
      {true, true, false, false},
      {false, false, false, false},
      {false, false, true, false},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh device directory so files from earlier cases cannot affect the
    // choice.
    test_support::TempDeviceDir device;
    if (c.selectorFile) test_support::writeFile(device.path() + "/Windows/appdb/selector.utf", "x");
    if (c.preinstallDir) test_support::writeFile(device.path() + "/Windows/JPreinstall/a.jad", "x");
    if (c.preinstallIsFile) test_support::writeFile(device.path() + "/Windows/JPreinstall", "x");
    std::u16string line = os_selectCommandLine(u"-run x");
    EXPECT_EQ(line, c.replaced ? u"-preinstall \\Windows\\JPreinstall\\ -manage" : u"-run x");
  }
}

// A launch that finds the lock held sends Activate. With -ginstall it then sends a Data message
// with code 0x8002 carrying the normalised URL. A launch with only -run sends Activate alone.
// Neither launch boots or applies its own -heapsize.
TEST_F(LauncherTest, SecondInstanceHandsTheNormalisedUrlToTheFirstAndEnds) {
  FirstInstance first(true);
  EXPECT_EQ(os_launch({u"zarn.exe", u"-ginstall", u"file:\\Storage Card\\x\\app.jad", u"-heapsize", u"1M"}), 0);
  EXPECT_EQ(os_launch({u"zarn.exe", u"-run"}), 0);

  std::lock_guard<std::mutex> guard(first.mutex);
  ASSERT_EQ(first.received.size(), 3u);
  EXPECT_EQ(first.received[0].kind, platform::LocalMessage::Kind::Activate);
  EXPECT_EQ(first.received[1].kind, platform::LocalMessage::Kind::Data);
  EXPECT_EQ(first.received[1].code, 0x8002u);
  EXPECT_EQ(first.received[1].data, "file:///Storage Card/x/app.jad");  // no terminator
  EXPECT_EQ(first.received[2].kind, platform::LocalMessage::Kind::Activate);  // brought forward only
  EXPECT_TRUE(boots.empty());
  EXPECT_EQ(os_heapSize, 0u);  // host options are the first instance's
}

// With the lock held and nobody answering, the launch waits at least a second in all, then answers
// 0 without booting.
TEST_F(LauncherTest, LockHeldButNoFirstInstanceAnsweringEndsWithoutAVirtualMachine) {
  FirstInstance first(false);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(os_launch({u"zarn.exe", u"-ginstall", u"http://h/a.jad"}), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));  // looked twice
  EXPECT_TRUE(boots.empty());
}

// -help, -D and host options are consumed before boot, and the URL after -ginstall is normalised.
// Without -heapsize, os_heapSize ends at 4194304.
TEST_F(LauncherTest, FirstInstancePassesTheOtherArgumentsToTheVirtualMachine) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(os_launch({u"zarn.exe", u"-help", u"-ginstall", u"file:\\a\\b.jad", u"-Dk=v", u"-run"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kUsageText);
  ASSERT_EQ(boots.size(), 1u);
  EXPECT_EQ(boots[0], (std::vector<std::string>{"-ginstall", "file:///a/b.jad", "-run"}));
  EXPECT_STREQ(props_get("k"), "v");
  EXPECT_EQ(os_heapSize, 4194304u);
}

// The need is 65536 plus the heap size after clamping, and the machine starts only when available
// memory is strictly greater. With -heapsize 100 the heap is raised to 307200, so the need is
// 372736. With 1M the need is 1048576 + 65536 = 1114112.
TEST_F(LauncherTest, NotEnoughFreeMemoryPrintsBothFiguresAndStartsNothing) {
  struct Case {
    Words arguments;
    uint32_t available;
    std::string output;  // empty when the virtual machine starts
  };
  const Case cases[] = {
      {{u"zarn.exe"}, 65536, "Memory not enough : avil 65536, need 65536\n"},
      {{u"zarn.exe"}, 65537, ""},
      {{u"zarn.exe", u"-heapsize", u"1M"}, 1114112, "Memory not enough : avil 1114112, need 1114112\n"},
      {{u"zarn.exe", u"-heapsize", u"100"}, 1000, "Memory not enough : avil 1000, need 372736\n"},
      {{u"zarn.exe", u"-heapsize", u"1M"}, 1114113, ""},
  };
  for (const Case& c : cases) {
    boots.clear();
    os_heapSize = 0;
    platform::setAvailablePhysicalMemoryForTest(c.available);
    testing::internal::CaptureStdout();
    EXPECT_EQ(os_launch(c.arguments), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    EXPECT_EQ(boots.size(), c.output.empty() ? 1u : 0u);
    // Releasing the hold after each case makes the next launch a first instance again.
    os_releaseSingleInstanceForTest();
  }
}

// os_main splits the raw line, keeping the quoted words together, and drops the program name
// before boot.
TEST_F(LauncherTest, ProcessEntrySplitsTheLineAndLaunches) {
  EXPECT_EQ(os_main(u"-run \"My Suite\" -Xexcept"), 0);
  ASSERT_EQ(boots.size(), 1u);
  EXPECT_EQ(boots[0], (std::vector<std::string>{"-run", "My Suite", "-Xexcept"}));
}

}  // namespace
