#pragma once

#include <cstdint>

namespace compiler {

// Code space handed out by a code writer: [start, end). `maySplit` is set when the writer
// gave less than was asked for, so that code may go on in another block.
struct CodeBlock {
  uint32_t start = 0;
  uint32_t end = 0;
  bool maySplit = false;
};

// What the compiler and its assembler write code through. A writer hands out blocks of code
// space at addresses, stores words there by what they hold (so that it can relocate them
// wherever the code finally lands), reads them back, and keeps labels: positive ids whose
// values are addresses. Addresses are those of the code being written (image addresses for
// the writers of compiled images); owners are the class or method the code belongs to.
class CodeBuffer {
 public:
  virtual ~CodeBuffer() = default;

  // Opens a block for code of up to `size` bytes and at least `minimum`; returns its start.
  virtual uint32_t beginCode(uint32_t owner, uint32_t size, uint32_t minimum) = 0;
  // The end of the open block.
  virtual uint32_t codeLimit() = 0;
  // Closes the open block at `end`.
  virtual void endCode(uint32_t owner, uint32_t end) = 0;

  // A plain 32-bit word.
  virtual void putWord(uint32_t address, uint32_t value) = 0;
  virtual uint32_t getWord(uint32_t address) = 0;
  // The address of an object or class record.
  virtual void putReference(uint32_t address, uint32_t object) = 0;
  // A code or data address; an absolute target lies outside the code being written.
  virtual void putImageAddress(uint32_t location, uint32_t target, bool absolute) = 0;
  // An address that may lie in a static data area.
  virtual void putStaticAddress(uint32_t location, uint32_t value) = 0;
  // A B or BL whose target must stay where it is wherever the code lands.
  virtual void putBranch(uint32_t location, uint32_t instruction, bool absolute) = 0;

  virtual void defineLabel(int label, uint32_t value) = 0;
  // The branch at `location`, which the caller hands over and no longer patches, will reach
  // the label's value; label 0 asks for a new label. Returns the label to use from now on.
  virtual int storeLabelBranch(uint32_t location, uint32_t instruction, int label) = 0;

  // Asks for `size` bytes, accepting `minimum`; the block may be split when it is smaller.
  CodeBlock openBlock(uint32_t owner, uint32_t size, uint32_t minimum) {
    uint32_t start = beginCode(owner, size, minimum);
    uint32_t end = codeLimit();
    return {start, end, end - start < size};
  }
};

}  // namespace compiler
