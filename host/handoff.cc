/*
 * Forwards browser, phone and display-orientation requests to the platform's handoff services and
 * keeps the menu toggle in an atomic word.
 */
#include "host/handoff.h"

#include <atomic>
#include <string>

#include "host/device_info.h"
#include "platform/debug_output.h"
#include "platform/handoff_recorder.h"

namespace {

std::atomic<int32_t> gMenuToggle{0};

}  // namespace

int32_t os_launchBrowser(std::string_view url) noexcept {
  bool ie = props_isDefaultBrowserIE();
  if (platform::handoffStartProgram(ie ? "iexplore.exe" : "OperaL.exe", url)) return 0;
  // The failure message names whichever browser was tried.
  platform::handoffShowMessage("Sorry", ie ? "PIE Invoke error" : "Opera Invoke error");
  return -1;
}

int32_t os_makePhoneCall(std::string_view number) noexcept {
  return platform::handoffPhoneCall(number) ? 0 : -1;
}

// The platform reports quarter turns, so 2 becomes 180 degrees.
int32_t wince_getScreenRotation() noexcept { return platform::handoffDisplayOrientation() * 90; }

void wince_setScreenRotation(int32_t degrees) noexcept {
  if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) {
    platform::writeDebugLine("zarn: screen rotation " + std::to_string(degrees) +
                             " is not 0, 90, 180 or 270; the rotation is unchanged");
    return;
  }
  // Degrees become quarter turns: 270 is passed as 3.
  platform::handoffSetDisplayOrientation(degrees / 90);
}

void wince_setMenuToggle(int32_t flag) noexcept { gMenuToggle.store(flag); }

int32_t wince_getMenuToggle() noexcept { return gMenuToggle.load(); }
