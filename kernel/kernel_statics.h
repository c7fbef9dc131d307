#pragma once

// The kernel's global words: the ones the start sequence, the slice driver and the main task
// share, the few statics that library and application-manager code set at start-up for the
// kernel to read (the console streams, the uncaught-exception receiver, the property
// provider, the exit code), and the copy of the ROM image header (VMGlobals).
//
// Everything here runs on the virtual-machine thread, except the pre-emption flag, which the
// tick's timer thread sets with one plain store. References held here are roots: the
// collector marks them and the compactor updates them through visitRoots.

#include <cstdint>

#include "romimage/layout/rom_image_header.h"

struct KernelStatics {
  // --- References (visitRoots) ---
  uint32_t mainTask;             // the MainTask of the running boot, or 0
  uint32_t systemOut;            // java/io/PrintStream of System.out
  uint32_t systemErr;            // java/io/PrintStream of System.err
  uint32_t uncaughtReceiver;     // told of exceptions that escape a thread's run
  uint32_t propertyProvider;     // asked by System.getProperty after the host and ROM tables
  uint32_t eventQueues;          // the table of registered event queues
  uint32_t romLockTable;         // Object[]: the lock of ROM object n lives in slot n

  // --- Plain words ---
  int32_t exitCode;              // -1 from the main task's start until the virtual machine exits
  int32_t exitCodeAtShutdown;    // the main task's exitCodeOf when the kernel stopped
  uint8_t exitRequested;         // read and cleared by the slice driver, which then answers -3
  int32_t nativeWorkBufferSize;  // bytes of a blocking native's work buffer
};

// The word the tick sets to 1 (Kernel::requestPreemption) and the pre-emption polls test;
// compiled code reads it directly.
extern "C" uint32_t ThreadScheduler_preemptionFlag;

namespace Kernel {

inline constexpr int32_t kNativeWorkBufferSize = 128;

KernelStatics& statics() noexcept;

// Clears every static (the start of each boot); the exit code becomes -1 and the work-buffer
// size 128.
void resetStatics() noexcept;

// For the collector: every reference slot above, as a slot the compactor may update.
using RootVisitor = void (*)(uint32_t* slot, void* context);
void visitRoots(RootVisitor visit, void* context) noexcept;

// Kernel.bytesEqual: true when the n bytes at a and b are equal; n <= 0 compares nothing.
// Word compares where both addresses share their alignment modulo 4.
bool bytesEqual(uint32_t a, uint32_t b, int32_t n) noexcept;

}  // namespace Kernel

// The ROM image header as the kernel keeps it: the 31 words copied at start, the header's
// address and the heap's free-list sentinel (header + 0x70).
class VMGlobals {
 public:
  // Copies the header words and records the header's address; 0 uninstalls.
  static void install(uint32_t header) noexcept;

  static const zarn::romimage::RomImageHeader& header() noexcept;
  static uint32_t romImageHeader() noexcept;  // the header's address
  static uint32_t freeListSentinel() noexcept;
  static uint32_t internTable() noexcept { return header().internTable; }
  static uint32_t romImageId() noexcept { return header().romImageId; }
  static uint32_t threadTableSize() noexcept { return header().threadTableSize; }
  static uint32_t tickMicros() noexcept { return header().tickMicros; }
  static uint32_t romObjectCount() noexcept { return header().romObjectCount; }
  // Static area start + k - 0xfff: the address compiled code reaches with offset k from its
  // static base register.
  static uint32_t staticAddress(int32_t k) noexcept;
  // The value of a key (a java/lang/String) in the ROM property table, or 0. A null key
  // raises NullPointerException (the caller's check); a header without a table answers 0.
  static uint32_t romProperty(uint32_t key) noexcept;
};

// Natives of zarn.nopkg.Kernel, zarn.nopkg.VMGlobals and MainTask.setUncaughtReceiver.
extern "C" {
void Kernel_setSystemOut(uint32_t stream) noexcept;
void Kernel_setSystemErr(uint32_t stream) noexcept;
uint32_t Kernel_setPropertyProvider(uint32_t provider) noexcept;
int32_t Kernel_exitCode() noexcept;
// The form native code calls: also clears the saved frame-pointer word of the installed
// native-call save area.
int32_t Kernel_exitCodeFromNative() noexcept;
int32_t Kernel_bytesEqual(uint32_t a, uint32_t b, int32_t n) noexcept;
void MainTask_setUncaughtReceiver(uint32_t receiver) noexcept;
uint32_t VMGlobals_internTable() noexcept;
// An entry stub (it may throw) over its body.
void VMGlobals_romProperty() noexcept;
uint32_t VMGlobals_romPropertyBody(uint32_t key) noexcept;
int32_t VMGlobals_romImageId() noexcept;
uint32_t VMGlobals_romImageHeader() noexcept;
int32_t VMGlobals_romObjectCount() noexcept;
int32_t VMGlobals_staticAddress(int32_t k) noexcept;
}
