/*
 * Holds an exclusive, non-blocking flock on a lock file through one descriptor; release() and the
 * destructor close it.
 */
#include "platform/instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

InstanceLock::~InstanceLock() { release(); }

InstanceLock::Result InstanceLock::acquire(const std::string& directory,
                                           std::string_view name) noexcept {
  // When the lock is already held this answers Acquired without opening anything, even for another
  // directory or name.
  if (fd_ >= 0) return Result::Acquired;
  std::string path = directory + "/" + std::string(name) + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Result::Failed;
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // errno is read before close() can change it; EWOULDBLOCK means another holder has the lock.
    bool busy = errno == EWOULDBLOCK;
    close(fd);
    return busy ? Result::HeldElsewhere : Result::Failed;
  }
  fd_ = fd;
  return Result::Acquired;
}

void InstanceLock::release() noexcept {
  if (fd_ < 0) return;
  close(fd_);  // closing the only descriptor drops the flock
  fd_ = -1;
}

}  // namespace platform
