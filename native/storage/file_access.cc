/*
 * Checks names for file connections and decides their access against the host's base directory.
 * file_checkName scans one name unit by unit. file_accessMode splits both the base directory and
 * the target into components and denies access when the target starts with all of the base
 * directory's components.
 */
#include "native/storage/file_access.h"

#include <cstring>
#include <vector>

#include "host/properties.h"
#include "host/text_convert.h"
#include "native/storage/native_path.h"

namespace {

constexpr int32_t kMaxNameLength = 259;

char16_t asciiLower(char16_t unit) {
  // Folds only A to Z; any other unit must match exactly.
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
}

bool sameComponent(const PathComponent& a, const PathComponent& b) {
  if (a.length != b.length) return false;
  for (int32_t i = 0; i < a.length; ++i) {
    // Units that differ are compared again with ASCII case folded, so 'A' and 'a' match.
    if (a.units[i] != b.units[i] && asciiLower(a.units[i]) != asciiLower(b.units[i])) return false;
  }
  return true;
}

}  // namespace

int32_t file_checkName(const char16_t* text, int32_t length, int32_t mode) noexcept {
  if (!text || length < 1 || length > kMaxNameLength) return -1;
  for (int32_t i = 0; i < length; ++i) {
    char16_t unit = text[i];
    if (unit == 0 || unit == kNativeSeparator) return -1;
    if (unit == u'*' && mode != kCheckListFilter) return -1;
    // A colon is allowed only as the second unit: "C:" passes, while "ab:c" fails at index 2.
    if (unit == u':' && i != 1) return -1;
  }
  return 0;
}

int32_t file_accessMode(const char16_t* path, int32_t length) noexcept {
  const char* baseDir = os_getBaseDir();
  if (!baseDir) return kAccessNone;
  char16_t base[kNativePathUnits];
  int32_t baseLength = text_asciiToUtf16(baseDir, static_cast<int32_t>(std::strlen(baseDir)), base, sizeof base);
  NativePath native(path, length);
  if (baseLength < 0 || !native.ok()) return kAccessNone;
  std::vector<PathComponent> baseParts;
  std::vector<PathComponent> parts;
  if (!file_pathComponents(base, baseLength, &baseParts) ||
      !file_pathComponents(native.units(), native.length(), &parts)) {
    return kAccessNone;
  }
  // A path with fewer components than the base directory cannot lie inside it, so it gets
  // read-write access.
  if (parts.size() < baseParts.size()) return kAccessReadWrite;
  for (size_t i = 0; i < baseParts.size(); ++i) {
    // Any differing leading component puts the path outside the base directory.
    if (!sameComponent(parts[i], baseParts[i])) return kAccessReadWrite;
  }
  return kAccessNone;
}
