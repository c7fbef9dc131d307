#pragma once

// Loads a compiled image file into code memory at a suite's launch: checks that the image
// belongs to the running ROM image, places every page and data segment in blocks of a new
// CodeMemory, reads the body in one pass (each page's relocation chains applied in a page
// buffer before the page is copied to code memory) and installs the image's objects.
//
// Nothing of a load that fails stays behind: the image is checked throughout (header,
// directory, relocation records, chains, blocks and segments must agree), its code memory is
// released and nothing is installed; the installation, last, is the only step that changes
// the running system.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "compiler/image/code_memory.h"
#include "compiler/image/compile_failure.h"
#include "compiler/image/image_file.h"
#include "compiler/image/image_object_section.h"
#include "compiler/image/image_system.h"

namespace compiler {

class ImageLoader final : private AddressTranslator {
 public:
  explicit ImageLoader(const ImageSystem& system) noexcept;
  ~ImageLoader();
  ImageLoader(const ImageLoader&) = delete;
  ImageLoader& operator=(const ImageLoader&) = delete;

  // Loads and installs a whole image; the failure otherwise.
  std::optional<CompileFailure> load(ImageInput& input, uint32_t variant = kVariantExpected) noexcept;

  // Checks the header; its directory offset, else ImageFormatException 1, 2 or 3 (or an
  // EOFException for a file shorter than the header).
  std::optional<CompileFailure> readHeader(ImageInput& input, uint32_t variant, uint32_t& directoryOffset) noexcept;

  uint32_t translate(uint32_t imageAddress) override;
  uint32_t objectAddress(int label) override;

  static constexpr uint32_t kVariantExpected = 0;

 private:
  std::optional<CompileFailure> loadInto(ImageInput& input, uint32_t variant) noexcept;
  std::optional<CompileFailure> readDirectory(WordReader& directory) noexcept;
  std::optional<CompileFailure> readBody(ImageInput& input, uint32_t end) noexcept;
  std::optional<CompileFailure> readRecord(const std::vector<uint8_t>& record, uint32_t firstPage) noexcept;
  std::optional<CompileFailure> applyChains(uint32_t page, uint32_t size);
  // Applies a chain from location within the page; the location it goes on at in a later
  // page, 0 when it ends, or a failure.
  std::optional<CompileFailure> applyChain(uint32_t& location, uint32_t pageAddress, uint32_t size,
                                           uint32_t base, uint32_t limit, int mode, bool staticChain);

  ImageSystem system_;
  std::unique_ptr<CodeMemory> memory_;
  bool broken_ = false;  // an address or label of the directory named nothing

  uint32_t pageCount_ = 0;
  std::vector<uint32_t> pageTable_;
  std::vector<uint32_t> runOfPage_;  // per page: size of the run that starts there, or 0;
                                     // kInsideRun for a later page of a run
  struct Segment {
    uint32_t image;
    uint32_t size;
    uint32_t real;
  };
  std::vector<Segment> segments_;
  uint32_t dataSpan_ = 0;
  uint32_t largestSegment_ = 0;
  std::vector<uint32_t> labels_;
  std::unique_ptr<ImageObjectSection> section_;

  // The relocation heads of the current page group.
  std::vector<uint32_t> codeHeads_;
  std::vector<uint32_t> dataHeads_;
  std::vector<uint32_t> labelHeads_;
  std::vector<std::pair<uint32_t, uint32_t>> absolute_;  // {key, head}
  struct StaticChain {
    uint32_t base;   // the static the chain's unit starts at
    uint32_t limit;  // the end of its area
    uint32_t head;
  };
  std::vector<StaticChain> statics_;
  std::vector<uint8_t> page_;
};

}  // namespace compiler
