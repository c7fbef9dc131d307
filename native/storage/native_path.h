#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Paths of the file back end. Managed code hands over a path as UTF-16 code units
// plus a length, with '/' separators and no terminator. The back end turns it into
// its native form ('\' separators, at most 258 units, terminated) and from there,
// at one place only, into the real path below the device directory.

constexpr int32_t kNativePathUnits = 260;      // native path buffer, terminator included
constexpr int32_t kMaxNativePathLength = 258;  // longest path the conversion accepts
constexpr char16_t kNativeSeparator = u'\\';
constexpr char16_t kManagedSeparator = u'/';

// Copies at most 258 characters into buffer (kNativePathUnits units), terminates
// them and replaces every '/' by '\'. Answers the length, or -1 for a longer path,
// a negative length or a null argument.
int32_t file_toNativePath(const char16_t* chars, int32_t length, char16_t* buffer) noexcept;

struct PathComponent {
  const char16_t* units;
  int32_t length;
};

// The components of a path (either separator) as the device directory's mapping
// resolves them: "." dropped, ".." taking back the one before. False when a ".."
// has nothing to take back, that is when the path climbs above the device's root.
bool file_pathComponents(const char16_t* units, int32_t length, std::vector<PathComponent>* parts) noexcept;

// The one conversion from a native path (either separator) to the real host path
// below the device directory. Refuses a 0 unit (it would cut the host path short)
// and a ".." that climbs above the device's root; every path is taken as a path of
// the device, so no path reaches the host's own file system.
bool file_toRealPath(const char16_t* units, int32_t length, std::string* real) noexcept;

// True when real names the device directory itself (its root).
bool file_isDeviceRoot(std::string_view real) noexcept;

// Decodes a host file name (UTF-8; a byte that is not valid UTF-8 becomes U+FFFD)
// into at most capacity units. Answers the number of units the whole name needs;
// only the units that fit are written.
int32_t file_nameToUtf16(std::string_view name, char16_t* out, int32_t capacity) noexcept;

// A path argument converted once: the native form and its real path.
class NativePath {
 public:
  // maxLength below kMaxNativePathLength serves the functions that accept less.
  NativePath(const char16_t* chars, int32_t length, int32_t maxLength = kMaxNativePathLength) noexcept;

  // The conversion and the mapping both succeeded.
  bool ok() const noexcept { return ok_; }
  const char16_t* units() const noexcept { return units_; }
  int32_t length() const noexcept { return length_; }
  const std::string& real() const noexcept { return real_; }

 private:
  char16_t units_[kNativePathUnits];
  int32_t length_ = -1;
  bool ok_ = false;
  std::string real_;
};
