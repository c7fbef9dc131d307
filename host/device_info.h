#pragma once

#include <cstdint>
#include <string_view>

#include "platform/registry.h"

// Registry configuration and device information copied into the host property
// list at process entry, and the getters that read device facts with their
// defaults and bounds.

inline constexpr std::string_view kPropertiesKey = "SOFTWARE\\Apps\\Vandroth Java\\Properties\\";
inline constexpr std::string_view kDeviceInfoKey = "SOFTWARE\\Apps\\Vandroth Java\\Device Info\\";
inline constexpr std::string_view kDeviceFontKey = "SOFTWARE\\Apps\\Vandroth Java\\Device Info\\Font\\";
inline constexpr std::string_view kDeviceJavaFontKey =
    "SOFTWARE\\Apps\\Vandroth Java\\Device Info\\Java Font\\";

// Copies every string value (up to 127 characters) of the properties key into the
// property list, when the key already existed. 1 when the key could be opened or
// created, else 0.
int32_t os_loadRegistryProperties() noexcept;

// Copies the device-information values that are present into the "deviceinfo."
// properties.
void os_loadDeviceInfo() noexcept;

// A string value as a new byte string (one byte per character; free() it), or null
// when absent, of another type, or holding a character that has no one-byte form.
char* os_regGetString(platform::RegistryRoot root, std::string_view subkey,
                      std::u16string_view valueName) noexcept;

// Sets "microedition.platform" from the device's OEM information when the device
// reports one that converts to one byte per character; true when it was set.
bool os_loadOemInfo() noexcept;

// Device-information getters (absent or empty properties give the default).
int32_t props_supportSoftKey() noexcept;       // >= 0, default 0
int32_t props_fontSize() noexcept;             // 10..72, else 14
int32_t props_fontStyle() noexcept;            // 0, 1, 2 or 4, else 0
int32_t props_fontFace() noexcept;             // 0, 32 or 64, else 0
int32_t props_javaFontSize(int32_t kind) noexcept;  // kind 8 small, 16 large, else medium; 1..72, else 13
bool props_isDefaultBrowserIE() noexcept;      // false only for "Opera"

// The "use the predefined destination network" word, 0 at start.
int32_t net_getUsePreDestNetwork() noexcept;
void net_setUsePreDestNetwork(int32_t value) noexcept;
