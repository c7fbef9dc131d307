#pragma once

// Writes image data as GNU assembler source for the ARM target: sections, alignment,
// labels, data words (plain values or symbol + offset, which the assembler turns into
// relocations), half-words, bytes and strings. The text depends only on the calls made, so
// identical input gives byte-identical output. A call with an invalid symbol, section name
// or alignment records the first error and writes nothing for that call.

#include <cstdint>
#include <string>
#include <string_view>

#include "romimage/image_block.h"

namespace zarn::romimage {

enum class SectionKind { Bits, NoBits };

class AsmWriter {
 public:
  // .section name,"flags",%progbits (or %nobits for zero-initialised data)
  void section(std::string_view name, std::string_view flags, SectionKind kind = SectionKind::Bits);
  // .balign bytes (a power of two)
  void align(uint32_t bytes);
  void global(std::string_view symbol);
  void label(std::string_view symbol);
  void word(uint32_t value);
  void word(const ImageAddress& address);
  void hword(uint16_t value);
  void byte(uint8_t value);
  void bytes(const uint8_t* data, uint32_t count);
  void ascii(std::string_view text);
  // Zero fill.
  void space(uint32_t bytes);
  // A block: its alignment, label, symbols and contents.
  void block(const ImageBlock& block);

  const std::string& text() const { return text_; }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool checkSymbol(std::string_view symbol);
  void fail(std::string message);
  void wordRun(const uint8_t* data, uint32_t count);

  std::string text_;
  std::string error_;
};

// Whether text is a symbol name the writer accepts: [A-Za-z_.][A-Za-z0-9_.]*
bool isAsmSymbol(std::string_view text);
// A symbol name for any text, distinct for distinct texts: letters and digits stay, '_'
// becomes "__", every other byte (and a leading digit) "_" and two hexadecimal digits.
std::string asmSymbolFor(std::string_view text);
// The bytes as a quoted assembler string.
std::string asmQuoted(std::string_view bytes);

}  // namespace zarn::romimage
