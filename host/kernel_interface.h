#pragma once

#include <cstdint>

struct UpcallQueue;

// The kernel entry points the host calls. The kernel provides one table of them
// (kernel_entryPoints); the process entry binds it to the host before anything runs, and
// tests bind a stand-in kernel of their own.
struct KernelInterface {
  // Boots the kernel with the virtual machine's arguments (modified UTF-8); 0.
  int32_t (*start)(int32_t count, char** vector);
  // Runs managed threads for at most ms milliseconds: -3 the kernel has ended, -1 run
  // again at once, else the milliseconds until the earliest timed wake-up (0x7FFFFFFF
  // when no thread waits with a time-out).
  int32_t (*xIterate)(int32_t ms);
  // Stops the kernel after xIterate answered -3.
  void (*shutdown)();
  int32_t (*exitCode)();
  // Called on the tick's timer thread: only sets the kernel's pre-emption flag.
  void (*requestPreemption)();
  // The native-callable entries of a managed Signal: set it (from any thread), or store
  // a value in it and set it.
  void (*signal)(void* signal);
  void (*signalWithValue)(void* signal, int32_t value);
  // Queues an event word for the kernel's native-event dispatcher (any thread).
  void (*postEvent)(int32_t word);
  // The upcall queues: drain every queue into the managed listeners (virtual-machine
  // thread), ask whether an event is still pending, and post an event (any thread).
  int32_t (*upcall_dispatchAll)();
  int32_t (*upcall_anyPending)();
  int32_t (*upcall_post)(UpcallQueue* queue, int32_t target, int32_t code, int32_t param,
                         const char* format, ...);
};

// The kernel's table of entry points (provided by the kernel module).
const KernelInterface* kernel_entryPoints() noexcept;

// Binds the kernel the host drives; every entry of the table must be set.
void vm_bindKernel(const KernelInterface* kernel) noexcept;

// The bound kernel.
const KernelInterface& vm_kernel() noexcept;
