#pragma once

#include <string>
#include <string_view>

namespace platform {

// The real directory that stands for the device's file system: the environment
// variable ZARN_DEVICE_DIR (set by the launcher), else "$HOME/.zarn/device".
// No trailing '/'.
std::string deviceDir() noexcept;

// Creates the device directory and its parents when missing. On failure it writes
// one line naming the directory and the reason to the debug output, stores the same
// line in *message when message is not null, and answers false.
bool createDeviceDir(std::string* message = nullptr) noexcept;

// Maps a path of the device ("\Windows\appdb\", "/Windows/appdb/x", "Storage Card\a")
// to the real path below the device directory: either separator is accepted, "." and
// ".." are resolved and never lead above the device directory, and a trailing
// separator is kept as '/'.
std::string mapDevicePath(std::string_view devicePath) noexcept;

}  // namespace platform
