#pragma once

// The kernel as the host drives it: the boot (Kernel::start), the time slices (xIterate), the
// stop (shutdown), the exit code, the pre-emption request of the tick, and the fatal-error
// halt. The host reaches these through kernel_entryPoints() (host/kernel_interface.h).
//
// The boot reads the ROM image linked into the program: its header, its image directory and
// its five name tables, found through the symbols the image defines (RomImage::linked()).

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/symbol_table.h"

namespace Kernel {

// The parts of a ROM image the boot starts from. The kernel finds the Java methods it calls
// (VMThread.run(VMThread), the application manager's main(String[])) by name in the member
// tables of their classes, so the image lists them there.
struct RomImage {
  uint32_t header = 0;          // the RomImageHeader
  uint32_t imageDirectory = 0;  // the ImageDirectory; image 0 is the ROM image
  RomNameTables names{};

  // The image linked into the program, or an empty one (header 0) when none is linked.
  static RomImage linked() noexcept;
  // The image of the running boot.
  static const RomImage& current() noexcept;
};

// The host's services the kernel calls. Tests replace them; the defaults are the host's.
struct HostServices {
  void (*getHeapBlock)(uint32_t* base, uint32_t* size) noexcept;
  uint32_t (*releaseHeapBlock)(uint32_t block) noexcept;
  void (*setTickPeriod)(int32_t microseconds) noexcept;
  void (*startTick)() noexcept;
  void (*rearmTick)() noexcept;
  int64_t (*clock)() noexcept;  // microseconds, the scheduler's time base
  void* (*setStateListener)(void* signal) noexcept;  // answers the host's run-state word
  int32_t (*notifyStateChange)(bool committed, int32_t from, int32_t to, int32_t code) noexcept;
  void (*writeFatalError)(std::u16string_view message) noexcept;
  int32_t (*bootStackAllowance)() noexcept;
};
const HostServices& hostServices() noexcept;
// Null restores the host's own services.
void setHostServicesForTest(const HostServices* services) noexcept;
// The image the next boot reads; null restores the linked one.
void setRomImageForTest(const RomImage* image) noexcept;

// --- Host entries ---

// Boots the kernel with the virtual machine's arguments (modified UTF-8): heap, boot objects,
// tick, scheduler, collectors, the argument array and the main task. Answers 0.
int32_t start(int32_t count, char** vector) noexcept;
// Runs the managed threads for at most ms milliseconds (0: until none is ready): -3 when the
// kernel has ended, -1 to run again at once, else the milliseconds until the earliest timed
// wake-up (0x7FFFFFFF when no thread waits with a time-out).
int32_t xIterate(int32_t ms) noexcept;
// Stops the kernel after xIterate answered -3: finalizers, the main task's end, the heap back
// to the host, the native-call state cleared.
void shutdown() noexcept;
// The exit code: -1 from the boot until the virtual machine exits.
int32_t exitCode() noexcept;
// Called on the tick's timer thread: one store of 1 into the pre-emption flag.
void requestPreemption() noexcept;

// The halt for broken kernel invariants and exceptions nothing catches: the stack limits are
// cleared, the reserved stack is marked in use, the host writes "Zarn_os_fatalError: " and
// the message (detail is not shown), and the virtual-machine thread stops for good.
[[noreturn]] void fatalError(std::string_view message, uint32_t detail = 0) noexcept;
[[noreturn]] void fatalError(std::u16string_view message, uint32_t detail = 0) noexcept;

// --- Small helpers of the kernel's own natives ---

// A new java/lang/String of UTF-8 text, or 0 when memory ran out (its exception pending).
uint32_t newString(std::string_view utf8) noexcept;
// The characters of a java/lang/String (empty for 0).
std::u16string stringChars(uint32_t string) noexcept;

}  // namespace Kernel

// Hook of the compiler, which is linked above the kernel (defined weak here, strong by the
// compiler): at shutdown, before the finalizers run, the compile of a suite that waits for its
// managed thread is cancelled and run to its end.
extern "C" void CompileWorker_abandonAtShutdown() noexcept;

// Natives of zarn.nopkg.Kernel.
extern "C" {
// The fatal error of a managed caller: message a java/lang/String, detail any object.
[[noreturn]] void Kernel_fatalError(uint32_t message, uint32_t detail) noexcept;
}
