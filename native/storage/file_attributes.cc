/*
 * Reads and changes two attributes of a path. Read-only comes from the owner write permission bit,
 * and hidden from whether an extended attribute is present on the entry. The setters go through
 * changeAttributes, which resolves the UTF-16 path with NativePath, reads both bits, and writes
 * only the masked bits that differ from the wanted ones. The tests read the same bits and map them
 * to 0 or -1.
 */
#include "native/storage/file_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <string>

#include "native/storage/native_path.h"

namespace {

// The two bits share one word, so changeAttributes can compare and mask them together.
constexpr uint32_t kAttributeReadOnly = 0x1;
constexpr uint32_t kAttributeHidden = 0x2;
constexpr const char* kHiddenMark = "user.zarn.hidden";
// Going read-only clears all three write bits, but going writable restores only the owner's.
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

bool readAttributes(const std::string& real, uint32_t* attributes) {
  struct stat64 status {};
  if (stat64(real.c_str(), &status) != 0) return false;
  // Only the owner write bit decides; group and other write bits are ignored.
  uint32_t bits = (status.st_mode & S_IWUSR) ? 0 : kAttributeReadOnly;
  // A null buffer with size 0 asks only for the value's size, so any non-negative answer means the
  // mark exists, whatever its value.
  if (getxattr(real.c_str(), kHiddenMark, nullptr, 0) >= 0) {
    bits |= kAttributeHidden;
  } else if (errno != ENODATA && errno != ENOTSUP) {
    return false;  // a file system without marks has no hidden entries
  }
  *attributes = bits;
  return true;
}

bool writeReadOnly(const std::string& real, bool readOnly) {
  struct stat64 status {};
  if (stat64(real.c_str(), &status) != 0) return false;
  // 07777 keeps permission, setuid, setgid and sticky bits, and drops the file-type bits.
  mode_t mode = status.st_mode & 07777;
  // Example: mode 0664 made read-only becomes 0444; made writable again it becomes 0644.
  mode = readOnly ? mode & ~kWriteBits : mode | S_IWUSR;
  return chmod(real.c_str(), mode) == 0;
}

bool writeHidden(const std::string& real, bool hidden) {
  if (hidden) return setxattr(real.c_str(), kHiddenMark, "1", 1, 0) == 0;
  // Removing a mark that is not there (ENODATA) counts as success.
  return removexattr(real.c_str(), kHiddenMark) == 0 || errno == ENODATA;
}

// Sets the attribute bits under mask to wanted; nothing is written when they already
// have those values.
int32_t changeAttributes(const char16_t* path, int32_t length, uint32_t mask, uint32_t wanted) {
  NativePath native(path, length);
  uint32_t current;
  if (!native.ok() || !readAttributes(native.real(), &current)) return -1;
  // Example: current 3 (read-only and hidden), wanted 0, mask 2 gives changed = 3 & 2 = 2, so only
  // the hidden mark is removed.
  uint32_t changed = (current ^ wanted) & mask;
  if ((changed & kAttributeReadOnly) && !writeReadOnly(native.real(), wanted & kAttributeReadOnly)) return -1;
  if ((changed & kAttributeHidden) && !writeHidden(native.real(), wanted & kAttributeHidden)) return -1;
  return 0;
}

bool attributesOf(const char16_t* path, int32_t length, uint32_t* attributes) {
  NativePath native(path, length);
  return native.ok() && readAttributes(native.real(), attributes);
}

}  // namespace

int32_t file_setHidden(const char16_t* path, int32_t length, int32_t hidden) noexcept {
  return changeAttributes(path, length, kAttributeHidden, hidden ? kAttributeHidden : 0);
}

int32_t file_setWritable(const char16_t* path, int32_t length, int32_t writable) noexcept {
  return changeAttributes(path, length, kAttributeReadOnly, writable ? 0 : kAttributeReadOnly);
}

int32_t file_setReadable(const char16_t* path, int32_t length, int32_t) noexcept {
  return NativePath(path, length).ok() ? 0 : -1;
}

int32_t file_isHidden(const char16_t* path, int32_t length) noexcept {
  uint32_t attributes;
  // && binds tighter than ?:, so a failed read and a visible entry both answer -1.
  return attributesOf(path, length, &attributes) && (attributes & kAttributeHidden) ? 0 : -1;
}

int32_t file_canWrite(const char16_t* path, int32_t length) noexcept {
  uint32_t attributes;
  return attributesOf(path, length, &attributes) && !(attributes & kAttributeReadOnly) ? 0 : -1;
}

int32_t file_canRead(const char16_t* path, int32_t length) noexcept {
  return NativePath(path, length).ok() ? 0 : -1;
}
