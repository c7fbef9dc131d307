#pragma once

#include <cstdint>
#include <span>

namespace compiler::bc {

// The length in bytes of the instruction at pc, switches and wide forms included; 0 for a byte
// that starts no instruction or a switch whose operands do not fit the code.
uint32_t instructionLength(std::span<const uint8_t> code, uint32_t pc);

}  // namespace compiler::bc
