#pragma once

#include <cstdint>

#include "compiler/codegen/code_buffer.h"

namespace compiler {

// What the bytecode compiler writes through besides the code stores of CodeBuffer: method
// data (exception tables), labels for words whose block was handed over, and the call-site
// bitmaps of the code. The session's code writer implements it.
class CodeWriter : public CodeBuffer {
 public:
  // A closed block of exactly `size` bytes for data of `owner` (word aligned); 0 when there
  // is no room.
  virtual uint32_t allocate(uint32_t owner, uint32_t size) = 0;
  // The word at `location` will hold the label's value; label 0 asks for a new label.
  // Returns the label to use from now on.
  virtual int storeLabelRef(uint32_t location, int label) = 0;
  // True when the addresses written are image addresses (a compiled image), false when the
  // code runs where it is written.
  virtual bool isRelocatable() = 0;
  // A call site whose bitmap fits one word below 1024 (the inline form).
  virtual void addCallSite(uint32_t returnAddress, uint32_t bitmap) = 0;
  // A call site whose bitmap needs `count` words (31 bits used in each, word 0 first).
  virtual void addCallSitePooled(uint32_t returnAddress, const uint32_t* words,
                                 uint32_t count) = 0;
};

}  // namespace compiler
