#pragma once

#include <cstddef>
#include <cstdint>
#include <pthread.h>

namespace platform {

// A native thread with a chosen stack size.
class Thread {
 public:
  using Entry = void (*)(void* argument);
  static constexpr uint32_t kInfinite = 0xFFFFFFFF;

  Thread() noexcept = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // A thread still running when its Thread is destroyed is detached.
  ~Thread();

  // Runs entry(argument) on a new thread whose stack holds stackBytes (rounded up to the
  // page size, at least the system's minimum); false when the thread cannot be made.
  bool start(Entry entry, void* argument, size_t stackBytes) noexcept;

  // Waits at most timeoutMs for the thread to end; true when it has ended (or never
  // started). A thread that did not end in time keeps running.
  bool join(uint32_t timeoutMs = kInfinite) noexcept;

  bool started() const noexcept { return started_; }

 private:
  pthread_t handle_{};
  bool started_ = false;
};

// Suspends the calling thread for ms milliseconds.
void sleepMillis(uint32_t ms) noexcept;

}  // namespace platform
