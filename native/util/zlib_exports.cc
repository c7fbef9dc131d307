/*
 * Exports zlib's entry points by name. A fixed table pairs each name with a function pointer cast
 * to one common type, and zlib_findExport searches it by name. crc32 is defined here over the
 * host's CRC routine instead of zlib's own.
 */
#include "native/util/zlib_exports.h"

#include <zlib.h>

#include <climits>
#include <cstring>

#include "host/crc32.h"

// zlib's CRC-32 entry point: a null buffer asks for the initial value.
extern "C" uLong crc32(uLong crc, const Bytef* buf, uInt len) {
  // A null buffer answers 0, the starting value for a running CRC, as in crc32(0, Z_NULL, 0).
  if (buf == nullptr) return 0;
  uint32_t value = static_cast<uint32_t>(crc);
  while (len > 0) {
    // crc32_update takes an int32_t length while uInt can exceed INT32_MAX. Longer buffers
    // therefore go in chunks of at most INT32_MAX bytes, each continuing from the previous value.
    const uInt step = len > static_cast<uInt>(INT32_MAX) ? static_cast<uInt>(INT32_MAX) : len;
    value = crc32_update(value, buf, static_cast<int32_t>(step));
    buf += step;
    len -= step;
  }
  return value;
}

namespace {

// Every signature is cast to ZlibEntry; a caller must cast back to the function's exact type
// before calling it.
template <typename Function>
ZlibExport entry(const char* name, Function* function) {
  return {name, reinterpret_cast<ZlibEntry>(function)};
}

}  // namespace

extern "C" const ZlibExport zlib_exports[kZlibExportCount] = {
    entry("adler32", adler32),
    entry("crc32", crc32),
    entry("deflate", deflate),
    entry("deflateBound", deflateBound),
    entry("deflateCopy", deflateCopy),
    entry("deflateEnd", deflateEnd),
    entry("deflateInit2_", deflateInit2_),
    entry("deflateInit_", deflateInit_),
    entry("deflateParams", deflateParams),
    entry("deflatePrime", deflatePrime),
    entry("deflateReset", deflateReset),
    entry("deflateSetDictionary", deflateSetDictionary),
    entry("deflateSetHeader", deflateSetHeader),
    entry("deflateTune", deflateTune),
    entry("inflate", inflate),
    entry("inflateCopy", inflateCopy),
    entry("inflateEnd", inflateEnd),
    entry("inflateGetHeader", inflateGetHeader),
    entry("inflateInit2_", inflateInit2_),
    entry("inflateInit_", inflateInit_),
    entry("inflatePrime", inflatePrime),
    entry("inflateReset", inflateReset),
    entry("inflateSetDictionary", inflateSetDictionary),
    entry("inflateSync", inflateSync),
    entry("inflateSyncPoint", inflateSyncPoint),
    entry("zlibVersion", zlibVersion),
};

// A linear strcmp search over the 26 entries; a null name answers null before strcmp ever sees it.
extern "C" ZlibEntry zlib_findExport(const char* name) noexcept {
  if (name == nullptr) return nullptr;
  for (const ZlibExport& e : zlib_exports) {
    if (std::strcmp(e.name, name) == 0) return e.entry;
  }
  return nullptr;
}
