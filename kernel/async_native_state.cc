/*
 * Locates the running managed thread's native wait record and runs its release hook. current finds
 * the thread's state object through the scheduler. currentRecord prefers vm_currentWaitRecord, so
 * a wait object's record wins over the thread's own while one is being polled. abandonCurrent
 * resets the record before release runs the hook.
 */
#include "kernel/async_native_state.h"

#include "kernel/object_layout.h"
#include "kernel/thread_scheduler.h"
#include "kernel/vm_thread.h"

uint32_t AsyncNativeState::current() noexcept {
  const uint32_t thread = ThreadScheduler::current();
  return thread == 0 ? 0 : VMThread::at(thread).asyncNativeState;
}

NativeWaitRecord* AsyncNativeState::currentRecord() noexcept {
  if (vm_currentWaitRecord != nullptr) return vm_currentWaitRecord;
  const uint32_t state = current();
  return state == 0 ? nullptr : record(state);
}

void AsyncNativeState::release(uint32_t state) noexcept {
  if (state == 0) return;
  NativeWaitRecord* r = record(state);
  if (auto hook = r->releaseHook) {
    // The hook is cleared before the call, so it runs once even if it leads back here.
    r->releaseHook = nullptr;
    hook(r);
  }
}

void AsyncNativeState::abandonCurrent() noexcept {
  const uint32_t state = current();
  if (state == 0) return;
  NativeWaitRecord* r = record(state);
  r->state = kWaitIdle;
  r->wakeHook = nullptr;
  vm_currentWaitRecord = nullptr;
  release(state);
}

extern "C" {

uint32_t ZarnKNI_GetNativeState() noexcept { return AsyncNativeState::current(); }

void vm_releaseNativeState(uint32_t state) noexcept { AsyncNativeState::release(state); }

void* vm_bufferData(NativeWaitRecord* record) noexcept {
  // A wake hook marks a wait object's record, whose work area follows the record itself.
  if (record->wakeHook != nullptr) return reinterpret_cast<uint8_t*>(record) + sizeof(NativeWaitRecord);
  const uint32_t buffer = AsyncNativeState::workBuffer(AsyncNativeState::ofRecord(record));
  if (buffer == 0) return nullptr;
  // The buffer is a reference to a byte[], and its first element lies kArrayElementsOffset bytes
  // past it.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(buffer + ObjectLayout::kArrayElementsOffset));
}

}  // extern "C"
