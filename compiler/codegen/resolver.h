#pragma once

#include <cstdint>
#include <vector>

#include "compiler/loader/class_data.h"
#include "compiler/loader/class_linker.h"
#include "compiler/loader/link_errors.h"

namespace compiler {

// Operations of zarn/vm/Intrinsic that the compiler expands inline instead of calling.
enum class Intrinsic {
  kNone,
  kGetInt,               // (base, offset) -> the word at base + offset (base null: 0)
  kGetChar,              // (base, offset) -> the 16-bit unit there, zero-extended
  kPutByte,              // (base, offset, value): the low byte of value there
  kGetObject,            // (base, offset) -> the reference held in the word there
  kAddressOf,            // (object) -> its address, 0 for null
  kClassOf,              // (object) -> the class record of its class
  kFloatToRawIntBits,    // the bits, unchanged
  kIntBitsToFloat,
  kDoubleToRawLongBits,
  kLongBitsToDouble,
};

// What translation asks of the compile session: resolution of constant-pool references
// (ClassLinker), the class's static initialiser, signatures, and the error context of the
// method being translated. LinkerResolver answers it from the session's linker.
class Resolver {
 public:
  virtual ~Resolver() = default;

  virtual Resolution resolveClass(ClassData& data, uint32_t index) = 0;
  virtual Resolution resolveArrayClass(ClassData& data, uint32_t index) = 0;
  virtual uint32_t primitiveArrayClass(uint32_t typeCode) = 0;
  virtual Resolution resolveMethod(ClassData& data, uint32_t index, uint32_t invokeKind) = 0;
  virtual Resolution resolveField(ClassData& data, uint32_t index, uint32_t staticFlag) = 0;
  // The class's own static initialiser ("<clinit>", no arguments, void): its
  // MethodDescriptor, 0 when it has none; an error only for lack of memory.
  virtual Resolution staticInitialiserOf(uint32_t classRecord) = 0;
  // The kinds of a signature's parameters and of its result: a primitive type code (4 to
  // 11), or 2 for a class; the result is 0 for void.
  virtual void readSignature(uint16_t signature, std::vector<uint32_t>& parameters,
                             uint32_t& result) = 0;
  virtual uint32_t errorStubFor(const LinkError& error) = 0;
  // "incompatible class change in " + the class's name.
  virtual LinkError incompatibleClassChange(uint32_t classRecord) = 0;
  // The error context while a method is translated; (0, 0) clears it.
  virtual void setErrorContext(uint32_t classRecord, uint32_t method) = 0;
  // For java/lang/Class.newInstance(): the private variant that takes the calling class;
  // 0 for every other method (or when the class library has no such variant).
  virtual uint32_t newInstanceVariant(uint32_t method) = 0;
  virtual Intrinsic intrinsicOf(uint32_t method) = 0;
};

}  // namespace compiler
