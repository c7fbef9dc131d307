/*
 * Adapts zlib's stream calls to the runtime's answers of 1, 0 and -1. Each init fills in the
 * caller's record and points its allocation callbacks at calloc and free before zlib sees it. Each
 * step checks its ranges, loads them into the record, runs zlib and reports how much of each range
 * was used. A record must go through an init before any step, and through the matching end
 * afterwards. The static_asserts tie the header's record size and flush values to the linked zlib,
 * so any mismatch stops the build.
 */
#include "native/util/zip_glue.h"

#include <zlib.h>

#include <cstdlib>

namespace {

// The interface version the runtime is written against; zlib accepts any 1.x library.
constexpr char kZlibInterfaceVersion[] = "1.2.3";
// Negative window bits select raw deflate data without a zlib or gzip wrapper; 15 means a 2^15 =
// 32 KB window.
constexpr int kRawInflateWindowBits = -15;
// -14 is raw data with a 2^14 = 16 KB window, half of zlib's largest.
constexpr int kRawDeflateWindowBits = -14;
constexpr int kDeflateMemoryLevel = 7;

// zlib's init functions compare the size passed to them with their own z_stream; this assert
// catches a mismatch at build time.
static_assert(sizeof(z_stream) == kZipStreamRecordSize);
static_assert(kZipNoFlush == Z_NO_FLUSH && kZipFullFlush == Z_FULL_FLUSH && kZipFinish == Z_FINISH);

voidpf allocate(voidpf, uInt items, uInt size) { return calloc(items, size); }
void release(voidpf, voidpf address) { free(address); }

// zlib wants next_in, avail_in, zalloc, zfree and opaque set before init, so a record fresh from
// malloc, with arbitrary contents, can be handed in.
void prepare(z_stream* record) {
  record->next_in = nullptr;
  record->avail_in = 0;
  record->next_out = nullptr;
  record->avail_out = 0;
  record->zalloc = allocate;
  record->zfree = release;
  record->opaque = nullptr;
}

// A null pointer passes only with a zero length. Negative lengths are refused here, before
// setRanges casts them to unsigned counts.
bool validRanges(z_stream* record, const uint8_t* in, int32_t inLength, const uint8_t* out, int32_t outLength) {
  return record != nullptr && inLength >= 0 && outLength >= 0 && (in != nullptr || inLength == 0) &&
         (out != nullptr || outLength == 0);
}

void setRanges(z_stream* record, const uint8_t* in, int32_t inLength, uint8_t* out, int32_t outLength) {
  // zlib reads through next_in but never writes it, so dropping const does not expose the input to
  // writes.
  record->next_in = const_cast<Bytef*>(in);
  record->avail_in = static_cast<uInt>(inLength);
  record->next_out = out;
  record->avail_out = static_cast<uInt>(outLength);
}

// zlib counts avail_in and avail_out down as it works, so the used amount is the difference:
// inLength 100 with 30 left reports 70 consumed.
void report(const z_stream* record, int32_t inLength, int32_t outLength, int32_t* consumed, int32_t* produced) {
  if (consumed != nullptr) *consumed = inLength - static_cast<int32_t>(record->avail_in);
  if (produced != nullptr) *produced = outLength - static_cast<int32_t>(record->avail_out);
}

}  // namespace

extern "C" int32_t zip_inflateInit(z_stream_s* record, int32_t mode) noexcept {
  if (record == nullptr) return -1;
  prepare(record);
  // Mode 1 takes zlib-wrapped data with the default window; any other mode inflates raw data.
  const int result = mode == kZipWrappedInflate
                         ? inflateInit_(record, kZlibInterfaceVersion, kZipStreamRecordSize)
                         : inflateInit2_(record, kRawInflateWindowBits, kZlibInterfaceVersion, kZipStreamRecordSize);
  return result == Z_OK ? 0 : -1;
}

extern "C" int32_t zip_inflate(z_stream_s* record, const uint8_t* in, int32_t inLength, uint8_t* out,
                               int32_t outLength, int32_t* consumed, int32_t* produced) noexcept {
  if (!validRanges(record, in, inLength, out, outLength)) return -1;
  setRanges(record, in, inLength, out, outLength);
  int32_t answer;
  for (;;) {
    const int result = inflate(record, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      answer = 1;
    } else if (result == Z_OK) {
      // Z_OK with input and output both left means zlib stopped early, so it is called again. The
      // loop ends once either side runs dry.
      if (record->avail_in > 0 && record->avail_out > 0) continue;
      answer = 0;
    } else if (result == Z_BUF_ERROR) {
      answer = 0;  // no progress possible without more input or output space
    } else {
      // Z_DATA_ERROR, Z_STREAM_ERROR, Z_MEM_ERROR and Z_NEED_DICT all answer -1.
      answer = -1;
    }
    break;
  }
  // The counts are reported on every path, errors included.
  report(record, inLength, outLength, consumed, produced);
  return answer;
}

extern "C" int32_t zip_inflateEnd(z_stream_s* record) noexcept {
  return record != nullptr && inflateEnd(record) == Z_OK ? 0 : -1;
}

extern "C" int32_t zip_deflateInit(z_stream_s* record, int32_t level) noexcept {
  if (record == nullptr) return -1;
  prepare(record);
  const int result = deflateInit2_(record, level, Z_DEFLATED, kRawDeflateWindowBits, kDeflateMemoryLevel,
                                   Z_DEFAULT_STRATEGY, kZlibInterfaceVersion, kZipStreamRecordSize);
  return result == Z_OK ? 0 : -1;
}

extern "C" int32_t zip_deflate(z_stream_s* record, const uint8_t* in, int32_t inLength, uint8_t* out,
                               int32_t outLength, int32_t flush, int32_t* consumed, int32_t* produced) noexcept {
  if (!validRanges(record, in, inLength, out, outLength)) return -1;
  setRanges(record, in, inLength, out, outLength);
  const int result = deflate(record, flush);
  report(record, inLength, outLength, consumed, produced);
  if (result == Z_STREAM_END) return 1;
  // zlib's no-progress answer is not an error: a flush with nothing new to flush (a
  // zero-length write, a second flush in a row) has simply nothing to do.
  if (result == Z_OK || result == Z_BUF_ERROR) return 0;
  return -1;
}

extern "C" int32_t zip_deflateEnd(z_stream_s* record) noexcept {
  // deflateEnd clears state when it finishes, so ending twice, or ending a record that was never
  // started, answers -1 here without calling zlib.
  if (record == nullptr || record->state == nullptr) return -1;
  return deflateEnd(record) == Z_OK ? 0 : -1;
}
