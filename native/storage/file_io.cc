/*
 * Hands out host file descriptors as handles and performs reads, writes, seeks, truncation and
 * flushing on them. Each call that can change a file's length follows the same order. It takes a
 * StorageLock, reads length and position with sizeAndPosition, and checks growth against
 * storage_available when the cap applies. Only after the change succeeds does it record the
 * difference with storage_count, so the count follows actual lengths. Handles carry no state
 * beyond the descriptor, which is why init and term do nothing.
 */
#include "native/storage/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "native/storage/native_path.h"
#include "native/storage/storage_cap.h"

namespace {

// The process umask narrows this as well.
constexpr mode_t kNewFileMode = 0666;

// The file's length and the handle's position.
bool sizeAndPosition(int32_t handle, int64_t* size, int64_t* position) {
  struct stat64 status {};
  if (fstat64(handle, &status) != 0) return false;
  // Seeking by 0 from SEEK_CUR only reports the position.
  off64_t at = lseek64(handle, 0, SEEK_CUR);
  if (at < 0) return false;
  *size = status.st_size;
  *position = at;
  return true;
}

bool writeAll(int32_t handle, const uint8_t* buffer, int32_t count) {
  int32_t done = 0;
  // write may take fewer bytes than asked, so the loop resumes at done. EINTR is retried, and a 0
  // result counts as failure so the loop cannot spin.
  while (done < count) {
    ssize_t n = write(handle, buffer + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<int32_t>(n);
  }
  return true;
}

}  // namespace

int32_t file_init() noexcept { return 0; }

int32_t file_term(int32_t exitValue) noexcept { return exitValue; }

int32_t file_open(const char16_t* path, int32_t length, int32_t flags, int32_t* handle) noexcept {
  NativePath native(path, length);
  if (!native.ok() || !handle) return -1;
  int access;
  // Only the two low bits matter; flags with neither bit set answer -1.
  switch (flags & (kOpenRead | kOpenWrite)) {
    case kOpenRead: access = O_RDONLY; break;
    case kOpenWrite: access = O_WRONLY | O_CREAT; break;
    case kOpenRead | kOpenWrite: access = O_RDWR | O_CREAT; break;
    default: return -1;
  }
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of child processes, and O_LARGEFILE allows offsets past 2
    // GiB; an interrupted open is retried.
    fd = open(native.real().c_str(), access | O_CLOEXEC | O_LARGEFILE, kNewFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat64 status {};
  // Opening a directory read-only succeeds, so fstat64 is needed to refuse it.
  if (fstat64(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    close(fd);
    return -1;
  }
  *handle = fd;
  return 0;
}

int32_t file_read(int32_t handle, uint8_t* buffer, int32_t count) noexcept {
  if (count < 0 || (!buffer && count > 0)) return -1;
  ssize_t n;
  do {
    n = read(handle, buffer, static_cast<size_t>(count));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  // read answers 0 at the end of the file and also for a count of 0, and both map to kEndOfFile.
  return n == 0 ? kEndOfFile : static_cast<int32_t>(n);
}

int32_t file_write(int32_t handle, const uint8_t* buffer, int32_t count) noexcept {
  if (count < 0 || (!buffer && count > 0)) return -1;
  StorageLock lock;
  int64_t size, position;
  if (!sizeAndPosition(handle, &size, &position)) return -1;
  // Example: size 100, position 90, count 20 gives growth 10, so only the 10 bytes past the end
  // are checked and counted. An overwrite inside the file has growth of 0 or less and needs no
  // space.
  int64_t growth = position + count - size;
  bool capped = file_isStorageCapped(lock);
  if (capped && growth > 0 && storage_available(lock) < growth) return -1;
  if (!writeAll(handle, buffer, count)) {
    // Cut off what the failed write appended and go back to where it started, so
    // the file keeps its length and the count stays true.
    if (position + count > size) (void)ftruncate64(handle, size);
    (void)lseek64(handle, position, SEEK_SET);
    return -1;
  }
  if (capped && growth > 0) storage_count(lock, growth);
  return count;
}

int32_t file_close(int32_t handle) noexcept {
  // Linux releases the descriptor even when close is interrupted.
  return close(handle) == 0 || errno == EINTR ? 0 : -1;
}

int32_t file_seek(int32_t handle, int32_t position) noexcept {
  StorageLock lock;
  int64_t size, old;
  if (!sizeAndPosition(handle, &size, &old)) return -1;
  bool capped = file_isStorageCapped(lock);
  if (capped && storage_available(lock) < position - size) return -1;
  if (position < 0) return -1;
  if (lseek64(handle, position, SEEK_SET) < 0) return -1;
  // ftruncate64 extends the file with zeros at once, so the count matches the new length. If it
  // fails, the old position is restored.
  if (position > size) {
    if (ftruncate64(handle, position) != 0) {
      (void)lseek64(handle, old, SEEK_SET);
      return -1;
    }
    if (capped) storage_count(lock, position - size);
  }
  return 0;
}

int32_t file_truncate(int32_t handle, int32_t length) noexcept {
  if (length < 0) return -1;
  StorageLock lock;
  int64_t size, position;
  if (!sizeAndPosition(handle, &size, &position)) return -1;
  bool capped = file_isStorageCapped(lock);
  // Nothing asks for growth here; should it come, it is checked like any other.
  if (capped && length > size && storage_available(lock) < length - size) return -1;
  if (ftruncate64(handle, length) != 0) return -1;
  // A position past the new end moves back to that end.
  if (position > length && lseek64(handle, length, SEEK_SET) < 0) return -1;
  // A negative difference gives shrunk space back; an unchanged length counts 0.
  if (capped) storage_count(lock, length - size);
  return 0;
}

int32_t file_flush(int32_t handle) noexcept {
  // fsync writes data and metadata through to the device.
  if (fsync(handle) == 0) return 0;
  // EINVAL: a handle that does not support flushing.
  return errno == EINVAL ? 0 : -1;
}
