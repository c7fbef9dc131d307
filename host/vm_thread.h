#pragma once

#include <cstdint>

#include "host/host_options.h"
#include "platform/thread.h"

// The virtual-machine thread: the one native thread on which the kernel, every managed
// thread and every native run. Also the heap block it hands to the kernel and the
// pre-emption tick.

inline constexpr uint32_t kVmThreadStackBytes = 4259840;  // 4 MiB + 64 KiB
inline constexpr uint32_t kManagedHeapBytes = 4194304;    // 4 MiB
// The heap block lies at this fixed address on every start, below the address ranges
// that compiled images reserve for their own relocations (0x40000000 and up).
inline constexpr uint32_t kHeapBlockAddress = 0x20000000;
inline constexpr int32_t kBootStackAllowance = 4096;

// Sets os_heapSize to the managed heap size and starts the thread on os_vmThreadMain;
// false when the thread cannot be made.
bool os_startVmThread(platform::Thread& thread, VmArguments* arguments) noexcept;

// The thread's body: maps the heap block, sets the platform, service-centre and storage
// properties, runs the main loop, frees the storage directories and finally sets the
// close event "zarnclose". Answers 0.
int32_t os_vmThreadMain(VmArguments* arguments) noexcept;

// Maps the heap block of os_heapSize bytes at its fixed address, once per process;
// true when it is mapped.
bool os_mapHeapBlock() noexcept;

// The kernel's one request for heap memory: with *size 0 it receives the heap block and
// its size; any other request receives 0 and 0 (the heap never grows).
void vm_getHeapBlock(uint32_t* base, uint32_t* size) noexcept;
// The block stays mapped for the next boot; answers its argument.
uint32_t vm_releaseHeapBlock(uint32_t block) noexcept;

// Bytes between the boot frame and the first managed stack limit.
int32_t os_getBootStackAllowance() noexcept;

// The pre-emption tick: a one-shot timer on a thread of its own whose call sets the
// kernel's pre-emption flag; never a signal.
void os_setTickPeriod(int32_t microseconds) noexcept;  // and enables the tick
void os_disableTick() noexcept;
void os_startTick() noexcept;
void os_rearmTick() noexcept;
void os_tickCallback() noexcept;
