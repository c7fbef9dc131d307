#include "native/storage/storage_cap.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/properties.h"
#include "host/text_convert.h"
#include "native/storage/native_path.h"
#include "native/storage/volume_space.h"

namespace {

constexpr const char* kMaxStorageSizeProperty = "File.maxStorageSize";

std::mutex gStorageMutex;

// Whether the property has been read. Kept apart from the counts, so that no value
// UsedStorage can take is mistaken for "not read yet".
bool gCapRead = false;
int32_t StorageCap = -1;
int32_t UsedStorage = -1;

// At start the space left under the cap is the free space of the volume that holds
// the base directory, never more than the cap.
void countVolumeAlreadyUsed() {
  const char* baseDir = os_getBaseDir();
  if (!baseDir) return;
  char16_t path[kNativePathUnits];
  int32_t length = text_asciiToUtf16(baseDir, static_cast<int32_t>(std::strlen(baseDir)), path, sizeof path);
  if (length < 0) return;
  int64_t free = file_volumeFreeSpace(path, length);
  if (free >= 0 && free < StorageCap) UsedStorage = static_cast<int32_t>(StorageCap - free);
}

}  // namespace

StorageLock::StorageLock() noexcept : lock_(gStorageMutex) {}
StorageLock::~StorageLock() = default;

int32_t storage_parseCap(const char* value) noexcept {
  if (!value) return -1;
  char* end = nullptr;
  errno = 0;
  long number = std::strtol(value, &end, 10);
  if (errno == ERANGE) return -1;
  int shift;
  switch (*end) {
    case '\0': shift = 0; break;
    case 'K': case 'k': shift = 10; break;
    case 'M': case 'm': shift = 20; break;
    default: return -1;
  }
  if (number < 1) return -1;
  int64_t bytes = static_cast<int64_t>(number) << shift;
  if (bytes > INT32_MAX) return -1;
  return static_cast<int32_t>(bytes);
}

bool file_isStorageCapped(const StorageLock&) noexcept {
  if (!gCapRead) {
    gCapRead = true;
    UsedStorage = 0;
    StorageCap = storage_parseCap(props_get(kMaxStorageSizeProperty));
    if (StorageCap != -1) countVolumeAlreadyUsed();
  }
  return StorageCap != -1;
}

int32_t storage_cap(const StorageLock&) noexcept { return StorageCap; }

int64_t storage_available(const StorageLock&) noexcept {
  int64_t left = static_cast<int64_t>(StorageCap) - UsedStorage;
  return left > 0 ? left : 0;
}

void storage_count(const StorageLock&, int64_t bytes) noexcept {
  int64_t used = static_cast<int64_t>(UsedStorage) + bytes;
  if (used < 0) used = 0;
  if (used > INT32_MAX) used = INT32_MAX;
  UsedStorage = static_cast<int32_t>(used);
}

void storage_resetForTest() noexcept {
  StorageLock lock;
  gCapRead = false;
  StorageCap = -1;
  UsedStorage = -1;
}
