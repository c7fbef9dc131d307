/*
 * Builds one debug-output line for each fatal error or failed assertion. Both os_writeFatalError
 * overloads prefix the message and cut it to 1005 characters. They replace zero characters, and
 * from UTF-16 those above 0xFF, with '?', then encode each remaining Latin-1 character as UTF-8
 * through appendLatin1.
 */
#include "host/fatal_error.h"

#include <string>

#include "platform/debug_output.h"

namespace {

constexpr std::string_view kFatalPrefix = "Zarn_os_fatalError: ";
constexpr size_t kMaxMessageChars = 1005;

// Appends a Latin-1 character to a UTF-8 line for the debug output.
void appendLatin1(std::string& line, unsigned char c) {
  if (c < 0x80) {
    line += static_cast<char>(c);
  } else {
    // Latin-1 0x80..0xFF takes two UTF-8 bytes: 0xE9 gives 0xC3 then 0xA9.
    line += static_cast<char>(0xC0 | (c >> 6));
    line += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void os_writeFatalError(std::u16string_view message) noexcept {
  std::string line(kFatalPrefix);
  size_t n = message.size() < kMaxMessageChars ? message.size() : kMaxMessageChars;
  for (size_t i = 0; i < n; ++i) {
    char16_t c = message[i];
    appendLatin1(line, c == 0 || c > 0xFF ? '?' : static_cast<unsigned char>(c));
  }
  platform::writeDebugLine(line);
}

void os_writeFatalError(std::string_view latin1Message) noexcept {
  std::string line(kFatalPrefix);
  size_t n = latin1Message.size() < kMaxMessageChars ? latin1Message.size() : kMaxMessageChars;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(latin1Message[i]);
    appendLatin1(line, c == 0 ? '?' : c);
  }
  platform::writeDebugLine(line);
}

void os_assertFailed(const char* file, int line, const char* expression) noexcept {
  std::string text = "\r\n*** ASSERTION FAILED in ";
  text += file;
  text += "(" + std::to_string(line) + "):\r\n";
  text += expression;
  text += "\r\n";
  platform::writeDebugLine(text);
  // The trap follows the write so the text is out before the process stops, as the noreturn
  // declaration requires.
  __builtin_trap();
}
