#include "native/storage/volume_space.h"

#include <sys/statvfs.h>

#include "native/storage/native_path.h"
#include "native/storage/storage_cap.h"

namespace {

struct VolumeBytes {
  int64_t total;
  int64_t available;
};

bool volumeOf(const char16_t* units, int32_t length, VolumeBytes* bytes) {
  std::string real;
  if (!file_toRealPath(units, length, &real)) return false;
  struct statvfs64 volume {};
  if (statvfs64(real.c_str(), &volume) != 0) return false;
  bytes->total = static_cast<int64_t>(volume.f_blocks) * static_cast<int64_t>(volume.f_frsize);
  bytes->available = static_cast<int64_t>(volume.f_bavail) * static_cast<int64_t>(volume.f_frsize);
  return true;
}

// Index of the first separator at or after from, or -1.
int32_t separatorFrom(const NativePath& path, int32_t from) {
  for (int32_t i = from; i < path.length(); ++i) {
    if (path.units()[i] == kNativeSeparator) return i;
  }
  return -1;
}

// The length of the path's root: "\\server\share\" of a network path, "X:\" of a
// drive, else everything up to the first separator ("\" for the usual paths). The
// whole path when the separator it looks for is missing.
int32_t rootLength(const NativePath& path) {
  const char16_t* u = path.units();
  int32_t n = path.length();
  int32_t cut;
  if (n > 2 && u[0] == kNativeSeparator && u[1] == kNativeSeparator) {
    int32_t first = separatorFrom(path, 2);
    cut = first < 0 ? -1 : separatorFrom(path, first + 1);
  } else if (n > 1 && u[1] == u':') {
    cut = separatorFrom(path, 2);
  } else {
    cut = separatorFrom(path, 0);
  }
  return cut < 0 ? n : cut + 1;
}

}  // namespace

int64_t file_volumeFreeSpace(const char16_t* path, int32_t length) noexcept {
  NativePath native(path, length, kMaxFreeSpacePathLength);
  if (!native.ok()) return -1;
  int32_t cut = native.length();
  while (cut > 0 && native.units()[cut - 1] != kNativeSeparator) --cut;
  if (cut == 0) cut = native.length();
  VolumeBytes bytes;
  return volumeOf(native.units(), cut, &bytes) ? bytes.available : -1;
}

int64_t file_totalSize(const char16_t* path, int32_t length) noexcept {
  NativePath native(path, length);
  if (!native.ok()) return -1;
  VolumeBytes bytes;
  if (!volumeOf(native.units(), rootLength(native), &bytes)) return -1;
  StorageLock lock;
  if (file_isStorageCapped(lock) && bytes.total > storage_cap(lock)) return storage_cap(lock);
  return bytes.total;
}

int64_t file_availableSize(const char16_t* path, int32_t length) noexcept {
  NativePath native(path, length);
  if (!native.ok()) return -1;
  {
    StorageLock lock;
    if (file_isStorageCapped(lock)) return storage_available(lock);
  }
  return file_volumeFreeSpace(path, length);
}
