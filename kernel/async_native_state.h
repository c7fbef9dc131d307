#pragma once

// A managed thread's asynchronous-native state: the thread's per-thread Signal
// (VMThread.asyncNativeState, made pinned on its first blocking call), whose last five words are
// the native wait record that blocking natives use: state, wake hook, release hook, time-out in
// milliseconds, and a reference to the pinned byte[] work buffer. The first four words have the
// shape of the host's NativeWaitRecord, so vm_completeWait wakes a thread exactly as it wakes a
// wait object: with no wake hook it signals the Signal that holds the record.
//
// Everything here runs on the virtual-machine thread; other threads reach a record only through
// vm_completeWait.

#include <cstdint>

#include "host/native_wait.h"
#include "kernel/signal.h"

static_assert(offsetof(SignalObject, waitRecord) == kAsyncStateRecordOffset);
static_assert(sizeof(NativeWaitRecord) == 16);

// Words of the record inside the Signal (SignalObject::waitRecord).
struct AsyncNativeWords {
  static constexpr uint32_t kState = 0;
  static constexpr uint32_t kWakeHook = 1;
  static constexpr uint32_t kReleaseHook = 2;
  static constexpr uint32_t kTimeout = 3;
  static constexpr uint32_t kWorkBuffer = 4;  // byte[], pinned: a reference
};

class AsyncNativeState {
 public:
  // The record inside a thread's state, and back.
  static NativeWaitRecord* record(uint32_t state) noexcept {
    return reinterpret_cast<NativeWaitRecord*>(Signal::at(state).waitRecord);
  }
  static uint32_t ofRecord(const NativeWaitRecord* record) noexcept {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record)) - kAsyncStateRecordOffset;
  }
  static uint32_t& workBuffer(uint32_t state) noexcept {
    return Signal::at(state).waitRecord[AsyncNativeWords::kWorkBuffer];
  }

  // The running thread's state, or 0 while it has none (nothing is made).
  static uint32_t current() noexcept;
  // The record a native works on: vm_currentWaitRecord while a wait object is polled, else the
  // running thread's record (null while it has no state).
  static NativeWaitRecord* currentRecord() noexcept;
  // Runs and clears the release hook of the state's record, when set.
  static void release(uint32_t state) noexcept;
  // Every throw abandons the running thread's blocking native call: its record's state and wake
  // hook become 0, vm_currentWaitRecord is cleared and the release hook runs.
  static void abandonCurrent() noexcept;
};

extern "C" {
// The running thread's AsyncNativeState (a Signal), or null; creates nothing.
uint32_t ZarnKNI_GetNativeState() noexcept;
// AsyncNativeState::release of a state object.
void vm_releaseNativeState(uint32_t state) noexcept;
// The work area of a record: for a thread's record (no wake hook) the first element of its work
// buffer, null while it has none; for a wait object's record the 128 bytes after its first four
// words.
void* vm_bufferData(NativeWaitRecord* record) noexcept;
}
