/*
 * Gives the byte length of the bytecode instruction at a pc. Fixed-length opcodes are looked up by
 * opcode in a table. tableswitch and lookupswitch are measured from their count operands, which
 * begin at the first multiple of 4 after the opcode byte. A wide prefix makes 4 bytes, or 6 before
 * iinc. A result of 0 marks a byte that starts no instruction, or a switch whose counts are out of
 * range.
 */
#include "compiler/codegen/instruction_length.h"

#include "compiler/codegen/bytecode_opcodes.h"

namespace compiler::bc {

namespace {

// Lengths of the fixed-length instructions (0: a switch, wide, or no instruction).
constexpr uint8_t kLengths[202] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 2, 3,  // 0-19
    3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 20-39
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1,  // 40-59
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 60-79
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 80-99
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 100-119
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1,  // 120-139
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3,  // 140-159
    3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 0, 0, 1, 1, 1, 1, 1, 1, 3, 3,  // 160-179
    3, 3, 3, 3, 3, 5, 5, 3, 2, 3, 1, 1, 3, 3, 1, 1, 0, 4, 3, 3,  // 180-199
    5, 5,                                                        // 200-201
};

// Big-endian signed read; it answers 0 when the four bytes would pass the end of the code.
int32_t readS4(std::span<const uint8_t> code, uint32_t at) {
  if (at + 4 > code.size()) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(code[at]) << 24 | code[at + 1] << 16 |
                              code[at + 2] << 8 | code[at + 3]);
}

}  // namespace

uint32_t instructionLength(std::span<const uint8_t> code, uint32_t pc) {
  uint8_t op = code[pc];
  if (op == bc::kTableswitch || op == bc::kLookupswitch) {
    uint32_t at = (pc + 4) & ~3u;
    if (op == bc::kTableswitch) {
      // Computed in 64 bits so that high - low + 1 cannot overflow. E.g. low 1, high 3 at pc 8: at
      // is 12, and the length is 12 + 12 + 12 - 8 = 28.
      int64_t count = static_cast<int64_t>(readS4(code, at + 8)) - readS4(code, at + 4) + 1;
      if (count < 0 || count > 65536) return 0;
      return static_cast<uint32_t>(at + 12 + 4 * count - pc);
    }
    int32_t pairs = readS4(code, at + 4);
    if (pairs < 0 || pairs > 65535) return 0;
    return at + 8 + 8 * static_cast<uint32_t>(pairs) - pc;
  }
  // wide iinc carries a two-byte index and a two-byte constant; every other wide form carries only
  // the index.
  if (op == bc::kWide) return pc + 1 < code.size() && code[pc + 1] == bc::kIinc ? 6 : 4;
  return op < sizeof kLengths ? kLengths[op] : 0;
}

}  // namespace compiler::bc
