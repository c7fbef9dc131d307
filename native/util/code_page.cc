/*
 * Converts between UTF-16 and fourteen single-byte sets or the Gb2312 and Big5 double-byte sets,
 * chosen by code page number; any other page gets -1. Single-byte sets share ASCII and the
 * no-break space, give U+FFFD for 0x80-0xA0, and decode 0xA1-0xFF through a row of kSingleByte or
 * a per-set rule; encoding searches those same decodings. Double-byte sets decode a lead and trail
 * pair through a per-set grid and encode through charset_rangeIndex into a compact code table. A
 * null output asks only for the count.
 */
#include "native/util/code_page.h"

#include <cstddef>

#include "native/util/code_page_tables.h"

namespace {

using namespace code_page_tables;

constexpr uint16_t kReplacement = 0xFFFD;
constexpr uint8_t kUnmappable = '?';
constexpr uint16_t kNoBreakSpace = 0xA0;
constexpr uint8_t kFirstHighByte = 0xA1;
// This is the width of the run of code points that one CodeRange bitmap covers, one bit per code
// point.
constexpr int32_t kRunLength = 32;

// --- Single-byte sets ---

// How a set decodes the bytes 0xA1-0xFF: through its table or by the set's own rule.
enum class HighBytes { kTable, kIso8859_5, kIso8859_8, kIso8859_9, kIso8859_11, kIso8859_15 };

struct SingleByteSet {
  int32_t codePage;
  HighBytes rule;
  int32_t table;  // index in kSingleByte for HighBytes::kTable
};

// Sets without a table carry -1 and are decoded by their own rule in decodeHigh.
constexpr SingleByteSet kSingleByteSets[] = {
    {CodePage::kIso8859_2, HighBytes::kTable, 0},   {CodePage::kIso8859_3, HighBytes::kTable, 1},
    {CodePage::kIso8859_4, HighBytes::kTable, 2},   {CodePage::kIso8859_5, HighBytes::kIso8859_5, -1},
    {CodePage::kIso8859_6, HighBytes::kTable, 3},   {CodePage::kIso8859_7, HighBytes::kTable, 4},
    {CodePage::kIso8859_8, HighBytes::kIso8859_8, -1}, {CodePage::kIso8859_9, HighBytes::kIso8859_9, -1},
    {CodePage::kIso8859_10, HighBytes::kTable, 5},  {CodePage::kIso8859_11, HighBytes::kIso8859_11, -1},
    {CodePage::kIso8859_13, HighBytes::kTable, 6},  {CodePage::kIso8859_14, HighBytes::kTable, 7},
    {CodePage::kIso8859_15, HighBytes::kIso8859_15, -1}, {CodePage::kIso8859_16, HighBytes::kTable, 8},
};

const SingleByteSet* singleByteSet(int32_t codePage) {
  for (const SingleByteSet& set : kSingleByteSets) {
    if (set.codePage == codePage) return &set;
  }
  return nullptr;
}

// Bytes whose character differs from the byte's Latin-1 value.
struct ByteChange {
  uint8_t byte;
  uint16_t c;
};
constexpr ByteChange kIso8859_9Changes[] = {{0xD0, 0x011E}, {0xDD, 0x0130}, {0xDE, 0x015E},
                                            {0xF0, 0x011F}, {0xFD, 0x0131}, {0xFE, 0x015F}};
constexpr ByteChange kIso8859_15Changes[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
                                             {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};

// Gives the Latin-1 value of every byte except the listed ones, which take the listed character.
template <std::size_t N>
uint16_t latin1Except(const ByteChange (&changes)[N], uint8_t b) {
  for (const ByteChange& change : changes) {
    if (change.byte == b) return change.c;
  }
  return b;
}

uint16_t iso8859_5(uint8_t b) {
  if (b == 0xAD) return 0x00AD;
  if (b == 0xF0) return 0x2116;
  if (b == 0xFD) return 0x00A7;
  // Every other byte is shifted by 0x360, so 0xA1 gives 0x401.
  return static_cast<uint16_t>(b + 0x360);
}

// Hebrew without direction marks, with 0xAF as the overline.
uint16_t iso8859_8(uint8_t b) {
  if (b >= 0xA2 && b <= 0xBE) {
    if (b == 0xAA) return 0x00D7;
    if (b == 0xAF) return 0x203E;
    if (b == 0xBA) return 0x00F7;
    return b;
  }
  if (b == 0xDF) return 0x2017;
  // Bytes 0xE0-0xFA shift by 0x4F0, so 0xE0 gives 0x5D0; 0xA1 and the bytes outside these ranges
  // decode to U+FFFD.
  if (b >= 0xE0 && b <= 0xFA) return static_cast<uint16_t>(b + 0x4F0);
  return kReplacement;
}

uint16_t iso8859_11(uint8_t b) {
  // Only bytes from 0xA1 arrive here. Bytes 0xDB-0xDE and 0xFC-0xFF have no character, and the
  // others shift by 0xD60, so 0xA1 gives 0xE01.
  if (b <= 0xDA || (b >= 0xDF && b <= 0xFB)) return static_cast<uint16_t>(b + 0xD60);
  return kReplacement;
}

// The character of a byte 0xA1-0xFF.
uint16_t decodeHigh(const SingleByteSet& set, uint8_t b) {
  switch (set.rule) {
    // Table rows start at byte 0xA1, so byte 0xA1 reads column 0.
    case HighBytes::kTable: return kSingleByte[set.table][b - kFirstHighByte];
    case HighBytes::kIso8859_5: return iso8859_5(b);
    case HighBytes::kIso8859_8: return iso8859_8(b);
    case HighBytes::kIso8859_9: return latin1Except(kIso8859_9Changes, b);
    case HighBytes::kIso8859_11: return iso8859_11(b);
    case HighBytes::kIso8859_15: return latin1Except(kIso8859_15Changes, b);
  }
  return kReplacement;
}

uint16_t decodeByte(const SingleByteSet& set, uint8_t b) {
  if (b < 0x80 || b == kNoBreakSpace) return b;
  if (b < kFirstHighByte) return kReplacement;  // the C1 controls
  return decodeHigh(set, b);
}

// The inverse of decodeByte; Thai encodes every character of its block arithmetically.
uint8_t encodeChar(const SingleByteSet& set, uint16_t c) {
  if (c < 0x80 || c == kNoBreakSpace) return static_cast<uint8_t>(c);
  if (set.rule == HighBytes::kIso8859_11 && c >= 0x0E01 && c <= 0x0E5B) return static_cast<uint8_t>(c - 0xD60);
  // This is checked before the search: in the kIso8859_8 set byte 0xA1 decodes to U+FFFD, so the
  // search would otherwise answer 0xA1.
  if (c == kReplacement) return kUnmappable;
  // Any other character is found by decoding each byte 0xA1-0xFF in turn, and the first match
  // wins; a character that no byte gives becomes '?'.
  for (uint32_t b = kFirstHighByte; b <= 0xFF; ++b) {
    if (decodeHigh(set, static_cast<uint8_t>(b)) == c) return static_cast<uint8_t>(b);
  }
  return kUnmappable;
}

// Takes the lesser of the two but never goes below 0, so a negative length or capacity converts
// nothing.
int32_t smaller(int32_t a, int32_t b) {
  const int32_t n = a < b ? a : b;
  return n > 0 ? n : 0;
}

int32_t decodeSingleByte(const SingleByteSet& set, const uint8_t* in, int32_t inLen, uint16_t* out, int32_t outCap,
                         int32_t* consumed) {
  // Without output only the count is answered, one character per byte.
  if (out == nullptr) return inLen;
  const int32_t n = smaller(inLen, outCap);
  for (int32_t i = 0; i < n; ++i) out[i] = decodeByte(set, in[i]);
  if (consumed != nullptr) *consumed = n;
  return n;
}

int32_t encodeSingleByte(const SingleByteSet& set, const uint16_t* in, int32_t count, uint8_t* out, int32_t outCap) {
  if (out == nullptr) return count;
  const int32_t n = smaller(outCap, count);
  for (int32_t i = 0; i < n; ++i) out[i] = encodeChar(set, in[i]);
  return n;
}

// --- Double-byte sets ---

// The answer of a pair lookup whose second byte is no trail byte.
constexpr int32_t kNoTrail = -1;

// Only trail bytes 0xA1-0xFE count; any other second byte leaves the lead standing alone.
int32_t gb2312Pair(uint8_t lead, uint8_t trail) {
  if (trail < 0xA1 || trail > 0xFE) return kNoTrail;
  if (lead >= 0xAA && lead <= 0xAF) return kReplacement;  // rows the set leaves out
  // The six rows 0xAA-0xAF are absent from the grid, so later rows move up by six: lead 0xA9 is
  // row 8, and lead 0xB0 is row 0xB0 - 0xA1 - 6 = 9.
  const int32_t row = lead - 0xA1 - (lead >= 0xB0 ? 6 : 0);
  return kGb2312Decode[row * kGb2312Columns + (trail - 0xA1)];
}

int32_t big5Pair(uint8_t lead, uint8_t trail) {
  int32_t column;
  // Trails 0x40-0x7E give columns 0-62 and trails 0xA1-0xFE continue from 63, so trail 0xA1 is
  // column 63.
  if (trail >= 0x40 && trail <= 0x7E) {
    column = trail - 0x40;
  } else if (trail >= 0xA1 && trail <= 0xFE) {
    column = trail - 0xA1 + 63;
  } else {
    return kNoTrail;
  }
  return kBig5Decode[(lead - 0xA1) * kBig5Columns + column];
}

struct DoubleByteSet {
  uint8_t lastLead;  // lead bytes run from 0xA1 to this
  int32_t (*pair)(uint8_t lead, uint8_t trail);
  const CodeRange* ranges;
  const int32_t& rangeCount;
  const uint16_t* codes;
};

const DoubleByteSet kGb2312 = {0xF7, gb2312Pair, kGb2312Ranges, kGb2312RangeCount, kGb2312Codes};
const DoubleByteSet kBig5 = {0xF9, big5Pair, kBig5Ranges, kBig5RangeCount, kBig5Codes};

int32_t decodeDoubleByte(const DoubleByteSet& set, const uint8_t* in, int32_t inLen, uint16_t* out, int32_t outCap,
                         int32_t* consumed) {
  // Each character consumes at least one byte, so using the input length as room lets only the
  // count be produced.
  if (out == nullptr) outCap = inLen;
  int32_t used = 0;
  int32_t produced = 0;
  while (used < inLen && produced < outCap) {
    const uint8_t b = in[used];
    uint16_t c = kReplacement;
    if (b < 0x80) {
      c = b;
      used += 1;
    } else if (b >= 0xA1 && b <= set.lastLead) {
      // A lead at the very end is left unconsumed, so the caller can pass it again with the next
      // bytes.
      if (used + 1 == inLen) break;  // the trail has not arrived yet
      const int32_t pair = set.pair(b, in[used + 1]);
      if (pair == kNoTrail) {
        // The lead alone becomes U+FFFD, and the byte after it is read as a new character.
        used += 1;  // the byte after the lead starts over
      } else {
        c = static_cast<uint16_t>(pair);
        used += 2;
      }
    } else {
      // Bytes 0x80-0xA0 and leads above lastLead each become U+FFFD and consume one byte.
      used += 1;
    }
    if (out != nullptr) out[produced] = c;
    ++produced;
  }
  if (consumed != nullptr) *consumed = used;
  return produced;
}

// The bytes character c needs; they are written only when they fit into room.
int32_t encodeDoubleByteChar(const DoubleByteSet& set, uint16_t c, uint8_t* out, int32_t room) {
  if (c < 0x80) {
    if (room > 0) out[0] = static_cast<uint8_t>(c);
    return 1;
  }
  const int32_t index = charset_rangeIndex(set.ranges, set.rangeCount, c);
  if (index < 0) {
    if (room > 0) out[0] = kUnmappable;
    return 1;
  }
  // A two-byte code is written whole or not at all, high byte first; a character without an index
  // gives a single '?'.
  if (room >= 2) {
    const uint16_t code = set.codes[index];
    out[0] = static_cast<uint8_t>(code >> 8);
    out[1] = static_cast<uint8_t>(code);
  }
  return 2;
}

int32_t encodeDoubleByte(const DoubleByteSet& set, const uint16_t* in, int32_t count, uint8_t* out, int32_t outCap) {
  // Without output, the lengths are summed: 1 for ASCII and for an unmappable '?', and 2
  // otherwise.
  if (out == nullptr) {
    int32_t total = 0;
    for (int32_t i = 0; i < count; ++i) total += encodeDoubleByteChar(set, in[i], nullptr, 0);
    return total;
  }
  if (outCap <= 0) return 0;
  int32_t written = 0;
  for (int32_t i = 0; i < count && written < outCap; ++i) {
    const int32_t need = encodeDoubleByteChar(set, in[i], out + written, outCap - written);
    // A character whose bytes do not fit ends the encoding before it, so a two-byte code is never
    // split: with one byte of room left, the loop stops there.
    if (need > outCap - written) break;
    written += need;
  }
  return written;
}

const DoubleByteSet* doubleByteSet(int32_t codePage) {
  if (codePage == CodePage::kBig5) return &kBig5;
  if (codePage == CodePage::kGb2312) return &kGb2312;
  return nullptr;
}

}  // namespace

extern "C" int32_t charset_decode(int32_t codePage, const uint8_t* in, int32_t inLen, uint16_t* out, int32_t outCap,
                                  int32_t* consumed) noexcept {
  if (const SingleByteSet* set = singleByteSet(codePage)) return decodeSingleByte(*set, in, inLen, out, outCap, consumed);
  if (const DoubleByteSet* set = doubleByteSet(codePage)) return decodeDoubleByte(*set, in, inLen, out, outCap, consumed);
  return -1;
}

extern "C" int32_t charset_encode(int32_t codePage, const uint16_t* in, int32_t count, uint8_t* out,
                                  int32_t outCap) noexcept {
  if (const SingleByteSet* set = singleByteSet(codePage)) return encodeSingleByte(*set, in, count, out, outCap);
  if (const DoubleByteSet* set = doubleByteSet(codePage)) return encodeDoubleByte(*set, in, count, out, outCap);
  return -1;
}

// Finds c in runs sorted by their first code point, each covering 32 code points with a bitmap of
// those present, and answers c's index in the code table or -1.
extern "C" int32_t charset_rangeIndex(const CodeRange* records, int32_t n, uint32_t c) noexcept {
  int32_t lo = 0;
  int32_t hi = n - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const CodeRange& range = records[mid];
    if (c < range.first) {
      hi = mid - 1;
    } else if (c >= static_cast<uint32_t>(range.first) + kRunLength) {
      lo = mid + 1;
    } else {
      const uint32_t k = c - range.first;
      if ((range.bitmap & (1u << k)) == 0) return -1;
      // The index is the run's rank plus the set bits below c's bit. Example: first 0x4E00, bits
      // 0, 2 and 5 set, rank 10; c = 0x4E05 has k = 5 with two lower bits set, so the answer is
      // 12.
      return range.rank + __builtin_popcount(range.bitmap & ((1u << k) - 1));
    }
  }
  return -1;
}
