#pragma once

// The natives of the managed code-page converters (zarn/nopkg/CharConvNative), over
// charset_decode and charset_encode. The managed callers check every range before the call.

#include <cstdint>

extern "C" {

// Decodes src[off, off + len) into dst from dstOff, at most to the end of dst; answers the
// characters produced and stores the bytes consumed in consumed[0] (-1 for an unknown page).
int32_t CharConvNative_decode(int32_t codePage, uint32_t src, int32_t off, int32_t len, uint32_t dst, int32_t dstOff,
                              uint32_t consumed) noexcept;

// Encodes src[off, off + len) into dst from dstOff, stopping before a character that does not
// fit; answers the bytes written (-1 for an unknown page).
int32_t CharConvNative_encode(int32_t codePage, uint32_t src, int32_t off, int32_t len, uint32_t dst,
                              int32_t dstOff) noexcept;

}  // extern "C"
