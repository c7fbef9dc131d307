/*
 * Natives of the managed code-page converters: each turns its array addresses into element
 * pointers and passes them to charset_decode or charset_encode.
 */
#include "native/util/char_conv_native.h"

#include "native/util/code_page.h"
#include "native/util/managed_array.h"

extern "C" int32_t CharConvNative_decode(int32_t codePage, uint32_t src, int32_t off, int32_t len, uint32_t dst,
                                         int32_t dstOff, uint32_t consumed) noexcept {
  // The room is what remains of dst after dstOff, so the output stops at the array's end, and
  // consumed[0] receives the number of bytes used.
  return charset_decode(codePage, ManagedArray::elements<const uint8_t>(src) + off, len,
                        ManagedArray::elements<uint16_t>(dst) + dstOff, ManagedArray::length(dst) - dstOff,
                        ManagedArray::elements<int32_t>(consumed));
}

extern "C" int32_t CharConvNative_encode(int32_t codePage, uint32_t src, int32_t off, int32_t len, uint32_t dst,
                                         int32_t dstOff) noexcept {
  return charset_encode(codePage, ManagedArray::elements<const uint16_t>(src) + off, len,
                        ManagedArray::elements<uint8_t>(dst) + dstOff, ManagedArray::length(dst) - dstOff);
}
