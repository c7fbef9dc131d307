#pragma once

#include <cstdint>
#include <string_view>

// Device services handed to other programs: the browser, the phone, the display's
// orientation, and the native menu toggle.

// Opens url in the device's default browser; 0, or -1 after telling the user it failed.
int32_t os_launchBrowser(std::string_view url) noexcept;

// Dials number after asking the user; 0, or -1 when the call fails.
int32_t os_makePhoneCall(std::string_view number) noexcept;

// The display rotation in degrees: 0, 90, 180 or 270.
int32_t wince_getScreenRotation() noexcept;
// Sets the rotation; any value other than 0, 90, 180 or 270 changes nothing.
void wince_setScreenRotation(int32_t degrees) noexcept;

void wince_setMenuToggle(int32_t flag) noexcept;
int32_t wince_getMenuToggle() noexcept;
