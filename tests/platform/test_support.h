/*
 * Helpers shared by the platform tests. TempDeviceDir and DebugCapture change process-wide state
 * (the environment variable and the debug sink) for their lifetime and restore it on destruction.
 * writeFile and readFile move raw bytes to and from disk.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/debug_output.h"

namespace test_support {

// A fresh directory that ZARN_DEVICE_DIR names while the object lives.
class TempDeviceDir {
 public:
  TempDeviceDir() {
    char pattern[] = "/tmp/zarn-test-XXXXXX";
    path_ = mkdtemp(pattern);
    // Whether the variable existed is kept apart from its value, so the destructor can unset it
    // rather than set it to an empty string.
    const char* old = std::getenv("ZARN_DEVICE_DIR");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("ZARN_DEVICE_DIR", path_.c_str(), 1);
  }
  ~TempDeviceDir() {
    if (hadOld_) setenv("ZARN_DEVICE_DIR", old_.c_str(), 1);
    else unsetenv("ZARN_DEVICE_DIR");
    std::error_code ignored;
    // The error_code overload keeps cleanup from throwing inside a destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string old_;
  bool hadOld_ = false;
};

// Collects the debug output's lines while the object lives.
class DebugCapture {
 public:
  DebugCapture() {
    lines().clear();
    // The lambda captures nothing; it reaches the vector through the static lines().
    previous_ = platform::setDebugLineSinkForTest([](std::string_view line) { lines().emplace_back(line); });
  }
  // Puts back whichever sink was active before, so captures can nest.
  ~DebugCapture() { platform::setDebugLineSinkForTest(previous_); }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> captured;
    return captured;
  }

 private:
  platform::DebugLineSink previous_;
};

inline void writeFile(const std::string& path, std::string_view contents) {
  // Parent directories are made first, so a path into a new directory works. Binary mode keeps the
  // bytes exactly as given.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace test_support
