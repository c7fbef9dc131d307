/*
 * Reads a descriptor left to right: putType consumes one field type and advances the cursor, and
 * pack handles either the method form "(args)result" or a single type, ending the codes with
 * EndVoid or EndResult. idOf returns the packer's inline id when there is one, and otherwise
 * interns the packed bytes in the signature name table. Only the first error is kept in error_.
 */
#include "romimage/builder/signature_encoder.h"

#include <utility>

namespace zarn::romimage {

namespace {

// 'V' is not a type here; pack accepts it only as a method's result.
bool primitiveCode(char descriptor, TypeCode* code) {
  switch (descriptor) {
    case 'Z': *code = TypeCode::Boolean; return true;
    case 'C': *code = TypeCode::Char; return true;
    case 'F': *code = TypeCode::Float; return true;
    case 'D': *code = TypeCode::Double; return true;
    case 'B': *code = TypeCode::Byte; return true;
    case 'S': *code = TypeCode::Short; return true;
    case 'I': *code = TypeCode::Int; return true;
    case 'J': *code = TypeCode::Long; return true;
    default: return false;
  }
}

}  // namespace

SignatureEncoder::SignatureEncoder(NameTableBuilder& signatures, ClassKeyResolver keyOf)
    : signatures_(signatures), keyOf_(std::move(keyOf)) {}

bool SignatureEncoder::fail(std::string_view descriptor, const char* why) {
  if (error_.empty()) error_ = "signature \"" + std::string(descriptor) + "\": " + why;
  return false;
}

bool SignatureEncoder::putType(std::string_view descriptor, size_t* at, SignaturePacker* packed) {
  size_t start = *at;
  size_t i = start;
  while (i < descriptor.size() && descriptor[i] == '[') ++i;
  // Every leading '[' counts as one dimension, so "[[I" has 2.
  size_t dimensions = i - start;
  if (i >= descriptor.size()) return fail(descriptor, "type expected");
  TypeCode code = TypeCode::Object;
  if (primitiveCode(descriptor[i], &code)) {
    ++i;
  } else if (descriptor[i] == 'L') {
    size_t end = descriptor.find(';', i);
    // The class name must be at least one character long, so "L;" is rejected, as is an 'L' with
    // no ';' after it.
    if (end == std::string_view::npos || end == i + 1) return fail(descriptor, "malformed class type");
    i = end + 1;
  } else {
    return fail(descriptor, "malformed type");
  }
  *at = i;
  // type is the whole descriptor of this one type, brackets included, for example "[[I" or "[J".
  std::string_view type = descriptor.substr(start, i - start);
  if (type == "Ljava/lang/Object;") {
    packed->putCode(TypeCode::Object);
  } else if (type == "Ljava/lang/String;") {
    packed->putCode(TypeCode::String);
  } else if (type == "[I") {
    packed->putCode(TypeCode::IntArray);
  } else if (type == "[B") {
    packed->putCode(TypeCode::ByteArray);
  } else if (type == "[C") {
    packed->putCode(TypeCode::CharArray);
  } else if (dimensions == 0 && type.size() == 1) {
    packed->putCode(code);
  } else {
    uint32_t key = keyOf_(type);
    if (key == 0) {
      if (error_.empty()) error_ = "signature \"" + std::string(descriptor) + "\": no class key for " + std::string(type);
      return false;
    }
    packed->putClassKey(key);
  }
  return true;
}

bool SignatureEncoder::pack(std::string_view descriptor, SignaturePacker* packed) {
  size_t at = 0;
  // For example, "(I[B)V" gives Int, ByteArray, then EndVoid.
  if (!descriptor.empty() && descriptor[0] == '(') {
    at = 1;
    while (at < descriptor.size() && descriptor[at] != ')') {
      if (!putType(descriptor, &at, packed)) return false;
    }
    // The argument loop stops at ')' or at the end of the text, and reaching the end means ')' is
    // missing.
    if (at >= descriptor.size()) return fail(descriptor, "missing ')'");
    ++at;
    if (at < descriptor.size() && descriptor[at] == 'V') {
      packed->putCode(TypeCode::EndVoid);
      ++at;
    } else {
      if (!putType(descriptor, &at, packed)) return false;
      packed->putCode(TypeCode::EndResult);
    }
  } else {
    if (!putType(descriptor, &at, packed)) return false;
    packed->putCode(TypeCode::EndResult);
  }
  if (at != descriptor.size()) return fail(descriptor, "trailing characters");
  return true;
}

uint16_t SignatureEncoder::idOf(std::string_view descriptor) {
  SignaturePacker packed;
  if (!pack(descriptor, &packed)) return 0;
  if (uint16_t id = packed.inlineId()) return id;
  uint16_t id = signatures_.intern(packed.bytes());
  // A failed intern reports the name table's own error, unless an error was already recorded.
  if (id == 0 && error_.empty()) error_ = signatures_.error();
  return id;
}

}  // namespace zarn::romimage
