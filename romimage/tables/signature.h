#pragma once

// Signatures: strings of 4-bit type codes, packed two per byte with the first of each pair
// in the low nibble. A method signature is its parameter codes followed by kEndVoid, or by
// the result's code and kEndResult; a field type is its code followed by kEndResult.
// A class type other than the one-code forms is kClassKey followed by the class key:
// - a key below 0x800: one code with the key's bits 8-11, then its low 8 bits;
// - a key of 0x800 or more: the code 8 + (d - 1) for d hexadecimal digits, then the digits,
//   most significant first.
// Key digits that start a byte are written two to a byte with the more significant digit in
// the high nibble; a digit that falls in a high nibble, or a last lone digit, takes that
// nibble alone.
// A signature of at most three codes, or of four whose last is kEndResult, is not stored:
// its id is 0xf000 | c0 | c1 << 4 | c2 << 8 (a dropped kEndResult is implied). Longer ones
// are interned in the signature name table as their packed bytes.

#include <cstdint>
#include <string>

namespace zarn::romimage {

enum class TypeCode : uint8_t {
  Object = 0,
  String = 1,
  IntArray = 2,
  ByteArray = 3,
  Boolean = 4,
  Char = 5,
  Float = 6,
  Double = 7,
  Byte = 8,
  Short = 9,
  Int = 10,
  Long = 11,
  CharArray = 12,
  EndVoid = 13,
  EndResult = 14,
  ClassKey = 15,
};

inline constexpr uint16_t kInlineSignatureBase = 0xf000;
constexpr bool isInlineSignatureId(uint32_t id) { return (id & 0xf000) == kInlineSignatureBase; }

// Digits that follow kClassKey for a key: d digits, or 2 for a key below 0x800.
uint32_t classKeyDigitCount(uint32_t key);

// Appends codes to a packed signature, nibble by nibble.
class SignaturePacker {
 public:
  void putCode(TypeCode code) { putNibble(static_cast<uint8_t>(code)); }
  // kClassKey and the key in the forms above.
  void putClassKey(uint32_t key);

  const std::string& bytes() const { return bytes_; }
  uint32_t codeCount() const { return nibbles_; }
  // The inline id when the codes fit one, else 0.
  uint16_t inlineId() const;

 private:
  void putNibble(uint8_t value);
  void putDigits(uint32_t value, uint32_t count);

  std::string bytes_;
  uint32_t nibbles_ = 0;
};

// One element read back from a signature: a type code, or kClassKey with the key.
struct SignatureElement {
  TypeCode code;
  uint32_t classKey;
};

// Reads the codes of an inline id or of packed bytes. Reading stops after kEndVoid or
// kEndResult; an inline id ends after its third code, whose result kEndResult is implied.
class SignatureReader {
 public:
  explicit SignatureReader(uint16_t inlineId);
  SignatureReader(const uint8_t* bytes, uint32_t length);

  bool atEnd() const { return done_; }
  SignatureElement next();

 private:
  uint8_t nibble(uint32_t index) const;
  uint32_t readDigits(uint32_t count);

  const uint8_t* bytes_ = nullptr;
  uint32_t nibbleCount_ = 0;
  uint16_t inlineId_ = 0;
  uint32_t position_ = 0;
  bool done_ = false;
};

}  // namespace zarn::romimage
