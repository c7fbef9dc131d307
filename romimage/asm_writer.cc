/*
 * AsmWriter builds assembler text in text_. Each directive method checks its input; when the check
 * fails, fail() keeps the first message and nothing is written for that call. block() lays out an
 * ImageBlock: its alignment and labels, then its contents split into address words, little-endian
 * word runs and byte lines, with symbol labels placed at their offsets. The free helpers turn
 * arbitrary text into symbol names and quoted strings.
 */
#include "romimage/asm_writer.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zarn::romimage {

namespace {

constexpr uint32_t kWordsPerLine = 8;
constexpr uint32_t kBytesPerLine = 16;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Zero-padded to the given width: hex(0xAB, 4) gives "0x00ab".
std::string hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", digits, static_cast<unsigned>(value));
  return text;
}

// Absolute addresses print as 8 hex digits. Symbolic ones print as the symbol, with an offset of
// -8 giving "name-8".
std::string addressExpression(const ImageAddress& address) {
  if (address.isAbsolute()) return hex(static_cast<uint32_t>(address.offset), 8);
  std::string text = address.symbol;
  if (address.offset > 0) text += "+" + std::to_string(address.offset);
  if (address.offset < 0) text += "-" + std::to_string(-static_cast<int64_t>(address.offset));
  return text;
}

// Unlike symbols, section names may begin with a digit.
bool isSectionName(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '.'; });
}

bool isSectionFlags(std::string_view flags) {
  return std::all_of(flags.begin(), flags.end(), [](char c) { return isLetter(c); });
}

}  // namespace

bool isAsmSymbol(std::string_view text) {
  if (text.empty() || isDigit(text[0])) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '.'; });
}

// A single '_' in the output always begins a hex escape, because a literal '_' is doubled. So
// "a_b" gives "a__b", "a-b" gives "a_2d" and "1x" gives "_31x", and every result passes
// isAsmSymbol.
std::string asmSymbolFor(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (isLetter(c) || (isDigit(c) && i > 0)) {
      out += c;
    } else if (c == '_') {
      out += "__";
    } else {
      auto b = static_cast<uint8_t>(c);
      out += '_';
      out += kHex[b >> 4];
      out += kHex[b & 0xf];
    }
  }
  return out;
}

std::string asmQuoted(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    // Quote and backslash are the only printable bytes that need a backslash.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b >= 0x20 && b < 0x7f) {
      out += c;
    } else {
      // Always three octal digits, so that a following digit cannot join the escape.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(b));
      out += escape;
    }
  }
  out += '"';
  return out;
}

// Later failures leave the first message in place.
void AsmWriter::fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
}

bool AsmWriter::checkSymbol(std::string_view symbol) {
  if (isAsmSymbol(symbol)) return true;
  fail("invalid assembler symbol \"" + std::string(symbol) + "\"");
  return false;
}

void AsmWriter::section(std::string_view name, std::string_view flags, SectionKind kind) {
  if (!isSectionName(name) || !isSectionFlags(flags)) {
    fail("invalid section \"" + std::string(name) + "\" with flags \"" + std::string(flags) + "\"");
    return;
  }
  text_ += "\t.section ";
  text_ += name;
  text_ += ",\"";
  text_ += flags;
  text_ += kind == SectionKind::Bits ? "\",%progbits\n" : "\",%nobits\n";
}

void AsmWriter::align(uint32_t bytes) {
  // x & (x - 1) clears the lowest set bit, so it is zero only for a power of two. For 12 it gives
  // 8, so 12 is refused. An alignment of 1 is valid and writes nothing.
  if (bytes == 0 || (bytes & (bytes - 1)) != 0) {
    fail("alignment " + std::to_string(bytes) + " is not a power of two");
    return;
  }
  if (bytes > 1) text_ += "\t.balign " + std::to_string(bytes) + "\n";
}

void AsmWriter::global(std::string_view symbol) {
  if (!checkSymbol(symbol)) return;
  text_ += "\t.global ";
  text_ += symbol;
  text_ += '\n';
}

void AsmWriter::label(std::string_view symbol) {
  if (!checkSymbol(symbol)) return;
  text_ += symbol;
  text_ += ":\n";
}

void AsmWriter::word(uint32_t value) { text_ += "\t.word " + hex(value, 8) + "\n"; }

