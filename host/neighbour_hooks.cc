#include "host/neighbour_hooks.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "host/launcher.h"
#include "host/text_convert.h"
#include "platform/debug_output.h"
#include "platform/device_dir.h"
#include "platform/local_message.h"

namespace {

// Until the form window exists, its hand-over endpoint is served here: a second instance
// finds the first one through it and passes install URLs to the application manager.
platform::LocalMessageServer instanceEndpoint;

void onInstanceMessage(const platform::LocalMessage& message, void*) {
  if (message.kind == platform::LocalMessage::Kind::Data && message.code == kInstallUrlMessageCode) {
    ams_postInstallRequest(message.data.c_str());
  }
}

}  // namespace

int32_t window_startUiThread() noexcept {
  if (!instanceEndpoint.start(os_instanceMessagePath(), onInstanceMessage, nullptr)) {
    platform::writeDebugLine("zarn: cannot listen for other instances at " + os_instanceMessagePath());
  }
  return 0;
}

int32_t window_stopUiThread() noexcept {
  instanceEndpoint.stop();
  return 0;
}

int32_t window_isPaused() noexcept { return 0; }

void push_loadList(int32_t) noexcept {}
void push_resumeListeners() noexcept {}
void push_afterVmExit() noexcept {}
void push_shutdown() noexcept {}

const char* wma_getSmsc() noexcept { return nullptr; }
void wma_closeAll() noexcept {}

void media_coUninitialize() noexcept {}

namespace {
// The application manager's queue, published by the kernel when it creates it; posters on
// other threads read it without a lock.
std::atomic<UpcallQueue*> amsUpcallQueue{nullptr};
}  // namespace

UpcallQueue* ams_getUpcallQueue() noexcept { return amsUpcallQueue.load(std::memory_order_acquire); }
void ams_setUpcallQueue(UpcallQueue* queue) noexcept { amsUpcallQueue.store(queue, std::memory_order_release); }

void ams_postInstallRequest(const char* url) noexcept {
  platform::writeDebugLine(std::string("zarn: install request ") + url);
}
