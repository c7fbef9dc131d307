/*
 * Runs a caller's function on a native pthread with a chosen stack size. start() rounds the size,
 * hands entry and argument to the new thread through a heap record, and join() waits with or
 * without a deadline. started_ records whether the handle still needs joining or detaching.
 */
#include "platform/thread.h"

#include <cerrno>
#include <ctime>
#include <limits.h>
#include <new>
#include <unistd.h>

namespace platform {
namespace {

// Made on the heap by start() and freed by the new thread, so entry and argument outlive start()'s
// stack frame.
struct StartRecord {
  Thread::Entry entry;
  void* argument;
};

void* runThread(void* raw) {
  // Copied out before the delete, so the record is freed even when entry never returns.
  StartRecord record = *static_cast<StartRecord*>(raw);
  delete static_cast<StartRecord*>(raw);
  record.entry(record.argument);
  return nullptr;
}

}  // namespace

Thread::~Thread() {
  if (started_) pthread_detach(handle_);
}

bool Thread::start(Entry entry, void* argument, size_t stackBytes) noexcept {
  if (started_) return false;
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages: with 4096-byte pages, 10000 bytes becomes 12288.
  size_t size = (stackBytes + page - 1) / page * page;
  if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) size = static_cast<size_t>(PTHREAD_STACK_MIN);

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  bool ok = pthread_attr_setstacksize(&attributes, size) == 0;
  auto* record = new (std::nothrow) StartRecord{entry, argument};
  // When any step fails, record was never handed to a thread, so it is deleted below (deleting
  // null does nothing).
  ok = ok && record != nullptr && pthread_create(&handle_, &attributes, runThread, record) == 0;
  pthread_attr_destroy(&attributes);
  if (!ok) {
    delete record;
    return false;
  }
  started_ = true;
  return true;
}

bool Thread::join(uint32_t timeoutMs) noexcept {
  if (!started_) return true;
  int result;
  if (timeoutMs == kInfinite) {
    result = pthread_join(handle_, nullptr);
  } else {
    timespec deadline;
    // pthread_timedjoin_np takes an absolute CLOCK_REALTIME deadline, so the timeout is added to
    // now. For 2500 ms this adds 2 s and 500000000 ns, and a nanosecond total of one billion or
    // more carries into the seconds.
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    result = pthread_timedjoin_np(handle_, nullptr, &deadline);
  }
  if (result != 0) return false;
  // Cleared so the destructor does not detach a handle that has already been joined.
  started_ = false;
  return true;
}

void sleepMillis(uint32_t ms) noexcept {
  timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the unslept time into remaining, so after a signal the loop sleeps only for
  // what is left.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
