#include "kernel/signature_coder.h"

#include <cstring>

#include "kernel/class_registry.h"
#include "kernel/symbol_table.h"
#include "romimage/layout/class_key.h"
#include "romimage/tables/signature.h"

namespace {

// The keys that the one-code forms stand for.
struct WellKnownKeys {
  uint32_t object = 0;
  uint32_t string = 0;
  uint32_t intArray = 0;
  uint32_t byteArray = 0;
  uint32_t charArray = 0;
};
WellKnownKeys gKeys;

constexpr uint32_t kShortKeyLimit = 0x800;
constexpr uint32_t kLongKeyCodeBase = 8;
// An inline id holds three codes; the fourth, implied, is the end after the result.
constexpr uint32_t kInlineCodes = 3;
constexpr uint32_t kInlineIdBase = zarn::romimage::kInlineSignatureBase;

constexpr char kPrimitiveDescriptors[] = "ZCFDBSIJ";
constexpr char kBadClassText[] = "Lcom.zarn.BAD_CLASS;";
constexpr char kUnknownClassText[] = "Lcom.zarn.UNKNOWN_CLASS;";

uint32_t hexDigitCount(uint32_t key) {
  uint32_t digits = 1;
  while (digits < 8 && (key >> (4 * digits)) != 0) ++digits;
  return digits;
}

}  // namespace

SignatureCoder::SignatureCoder(ClassRegistry& registry) noexcept : registry_(&registry) {}

SymbolTable& SignatureCoder::signatureTable() noexcept { return SymbolTable::signatureTable(); }

void SignatureCoder::initWellKnownKeys() noexcept {
  ClassRegistry& global = ClassRegistry::global();
  gKeys.object = global.keyOfName("java/lang/Object", false);
  gKeys.string = global.keyOfName("java/lang/String", false);
  gKeys.intArray = global.makeKey(0, static_cast<uint32_t>(zarn::romimage::TypeCode::Int), 1);
  gKeys.byteArray = global.makeKey(0, static_cast<uint32_t>(zarn::romimage::TypeCode::Byte), 1);
  gKeys.charArray = global.makeKey(0, static_cast<uint32_t>(zarn::romimage::TypeCode::Char), 1);
}

uint32_t SignatureCoder::objectKey() noexcept { return gKeys.object; }
uint32_t SignatureCoder::stringKey() noexcept { return gKeys.string; }

// --- Writing ---

void SignatureCoder::reset() noexcept {
  position_ = 0;
  halfByte_ = false;
  closed_ = false;
  failed_ = false;
  buffer_[1] = 0;
}

void SignatureCoder::putNibble(uint32_t value) noexcept {
  if (position_ >= kBufferBytes) {
    failed_ = true;
    return;
  }
  if (!halfByte_) {
    buffer_[position_] = static_cast<uint8_t>(value & 0xf);
    halfByte_ = true;
  } else {
    buffer_[position_] = static_cast<uint8_t>(buffer_[position_] | (value & 0xf) << 4);
    ++position_;
    halfByte_ = false;
  }
}

void SignatureCoder::putCode(uint32_t code) noexcept { putNibble(code); }

void SignatureCoder::endParameters() noexcept {
  putNibble(kEndVoid);
  closed_ = true;
}

// Writes a type by its key: a primitive type by its code, the five common reference types by
// their one-code forms, every other class by code 15 and the key. So a type has one encoding
// whichever way it was given, and equal signatures get equal ids.
void SignatureCoder::putKey(uint32_t key) noexcept {
  if (key == 0) {
    failed_ = true;
    return;
  }
  if (zarn::romimage::isPrimitiveTypeCode(key)) return putNibble(key);
  if (key == gKeys.object) return putNibble(kObjectCode);
  if (key == gKeys.string) return putNibble(kStringCode);
  if (key == gKeys.intArray) return putNibble(kIntArrayCode);
  if (key == gKeys.byteArray) return putNibble(kByteArrayCode);
  if (key == gKeys.charArray) return putNibble(kCharArrayCode);

  putNibble(kClassKeyCode);
  uint32_t digits;
  if (key < kShortKeyLimit) {
    // One code with bits 8-11, then the low 8 bits as two digits.
    putNibble(key >> 8);
    digits = 2;
  } else {
    digits = hexDigitCount(key);
    putNibble(kLongKeyCodeBase + digits - 1);
  }
  // Digits from the most significant; a pair that starts a byte is one byte with the more
  // significant digit in its high half.
  auto digit = [&](uint32_t i) { return (key >> (4 * (digits - 1 - i))) & 0xf; };
  uint32_t i = 0;
  while (i < digits) {
    if (!halfByte_ && i + 1 < digits) {
      putNibble(digit(i + 1));
      putNibble(digit(i));
      i += 2;
    } else {
      putNibble(digit(i));
      ++i;
    }
  }
}

