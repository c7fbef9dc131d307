#pragma once

// The natives of the managed inflating and deflating streams (zarn/nopkg/InflaterInputStream,
// DeflaterOutputStream). A stream keeps its zlib record in native
// memory behind an int handle (the record's address, 0 once released); the step natives write
// the bytes consumed and produced into fields of the stream object.

#include <cstdint>

// Field offsets the natives use; the managed classes declare their fields in this order.
namespace InflaterLayout {
inline constexpr uint32_t kZstream = 52;
inline constexpr uint32_t kConsumed = 56;
inline constexpr uint32_t kProduced = 60;
}  // namespace InflaterLayout

namespace DeflaterLayout {
inline constexpr uint32_t kZstream = 32;
inline constexpr uint32_t kConsumed = 36;
inline constexpr uint32_t kProduced = 40;
}  // namespace DeflaterLayout

extern "C" {

// A new record for raw inflating; 0 when memory or zlib fails.
int32_t InflaterInputStream_inflateInit() noexcept;
// zip_inflate over in[inOffset, + inLength) and out[outOffset, + outLength): 1 at the end of
// the data, 0 to continue, -1 on corrupt data, a released handle or a range outside an array.
int32_t InflaterInputStream_inflate(uint32_t stream, int32_t handle, uint32_t in, int32_t inOffset, int32_t inLength,
                                    uint32_t out, int32_t outOffset, int32_t outLength) noexcept;
void InflaterInputStream_inflateEnd(int32_t handle) noexcept;
// Releases the record of an unreachable stream that was never closed.
void InflaterInputStream_finalize(uint32_t stream) noexcept;

// A new record for raw deflating at level 3; 0 when memory or zlib fails.
int32_t DeflaterOutputStream_deflateInit() noexcept;
// One zip_deflate step with the flush mode; results as for inflating.
int32_t DeflaterOutputStream_deflate(uint32_t stream, int32_t handle, uint32_t in, int32_t inOffset, int32_t inLength,
                                     uint32_t out, int32_t outOffset, int32_t outLength, int32_t flush) noexcept;
void DeflaterOutputStream_deflateEnd(int32_t handle) noexcept;
void DeflaterOutputStream_finalize(uint32_t stream) noexcept;

}  // extern "C"