// Only symbolic addresses need a valid symbol.
void AsmWriter::word(const ImageAddress& address) {
  if (!address.isAbsolute() && !checkSymbol(address.symbol)) return;
  text_ += "\t.word " + addressExpression(address) + "\n";
}

void AsmWriter::hword(uint16_t value) { text_ += "\t.hword " + hex(value, 4) + "\n"; }

void AsmWriter::byte(uint8_t value) { text_ += "\t.byte " + hex(value, 2) + "\n"; }

// Sixteen bytes per line: a count of 20 gives one line of 16 and one of 4.
void AsmWriter::bytes(const uint8_t* data, uint32_t count) {
  for (uint32_t i = 0; i < count; i += kBytesPerLine) {
    text_ += "\t.byte ";
    for (uint32_t j = i; j < count && j < i + kBytesPerLine; ++j) {
      if (j != i) text_ += ',';
      text_ += hex(data[j], 2);
    }
    text_ += '\n';
  }
}

void AsmWriter::ascii(std::string_view text) { text_ += "\t.ascii " + asmQuoted(text) + "\n"; }

void AsmWriter::space(uint32_t bytes) {
  if (bytes > 0) text_ += "\t.space " + std::to_string(bytes) + "\n";
}

// Packs each four bytes little-endian into one .word, eight per line, so bytes 01 02 03 04 give
// 0x04030201. block() always passes a multiple of four. The top byte is widened first, because
// shifting a promoted int left by 24 could overflow.
void AsmWriter::wordRun(const uint8_t* data, uint32_t count) {
  for (uint32_t i = 0; i < count; i += 4 * kWordsPerLine) {
    text_ += "\t.word ";
    for (uint32_t j = i; j < count && j < i + 4 * kWordsPerLine; j += 4) {
      if (j != i) text_ += ',';
      uint32_t value = data[j] | data[j + 1] << 8 | data[j + 2] << 16 | static_cast<uint32_t>(data[j + 3]) << 24;
      text_ += hex(value, 8);
    }
    text_ += '\n';
  }
}

void AsmWriter::block(const ImageBlock& block) {
  align(block.alignment());
  if (block.isGlobal()) global(block.label());
  label(block.label());

  // Copied and sorted by offset. stable_sort keeps the declaration order of symbols that share an
  // offset.
  std::vector<BlockSymbol> symbols = block.symbols();
  std::stable_sort(symbols.begin(), symbols.end(),
                   [](const BlockSymbol& a, const BlockSymbol& b) { return a.offset < b.offset; });
  // All globals are declared before any data; their labels come later, at their offsets.
  for (const BlockSymbol& s : symbols) {
    if (s.global) global(s.name);
  }

  const std::vector<uint8_t>& data = block.bytes();
  const auto& addresses = block.addresses();
  // Word runs are used only when the block's alignment makes every offset that is a multiple of 4
  // aligned in memory too.
  bool wordAligned = block.alignment() % 4 == 0;
  size_t nextSymbol = 0;
  uint32_t at = 0;
  uint32_t size = block.size();
  while (true) {
    while (nextSymbol < symbols.size() && symbols[nextSymbol].offset <= at) label(symbols[nextSymbol++].name);
    if (at >= size) break;
    auto address = addresses.find(at);
    if (address != addresses.end()) {
      // An address word stands for four bytes; the block's own data bytes there are not written.
      word(address->second);
      at += 4;
      continue;
    }
    // Plain bytes up to the next address word, symbol or the end.
    uint32_t end = size;
    // upper_bound finds the first address word that starts after at.
    auto following = addresses.upper_bound(at);
    if (following != addresses.end()) end = std::min(end, following->first);
    if (nextSymbol < symbols.size()) end = std::min(end, symbols[nextSymbol].offset);
    // Example: at 4 with end 15 writes 8 bytes as two words. At 12, three bytes remain, so they go
    // out as bytes.
    if (wordAligned && at % 4 == 0 && end - at >= 4) {
      uint32_t words = (end - at) / 4 * 4;
      wordRun(data.data() + at, words);
      at += words;
    } else {
      // In an aligned block, bytes stop at the next multiple of 4 so that a word run can resume
      // there: at 6, at most 2 bytes are written.
      uint32_t count = wordAligned ? std::min(end - at, 4 - at % 4) : end - at;
      bytes(data.data() + at, count);
      at += count;
    }
  }
  while (nextSymbol < symbols.size()) label(symbols[nextSymbol++].name);
}

}  // namespace zarn::romimage
