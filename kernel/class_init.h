#pragma once

// Class initialisation: a class's static initialiser runs once, before the class is first
// used, with its superclass initialised first. The classes of the ROM image are initialised
// at start-up by running the image's list of static initialisers and carry the finished flag
// from the start; classes defined on the device are initialised on demand, through
// ClassRuntime_initializeClass.
//
// State of a class: the flags of its record, or, when the record's word +0x30 is not 0, the
// signed byte at that address (for records that cannot be written):
//   not begun   flag 0x100000 clear                            byte 0
//   running     flags 0x100000 and 0x40000 set, 0x200000 clear byte 1
//   finished    flag 0x200000 set                              byte -1
//   failed      flag 0x100000 set and 0x40000 clear            byte 2 or more
// A class that failed is never initialised again: every later attempt throws
// java/lang/NoClassDefFoundError (no message).
//
// ClassRuntime_initializeClass (r0: the class record) runs as compiled code does, with a
// frame whose exception table catches what the initialisers throw:
//   1. finished: return;
//   2. enter the class's lock (ObjectLock_monitorEnter: another thread initialising it makes
//      this one wait);
//   3. ClassInit::begin: not begun -> mark running, initialise the superclass, run the static
//      initialiser (the code address at +0x2c, argument 0), ClassInit::finish; running or
//      finished -> nothing (this thread is initialising it already, or another one finished
//      while this one waited); failed -> NoClassDefFoundError;
//   4. leave the lock and return.
// A throwable out of step 3 marks the class failed, leaves the lock and is thrown on: an
// Error as it is, anything else replaced by a new java/lang/Error without message.

#include <cstdint>

class ClassInit {
 public:
  enum class Action : int32_t { kNothing = 0, kRun = 1, kFailed = 2 };

  // The class needs no initialisation: flag 0x200000, or a negative state byte.
  static bool isInitialized(uint32_t classRecord) noexcept;
  // Under the class's lock: reads the state; a class not begun is marked running.
  static Action begin(uint32_t classRecord) noexcept;
  // Marks the class finished.
  static void finish(uint32_t classRecord) noexcept;
  // Marks the class failed (for good).
  static void markFailed(uint32_t classRecord) noexcept;
  // True when the class failed before.
  static bool hasFailed(uint32_t classRecord) noexcept;

  // State bits of the flags word.
  static constexpr uint32_t kBegun = 0x00100000;
  static constexpr uint32_t kFinished = 0x00200000;
  static constexpr uint32_t kPrepared = 0x00040000;
  // State byte values.
  static constexpr int8_t kByteNotBegun = 0;
  static constexpr int8_t kByteRunning = 1;
  static constexpr int8_t kByteFinished = -1;
  static constexpr int8_t kByteFailed = 2;
};

extern "C" {

// The compiled code's class initialisation (r0: the class record), entered by B from the
// entry stub of a static initialiser or called by BL (and as the native of
// ClassRuntime.initializeClass); returns to its caller once the class is initialised, or
// throws there. Compiled code calls it: it keeps r4-r11, as the C convention does.
void ClassRuntime_initializeClass(uint32_t classRecord) noexcept;

// Steps of the routine, plain leaves in the C calling convention.
int32_t ClassInit_begin(uint32_t classRecord) noexcept;
void ClassInit_finish(uint32_t classRecord) noexcept;
void ClassInit_markFailed(uint32_t classRecord) noexcept;
// The superclass to initialise first, or 0.
uint32_t ClassInit_superclass(uint32_t classRecord) noexcept;

}  // extern "C"
