#pragma once

// Monitor: the inflated lock of an object, with its owner, recursion count, entry queue
// (threads blocked to acquire it) and wait queue (threads in wait), both sorted by effective
// priority. A thread that blocks on an owned monitor raises the owner, and transitively the
// owners the owner waits for, to its own priority until the owner releases (priority
// inheritance). A released monitor with entrants passes directly to the first of them, so a
// contended monitor is never free in between.
//
// Steps that block or yield ask the scheduler for a switch; their entries make it
// (context_switch.S). A wait is three steps, run in order by Monitor.wait in
// zarn/nopkg/Monitor.java: beginWait (then the switch), endWait (which re-acquires, possibly
// blocking again), and the restore of the recursion count that beginWait answered.

#include <cstddef>
#include <cstdint>

#include "romimage/layout/object_header.h"

// A Monitor object: the fields of zarn/nopkg/Monitor.java in declaration order.
struct MonitorObject {
  zarn::romimage::ObjectHeader header;
  int8_t flags;          // kOwned, kPriorityRaised
  int16_t recursion;     // entries beyond the first
  uint32_t owner;        // VMThread, null when free
  uint32_t waitQueue;    // first waiter, linked through waitNext
  uint32_t entryQueue;   // first entrant, linked through entryNext
  uint32_t nextHeld;     // next monitor of the same owner
};
static_assert(offsetof(MonitorObject, flags) == 12);
static_assert(offsetof(MonitorObject, recursion) == 14);
static_assert(offsetof(MonitorObject, owner) == 16);
static_assert(offsetof(MonitorObject, nextHeld) == 28);
static_assert(sizeof(MonitorObject) == 32);

class Monitor {
 public:
  static constexpr int8_t kOwned = 0x08;
  // The owner's effective priority was raised on this monitor's behalf since it acquired it.
  static constexpr int8_t kPriorityRaised = 0x01;
  static constexpr int32_t kMaxRecursion = 32767;

  static MonitorObject& at(uint32_t monitor) noexcept {
    return *reinterpret_cast<MonitorObject*>(static_cast<uintptr_t>(monitor));
  }
  // A new free monitor; 0 when the heap has no room (the error is pending).
  static uint32_t create() noexcept;
  // True for an object of the Monitor class.
  static bool isMonitor(uint32_t object) noexcept;

  // Owned by another thread: priority inheritance, then the thread (the current one) joins the
  // entry queue and blocks; it runs again as the owner. Free: the thread owns it.
  static void acquire(uint32_t monitor, uint32_t thread) noexcept;
  // Recursion + 1 when the thread owns it; otherwise acquire with recursion 0.
  static void enterFor(uint32_t monitor, uint32_t thread) noexcept;
  static void enter(uint32_t monitor) noexcept;
  // By the owner: off its held list, its priority recomputed when it was raised, and the monitor
  // handed to the first entrant (made ready, recursion 0) or freed.
  static void release(uint32_t monitor) noexcept;
  // IllegalMonitorStateException unless owned by the current thread; recursion 0 releases and
  // yields, otherwise recursion - 1.
  static void exit(uint32_t monitor) noexcept;
  static bool exitIfOwner(uint32_t monitor) noexcept;

  // IllegalMonitorStateException unless owned by the current thread; the first waiter leaves
  // the wait queue and the timer queue and becomes ready (it re-acquires when it runs). A
  // notifier of lower priority takes the waiter's priority until it releases.
  static void notifyOne(uint32_t monitor) noexcept;
  // notifyOne while there are waiters.
  static void notifyAll(uint32_t monitor) noexcept;
  // The first step of a wait (timeout in microseconds, 0 without limit): ownership checked,
  // the current thread queued as a waiter (and on the timer queue), the monitor released, the
  // thread blocked (asks for a switch). Answers the recursion count to restore after endWait,
  // or -1 when the thread does not wait (an error is pending, or an interruptible wait found
  // the interrupted flag set: the monitor is still owned).
  static int32_t beginWait(uint32_t monitor, int64_t timeoutMicros, bool interruptible) noexcept;
  // The thread runs again (notify, time-out, interrupt or a Signal): it leaves the wait queue,
  // its wait is over, and it acquires the monitor, blocking while another thread owns it.
  static void endWait(uint32_t monitor, int64_t timeoutMicros) noexcept;
  static bool hasWaiters(uint32_t monitor) noexcept;
};

// Natives of zarn/nopkg/Monitor.java.
extern "C" {
void Monitor_notifyOne(uint32_t monitor) noexcept;
void Monitor_notifyAll(uint32_t monitor) noexcept;
// The long arrives as two words after the monitor.
int32_t Monitor_beginWait(uint32_t monitor, uint32_t timeoutLow, uint32_t timeoutHigh,
                          int32_t interruptible) noexcept;

// Switching entries (context_switch.S) and their steps.
void Monitor_enter(uint32_t monitor) noexcept;
void Monitor_enterStep(uint32_t monitor) noexcept;
void Monitor_exit(uint32_t monitor) noexcept;
void Monitor_exitStep(uint32_t monitor) noexcept;
void Monitor_endWait(uint32_t monitor, uint32_t timeoutLow, uint32_t timeoutHigh) noexcept;
void Monitor_endWaitStep(uint32_t monitor, uint32_t timeoutLow, uint32_t timeoutHigh) noexcept;
}
