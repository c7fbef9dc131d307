#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Waits of natives that must not block the virtual-machine thread. A native wait record
// is shared by a managed thread's asynchronous-native state and by a NativeWaitObject;
// a wait object is a host record polled at the start of every slice, for work that
// belongs to no managed thread.

// States of a native wait record.
inline constexpr int32_t kWaitIdle = 0;       // thread: no blocking call in progress
inline constexpr int32_t kWaitAsked = 1;      // thread: wait up to the time-out; object: idle
inline constexpr int32_t kWaitCalled = 2;     // thread: native called; object: polled every slice
inline constexpr int32_t kWaitWoken = 3;      // woken (or cancelled, or a retry was asked)
inline constexpr int32_t kWaitTimedOut = 4;
inline constexpr int32_t kWaitRetry = 5;

inline constexpr size_t kNativeWorkAreaBytes = 128;

// In a thread's asynchronous-native state the record lies this many bytes after the
// start of the Signal that holds it.
inline constexpr size_t kAsyncStateRecordOffset = 36;

struct NativeWaitRecord {
  int32_t state;
  void (*wakeHook)(NativeWaitRecord* record);
  // A thread's release hook, or a wait object's unregister hook.
  void (*releaseHook)(NativeWaitRecord* record);
  int32_t timeoutMs;
};

struct NativeWaitObject;
// Answers non-zero when the object is finished and is to be unlinked.
using NativeWaitPoll = int32_t (*)(NativeWaitObject* object, void* userData);

// Allocated and owned by the native that registers it; it must stay valid while it is in
// the wait list.
struct NativeWaitObject {
  NativeWaitObject* next;
  void* userData;
  NativeWaitPoll poll;
  int64_t deadline;  // host clock ms; 0 = none
  NativeWaitRecord record;
  uint8_t workArea[kNativeWorkAreaBytes];
  std::atomic<int32_t> cancelRequest;  // set from any thread by vm_cancelWaitHook
};

// While a poll callback runs: the record of the object being polled (else null). Natives
// take it before their thread's record, so the same code serves both.
extern NativeWaitRecord* vm_currentWaitRecord;

// Links the object at the tail of the wait list (once, however often it is registered),
// stores the callback and user data, clears its time-out, deadline, unregister hook and
// cancel request, and sets the state to 2 (polled every slice). Answers its record.
NativeWaitRecord* vm_registerWait(NativeWaitObject* object, NativeWaitPoll poll,
                                  void* userData) noexcept;

// Runs (once) and clears the object's unregister hook, and unlinks it.
void vm_unregisterWait(NativeWaitObject* object) noexcept;

// Wakes whoever owns the record (any thread), then sets the wake-up event.
void vm_completeWait(NativeWaitRecord* record) noexcept;

// The wake hook of every wait object: asks the next poll to call it with state 3.
void vm_cancelWaitHook(NativeWaitRecord* record) noexcept;

// At the start of every slice: turns relative time-outs into deadlines, marks cancelled
// objects woken and expired ones timed out, and calls every object that is not idle.
void vm_pollWaits() noexcept;

// Milliseconds until some object needs a poll: 0 for a pending cancel request or a
// deadline already reached, else the nearest deadline, else 0x7FFFFFFF.
int32_t vm_nextWaitTimeout() noexcept;

// Tests replace the host clock; null restores it.
void vm_setWaitClockForTest(int64_t (*now)()) noexcept;
