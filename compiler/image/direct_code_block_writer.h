#pragma once

// The writer of a compile straight into code memory (compile mode 0). It lays code out in
// image pages like the image writers, but places every page in a block of its own
// CodeMemory (a run of pages in one block), copies pages there as they leave the window, and
// stores every address already translated to where it lands; words below the window can
// still be patched in code memory. At the end it writes the image's objects, resolves the
// label references and installs the result as the current code context. If the compile
// fails, the writer's code memory goes back with it.

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/image/code_block_writer.h"
#include "compiler/image/code_memory.h"

namespace compiler {

inline constexpr std::string_view kCheckAdrMessage = "DirectCodeBlockWriter.checkAdr: Address out of range";

class DirectCodeBlockWriter final : public CodeBlockWriter, private AddressTranslator {
 public:
  explicit DirectCodeBlockWriter(const ImageSystem& system) noexcept;
  ~DirectCodeBlockWriter() override;

  bool isRelocatable() override { return false; }
  void beginLink() override;
  // Places the last pages and installs the code (the end of the link run).
  void finish() override;
  void putImageAddress(uint32_t location, uint32_t target, bool absolute) override;
  void putStaticAddress(uint32_t location, uint32_t value) override;
  void putBranch(uint32_t location, uint32_t instruction, bool absolute) override;
  // Branches are never handed over to this writer: it answers 0 and records nothing.
  int storeLabelBranch(uint32_t, uint32_t, int) override { return 0; }
  uint32_t allocateClassStates(uint32_t count) override;

  // Where an image address has landed (placing its page when it has not yet).
  uint32_t translate(uint32_t imageAddress) override;
  uint32_t objectAddress(int label) override;

  // The code memory, until a successful finish hands it to the code context.
  CodeMemory* codeMemory() const noexcept { return memory_.get(); }
  bool installed() const noexcept { return installed_; }

 protected:
  void retirePages(uint32_t count) override;
  uint8_t* newSegment(uint32_t size) override;
  void addLabelFixup(uint32_t location, int label, uint32_t kind) override;
  uint8_t* belowWindow(uint32_t address, uint32_t length) override;
  void checkAdr(uint32_t address, uint32_t length) override;

 private:
  // Places the image pages up to and including `page`.
  void ensurePages(uint32_t page);
  bool joinedToNext(uint32_t windowPage) const noexcept;
  void resolveLabelChains();

  std::unique_ptr<CodeMemory> memory_;
  std::vector<uint32_t> pageReal_;
  uint32_t pagesPlaced_ = 0;
  std::vector<uint32_t> pendingHeads_;  // by label: the last location waiting for it
  bool installed_ = false;
};

}  // namespace compiler
