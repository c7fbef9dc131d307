/*
 * Packs and reads signatures as nibble strings. SignaturePacker appends codes one nibble at a time
 * and class keys in their short or long form, and inlineId folds a short result into a 16-bit id.
 * SignatureReader reads either an inline id or packed bytes back, one element per next call, until
 * an end code.
 */
#include "romimage/tables/signature.h"

namespace zarn::romimage {

namespace {

// Short keys have 11 bits: 3 in a form nibble of 0 to 7 and 8 in two digits. Form nibbles 8 and up
// can therefore mark long keys without overlap.
constexpr uint32_t kShortKeyLimit = 0x800;
constexpr uint8_t kLongKeyCodeBase = 8;

bool endsSignature(uint8_t code) {
  return code == static_cast<uint8_t>(TypeCode::EndVoid) || code == static_cast<uint8_t>(TypeCode::EndResult);
}

}  // namespace

uint32_t classKeyDigitCount(uint32_t key) {
  if (key < kShortKeyLimit) return 2;
  uint32_t digits = 1;
  while (digits < 8 && (key >> (4 * digits)) != 0) ++digits;
  return digits;
}

void SignaturePacker::putNibble(uint8_t value) {
  // An even count starts a new byte in its low nibble; an odd count fills the high nibble of the
  // last byte.
  if (nibbles_ % 2 == 0) {
    bytes_.push_back(static_cast<char>(value & 0xf));
  } else {
    bytes_.back() = static_cast<char>(static_cast<uint8_t>(bytes_.back()) | (value & 0xf) << 4);
  }
  ++nibbles_;
}

void SignaturePacker::putDigits(uint32_t value, uint32_t count) {
  auto digit = [&](uint32_t i) { return static_cast<uint8_t>((value >> (4 * (count - 1 - i))) & 0xf); };
  uint32_t i = 0;
  while (i < count) {
    if (nibbles_ % 2 == 0 && i + 1 < count) {
      // A pair that starts a byte: the more significant digit in the high nibble.
      bytes_.push_back(static_cast<char>(digit(i) << 4 | digit(i + 1)));
      nibbles_ += 2;
      i += 2;
    } else {
      putNibble(digit(i));
      ++i;
    }
  }
}

void SignaturePacker::putClassKey(uint32_t key) {
  putCode(TypeCode::ClassKey);
  // Key 0x3c5 is form nibble 3 followed by the digits c and 5; key 0x1234 is form 11 followed by
  // four digits.
  if (key < kShortKeyLimit) {
    putNibble(static_cast<uint8_t>(key >> 8));
    putDigits(key & 0xff, 2);
  } else {
    uint32_t digits = classKeyDigitCount(key);
    putNibble(static_cast<uint8_t>(kLongKeyCodeBase + digits - 1));
    putDigits(key, digits);
  }
}

uint16_t SignaturePacker::inlineId() const {
  // The codes Int, Int, Long, EndResult pack as bytes 0xaa 0xeb. The high nibble 14 of byte 1 lets
  // the EndResult drop, which gives id 0xfbaa.
  bool fits = nibbles_ <= 3 ||
              (nibbles_ == 4 && (static_cast<uint8_t>(bytes_[1]) >> 4) == static_cast<uint8_t>(TypeCode::EndResult));
  if (!fits || nibbles_ == 0) return 0;
  uint32_t low = static_cast<uint8_t>(bytes_[0]);
  uint32_t third = bytes_.size() > 1 ? static_cast<uint8_t>(bytes_[1]) & 0xf : 0;
  return static_cast<uint16_t>(kInlineSignatureBase | low | third << 8);
}

SignatureReader::SignatureReader(uint16_t inlineId) : inlineId_(inlineId) {}

SignatureReader::SignatureReader(const uint8_t* bytes, uint32_t length)
    : bytes_(bytes), nibbleCount_(2 * length) {}

uint8_t SignatureReader::nibble(uint32_t index) const {
  uint8_t b = bytes_[index / 2];
  return index % 2 == 0 ? (b & 0xf) : (b >> 4);
}

uint32_t SignatureReader::readDigits(uint32_t count) {
  uint32_t value = 0;
  uint32_t i = 0;
  while (i < count) {
    // This is the same parity test as putDigits, so a pair byte is read whole, with its high
    // nibble as the more significant digit.
    if (position_ % 2 == 0 && i + 1 < count) {
      value = value << 8 | bytes_[position_ / 2];
      position_ += 2;
      i += 2;
    } else {
      value = value << 4 | nibble(position_++);
      ++i;
    }
  }
  return value;
}

SignatureElement SignatureReader::next() {
  if (done_) return {TypeCode::EndResult, 0};
  if (bytes_ == nullptr) {
    if (position_ == 3) {
      done_ = true;
      return {TypeCode::EndResult, 0};
    }
    uint8_t code = (inlineId_ >> (4 * position_++)) & 0xf;
    done_ = endsSignature(code);
    return {static_cast<TypeCode>(code), 0};
  }
  // Reached only when the bytes end without an end code; otherwise done_ stops reading before any
  // padding nibble.
  if (position_ >= nibbleCount_) {
    done_ = true;
    return {TypeCode::EndResult, 0};
  }
  uint8_t code = nibble(position_++);
  if (code == static_cast<uint8_t>(TypeCode::ClassKey)) {
    uint8_t form = nibble(position_++);
    uint32_t key = form < kLongKeyCodeBase ? (uint32_t{form} << 8 | readDigits(2))
                                           : readDigits(form - kLongKeyCodeBase + 1);
    return {TypeCode::ClassKey, key};
  }
  done_ = endsSignature(code);
  return {static_cast<TypeCode>(code), 0};
}

}  // namespace zarn::romimage
