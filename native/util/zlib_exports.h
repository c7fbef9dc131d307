#pragma once

// The zlib entry points the runtime exports by name: the stream, checksum and version
// functions of the zlib 1.2.3 interface, from adler32 to zlibVersion. They are zlib's own,
// linked statically, except crc32, which the host's table-driven CRC-32 serves.

#include <cstdint>

using ZlibEntry = void (*)();

struct ZlibExport {
  const char* name;
  ZlibEntry entry;
};

inline constexpr int32_t kZlibExportCount = 26;

extern "C" {

// The exports sorted by name. Every program that links the native module keeps this table, and
// with it every entry point it names.
extern const ZlibExport zlib_exports[kZlibExportCount];

// The entry point of that name, or null.
ZlibEntry zlib_findExport(const char* name) noexcept;

}  // extern "C"
