#pragma once

// The base of the writers of relocatable compiled images. Every word that holds an image
// address joins a relocation chain instead of holding the address: a chain per 512-byte unit
// of code or data targets, per group of 512 labels, per 512-byte unit of branch targets
// outside the image, and per 32 KB of a static area. A chain word keeps what it becomes (the
// target's offset in its unit, a branch flag and kind) and the distance to the next word of
// its chain. When pages leave the window, every chain gives up its words in those pages, page
// by page in ascending order, to the page group written for them (writePages).

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compiler/image/code_block_writer.h"
#include "compiler/image/compiled_image.h"

namespace compiler {

class ImageBlockWriter : public CodeBlockWriter {
 public:
  explicit ImageBlockWriter(const ImageSystem& system) noexcept;
  ~ImageBlockWriter() override;

  // Told before pages leave the window, with the end of the pages leaving: the session hands
  // the branches that still wait in them to the writer (AppClassLoader.relocateSessionCode).
  std::function<void(uint32_t limit)> relocateSessionCode;

  bool isRelocatable() override { return true; }
  void putImageAddress(uint32_t location, uint32_t target, bool absolute) override;
  void putStaticAddress(uint32_t location, uint32_t value) override;
  void putBranch(uint32_t location, uint32_t instruction, bool absolute) override;
  int storeLabelBranch(uint32_t location, uint32_t instruction, int label) override;
  // The image is finished by finishImage, not by the end of the link run.
  void finish() override {}

  // After the last class: call-site maps, the object section's tables, the last pages, the
  // data segments, then the directory.
  void finishImage();

  // {key, head} pairs of the five relocation sections for the first `count` window pages;
  // their words leave the chains.
  using RecordSections = std::array<std::vector<std::pair<uint32_t, uint32_t>>, kRelocationSections>;
  RecordSections splitForPages(uint32_t count);

 protected:
  void closeOpenBlock() override;
  void retirePages(uint32_t count) override;
  void addLabelFixup(uint32_t location, int label, uint32_t kind) override;
  void beforeStore(uint32_t address, uint32_t length) override;

  virtual void writePages(uint32_t count) = 0;
  virtual void writeDirectory() = 0;

 private:
  struct Keyed {
    std::vector<uint32_t> keys;
    std::vector<uint32_t> heads;
    uint32_t& head(uint32_t key);
  };

  uint32_t& unitHead(std::vector<uint32_t>& heads, uint32_t unit);
  void pushChainWord(uint32_t& head, uint32_t location, uint32_t low);
  uint32_t dropChainWords(uint32_t head, uint32_t low, uint32_t high);
  void dropEverywhere(uint32_t low, uint32_t high);
  std::pair<uint32_t, uint32_t> splitChain(uint32_t head, uint32_t limit);
  uint32_t chainWord(uint32_t location);
  void setDistance(uint32_t location, int32_t distance);

  std::vector<uint32_t> codeHeads_;
  std::vector<uint32_t> dataHeads_;
  std::vector<uint32_t> labelHeads_;
  Keyed absolute_;
  Keyed statics_;
  std::unordered_set<uint32_t> chainLocations_;
};

}  // namespace compiler
