#pragma once

#include <bit>
#include <cstdint>

// Instruction words of the ARM instructions that compiled code uses (ARMv4, ARM state).
// Every data-processing, load, store, block-transfer and branch word is
// cond << 28 | op << 20 | Rn << 16 | Rd << 12 | operand, with the operation byte `op` of
// the tables below.
namespace compiler::arm {

enum Register : int {
  r0,
  r1,
  r2,
  r3,
  r4,
  r5,
  r6,
  r7,
  r8,
  r9,
  sl,  // r10: stack limit of the current thread
  fp,  // r11: frame pointer
  ip,  // r12: scratch, vtable pointer during dispatch
  sp,  // r13
  lr,  // r14
  pc,  // r15
};

enum Condition : int {
  kEq = 0,
  kNe = 1,
  kHi = 8,
  kLs = 9,
  kGe = 10,
  kLt = 11,
  kGt = 12,
  kLe = 13,
  kAlways = 14,
};

// Operation bytes (instruction bits 20-27).
enum Op : int {
  // Data processing with a register (or shifted register) second operand.
  kAnd = 0x00,
  kAnds = 0x01,
  kEor = 0x02,
  kSub = 0x04,
  kSubs = 0x05,
  kRsb = 0x06,
  kAdd = 0x08,
  kAdds = 0x09,
  kCmp = 0x15,
  kCmn = 0x17,
  kOrr = 0x18,
  kMov = 0x1A,
  kMovs = 0x1B,
  kBic = 0x1C,
  kMvn = 0x1E,
  // Added to a data-processing op byte: the second operand is an immediate.
  kImmediate = 0x20,
  // MUL shares the AND op byte; bits 4-7 hold kMultiplyMark.
  kMul = 0x00,
  // Word and byte transfers with a 12-bit immediate offset, down (the up bit, 0x08 of the
  // op byte, comes from the offset's sign or from a base register field + kUpRegister).
  kStr = 0x50,
  kLdr = 0x51,
  kStrb = 0x54,
  kLdrb = 0x55,
  kStrUp = 0x58,
  kLdrUp = 0x59,
  // Halfword and signed transfers with a split 8-bit immediate; bits 4-7 hold a HalfKind.
  kStrh = 0x14,
  kLdrh = 0x15,
  // Block transfers.
  kStmia = 0x88,
  kLdmia = 0x89,
  kLdmiaWriteBack = 0x8B,
  kStmdbWriteBack = 0x92,
  // Branches.
  kB = 0xA0,
  kBl = 0xB0,
};

// Bits 4-7 of a halfword or signed transfer: what it moves. Stores take kHalf only.
enum HalfKind : uint32_t {
  kHalf = 0xB0,
  kSignedByte = 0xD0,
  kSignedHalf = 0xF0,
};

enum Shift : int {
  kLsl = 0,
  kLsr = 1,
  kAsr = 2,
};

// Added to a base register number, sets the up bit when the field is shifted into bits 16-19.
inline constexpr int kUpRegister = 0x80;
// The up bit of a load or store word.
inline constexpr uint32_t kUpBit = 0x00800000;
inline constexpr uint32_t kMultiplyMark = 0x90;

// MOV lr, pc and LDR pc, [pc, #-4].
inline constexpr uint32_t kMovLrPc = 0xE1A0E00F;
inline constexpr uint32_t kLdrPcPcMinus4 = 0xE51FF004;
// B to the instruction after the next (offset field 0).
inline constexpr uint32_t kBranchAlways = 0xEA000000;

// Largest offsets of the immediate transfer forms.
inline constexpr int32_t kMaxWordOffset = 4095;
inline constexpr int32_t kMaxHalfOffset = 255;

constexpr uint32_t instruction(int cond, int op, int rn, int rd, uint32_t operand) {
  return static_cast<uint32_t>(cond) << 28 | static_cast<uint32_t>(op) << 20 |
         static_cast<uint32_t>(rn) << 16 | static_cast<uint32_t>(rd) << 12 | operand;
}

// An immediate operand: imm8 rotated right by twice `rotation`.
constexpr uint32_t immediateOperand(int rotation, uint32_t imm8) {
  return static_cast<uint32_t>(rotation) << 8 | imm8;
}

// Rm shifted by a constant amount (0-31).
constexpr uint32_t shiftedOperand(int rm, Shift type, int amount) {
  return static_cast<uint32_t>(amount) << 7 | static_cast<uint32_t>(type) << 5 |
         static_cast<uint32_t>(rm);
}

// Rm shifted by the amount in Rs.
constexpr uint32_t registerShiftedOperand(int rm, Shift type, int rs) {
  return static_cast<uint32_t>(rs) << 8 | static_cast<uint32_t>(type) << 5 | 0x10 |
         static_cast<uint32_t>(rm);
}

// LDR, STR, LDRB, STRB Rd, [base, #offset]; |offset| <= kMaxWordOffset. The offset's sign
// decides the up bit, whatever the op byte says.
constexpr uint32_t wordTransfer(int cond, int op, int rd, int base, int32_t offset) {
  uint32_t magnitude = offset < 0 ? 0u - static_cast<uint32_t>(offset) : offset;
  return (instruction(cond, op, base, rd, magnitude) & ~kUpBit) | (offset < 0 ? 0 : kUpBit);
}

// LDRH, STRH, LDRSB, LDRSH Rd, [base, #offset]; |offset| <= kMaxHalfOffset. The offset is
// split: high nibble in bits 8-11, low nibble in bits 0-3.
constexpr uint32_t halfTransfer(int cond, int op, HalfKind kind, int rd, int base, int32_t offset) {
  uint32_t magnitude = offset < 0 ? 0u - static_cast<uint32_t>(offset) : offset;
  return (instruction(cond, op, base, rd, (magnitude >> 4) << 8 | kind | (magnitude & 0xF)) &
          ~kUpBit) |
         (offset < 0 ? 0 : kUpBit);
}

// MUL Rd, Rm, Rs (Rd sits in the Rn field).
constexpr uint32_t multiply(int cond, int rd, int rm, int rs) {
  return instruction(cond, kMul, rd, 0,
                     static_cast<uint32_t>(rs) << 8 | kMultiplyMark | static_cast<uint32_t>(rm));
}

// STM or LDM of the registers in `mask` (bit r for register r).
constexpr uint32_t blockTransfer(int cond, int op, int base, uint32_t mask) {
  return instruction(cond, op, base, 0, mask & 0xFFFF);
}

// B or BL over `offset` bytes counted from the branch's address + 8.
constexpr uint32_t branch(int cond, int op, int32_t offset) {
  return static_cast<uint32_t>(cond) << 28 | static_cast<uint32_t>(op) << 20 |
         (static_cast<uint32_t>(offset >> 2) & 0xFFFFFF);
}

// True when a branch can cover `offset` bytes (the signed 24-bit word field).
constexpr bool branchReaches(int64_t offset) { return offset >= -0x2000000 && offset < 0x2000000; }

// The signed word count in the offset field of a branch word.
constexpr int32_t branchField(uint32_t word) { return static_cast<int32_t>(word << 8) >> 8; }

// The branch word with its offset field replaced by `words`.
constexpr uint32_t withBranchField(uint32_t word, int64_t words) {
  return (word & 0xFF000000) | (static_cast<uint32_t>(words) & 0xFFFFFF);
}

constexpr uint32_t rotateLeft(uint32_t value, int bits) { return std::rotl(value, bits); }
constexpr uint32_t rotateRight(uint32_t value, int bits) { return std::rotr(value, bits); }

}  // namespace compiler::arm
