/*
 * Runs the virtual-machine thread and owns what it hands the kernel: the heap block and the
 * pre-emption tick. os_startVmThread sets os_heapSize before the thread starts, so os_mapHeapBlock
 * on that thread maps the right size. os_vmThreadMain then sets properties, derives the storage
 * directories that read them, and runs the main loop. The tick period and enable flag are atomics
 * because os_tickCallback reads them on the timer's own thread.
 */
#include "host/vm_thread.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdio>

#include "host/device_info.h"
#include "host/kernel_interface.h"
#include "host/launcher.h"
#include "host/main_loop.h"
#include "host/neighbour_hooks.h"
#include "host/properties.h"
#include "host/storage_dirs.h"
#include "platform/debug_output.h"
#include "platform/event.h"
#include "platform/tick_timer.h"

namespace {

// 0 means unmapped; os_mapHeapBlock and vm_getHeapBlock both rely on that.
uint32_t heapBlock = 0;
uint32_t heapBlockBytes = 0;

std::atomic<int32_t> tickPeriodMs{0};
std::atomic<bool> tickEnabled{false};

platform::TickTimer& tickTimer() {
  // Never destroyed: a tick may be pending while the process ends.
  static auto* timer = new platform::TickTimer();
  return *timer;
}

void runVmThread(void* arguments) { os_vmThreadMain(static_cast<VmArguments*>(arguments)); }

}  // namespace

bool os_startVmThread(platform::Thread& thread, VmArguments* arguments) noexcept {
  os_heapSize = kManagedHeapBytes;
  return thread.start(runVmThread, arguments, kVmThreadStackBytes);
}

bool os_mapHeapBlock() noexcept {
  if (heapBlock != 0) return true;
  // Rounds up to a multiple of 4: 4194304 stays, 4194305 becomes 4194308.
  uint32_t bytes = (os_heapSize + 3) & ~3u;
  void* wanted = reinterpret_cast<void*>(static_cast<uintptr_t>(kHeapBlockAddress));
  void* block = mmap(wanted, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (block == MAP_FAILED) return false;
  if (block != wanted) {  // an emulator may treat the address as a hint only
    munmap(block, bytes);
    return false;
  }
  heapBlock = kHeapBlockAddress;
  heapBlockBytes = bytes;
  return true;
}

int32_t os_vmThreadMain(VmArguments* arguments) noexcept {
  if (os_mapHeapBlock()) {
    os_loadOemInfo();
    if (const char* smsc = wma_getSmsc()) props_set("wireless.messaging.sms.smsc", smsc);
    os_initStorageDirs();
    vm_mainLoop(arguments->count, arguments->vector);
    os_freeStorageDirs();
  } else {
    char line[96];
    snprintf(line, sizeof line, "zarn: cannot map the heap block of %u bytes at 0x%08x",
             static_cast<unsigned>(os_heapSize), static_cast<unsigned>(kHeapBlockAddress));
    platform::writeDebugLine(line);
  }
  // Set on both paths, so a waiter on the close event learns the thread has ended even when the
  // heap could not be mapped.
  platform::Event::named(kCloseEventName, platform::Event::Reset::Auto).set();
  return 0;
}

void vm_getHeapBlock(uint32_t* base, uint32_t* size) noexcept {
  if (*size == 0) {
    *base = heapBlock;
    *size = heapBlockBytes;
  } else {
    *base = 0;
    *size = 0;
  }
}

uint32_t vm_releaseHeapBlock(uint32_t block) noexcept { return block; }

int32_t os_getBootStackAllowance() noexcept { return kBootStackAllowance; }

void os_setTickPeriod(int32_t microseconds) noexcept {
  // Converts to whole milliseconds: 10000 becomes 10, and anything below 1000 becomes 0.
  tickPeriodMs = microseconds / 1000;
  tickEnabled = true;
}

void os_disableTick() noexcept { tickEnabled = false; }

void os_startTick() noexcept {
  int32_t period = tickPeriodMs.load();
  // A non-positive period is passed as 0.
  tickTimer().arm(period > 0 ? static_cast<uint32_t>(period) : 0, os_tickCallback);
}

void os_rearmTick() noexcept { os_startTick(); }

void os_tickCallback() noexcept {
  // A timer already armed still fires after os_disableTick; this check keeps it from asking for
  // pre-emption.
  if (tickEnabled.load()) vm_kernel().requestPreemption();
}
