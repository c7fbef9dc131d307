/*
 * Finds the host directory that stands for the device's file system, creates it, and maps device
 * paths into it. The directory comes from ZARN_DEVICE_DIR, else from HOME plus /.zarn/device, else
 * from the relative .zarn/device.
 */
#include "platform/device_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/debug_output.h"

namespace platform {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// mkdir of one directory; an existing directory counts as success.
int makeOne(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return 0;
  int error = errno;
  struct stat st {};
  // A path that exists but is not a directory answers ENOTDIR, so the caller reports an error
  // instead of carrying on.
  if (error == EEXIST) return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  return error;
}

}  // namespace

std::string deviceDir() noexcept {
  std::string dir;
  if (const char* env = std::getenv("ZARN_DEVICE_DIR"); env && *env) {
    dir = env;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    dir = std::string(home) + "/.zarn/device";
  } else {
    dir = ".zarn/device";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool createDeviceDir(std::string* message) noexcept {
  std::string dir = deviceDir();
  int error = 0;
  // Create each ancestor in turn, as mkdir -p does.
  for (size_t i = 1; i <= dir.size() && error == 0; ++i) {
    if (i == dir.size() || dir[i] == '/') error = makeOne(dir.substr(0, i));
  }
  if (error == 0) return true;
  std::string line = "zarn: cannot create the device directory " + dir + ": " + std::strerror(error);
  writeDebugLine(line);
  if (message) *message = line;
  return false;
}

std::string mapDevicePath(std::string_view devicePath) noexcept {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < devicePath.size()) {
    while (i < devicePath.size() && isSeparator(devicePath[i])) ++i;
    size_t start = i;
    while (i < devicePath.size() && !isSeparator(devicePath[i])) ++i;
    std::string_view part = devicePath.substr(start, i - start);
    // Repeated separators and "." are dropped. ".." removes the previous part but never climbs
    // above the device directory: "../x" maps to dir/x.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string path = deviceDir();
  for (std::string_view part : parts) {
    // The path already ends in '/' only when the device directory is "/" itself.
    if (path.back() != '/') path += '/';
    path += part;
  }
  // A trailing separator is kept, so "a/" maps to dir/a/ and still names a directory.
  if (!devicePath.empty() && isSeparator(devicePath.back()) && path.back() != '/') path += '/';
  return path;
}

}  // namespace platform
