#pragma once

// The tables of the native code-page converters, generated at build time by
// gen_code_page_tables.py. Decode tables are dense row-by-column arrays of UTF-16 values
// (U+FFFD in cells without a character); the inverse tables of the double-byte sets are
// CodeRange records over a dense array of codes (lead byte in the high half).

#include <cstdint>

#include "native/util/code_page.h"

namespace code_page_tables {

// ISO 8859-2, -3, -4, -6, -7, -10, -13, -14 and -16, in this order: the characters of bytes
// 0xA1-0xFF, indexed by byte - 0xA1; the 96th entry is 0.
inline constexpr int32_t kSingleByteTableCount = 9;
inline constexpr int32_t kSingleByteTableSize = 96;
extern const uint16_t kSingleByte[kSingleByteTableCount][kSingleByteTableSize];

// GB 2312 (EUC-CN): rows for the lead bytes 0xA1-0xA9 and 0xB0-0xF7, columns for the trail
// bytes 0xA1-0xFE.
inline constexpr int32_t kGb2312Rows = 81;
inline constexpr int32_t kGb2312Columns = 94;
extern const uint16_t kGb2312Decode[kGb2312Rows * kGb2312Columns];
extern const CodeRange kGb2312Ranges[];
extern const int32_t kGb2312RangeCount;
extern const uint16_t kGb2312Codes[];
extern const int32_t kGb2312CodeCount;

// Big5 with the extension characters of HKSCS: rows for the lead bytes 0xA1-0xF9, columns
// 0-62 for the trail bytes 0x40-0x7E and 63-156 for 0xA1-0xFE.
inline constexpr int32_t kBig5Rows = 89;
inline constexpr int32_t kBig5Columns = 157;
extern const uint16_t kBig5Decode[kBig5Rows * kBig5Columns];
extern const CodeRange kBig5Ranges[];
extern const int32_t kBig5RangeCount;
extern const uint16_t kBig5Codes[];
extern const int32_t kBig5CodeCount;

}  // namespace code_page_tables
