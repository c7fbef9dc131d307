#pragma once

#include <string>
#include <string_view>

namespace platform {

// A lock that only one process of the machine holds at a time: an exclusive flock on the
// file "<name>.lock" in a directory. The holder keeps it until release() or its end; the
// system drops it when the holding process dies, so a crash leaves no stale lock.
class InstanceLock {
 public:
  enum class Result { Acquired, HeldElsewhere, Failed };

  InstanceLock() noexcept = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // Creates the lock file when missing and tries to take it without waiting. Failed
  // when the file cannot be opened. Taking a lock this object already holds answers
  // Acquired.
  Result acquire(const std::string& directory, std::string_view name) noexcept;
  void release() noexcept;

  bool held() const noexcept { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
