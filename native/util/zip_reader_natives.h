#pragma once

// The native of the ZIP reader (zarn/nopkg/ZipReader): the CRC-32 of an array range.

#include <cstdint>

extern "C" {

// The standard CRC-32 (as zlib's, from 0) of array[offset, offset + length), computed by the
// host's table-driven routine; a null array throws NullPointerException, a range outside the
// array IndexOutOfBoundsException. ZipReader_crc32 is the entry stub that compiled code calls
// (native_call.h); ZipReader_crc32Body is its body.
void ZipReader_crc32() noexcept;
int32_t ZipReader_crc32Body(uint32_t array, int32_t offset, int32_t length) noexcept;

}  // extern "C"
