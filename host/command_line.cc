/*
 * Converts between a process's argument vector and one UTF-16 command line.
 * wince_commandLineFromArgs joins argv[1..] with blanks, quotes empty words and words holding a
 * blank or line feed, and decodes each word from UTF-8 through appendUtf8. wince_splitCommandLine
 * goes the other way, putting the program name first and capping the result at kMaxArguments.
 */
#include "host/command_line.h"

#include <cstdint>

namespace {

bool isSeparator(char16_t c) { return c == u' ' || c == u'\n'; }

constexpr char16_t kReplacement = 0xFFFD;

// Appends the UTF-16 form of a UTF-8 word.
void appendUtf8(std::u16string& out, std::string_view in) {
  size_t i = 0;
  while (i < in.size()) {
    uint8_t lead = static_cast<uint8_t>(in[i]);
    uint32_t code;
    size_t extra;
    uint32_t minimum;
    if (lead < 0x80) {
      code = lead, extra = 0, minimum = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      code = lead & 0x1F, extra = 1, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      code = lead & 0x0F, extra = 2, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      code = lead & 0x07, extra = 3, minimum = 0x10000;
    } else {
      out += kReplacement;
      i++;
      continue;
    }
    size_t j = 1;
    for (; j <= extra && i + j < in.size(); j++) {
      uint8_t next = static_cast<uint8_t>(in[i + j]);
      if ((next & 0xC0) != 0x80) break;
      code = code << 6 | (next & 0x3F);
    }
    // Rejects a sequence cut short by a non-continuation byte or the end, an overlong form (C0 80
    // decodes to 0, below its minimum 0x80), anything past U+10FFFF and surrogates. One U+FFFD
    // then covers the bytes read so far, and a stopping byte is decoded afresh.
    if (j <= extra || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out += kReplacement;
      i += j;
      continue;
    }
    // 0x1F600 becomes 0xF600, giving the pair 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
    i += j;
  }
}

}  // namespace

std::vector<std::u16string> wince_splitCommandLine(std::u16string_view line,
                                                   std::u16string_view programName) {
  std::vector<std::u16string> arguments;
  arguments.emplace_back(programName);
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSeparator(line[i])) i++;
    if (i == line.size()) break;
    std::u16string_view token;
    bool complete = true;
    if (line[i] == u'"') {
      // There is no escaping: the next quote closes the word, and without one the rest of the line
      // is consumed and dropped.
      size_t close = line.find(u'"', i + 1);
      if (close == std::u16string_view::npos) {
        complete = false;
        i = line.size();
      } else {
        token = line.substr(i + 1, close - i - 1);
        i = close + 1;
      }
    } else {
      size_t start = i;
      while (i < line.size() && !isSeparator(line[i])) i++;
      token = line.substr(start, i - start);
    }
    // The program name counts toward the limit, so at most kMaxArguments - 1 words follow it.
    if (complete && arguments.size() < kMaxArguments) arguments.emplace_back(token);
  }
  return arguments;
}

std::u16string wince_commandLineFromArgs(int argc, const char* const* argv) {
  std::u16string line;
  for (int i = 1; i < argc; i++) {
    std::string_view word(argv[i]);
    bool quote = word.empty() || word.find_first_of(" \n") != std::string_view::npos;
    if (i > 1) line += u' ';
    if (quote) line += u'"';
    appendUtf8(line, word);
    if (quote) line += u'"';
  }
  return line;
}
