#pragma once

#include <cstdint>
#include <mutex>

// The optional cap on everything stored through the file back end, configured by the
// host property "File.maxStorageSize" (bytes, or a number followed by K or M). Two
// process-wide counts: StorageCap (-1 = no cap) and UsedStorage (bytes counted
// against it). Writes, seeks and truncations that grow a file are checked against
// the space left and counted; truncations and deletions give space back.

// Holding one serialises the check and the update of the counts: the compiler's
// worker thread writes its swap file while the virtual machine thread runs file
// natives, and a check must not be overtaken by another write before it counts.
class StorageLock {
 public:
  StorageLock() noexcept;
  ~StorageLock();
  StorageLock(const StorageLock&) = delete;
  StorageLock& operator=(const StorageLock&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
};

// Reads the property on first use (once per process) and answers whether a cap is set.
bool file_isStorageCapped(const StorageLock&) noexcept;

// StorageCap: the cap in bytes, -1 when there is none.
int32_t storage_cap(const StorageLock&) noexcept;

// Bytes that may still be added under the cap: max(StorageCap - UsedStorage, 0).
int64_t storage_available(const StorageLock&) noexcept;

// Counts growth (positive) or released space (negative) against the cap. UsedStorage
// never drops below 0: freeing data that was stored before the count began does not
// raise the space left above the cap.
void storage_count(const StorageLock&, int64_t bytes) noexcept;

// The cap that a value of "File.maxStorageSize" sets, or -1 for none: a decimal
// number, then nothing (bytes), 'K'/'k' (KiB) or 'M'/'m' (MiB). Anything else after
// the number, a number below 1 and a result beyond 31 bits mean no cap.
int32_t storage_parseCap(const char* value) noexcept;

// Tests only: forgets the counts, so that the property is read again.
void storage_resetForTest() noexcept;
