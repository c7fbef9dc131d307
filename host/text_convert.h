#pragma once

#include <cstdint>

// Conversions between UTF-16 and byte strings. Counts are in characters of the
// source unless said otherwise.

// UTF-16 to Latin-1: writes min(count, size - 1) bytes and a terminating 0; a
// character that is 0 or above 255 becomes '?'. Answers count + 1, or -1 when the
// text was truncated. With size 0 nothing is written and the answer is count + 1.
int32_t text_utf16ToLatin1(const char16_t* chars, int32_t count, char* buffer, int32_t size) noexcept;

// Widens bytes (unsigned) up to the first 0 byte or length; no terminator. Answers
// the characters written, or -1 when bufferBytes is too small. A null buffer only
// counts.
int32_t text_asciiToUtf16(const char* bytes, int32_t length, char16_t* buffer,
                          int32_t bufferBytes) noexcept;

// UTF-16 to modified UTF-8 (U+0000 as C0 80, surrogates encoded one by one) with a
// terminating 0. Answers the bytes written including the terminator, or -1 when the
// buffer is too small (what fitted is terminated). A null buffer answers the size
// needed including the terminator.
int32_t text_utf16ToUtf8(const char16_t* chars, int32_t count, char* buffer, int32_t size) noexcept;

// UTF-16 to one byte per character (characters up to 255) with a terminating 0.
// Answers the bytes written without the terminator, or -1 when a character has no
// one-byte form or the text and terminator do not fit.
int32_t text_utf16ToBytes(const char16_t* chars, int32_t count, char* buffer, int32_t size) noexcept;

// A zero-terminated UTF-16 string as a new modified UTF-8 string (free() it).
char* os_wideToUtf8(const char16_t* string) noexcept;
