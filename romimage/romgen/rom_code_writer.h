#pragma once

// The code writer of the ROM build: the compiler's code goes into one region, block after
// block, and the data of methods (their exception tables) into another. Words are stored by
// what they hold (regions remember the address words), labels resolve when they are
// defined, and every call site's bitmap is kept for the call-site maps.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compiler/codegen/code_writer.h"
#include "romimage/romgen/build_region.h"

namespace zarn::romgen {

struct RecordedCallSite {
  uint32_t returnAddress;
  std::vector<uint32_t> bitmap;  // 31 slots per word, word 0 first
};

class RomCodeWriter final : public compiler::CodeWriter {
 public:
  RomCodeWriter(BuildRegion& code, BuildRegion& data) : code_(code), data_(data) {}

  // --- CodeBuffer ---
  uint32_t beginCode(uint32_t owner, uint32_t size, uint32_t minimum) override;
  uint32_t codeLimit() override { return limit_; }
  void endCode(uint32_t owner, uint32_t end) override;
  void putWord(uint32_t address, uint32_t value) override;
  uint32_t getWord(uint32_t address) override;
  void putReference(uint32_t address, uint32_t object) override;
  void putImageAddress(uint32_t location, uint32_t target, bool absolute) override;
  void putStaticAddress(uint32_t location, uint32_t value) override;
  void putBranch(uint32_t location, uint32_t instruction, bool absolute) override;
  void defineLabel(int label, uint32_t value) override;
  int storeLabelBranch(uint32_t location, uint32_t instruction, int label) override;

  // --- CodeWriter ---
  uint32_t allocate(uint32_t owner, uint32_t size) override;
  int storeLabelRef(uint32_t location, int label) override;
  bool isRelocatable() override { return true; }
  void addCallSite(uint32_t returnAddress, uint32_t bitmap) override;
  void addCallSitePooled(uint32_t returnAddress, const uint32_t* words, uint32_t count) override;

  const std::vector<RecordedCallSite>& callSites() const { return callSites_; }
  // Labels that branches or words wait for but that were never defined, and other misuse.
  std::vector<std::string> problems() const;

 private:
  BuildRegion& regionOf(uint32_t address);
  void patchBranch(uint32_t location, uint32_t instruction, uint32_t target);

  struct Waiting {
    uint32_t location;
    uint32_t instruction;  // 0 for a word that holds the label's value
    bool branch;
  };

  BuildRegion& code_;
  BuildRegion& data_;
  uint32_t limit_ = 0;
  int nextLabel_ = 1;
  std::map<int, uint32_t> labels_;
  std::map<int, std::vector<Waiting>> waiting_;
  std::vector<RecordedCallSite> callSites_;
  std::vector<std::string> problems_;
};

}  // namespace zarn::romgen
