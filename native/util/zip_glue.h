#pragma once

// A thin layer over zlib shared by the managed inflating and deflating streams and the PNG
// decoder. A stream record is a zlib z_stream (56 bytes) that the caller allocates from the
// native heap; the init functions point its allocation callbacks at calloc and free. Raw
// deflate data (no zlib or gzip wrapper) is inflated with a 32 KB window and deflated with a
// 16 KB window at memory level 7; mode 1 of zip_inflateInit reads zlib-wrapped data instead.

#include <cstdint>

struct z_stream_s;

inline constexpr int32_t kZipStreamRecordSize = 56;

// zip_inflateInit modes.
inline constexpr int32_t kZipRawInflate = 0;
inline constexpr int32_t kZipWrappedInflate = 1;

// zip_deflate flush modes (zlib's values).
inline constexpr int32_t kZipNoFlush = 0;
inline constexpr int32_t kZipFullFlush = 3;
inline constexpr int32_t kZipFinish = 4;

// The level of the managed deflating stream.
inline constexpr int32_t kZipDeflateLevel = 3;

extern "C" {

// Prepares the record and starts inflating; 0, or -1 when zlib refuses.
int32_t zip_inflateInit(z_stream_s* record, int32_t mode) noexcept;

// Inflates from in into out until the data end, an error, or input or output runs out.
// Answers 1 at the end of the compressed data, 0 when more input or output space is needed,
// -1 for corrupt data. consumed and produced (when not null) receive the bytes used and made.
int32_t zip_inflate(z_stream_s* record, const uint8_t* in, int32_t inLength, uint8_t* out, int32_t outLength,
                    int32_t* consumed, int32_t* produced) noexcept;

int32_t zip_inflateEnd(z_stream_s* record) noexcept;

// Prepares the record and starts raw deflating at the level; 0, or -1 when zlib refuses.
int32_t zip_deflateInit(z_stream_s* record, int32_t level) noexcept;

// One deflate step with the flush mode: 1 once the compressed data are finished, 0 otherwise
// (a step that had nothing to do included), -1 on an error. Counts as for zip_inflate.
int32_t zip_deflate(z_stream_s* record, const uint8_t* in, int32_t inLength, uint8_t* out, int32_t outLength,
                    int32_t flush, int32_t* consumed, int32_t* produced) noexcept;

// Releases zlib's state; -1 when there is none or zlib reports an error (the state is released
// all the same).
int32_t zip_deflateEnd(z_stream_s* record) noexcept;

}  // extern "C"
