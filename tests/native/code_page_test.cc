/*
 * Tests charset_decode and charset_encode on the ISO 8859 single-byte sets and on GB2312 and Big5,
 * as well as charset_rangeIndex and the CharConvNative natives that convert between ranges of
 * managed arrays. The decode and encode helpers call these functions with a buffer of 64 units or
 * bytes and trim the result to the count returned. decodePair and codeOf convert one two-byte code
 * or one character and fold any failure into 0. The tests check chosen cells, round trips over
 * whole tables, output capacity limits, measuring with a null buffer, and -1 for unknown code
 * pages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/util/char_conv_native.h"
#include "native/util/code_page.h"
#include "native/util/code_page_tables.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The single-byte sets that the shared checks below loop over.
constexpr int32_t kSingleByteSets[] = {
    CodePage::kIso8859_2,  CodePage::kIso8859_3,  CodePage::kIso8859_4,  CodePage::kIso8859_5,  CodePage::kIso8859_6,
    CodePage::kIso8859_7,  CodePage::kIso8859_8,  CodePage::kIso8859_9,  CodePage::kIso8859_10, CodePage::kIso8859_11,
    CodePage::kIso8859_13, CodePage::kIso8859_14, CodePage::kIso8859_15, CodePage::kIso8859_16,
};

// The converters take UTF-16 as uint16_t units, so char16_t text is passed through these casts.
const uint16_t* units(const char16_t* text) { return reinterpret_cast<const uint16_t*>(text); }
uint16_t* units(char16_t* text) { return reinterpret_cast<uint16_t*>(text); }

struct Decoded {
  std::u16string text;
  int32_t consumed;
};

// consumed starts at -1 so a call that never writes it shows up; a negative result leaves the text
// empty.
Decoded decode(int32_t codePage, const Bytes& bytes, int32_t capacity = 64) {
  std::u16string out(static_cast<size_t>(capacity), u'\0');
  int32_t consumed = -1;
  const int32_t n = charset_decode(codePage, bytes.data(), static_cast<int32_t>(bytes.size()), units(out.data()), capacity,
                                   &consumed);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return {out, consumed};
}

// The buffer has capacity plus one bytes filled with 0xEE, and is trimmed to the count returned,
// so nothing written past the count is seen.
Bytes encode(int32_t codePage, const std::u16string& text, int32_t capacity = 64) {
  Bytes out(static_cast<size_t>(capacity) + 1, 0xEE);  // never empty: a null buffer only measures
  const int32_t n = charset_encode(codePage, units(text.data()), static_cast<int32_t>(text.size()), out.data(), capacity);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// Splits the code into its lead (high byte) and trail (low byte), so 0xB0A1 is decoded as the
// bytes B0 A1. It answers 0 unless exactly one character came out and both bytes were consumed.
uint16_t decodePair(int32_t codePage, uint32_t code) {
  const Decoded d = decode(codePage, {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)});
  return d.text.size() == 1 && d.consumed == 2 ? d.text[0] : 0;
}

// The code of one character, 0 when it encodes to '?'.
uint32_t codeOf(int32_t codePage, char16_t c) {
  const Bytes b = encode(codePage, std::u16string(1, c));
  // A two-byte result is joined lead first, so the bytes B0 A1 give 0xB0A1.
  if (b.size() == 2) return b[0] << 8 | b[1];
  return b.size() == 1 && b[0] != '?' ? b[0] : 0;
}

TEST(CodePage, SingleByteSetsDecodeTheirCells) {
  struct Case {
    int32_t codePage;
    uint8_t byte;
    char16_t c;
  };
  const Case cases[] = {
      {CodePage::kIso8859_2, 0xA1, 0x0104},  {CodePage::kIso8859_2, 0xFF, 0x02D9},
      {CodePage::kIso8859_3, 0xA5, 0xFFFD},  {CodePage::kIso8859_3, 0xA6, 0x0124},
      {CodePage::kIso8859_4, 0xA2, 0x0138},  {CodePage::kIso8859_5, 0xA1, 0x0401},
      {CodePage::kIso8859_5, 0xAD, 0x00AD},  {CodePage::kIso8859_5, 0xF0, 0x2116},
      {CodePage::kIso8859_5, 0xFD, 0x00A7},  {CodePage::kIso8859_5, 0xFF, 0x045F},
      {CodePage::kIso8859_6, 0xC1, 0x0621},  {CodePage::kIso8859_6, 0xA1, 0xFFFD},
      {CodePage::kIso8859_7, 0xA4, 0xFFFD},  {CodePage::kIso8859_7, 0xA5, 0xFFFD},
      {CodePage::kIso8859_7, 0xAA, 0xFFFD},  {CodePage::kIso8859_7, 0xC1, 0x0391},
      {CodePage::kIso8859_8, 0xA1, 0xFFFD},  {CodePage::kIso8859_8, 0xAA, 0x00D7},
      {CodePage::kIso8859_8, 0xAF, 0x203E},  {CodePage::kIso8859_8, 0xBA, 0x00F7},
      {CodePage::kIso8859_8, 0xDF, 0x2017},  {CodePage::kIso8859_8, 0xE0, 0x05D0},
      {CodePage::kIso8859_8, 0xFD, 0xFFFD},  {CodePage::kIso8859_9, 0xD0, 0x011E},
      {CodePage::kIso8859_9, 0xFE, 0x015F},  {CodePage::kIso8859_9, 0xE9, 0x00E9},
      {CodePage::kIso8859_10, 0xA1, 0x0104}, {CodePage::kIso8859_11, 0xA1, 0x0E01},
      {CodePage::kIso8859_11, 0xDB, 0xFFFD}, {CodePage::kIso8859_11, 0xFB, 0x0E5B},
      {CodePage::kIso8859_11, 0xFC, 0xFFFD}, {CodePage::kIso8859_13, 0xA1, 0x201D},
      {CodePage::kIso8859_14, 0xA1, 0x1E02}, {CodePage::kIso8859_15, 0xA4, 0x20AC},
      {CodePage::kIso8859_15, 0xBE, 0x0178}, {CodePage::kIso8859_16, 0xA4, 0x20AC},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.codePage, {c.byte}).text, std::u16string(1, c.c)) << c.codePage << " byte " << int{c.byte};
  }
  // Every set maps 'A', 0x00 and 0xA0 to themselves and turns the C1 byte 0x85 into U+FFFD.
  for (int32_t codePage : kSingleByteSets) {
    EXPECT_EQ(decode(codePage, {'A', 0x00, 0x85, 0xA0}).text, (std::u16string{u'A', 0, 0xFFFD, 0xA0})) << codePage;
  }
}

TEST(CodePage, SingleByteEncodersInvertTheDecodersAndMarkTheRest) {
  struct Case {
    int32_t codePage;
    char16_t c;
    uint8_t byte;
  };
  const Case cases[] = {
      {CodePage::kIso8859_2, 0x0104, 0xA1}, {CodePage::kIso8859_2, 0x00E9, 0xE9},
      {CodePage::kIso8859_2, 0x20AC, '?'},  {CodePage::kIso8859_15, 0x00A4, '?'},
      {CodePage::kIso8859_15, 0x20AC, 0xA4}, {CodePage::kIso8859_7, 0x20AC, '?'},
      {CodePage::kIso8859_8, 0x00AF, '?'},  {CodePage::kIso8859_8, 0x200E, '?'},
      {CodePage::kIso8859_11, 0x0E3B, 0xDB}, {CodePage::kIso8859_11, 0x0E5B, 0xFB},
      {CodePage::kIso8859_5, 0xFFFD, '?'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode(c.codePage, std::u16string(1, c.c)), Bytes{c.byte}) << c.codePage << " char " << int{c.c};
  }
  // Every byte with a character comes back from it; the C1 controls are not characters here.
  for (int32_t codePage : kSingleByteSets) {
    EXPECT_EQ(encode(codePage, u"A\u0085\u00A0"), (Bytes{'A', '?', 0xA0})) << codePage;
    // Each high byte that decodes to a character must encode back to that same byte.
    for (uint32_t b = 0x80; b <= 0xFF; ++b) {
      const char16_t c = decode(codePage, {static_cast<uint8_t>(b)}).text.at(0);
      if (c == 0xFFFD) continue;
      EXPECT_EQ(encode(codePage, std::u16string(1, c)), Bytes{static_cast<uint8_t>(b)}) << codePage << " byte " << b;
    }
  }
}

// A null buffer with capacity 0 only measures, answering 3 and leaving consumed at -1. A negative
// capacity answers 0 with 0 consumed.
TEST(CodePage, SingleByteSetsCountAndClampTheirOutput) {
  const Bytes input = {'a', 'b', 'c'};
  int32_t consumed = -1;
  EXPECT_EQ(charset_decode(CodePage::kIso8859_2, input.data(), 3, nullptr, 0, &consumed), 3);
  EXPECT_EQ(consumed, -1);
  const Decoded two = decode(CodePage::kIso8859_2, input, 2);
  EXPECT_EQ(two.text, u"ab");
  EXPECT_EQ(two.consumed, 2);
  uint16_t out[4];
  EXPECT_EQ(charset_decode(CodePage::kIso8859_2, input.data(), 3, out, -5, &consumed), 0);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(charset_encode(CodePage::kIso8859_2, units(u"abc"), 3, nullptr, 0), 3);
  EXPECT_EQ(encode(CodePage::kIso8859_2, u"abc", 2), (Bytes{'a', 'b'}));
}

// Neither direction knows these code pages, and a failed decode leaves consumed at 7.
TEST(CodePage, UnknownCodePagesAnswerMinusOne) {
  const Bytes input = {'a'};
  int32_t consumed = 7;
  uint16_t out[4];
  uint8_t bytes[4];
  for (int32_t codePage : {0, 28591, 65001, 936}) {
    EXPECT_EQ(charset_decode(codePage, input.data(), 1, out, 4, &consumed), -1);
    EXPECT_EQ(charset_encode(codePage, units(u"a"), 1, bytes, 4), -1);
  }
  EXPECT_EQ(consumed, 7);
}

// A lead byte at the end of the input is left unconsumed, for example "a" then B0 gives "a" with 1
// consumed. A lead followed by a byte that is not a valid trail gives U+FFFD, and that byte is
// read again on its own. Measuring with a null buffer must answer the same count as the real
// decode.
TEST(CodePage, DoubleByteDecodersHandleLeadsAndTrails) {
  struct Case {
    const char* name;
    int32_t codePage;
    Bytes bytes;
    std::u16string text;
    int32_t consumed;
  };
  const Case cases[] = {
      {"gb first hanzi", CodePage::kGb2312, {0xB0, 0xA1}, u"\u554A", 2},
      {"gb ideographic space", CodePage::kGb2312, {0xA1, 0xA1}, u"\u3000", 2},
      {"gb lead without row", CodePage::kGb2312, {0xAA, 0xA1, 'x'}, u"\uFFFDx", 3},
      {"gb invalid trail", CodePage::kGb2312, {0xB0, 0x41}, u"\uFFFDA", 2},
      {"gb lone lead", CodePage::kGb2312, {0xB0}, u"", 0},
      {"gb lead after text", CodePage::kGb2312, {'a', 0xB0}, u"a", 1},
      {"gb bytes that lead nothing", CodePage::kGb2312, {0x80, 0xA0, 0xF8, 0xFF}, u"\uFFFD\uFFFD\uFFFD\uFFFD", 4},
      {"gb lead byte as trail", CodePage::kGb2312, {0xB0, 0xB0, 0xA1}, u"\u978D", 2},
      {"big5 first hanzi", CodePage::kBig5, {0xA4, 0x40}, u"\u4E00", 2},
      {"big5 ideographic space", CodePage::kBig5, {0xA1, 0x40}, u"\u3000", 2},
      {"big5 invalid trail", CodePage::kBig5, {0xA4, 0x20}, u"\uFFFD ", 2},
      {"big5 trail gap", CodePage::kBig5, {0xA4, 0x80, 'z'}, u"\uFFFD\uFFFDz", 3},
      {"big5 lone lead", CodePage::kBig5, {0xF9}, u"", 0},
      {"big5 leads it rejects", CodePage::kBig5, {0x88, 0x40, 0xFA, 0x40}, u"\uFFFD@\uFFFD@", 4},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(c.codePage, c.bytes);
    EXPECT_EQ(d.text, c.text) << c.name;
    EXPECT_EQ(d.consumed, c.consumed) << c.name;
    int32_t consumed = -1;
    EXPECT_EQ(charset_decode(c.codePage, c.bytes.data(), static_cast<int32_t>(c.bytes.size()), nullptr, 0, &consumed),
              static_cast<int32_t>(c.text.size()))
        << c.name << " (measured)";
  }
  // Decoding stops at the capacity with the rest unconsumed.
  const Decoded full = decode(CodePage::kGb2312, {0xB0, 0xA1, 'a', 'b'}, 2);
  EXPECT_EQ(full.text, u"\u554Aa");
  EXPECT_EQ(full.consumed, 3);
}

TEST(CodePage, Big5CellsOfTheExtensionRows) {
  struct Case {
    uint32_t code;
    char16_t c;
  };
  const Case cases[] = {
      {0xA145, 0x2022}, {0xA15A, 0xFF3F}, {0xA1FE, 0x2571}, {0xA240, 0x2572}, {0xC6A1, 0x2460},
      {0xC6AA, 0x2469}, {0xC6CD, 0x2F33}, {0xC879, 0xF7E5}, {0xC8D6, 0x2E80}, {0xF9FE, 0x2593},
      {0xA1C3, 0xFFFD}, {0xA1C5, 0xFFFD}, {0xA3C0, 0xFFFD}, {0xA3E1, 0xFFFD}, {0xA3FE, 0xFFFD},
      {0xC8A5, 0xFFFD}, {0xC8CC, 0xFFFD}, {0xC8F2, 0xFFFD}, {0xC8F4, 0xFFFD}, {0xC074, 0x9F9C},
  };
  for (const Case& c : cases) EXPECT_EQ(decodePair(CodePage::kBig5, c.code), c.c) << std::hex << c.code;
}

// codeOf folds '?' into 0, so a code of 0 in the cases below means the character has no code.
TEST(CodePage, DoubleByteEncoders) {
  struct Case {
    int32_t codePage;
    char16_t c;
    uint32_t code;  // 0: '?'
  };
  const Case cases[] = {
      {CodePage::kGb2312, 0x554A, 0xB0A1}, {CodePage::kGb2312, 0x3000, 0xA1A1}, {CodePage::kGb2312, 0x20AC, 0},
      {CodePage::kGb2312, 0xFFFD, 0},      {CodePage::kBig5, 0x4E00, 0xA440},   {CodePage::kBig5, 0xF820, 0xC8D6},
      {CodePage::kBig5, 0xF83B, 0xC8F1},   {CodePage::kBig5, 0xFFED, 0xF9FE},   {CodePage::kBig5, 0x9F9C, 0x8BF8},
      {CodePage::kBig5, 0x2593, 0},        {CodePage::kBig5, 0xE000, 0xFA40},   {CodePage::kBig5, 0xF7E5, 0xC879},
      {CodePage::kBig5, 0x0080, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codeOf(c.codePage, c.c), c.code) << c.codePage << " char " << std::hex << int{c.c};
  }
  // Characters go whole or not at all; a full output ends the loop.
  EXPECT_EQ(encode(CodePage::kBig5, u"\u4E00", 1), Bytes{});
  EXPECT_EQ(encode(CodePage::kBig5, u"a\u4E00", 2), Bytes{'a'});
  EXPECT_EQ(encode(CodePage::kBig5, u"\u4E00a", 2), (Bytes{0xA4, 0x40}));
  EXPECT_EQ(encode(CodePage::kGb2312, u"\u20ACb", 1), Bytes{'?'});
  EXPECT_EQ(encode(CodePage::kGb2312, u"ab", 0), Bytes{});
  // The measure adds 1 for 'a', 2 for U+554A and 1 for the '?' that replaces U+20AC, giving 4.
  EXPECT_EQ(charset_encode(CodePage::kGb2312, units(u"a\u554A\u20AC"), 3, nullptr, 0), 4);
}

// Every GB2312 cell from A1A1 to F7FE that decodes to a character must encode back to its own
// code, and the count of such cells must equal the table's kGb2312CodeCount.
TEST(CodePage, DoubleByteTablesRoundTrip) {
  using namespace code_page_tables;
  int32_t gbCharacters = 0;
  for (uint32_t lead = 0xA1; lead <= 0xF7; ++lead) {
    for (uint32_t trail = 0xA1; trail <= 0xFE; ++trail) {
      const uint32_t code = lead << 8 | trail;
      const char16_t c = decodePair(CodePage::kGb2312, code);
      if (c == 0xFFFD) continue;
      ++gbCharacters;
      ASSERT_EQ(codeOf(CodePage::kGb2312, c), code) << std::hex << code;
    }
  }
  EXPECT_EQ(gbCharacters, 7445);
  EXPECT_EQ(kGb2312CodeCount, 7445);
  EXPECT_EQ(kGb2312RangeCount, 589);

  // Every Big5 character gets a code that reads back as itself, but for the few whose code lies
  // outside what this decoder reads, and U+2593, which has none.
  int32_t big5Characters = 0;
  for (uint32_t lead = 0xA1; lead <= 0xF9; ++lead) {
    for (uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
      // Trails 0x7F to 0xA0 are not Big5 trails, so they are skipped.
      if (trail > 0x7E && trail < 0xA1) continue;
      const char16_t c = decodePair(CodePage::kBig5, lead << 8 | trail);
      if (c == 0xFFFD) continue;
      ++big5Characters;
      const uint32_t code = codeOf(CodePage::kBig5, c);
      if (c == 0x2593) {
        EXPECT_EQ(code, 0u);
      } else if ((code >> 8) >= 0xA1 && (code >> 8) <= 0xF9) {
        ASSERT_EQ(decodePair(CodePage::kBig5, code), c) << std::hex << (lead << 8 | trail);
      } else {
        ASSERT_NE(code, 0u) << std::hex << (lead << 8 | trail);
      }
    }
  }
  EXPECT_EQ(big5Characters, 13865);
}

// The cases show each record covering 32 points from its start, with set bits in the third field
// marking the mapped points. 0x5 maps 0x100 and 0x102, so 0x102 gets base 0 plus one earlier
// mapped point, giving 1. 0x80000001 maps 0x140 and 0x15F, giving 2 and 3.
TEST(CodePage, RangeIndexCountsTheMappedPointsBefore) {
  const CodeRange records[] = {{0x100, 0, 0x5}, {0x140, 2, 0x80000001}};
  struct Case {
    uint32_t c;
    int32_t index;
  };
  const Case cases[] = {{0xFF, -1}, {0x100, 0}, {0x101, -1}, {0x102, 1}, {0x11F, -1}, {0x120, -1},
                        {0x140, 2}, {0x15F, 3}, {0x160, -1}, {0xFFFF, -1}};
  for (const Case& c : cases) EXPECT_EQ(charset_rangeIndex(records, 2, c.c), c.index) << std::hex << c.c;
  EXPECT_EQ(charset_rangeIndex(records, 0, 0x100), -1);
}

// A managed array laid out in test memory: header words, length, elements.
template <typename Element>
struct FakeArray {
  // The length goes in words[3] and the elements start at words[4], rounded up to whole words. For
  // example, five bytes take two words, six words in all.
  explicit FakeArray(const std::vector<Element>& values) : words(4 + (values.size() * sizeof(Element) + 3) / 4) {
    words[3] = static_cast<uint32_t>(values.size());
    std::copy(values.begin(), values.end(), reinterpret_cast<Element*>(&words[4]));
  }
  uint32_t address() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(words.data())); }
  Element at(size_t i) const { return reinterpret_cast<const Element*>(&words[4])[i]; }
  std::vector<uint32_t> words;
};

// The decode reads the four bytes from src[1] (B0 A1 'y' B0) into dst[2] and dst[3], so two units
// fit. Three bytes are consumed and the trailing lead is left over.
TEST(CodePage, NativesConvertBetweenArrayRanges) {
  FakeArray<uint8_t> src({'x', 0xB0, 0xA1, 'y', 0xB0});
  FakeArray<uint16_t> dst(std::vector<uint16_t>(4, 0));
  FakeArray<int32_t> consumed({0});
  // Decoding from src[1] into dst[2..3]: the capacity is what is left of dst.
  EXPECT_EQ(CharConvNative_decode(CodePage::kGb2312, src.address(), 1, 4, dst.address(), 2, consumed.address()), 2);
  EXPECT_EQ(dst.at(2), 0x554A);
  EXPECT_EQ(dst.at(3), u'y');
  EXPECT_EQ(consumed.at(0), 3);

  FakeArray<uint16_t> chars({u'a', 0x554A, u'b'});
  FakeArray<uint8_t> bytes(std::vector<uint8_t>(4, 0));
  // The encode writes U+554A and 'b' from chars[1] into bytes[1] onward, which takes three bytes.
  EXPECT_EQ(CharConvNative_encode(CodePage::kGb2312, chars.address(), 1, 2, bytes.address(), 1), 3);
  EXPECT_EQ(bytes.at(1), 0xB0);
  EXPECT_EQ(bytes.at(2), 0xA1);
  EXPECT_EQ(bytes.at(3), 'b');
}

}  // namespace
