/*
 * Handles whole entries by path: kind, size, modification time, creation, removal and renaming.
 * Each function resolves the UTF-16 path with NativePath and then calls the matching host call.
 * Removal holds a StorageLock, so that when the cap applies, the file's size is read and given
 * back to the count under that one lock.
 */
#include "native/storage/file_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "native/storage/native_path.h"
#include "native/storage/storage_cap.h"

namespace {

constexpr mode_t kNewDirectoryMode = 0777;

// stat64 follows links; a directory answers -1, so it has no size for file_size or for removal's
// accounting.
int64_t regularFileSize(const std::string& real) {
  struct stat64 status {};
  if (stat64(real.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return -1;
  return status.st_size;
}

}  // namespace

int32_t file_size(const char16_t* path, int32_t length) noexcept {
  NativePath native(path, length);
  if (!native.ok()) return -1;
  int64_t size = regularFileSize(native.real());
  // A -1 from regularFileSize passes through unchanged; sizes above INT32_MAX also answer -1.
  return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

int32_t file_exists(const char16_t* path, int32_t length) noexcept {
  NativePath native(path, length);
  if (!native.ok()) return kKindMissing;
  const char16_t* u = native.units();
  int32_t n = native.length();
  bool driveRoot = n == 3 && u[1] == u':';
  // Example: "a/b/" (n = 4) is looked up as "a/b", while a drive root of 3 units keeps its
  // separator. Paths shorter than 3 units are never trimmed.
  if (n > 0 && u[n - 1] == kNativeSeparator && n >= 3 && !driveRoot) --n;
  std::string real;
  if (!file_toRealPath(u, n, &real)) return kKindMissing;
  struct stat64 status {};
  if (stat64(real.c_str(), &status) != 0) return kKindMissing;
  return S_ISDIR(status.st_mode) ? kKindDirectory : kKindFile;
}

int32_t file_delete(const char16_t* path, int32_t length) noexcept {
  NativePath native(path, length);
  if (!native.ok() || file_isDeviceRoot(native.real())) return -1;
  StorageLock lock;
  bool capped = file_isStorageCapped(lock);
  // The size must be read before unlinking, because the entry cannot be examined afterwards.
  int64_t size = capped ? regularFileSize(native.real()) : -1;
  struct stat64 status {};
  // lstat64 does not follow links, so a link to a directory is unlinked rather than passed to
  // rmdir.
  if (lstat64(native.real().c_str(), &status) != 0) return -1;
  int result = S_ISDIR(status.st_mode) ? rmdir(native.real().c_str()) : unlink(native.real().c_str());
  if (result != 0) return -1;
  // A directory, an empty file or a size that could not be read (-1) gives nothing back.
  if (capped && size > 0) storage_count(lock, -size);
  return 0;
}

int32_t file_rename(const char16_t* oldPath, int32_t oldLength, const char16_t* newPath,
                    int32_t newLength) noexcept {
  NativePath from(oldPath, oldLength);
  NativePath to(newPath, newLength);
  if (!from.ok() || !to.ok() || file_isDeviceRoot(from.real()) || file_isDeviceRoot(to.real())) return -1;
  struct stat64 status {};
  // lstat64 also sees a dangling link, so any entry at the target fails early.
  if (lstat64(to.real().c_str(), &status) == 0) return -1;
  // The host refuses to replace a target that appears after the test; only where the
  // file system cannot promise that is a plain rename used.
  if (renameat2(AT_FDCWD, from.real().c_str(), AT_FDCWD, to.real().c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL or ENOSYS means the no-replace flag is unsupported; any other error is a real failure.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  return std::rename(from.real().c_str(), to.real().c_str()) == 0 ? 0 : -1;
}

int32_t file_mkdir(const char16_t* path, int32_t length) noexcept {
  NativePath native(path, length);
  if (!native.ok()) return -1;
  // The process umask further narrows 0777.
  return mkdir(native.real().c_str(), kNewDirectoryMode) == 0 ? 0 : -1;
}

int64_t file_lastModified(const char16_t* path, int32_t length) noexcept {
  NativePath native(path, length);
  if (!native.ok()) return -1;
  struct stat64 status {};
  if (stat64(native.real().c_str(), &status) != 0) return -1;
  // Example: tv_sec 1 and tv_nsec 500000000 give 1000 + 500 = 1500 ms.
  int64_t millis = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
  return millis == 0 ? -1 : millis;
}
