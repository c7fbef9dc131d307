/*
 * Runs the process from configuration to the end of the virtual machine. os_main loads device
 * information and registry properties, checks the device directory, picks and splits the command
 * line, and hands the arguments to os_launch. os_launch converts them to UTF-8 and asks
 * wince_checkSingleInstance whether this is the first instance. The first instance parses the host
 * options and, when memory allows, runs the virtual-machine thread until the close event fires. A
 * later instance only passes a "-ginstall" URL to the first instance's window.
 */
#include "host/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/command_line.h"
#include "host/device_info.h"
#include "host/fatal_error.h"
#include "host/host_options.h"
#include "host/neighbour_hooks.h"
#include "host/text_convert.h"
#include "host/vm_thread.h"
#include "platform/debug_output.h"
#include "platform/device_dir.h"
#include "platform/event.h"
#include "platform/instance_lock.h"
#include "platform/local_message.h"
#include "platform/memory_status.h"
#include "platform/thread.h"

namespace {

// Pause before the second attempt to reach the first instance's endpoint.
constexpr uint32_t kFindRetryMs = 1000;
// How long a second instance waits for the first one to take a message.
constexpr uint32_t kActivateTimeoutMs = 2000;
// How long the install-URL hand-over may wait for the first instance.
constexpr uint32_t kHandOverTimeoutMs = 10000;

// Held by the first instance until the process ends.
platform::InstanceLock instanceLock;

// The platform start: the device directory must exist.
bool os_platformInit() { return platform::createDeviceDir(); }

bool bringToFront(const std::string& window) {
  return platform::sendLocalMessage(window, {platform::LocalMessage::Kind::Activate, 0, {}},
                                    kActivateTimeoutMs);
}

// The first instance's part: host options, the free-memory test, the virtual-machine
// thread and the wait for its end.
void runFirstInstance(int32_t count, char** launcherVector) {
  VmArguments arguments;
  arguments.vector = os_parseOptions(count, launcherVector, &arguments.count);

  uint32_t available = platform::availablePhysicalMemory();
  uint32_t needed = os_heapSize + kMemoryHeadroom;
  // With no "-heapsize", needed is 0 + 65536, so a device with 65536 bytes or less free stops here
  // and nothing starts.
  if (available <= needed) {
    printf("Memory not enough : avil %d, need %d\n", static_cast<int>(available),
           static_cast<int>(needed));
    fflush(stdout);
    free(arguments.vector);
    return;
  }

  platform::Event& closeEvent = platform::Event::named(kCloseEventName, platform::Event::Reset::Auto);
  // Cleared first so a set state from before this start does not end the wait at once.
  closeEvent.reset();
  platform::Thread vmThread;
  if (os_startVmThread(vmThread, &arguments)) {
    closeEvent.wait(platform::Event::kInfinite);
    // The join comes before freeing so the thread has finished with the arguments it reads.
    vmThread.join();
  } else {
    platform::writeDebugLine("zarn: cannot start the virtual-machine thread");
  }
  free(arguments.vector);
}

}  // namespace

std::string os_instanceMessagePath() noexcept {
  return platform::localMessagePath(platform::deviceDir(), kInstanceName);
}

void os_releaseSingleInstanceForTest() noexcept { instanceLock.release(); }

int32_t wince_checkSingleInstance(std::string_view name, std::string* window) noexcept {
  platform::InstanceLock::Result result = instanceLock.acquire(platform::deviceDir(), name);
  if (result == platform::InstanceLock::Result::Failed) return -1;
  // Cleared only once the lock was taken or found held; on -1 the caller's string is left as it
  // was.
  window->clear();
  if (result == platform::InstanceLock::Result::Acquired) return 1;

  std::string endpoint = platform::localMessagePath(platform::deviceDir(), name);
  // Two tries, one second apart; when neither reaches the other instance the answer is -1.
  if (!bringToFront(endpoint)) {
    platform::sleepMillis(kFindRetryMs);
    if (!bringToFront(endpoint)) return -1;
  }
  *window = endpoint;
  return 0;
}

char* os_normalizeInstallUrl(std::u16string_view url) noexcept {
  std::u16string text(url);
  if (text.starts_with(u"file:\\")) {
    text.replace(0, 6, u"file:///");
  } else if (text.starts_with(u"wsp://")) {
    text.replace(0, 6, u"http://");
  }
  char* utf8 = os_wideToUtf8(text.c_str());
  for (char* c = utf8; *c != '\0'; c++) {
    if (*c == '\\') *c = '/';
  }
  return utf8;
}

int32_t os_launch(const std::vector<std::u16string>& arguments) noexcept {
  std::string window;
  // The process then ends with 0 without converting any argument.
  if (wince_checkSingleInstance(kInstanceName, &window) == -1) return 0;

  auto count = static_cast<int32_t>(arguments.size());
  // One extra slot, left null by calloc, ends the vector.
  auto** vector = static_cast<char**>(calloc(arguments.size() + 1, sizeof(char*)));
  if (vector == nullptr) return -1;
  int32_t installUrl = -1;
  for (int32_t i = 0; i < count; i++) {
    vector[i] = os_wideToUtf8(arguments[i].c_str());
    // The argument after "-ginstall" is normalised instead of plainly converted; when several
    // appear, the last one's index is kept.
    if (arguments[i] == u"-ginstall" && i + 1 < count) {
      ++i;
      vector[i] = os_normalizeInstallUrl(arguments[i]);
      installUrl = i;
    }
  }

  // An empty window means this is the first instance.
  if (window.empty()) {
    runFirstInstance(count, vector);
  } else if (installUrl >= 0) {
    platform::LocalMessage message{platform::LocalMessage::Kind::Data, kInstallUrlMessageCode,
                                   vector[installUrl]};
    platform::sendLocalMessage(window, message, kHandOverTimeoutMs);
  }

  for (int32_t i = 0; i < count; i++) free(vector[i]);
  free(vector);
  return 0;
}

std::u16string os_selectCommandLine(std::u16string_view commandLine) {
  const std::u16string selector(kSelectorFile), preinstall(kPreinstallDir);
  if (file_exists(selector.data(), static_cast<int32_t>(selector.size())) != 1 &&
      file_exists(preinstall.data(), static_cast<int32_t>(preinstall.size())) == 2) {
    return std::u16string(kPreinstallCommandLine);
  }
  return std::u16string(commandLine);
}

int32_t os_main(std::u16string_view commandLine) noexcept {
  os_loadDeviceInfo();
  os_loadRegistryProperties();
  // A failed device-directory check returns 1 before the command line is read.
  if (!os_platformInit()) return 1;
  std::u16string line = os_selectCommandLine(commandLine);
  std::vector<std::u16string> arguments = wince_splitCommandLine(line, kProgramName);
  return os_launch(arguments);
}
