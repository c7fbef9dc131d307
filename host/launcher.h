#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The process entry and the launcher: configuration, the command line, the single
// instance, the host options, the free-memory test and the start of the virtual-machine
// thread.

// The name of the single-instance lock and of the endpoint through which a second
// instance reaches the first one's form window.
inline constexpr std::string_view kInstanceName = "Zarn_NativeUI";
// The tag of an install URL handed from a second instance to the first.
inline constexpr uint32_t kInstallUrlMessageCode = 0x8002;
inline constexpr const char* kCloseEventName = "zarnclose";

inline constexpr std::u16string_view kSelectorFile = u"\\Windows\\appdb\\selector.utf";
inline constexpr std::u16string_view kPreinstallDir = u"\\Windows\\JPreinstall\\";
inline constexpr std::u16string_view kPreinstallCommandLine =
    u"-preinstall \\Windows\\JPreinstall\\ -manage";

// Headroom the free-memory test asks for beyond the heap size.
inline constexpr uint32_t kMemoryHeadroom = 65536;

// The process entry: loads the registry configuration into the property list, chooses
// the command line, splits it and launches. The process result.
int32_t os_main(std::u16string_view commandLine) noexcept;

// The pre-install command line when the device has no selector store but a pre-install
// directory; otherwise the command line unchanged.
std::u16string os_selectCommandLine(std::u16string_view commandLine);

// Runs the launcher over the argument vector: 0, or -1 when the launcher vector cannot
// be allocated. A second instance hands a "-ginstall" URL to the first and ends; the first
// instance starts the virtual-machine thread and returns when it has finished.
int32_t os_launch(const std::vector<std::u16string>& arguments) noexcept;

// 1 for the first instance (it keeps the lock until the process ends); 0 when another
// instance holds it and answered, *window then naming its endpoint; -1 when the lock
// cannot be made or no other instance answers.
int32_t wince_checkSingleInstance(std::string_view name, std::string* window) noexcept;

// An install URL as UTF-8 (free() it): a leading "file:\" becomes "file:///", a leading
// "wsp://" becomes "http://", and every backslash becomes '/'.
char* os_normalizeInstallUrl(std::u16string_view url) noexcept;

// The endpoint of this instance's form window for other instances, in the device directory.
std::string os_instanceMessagePath() noexcept;

// Tests only: gives up the single-instance lock this process holds.
void os_releaseSingleInstanceForTest() noexcept;
