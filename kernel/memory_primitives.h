#pragma once

// Bulk copies and clearing for the kernel, the allocator and the class library
// (java/lang/System.arraycopy, constant array data of static initialisers). The routines are
// ARM leaves (memory_primitives.S): they move whole words and 32-byte blocks with
// multi-register transfers, call nothing, keep r4-r11 and run on whatever stack they are
// called on, so compiled code may call the C names directly.

#include <cstdint>

extern "C" {

// Copies count bytes from source to destination, from the lowest address up. Overlapping
// ranges are copied correctly only when the destination lies below the source. A source that
// is not word-aligned relative to the destination is read in aligned words up to the end of
// the word that holds its last byte.
void Kernel_copyBytes(uint32_t source, uint32_t destination, uint32_t count) noexcept;

// The same copy from the ends of both ranges downwards: correct for overlapping ranges whose
// destination lies above the source.
void Kernel_copyBytesBackward(uint32_t source, uint32_t destination, uint32_t count) noexcept;

// Writes count zero bytes from address; the address must be word-aligned and the count a
// multiple of 4.
void Kernel_zeroBytes(uint32_t address, uint32_t count) noexcept;

}  // extern "C"

namespace Kernel {

inline void copyBytes(uint32_t source, uint32_t destination, uint32_t count) noexcept {
  Kernel_copyBytes(source, destination, count);
}

inline void copyBytesBackward(uint32_t source, uint32_t destination, uint32_t count) noexcept {
  Kernel_copyBytesBackward(source, destination, count);
}

inline void zeroBytes(uint32_t address, uint32_t count) noexcept { Kernel_zeroBytes(address, count); }

}  // namespace Kernel
