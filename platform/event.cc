/*
 * Backs Event with a flag, a mutex and a condition variable: set() raises the flag and wakes
 * waiters, wait() sleeps until it is raised or the deadline passes, and an auto-reset wait clears
 * it again. named() keeps process-wide events in a map behind its own mutex.
 */
#include "platform/event.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace platform {

Event::Event(Reset reset, bool initiallySet) noexcept : reset_(reset), set_(initiallySet) {}

Event& Event::named(std::string_view name, Reset reset) noexcept {
  static std::mutex registryMutex;
  // Never destroyed: threads may still use a named event while the process ends.
  static auto* registry = new std::map<std::string, std::unique_ptr<Event>, std::less<>>();
  std::lock_guard<std::mutex> lock(registryMutex);
  auto it = registry->find(name);
  if (it == registry->end()) {
    // Only the first caller's reset mode counts; the transparent comparator lets find() take the
    // string_view without building a string.
    it = registry->emplace(std::string(name), std::make_unique<Event>(reset)).first;
  }
  return *it->second;
}

void Event::set() noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  if (reset_ == Reset::Auto) {
    changed_.notify_one();
  } else {
    changed_.notify_all();
  }
}

void Event::reset() noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool Event::isSet() const noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

bool Event::wait(uint32_t timeoutMs) noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeoutMs == kInfinite) {
    changed_.wait(lock, [this] { return set_; });
  } else {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!changed_.wait_until(lock, deadline, [this] { return set_; })) return false;
  }
  // The flag is cleared under the same lock that saw it set, so one set() lets only one auto-reset
  // waiter through.
  if (reset_ == Reset::Auto) set_ = false;
  return true;
}

}  // namespace platform
