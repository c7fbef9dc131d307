#pragma once

// Object locks and identity hashes. The lock word (header word 2) of an object is:
//   0                 unlocked
//   a VMThread        thin lock: owned once, without recursion, by that thread
//   a Monitor         inflated lock (monitor.h); it stays for the rest of the object's life
//   (n << 1) | 1      ROM object n: its lock state, one of the three above, is slot n of the
//                     ROM lock table (KernelStatics::romLockTable), since the image is read-only
// A lock is inflated at its first contention, recursion, or wait. The identity hash lives in
// bits 8-31 of header word 1, assigned on first use from a 32-bit generator shared with the ROM
// image builder (romimage/layout/object_header.h); ROM objects carry theirs in the image.
//
// Compiled code locks through ObjectLock_monitorEnter / ObjectLock_monitorExit
// (context_switch.S): an uncontended, non-recursive enter or exit is one compare and one store
// there; the rest runs the steps below, which may block or yield.

#include <cstdint>

struct ObjectLockStatics {
  uint32_t seed;  // the identity-hash generator
};

class ObjectLock {
 public:
  static ObjectLockStatics& statics() noexcept;
  // The identity-hash seed back to its start value (kernel start).
  static void reset() noexcept;

  // The identity hash, assigned on first use; never 0. A hash with bit 23 set is negative.
  static int32_t identityHash(uint32_t object) noexcept;

  // monitorenter (null: NullPointerException). An unlocked object becomes thinly locked; any
  // other state inflates the lock and enters the monitor, blocking while another thread owns it
  // (asks for a switch).
  static void enter(uint32_t object) noexcept;
  // monitorexit (null: NullPointerException); IllegalMonitorStateException when the current
  // thread does not own the lock.
  static void exit(uint32_t object) noexcept;
  // The current thread owns the lock (null: NullPointerException).
  static bool holdsLock(uint32_t object) noexcept;
  // The object's monitor; when it has none, a new one if create is set, else 0 (null:
  // NullPointerException).
  static uint32_t getMonitor(uint32_t object, bool create) noexcept;
  // The object's monitor, made when it has none: a thin owner becomes its owner with recursion
  // 0. 0 when the heap has no room (the error is pending, the lock state unchanged).
  static uint32_t inflate(uint32_t object) noexcept;
  // Exception dispatch leaves a synchronized frame: releases the current thread's lock of the
  // object. When the thread did not own it, the exception becomes the preallocated
  // IllegalMonitorStateException (the preallocated OutOfMemoryError is kept). Answers the
  // exception to continue with. An inflated lock's release may ask for a switch, which exception
  // dispatch makes when the exception reaches its handler.
  static uint32_t unlockForUnwind(uint32_t exception, uint32_t object) noexcept;

  // The lock state of the object (for a ROM object its lock-table slot), and where it is kept.
  static uint32_t lockState(uint32_t object) noexcept;
  static uint32_t* lockStateSlot(uint32_t object) noexcept;
};

// Natives of zarn/nopkg/ObjectLock.java, the entries of compiled code (context_switch.S) and the
// steps of their slow paths.
extern "C" {
int32_t ObjectLock_identityHash(uint32_t object) noexcept;
int32_t ObjectLock_holdsLock(uint32_t object) noexcept;
uint32_t ObjectLock_getMonitor(uint32_t object, int32_t create) noexcept;
uint32_t ObjectLock_unlockForUnwind(uint32_t exception, uint32_t object) noexcept;

// Entered by BL with the object in r0 (declared as compiled code's routines are: only their
// addresses are taken).
void ObjectLock_monitorEnter() noexcept;
void ObjectLock_monitorExit() noexcept;
void ObjectLock_enterStep(uint32_t object) noexcept;
void ObjectLock_exitStep(uint32_t object) noexcept;
}
