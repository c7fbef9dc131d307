#pragma once

// The native code-page converters behind the managed table converters: single-byte decoders
// and encoders for ISO 8859-2 to -11 and -13 to -16, and double-byte ones for Big5 (with the
// HKSCS extension characters) and GB 2312 in its EUC form. Bytes that form no character decode
// to U+FFFD one at a time, characters without a code encode to '?'; neither direction fails on
// content. The double-byte encoders look characters up in compressed inverse tables (runs of
// 32 code points with a bitmap) instead of 64K-entry arrays.

#include <cstdint>

// The code-page identifiers the converters know.
namespace CodePage {
inline constexpr int32_t kIso8859_2 = 28592;
inline constexpr int32_t kIso8859_3 = 28593;
inline constexpr int32_t kIso8859_4 = 28594;
inline constexpr int32_t kIso8859_5 = 28595;
inline constexpr int32_t kIso8859_6 = 28596;
inline constexpr int32_t kIso8859_7 = 28597;
inline constexpr int32_t kIso8859_8 = 28598;
inline constexpr int32_t kIso8859_9 = 28599;
inline constexpr int32_t kIso8859_10 = 865;
inline constexpr int32_t kIso8859_11 = 874;
inline constexpr int32_t kIso8859_13 = 1257;
inline constexpr int32_t kIso8859_14 = 38598;
inline constexpr int32_t kIso8859_15 = 28605;
inline constexpr int32_t kIso8859_16 = 28606;
inline constexpr int32_t kBig5 = 950;
inline constexpr int32_t kGb2312 = 20936;
}  // namespace CodePage

// One run of 32 code points of an inverse table (8 bytes, little-endian): bit k of bitmap is
// set when first + k has a code; the codes of the run's mapped points lie in order from index
// rank of the table's code array. Records are sorted by first and do not overlap.
struct CodeRange {
  uint16_t first;
  uint16_t rank;
  uint32_t bitmap;
};
static_assert(sizeof(CodeRange) == 8);

extern "C" {

// Decodes inLen bytes into at most outCap UTF-16 characters and answers the characters
// produced; consumed (when not null) receives the bytes used. A double-byte lead that is the
// last input byte stays unconsumed. With out null nothing is written: a single-byte set answers
// inLen, a double-byte set the characters the input gives. An unknown code page answers -1 and
// sets nothing.
int32_t charset_decode(int32_t codePage, const uint8_t* in, int32_t inLen, uint16_t* out, int32_t outCap,
                       int32_t* consumed) noexcept;

// Encodes count characters into at most outCap bytes and answers the bytes written, stopping
// before a character whose bytes do not fit completely. With out null it answers the bytes the
// whole input needs. An unknown code page answers -1.
int32_t charset_encode(int32_t codePage, const uint16_t* in, int32_t count, uint8_t* out, int32_t outCap) noexcept;

// The index in the code array of character c under n records, or -1 when c has no code.
int32_t charset_rangeIndex(const CodeRange* records, int32_t n, uint32_t c) noexcept;

}  // extern "C"
