#pragma once

#include <cstddef>
#include <cstdint>

// Makes freshly written code in [address, address + length) visible to instruction fetch.
void os_flushInstructionCache(void* address, size_t length) noexcept;

// Called after the compiler has written code.
void vm_flushCode(uint32_t address, uint32_t length) noexcept;
