#pragma once

// The writer that a compile session writes its classes' structures and code through: the
// class loader's layout (static areas, vtable blocks) and the bytecode compiler (code blocks,
// method data, call sites) both see it. A writer hands out space at image addresses, stores
// words by what they hold, keeps the session's labels, and decides where everything lands
// (code_block_writer.h and its subclasses).
//
// Failures never cross the compiler: once a writer has failed (code memory or a fixed table
// exhausted, an I/O error of the image file) it keeps its first failure, hands out empty
// blocks and 0 addresses and ignores stores, and the driver reports the failure after the
// link run.

#include <cstdint>
#include <optional>
#include <vector>

#include "compiler/codegen/code_writer.h"
#include "compiler/image/compile_failure.h"
#include "compiler/loader/layout_writer.h"

namespace compiler {

class Writer : public CodeWriter, public LayoutWriter {
 public:
  Writer() noexcept;
  ~Writer() override;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // --- Labels: positive ints, the first 1; image objects and branch targets share them. ---
  int newLabel() noexcept;
  void defineLabel(int label, uint32_t value) override;
  // The label's value, 0 when undefined.
  uint32_t labelValue(int label) const noexcept;
  // The highest label handed out.
  int labelCount() const noexcept { return nextLabel_ - 1; }

  // --- Failure ---
  bool failed() const noexcept { return failure_.has_value(); }
  const std::optional<CompileFailure>& failure() const noexcept { return failure_; }
  // Keeps the first failure.
  void fail(CompileFailure failure) noexcept;

  // --- Space and stores that both the compiler and the loader's layout use ---
  uint32_t allocate(uint32_t owner, uint32_t size) override = 0;
  void putWord(uint32_t address, uint32_t value) override = 0;
  void putReference(uint32_t address, uint32_t object) override = 0;
  void putImageAddress(uint32_t location, uint32_t target, bool absolute) override = 0;

  // --- Further operations of the image's own tables ---
  // As allocate, for data: larger blocks may go to a data segment.
  virtual uint32_t allocateData(uint32_t owner, uint32_t size) = 0;
  virtual void putByte(uint32_t address, uint8_t value) = 0;
  // Copies raw bytes to an address in the window or in a data segment.
  virtual void writeBlock(uint32_t address, const void* source, uint32_t length) = 0;
  // The class-state bytes of an image: one per class.
  virtual uint32_t allocateClassStates(uint32_t count) = 0;

 private:
  std::vector<uint32_t> labels_;
  int nextLabel_ = 1;
  std::optional<CompileFailure> failure_;
};

}  // namespace compiler
