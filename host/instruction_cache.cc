/*
 * Flushes the instruction cache over freshly written code; vm_flushCode widens its 32-bit address
 * to a pointer for the same flush.
 */
#include "host/instruction_cache.h"

void os_flushInstructionCache(void* address, size_t length) noexcept {
  char* start = static_cast<char*>(address);
  __builtin___clear_cache(start, start + length);
}

void vm_flushCode(uint32_t address, uint32_t length) noexcept {
  os_flushInstructionCache(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), length);
}
