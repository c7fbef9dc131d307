/*
 * Converts UTF-16 text to Latin-1, modified UTF-8 or one-byte strings, and widens byte strings,
 * each into a caller's buffer with its own answer and truncation rule. os_wideToUtf8 sizes its
 * result with a null-buffer pass of text_utf16ToUtf8 and then fills exactly that many bytes.
 */
#include "host/text_convert.h"

#include <cstdlib>

#include "host/fatal_error.h"

int32_t text_utf16ToLatin1(const char16_t* chars, int32_t count, char* buffer, int32_t size) noexcept {
  if (count < 0) count = 0;
  if (size <= 0) return count + 1;
  // The size - 1 leaves room for the terminator. Count 5 and size 4 write three characters and
  // answer -1; count 3 and size 4 answer 4.
  int32_t n = count < size - 1 ? count : size - 1;
  for (int32_t i = 0; i < n; ++i) {
    char16_t c = chars[i];
    buffer[i] = c == 0 || c > 0xFF ? '?' : static_cast<char>(c);
  }
  buffer[n] = 0;
  return n < count ? -1 : count + 1;
}

int32_t text_asciiToUtf16(const char* bytes, int32_t length, char16_t* buffer, int32_t bufferBytes) noexcept {
  int32_t n = 0;
  while (n < length && bytes[n] != 0) ++n;
  if (!buffer) return n;
  // bufferBytes counts bytes, two per character, so five characters need 10. The 64-bit product
  // keeps a large n from overflowing.
  if (bufferBytes < 0 || static_cast<int64_t>(n) * 2 > bufferBytes) return -1;
  for (int32_t i = 0; i < n; ++i) buffer[i] = static_cast<unsigned char>(bytes[i]);
  return n;
}

int32_t text_utf16ToUtf8(const char16_t* chars, int32_t count, char* buffer, int32_t size) noexcept {
  int32_t written = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t c = chars[i];
    // U+0000 falls into the two-byte case and becomes C0 80; U+00E9 gives C3 A9.
    int32_t length = c >= 0x0001 && c <= 0x007F ? 1 : c <= 0x07FF ? 2 : 3;
    if (!buffer) {
      written += length;
      continue;
    }
    // A sequence goes in only when the terminator still fits behind it.
    if (written + length + 1 > size) {
      if (size > 0) buffer[written] = 0;
      return -1;
    }
    if (length == 1) {
      buffer[written] = static_cast<char>(c);
    } else if (length == 2) {
      buffer[written] = static_cast<char>(0xC0 | (c >> 6));
      buffer[written + 1] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      buffer[written] = static_cast<char>(0xE0 | (c >> 12));
      buffer[written + 1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buffer[written + 2] = static_cast<char>(0x80 | (c & 0x3F));
    }
    written += length;
  }
  if (!buffer) return written + 1;
  if (size < 1) return -1;
  buffer[written] = 0;
  return written + 1;
}

int32_t text_utf16ToBytes(const char16_t* chars, int32_t count, char* buffer, int32_t size) noexcept {
  // A count equal to size is refused because the terminator needs one more byte.
  if (count < 0 || count >= size) return -1;
  for (int32_t i = 0; i < count; ++i) {
    if (chars[i] > 0xFF) return -1;
    buffer[i] = static_cast<char>(chars[i]);
  }
  buffer[count] = 0;
  return count;
}

char* os_wideToUtf8(const char16_t* string) noexcept {
  int32_t count = 0;
  while (string[count]) ++count;
  int32_t size = text_utf16ToUtf8(string, count, nullptr, 0);
  // The size already counts the terminator, so the second call fits exactly.
  char* d = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
  ZARN_ASSERT(d != (0));
  text_utf16ToUtf8(string, count, d, size);
  return d;
}
