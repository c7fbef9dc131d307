#pragma once

// Signal: a one-waiter wake-up object that code outside the managed world sets without a lock:
// native code on the virtual-machine thread and other native threads store its signalled byte,
// then the scheduler's reschedule request, and the scheduler wakes the managed thread that waits
// on it at its next reschedule. It is the object behind every thread's AsyncNativeState (its
// last five words are that thread's native wait record) and the base of the event queue.
//
// The wait (Signal.waitFor in zarn/nopkg/Signal.java) is java code over Monitor's entries and
// the list operations of the scheduler.

#include <cstddef>
#include <cstdint>

#include "romimage/layout/object_header.h"

// A Signal object: the fields of zarn/nopkg/Signal.java in declaration order.
struct SignalObject {
  zarn::romimage::ObjectHeader header;
  uint32_t next;           // in the scheduler's signal list
  uint32_t previous;
  uint8_t waiting;         // a thread is inside waitFor
  uint8_t signalled;       // set by signal (any thread), consumed by waitFor
  uint8_t listed;
  uint32_t monitor;        // what the waiter waits on
  uint32_t objectResult;   // a reference posted with a signal
  int32_t result;          // an int posted with a signal
  uint32_t waitRecord[5];  // state, wake hook, release hook, time-out, work buffer
};
static_assert(offsetof(SignalObject, waiting) == 20);
static_assert(offsetof(SignalObject, monitor) == 24);
static_assert(offsetof(SignalObject, result) == 32);
// Natives reach a thread's native wait record at the object + 36.
static_assert(offsetof(SignalObject, waitRecord) == 36);
static_assert(sizeof(SignalObject) == 56);

class Signal {
 public:
  static SignalObject& at(uint32_t signal) noexcept {
    return *reinterpret_cast<SignalObject*>(static_cast<uintptr_t>(signal));
  }
  // A new Signal with its monitor (the constructor's work). The Signal itself is placed as the
  // heap's mode says (pinned after Heap::pinNextAllocation); its monitor is always an ordinary
  // movable object. 0 when the heap has no room (the error is pending).
  static uint32_t create() noexcept;
  // A new Monitor for a Signal being constructed, allocated in ordinary mode even while the heap
  // is in immovable mode.
  static uint32_t newMonitor() noexcept;

  // Stores 1 into the signalled byte, then into the scheduler's reschedule request. No lock, no
  // allocation: callable from any native thread.
  static void signal(uint32_t signal) noexcept;
  static void signalWithValue(uint32_t signal, int32_t value) noexcept;
  static bool isSignalled(uint32_t signal) noexcept;
};

// Natives of zarn/nopkg/Signal.java and the native-callable entries (any thread).
extern "C" {
void Signal_signal(uint32_t signal) noexcept;
void Signal_signalWithValue(uint32_t signal, int32_t value) noexcept;
void Signal_listSignal(uint32_t signal) noexcept;
void Signal_unlistSignal(uint32_t signal) noexcept;
uint32_t Signal_newMonitor() noexcept;
}