void SignatureCoder::putType(uint32_t dims, uint32_t elementKey) noexcept {
  if (dims == 0) return putKey(elementKey);
  const DecodedKey element = registry_->decodeKey(elementKey);
  if (!element.known) {
    failed_ = true;
    return;
  }
  putKey(registry_->makeKey(element.packageId, element.classNameId, element.dimensions + dims));
}

void SignatureCoder::putClassName(const uint8_t* bytes, uint32_t start, uint32_t end, uint32_t lastSlash,
                                  uint32_t dims) noexcept {
  putKey(registry_->keyOfBytes(bytes, start, end, lastSlash, dims));
}

void SignatureCoder::putClassName(std::string_view name, uint32_t dims) noexcept {
  const size_t slash = name.rfind('/');
  const uint32_t lastSlash = slash == std::string_view::npos ? 0 : static_cast<uint32_t>(slash);
  putClassName(reinterpret_cast<const uint8_t*>(name.data()), 0, static_cast<uint32_t>(name.size()), lastSlash,
               dims);
}

uint32_t SignatureCoder::finish() noexcept {
  if (!closed_) putNibble(kEndResult);
  if (failed_) return 0;
  // Up to three codes, or four of which the last is the implied end after the result, fit in
  // the id.
  if (position_ < 2 || (position_ == 2 && !halfByte_ && !closed_)) {
    return kInlineIdBase | (buffer_[1] & 0xfu) << 8 | buffer_[0];
  }
  const uint32_t length = position_ + (halfByte_ ? 1 : 0);
  return signatureTable().lookup(buffer_.data(), length, true);
}

// --- Reading ---

void SignatureCoder::beginRead(uint32_t id) noexcept {
  readId_ = id;
  readPosition_ = 0;
  if (zarn::romimage::isInlineSignatureId(id)) return;
  const int32_t length = signatureTable().nameBytes(static_cast<uint16_t>(id), buffer_.data(), kBufferBytes);
  // An unknown id reads as an empty signature.
  position_ = length < 0 || static_cast<uint32_t>(length) > kBufferBytes ? 0 : static_cast<uint32_t>(length);
  halfByte_ = false;
}

uint32_t SignatureCoder::nibbleAt(uint32_t index) const noexcept {
  if (index / 2 >= position_) return kEndResult;
  const uint8_t b = buffer_[index / 2];
  return index % 2 == 0 ? (b & 0xfu) : (b >> 4);
}

uint32_t SignatureCoder::readDigits(uint32_t count) noexcept {
  uint32_t value = 0;
  uint32_t i = 0;
  while (i < count) {
    if (readPosition_ % 2 == 0 && i + 1 < count) {
      value = value << 8 | nibbleAt(readPosition_ + 1) << 4 | nibbleAt(readPosition_);
      readPosition_ += 2;
      i += 2;
    } else {
      value = value << 4 | nibbleAt(readPosition_++);
      ++i;
    }
  }
  return value;
}

uint32_t SignatureCoder::nextCode() noexcept {
  uint32_t code;
  if (zarn::romimage::isInlineSignatureId(readId_)) {
    code = readPosition_ >= kInlineCodes ? kEndResult : (readId_ >> (4 * readPosition_)) & 0xf;
    ++readPosition_;
  } else {
    code = nibbleAt(readPosition_++);
    if (code == kClassKeyCode) {
      const uint32_t form = nibbleAt(readPosition_++);
      return form < kLongKeyCodeBase ? (form << 8 | readDigits(2)) : readDigits(form - kLongKeyCodeBase + 1);
    }
  }
  switch (code) {
    case kObjectCode: return gKeys.object;
    case kStringCode: return gKeys.string;
    case kIntArrayCode: return gKeys.intArray;
    case kByteArrayCode: return gKeys.byteArray;
    case kCharArrayCode: return gKeys.charArray;
    case kEndVoid: return kVoidEnd;
    default: return code;
  }
}

std::string SignatureCoder::typeText(uint32_t value) noexcept {
  if (zarn::romimage::isPrimitiveTypeCode(value)) {
    return std::string(1, kPrimitiveDescriptors[value - zarn::romimage::kFirstPrimitiveTypeCode]);
  }
  const uint32_t record = registry_->findClass(value);
  if (record == 0) return value == kBadClassKey ? kBadClassText : kUnknownClassText;
  const std::string name = ClassRegistry::classNameOf(record);
  const auto& r = *reinterpret_cast<const zarn::romimage::ClassRecord*>(static_cast<uintptr_t>(record));
  if ((r.flags & zarn::romimage::ClassFlag::kArray) != 0) return name;
  return "L" + name + ";";
}

std::string SignatureCoder::toJavaString(uint32_t id) noexcept {
  beginRead(id);
  // The last type read is a parameter unless the end after the result follows it.
  std::string parameters = "(";
  std::string last;
  for (;;) {
    const uint32_t value = nextCode();
    if (value == kEndResult) return parameters + ")" + last;
    parameters += last;
    if (value == kVoidEnd) return parameters + ")V";
    last = typeText(value);
  }
}
