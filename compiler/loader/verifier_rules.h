#pragma once

// The vocabulary of the verifier's instruction rules: the types it keeps per stack word and
// local, the reason codes of its failures and the opcodes it knows.

#include <cstdint>

#include "compiler/codegen/bytecode_opcodes.h"

namespace compiler::verifier {

// Verifier types, one 32-bit value per stack word or local. A long or double takes two words,
// the high word on top (and in the higher local).
inline constexpr uint32_t kTop = 0;      // unusable: unset local, invalidated half
inline constexpr uint32_t kInteger = 1;  // boolean, byte, char, short, int
inline constexpr uint32_t kFloat = 2;
inline constexpr uint32_t kDouble = 3;  // first word
inline constexpr uint32_t kLong = 4;    // first word
inline constexpr uint32_t kNull = 5;
inline constexpr uint32_t kUninitializedThis = 6;  // this of a constructor before its super call
inline constexpr uint32_t kLongHigh = 9;
inline constexpr uint32_t kDoubleHigh = 10;
inline constexpr uint32_t kAnyReference = 14;    // only expected: any reference, initialised or not
inline constexpr uint32_t kFirstClassType = 16;  // class keys from here on
// An object made by the `new` at an offset and not initialised yet: this + the offset. Class
// keys never lie in this range (registry keys begin at 0xfffe0000).
inline constexpr uint32_t kUninitializedBase = 0xFFFD0000;

constexpr bool isUninitialized(uint32_t type) { return (type & 0xFFFF0000) == kUninitializedBase; }
constexpr bool isClassType(uint32_t type) {
  return type >= kFirstClassType && !isUninitialized(type);
}
constexpr uint32_t uninitializedAt(uint32_t offset) { return kUninitializedBase + offset; }
constexpr uint32_t newOffsetOf(uint32_t type) { return type - kUninitializedBase; }

// Reasons of verification failures, as "verify error " + reason + " in " + class reports them.
enum Reason : int {
  kStackOverflow = 1,
  kStackUnderflow = 2,
  kSplitOrTopWord = 3,  // a one-word operation on Top or half a long/double
  kBadOperand = 4,
  kLocalIndex = 5,
  kBadLocal = 6,
  kInvalidatesBelowZero = 7,
  kBadBranchFrame = 8,  // branch target or handler without a fitting frame
  kUninitializedOnBackEdge = 9,
  kBadInstructionFrame = 10,  // frame at an instruction does not fit, or none after a transfer
  kNotAClass = 11,
  kCatchNotThrowable = 12,
  kLookupKeysOrder = 13,
  kBadConstant = 14,
  kBadByteArray = 15,
  kBadReferenceArray = 16,
  kBadByteArrayStore = 17,
  kBadArrayElement = 18,
  kNotAMethod = 20,
  kInitNotInvokespecial = 23,
  kUninitializedNotFromNew = 24,
  kInitOnInitialized = 25,
  kIllegalOpcode = 26,
  kNotAnArray = 27,
  kBadDimensions = 28,
  kValueReturnInVoid = 29,
  kBadReturnValue = 30,
  kVoidReturnWithResult = 31,
  kReturnBeforeSuper = 32,
  kBadFrameOffsets = 33,
  kFallsOffEnd = 34,
  kInterfaceZeroByte = 35,
  kInterfaceCount = 36,
  kInvokespecialOutsideHierarchy = 37,
  kWrongConstructor = 38,
  kNotAField = 39,
  kRunsPastEnd = 41,
  kUninitializedNotNew = 42,
  kHandlerInsideInstruction = 43,
  kPutfieldOnThisInherited = 44,
  kPoolIndex = 120,
};

// Opcodes: the ones the compiler translates.
using namespace bc;

}  // namespace compiler::verifier
