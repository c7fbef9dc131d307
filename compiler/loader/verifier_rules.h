#pragma once

// The vocabulary of the verifier's instruction rules: the types it keeps per stack word and
// local, the reason codes of its failures and the opcodes it knows.

#include <cstdint>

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

// Opcodes.
enum Opcode : uint8_t {
  kNop = 0,
  kAconstNull = 1,
  kIconstM1 = 2,
  kIconst5 = 8,
  kLconst0 = 9,
  kLconst1 = 10,
  kFconst0 = 11,
  kFconst2 = 13,
  kDconst0 = 14,
  kDconst1 = 15,
  kBipush = 16,
  kSipush = 17,
  kLdc = 18,
  kLdcW = 19,
  kLdc2W = 20,
  kIload = 21,
  kLload = 22,
  kFload = 23,
  kDload = 24,
  kAload = 25,
  kIload0 = 26,  // iload_0 .. iload_3, then lload_n, fload_n, dload_n, aload_n
  kAload3 = 45,
  kIaload = 46,
  kLaload = 47,
  kFaload = 48,
  kDaload = 49,
  kAaload = 50,
  kBaload = 51,
  kCaload = 52,
  kSaload = 53,
  kIstore = 54,
  kLstore = 55,
  kFstore = 56,
  kDstore = 57,
  kAstore = 58,
  kIstore0 = 59,  // istore_0 .. istore_3, then lstore_n, fstore_n, dstore_n, astore_n
  kAstore3 = 78,
  kIastore = 79,
  kLastore = 80,
  kFastore = 81,
  kDastore = 82,
  kAastore = 83,
  kBastore = 84,
  kCastore = 85,
  kSastore = 86,
  kPop = 87,
  kPop2 = 88,
  kDup = 89,
  kDupX1 = 90,
  kDupX2 = 91,
  kDup2 = 92,
  kDup2X1 = 93,
  kDup2X2 = 94,
  kSwap = 95,
  kIadd = 96,  // arithmetic and conversions up to dcmpg
  kIinc = 132,
  kDcmpg = 152,
  kIfeq = 153,  // ifeq .. ifle
  kIfle = 158,
  kIfIcmpeq = 159,  // if_icmpeq .. if_icmple
  kIfIcmple = 164,
  kIfAcmpeq = 165,
  kIfAcmpne = 166,
  kGoto = 167,
  kJsr = 168,
  kRet = 169,
  kTableswitch = 170,
  kLookupswitch = 171,
  kIreturn = 172,
  kLreturn = 173,
  kFreturn = 174,
  kDreturn = 175,
  kAreturn = 176,
  kReturn = 177,
  kGetstatic = 178,
  kPutstatic = 179,
  kGetfield = 180,
  kPutfield = 181,
  kInvokevirtual = 182,
  kInvokespecial = 183,
  kInvokestatic = 184,
  kInvokeinterface = 185,
  kUnused186 = 186,
  kNew = 187,
  kNewarray = 188,
  kAnewarray = 189,
  kArraylength = 190,
  kAthrow = 191,
  kCheckcast = 192,
  kInstanceof = 193,
  kMonitorenter = 194,
  kMonitorexit = 195,
  kWide = 196,
  kMultianewarray = 197,
  kIfnull = 198,
  kIfnonnull = 199,
  kGotoW = 200,
};

}  // namespace compiler::verifier
