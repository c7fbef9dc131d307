/*
 * Decodes one UTF-8 character at a time, advancing i only when it succeeds.
 */
#include "platform/utf8.h"

#include <cstdint>

namespace platform {

bool appendUtf8Char(std::string_view text, std::size_t& i, std::u16string& out) noexcept {
  unsigned char c = static_cast<unsigned char>(text[i]);
  // The lead byte gives the continuation count: 0xxxxxxx none, 110xxxxx one, 1110xxxx two,
  // 11110xxx three. Any other lead byte is refused.
  int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  // text[i] has already been read, so i must be below text.size().
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return false;
  // 0x3F >> extra keeps the lead byte's payload bits: 5 for two bytes, 4 for three, 3 for four.
  uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char t = static_cast<unsigned char>(text[i + k]);
    if ((t & 0xC0) != 0x80) return false;
    cp = cp << 6 | (t & 0x3F);
  }
  static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  // A character must need its length: C0 80 decodes to 0, which is below 0x80, so it is refused.
  if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  if (cp >= 0x10000) {
    // For U+1F600, cp - 0x10000 is 0xF600, giving 0xD83D then 0xDE00.
    out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return true;
}

}  // namespace platform
