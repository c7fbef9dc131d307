#pragma once

// The writer of a compiled image file during an install-time compile (compile mode 1). It
// writes the header at once, each page group as its pages leave the window, then the data
// segments, all through one raw DEFLATE stream, and finally the directory, uncompressed,
// whose offset it patches into the header.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "compiler/image/image_block_writer.h"
#include "compiler/image/image_file.h"

namespace compiler {

class FileImageWriter final : public ImageBlockWriter {
 public:
  FileImageWriter(ImageOutput& output, uint32_t variant, const ImageSystem& system) noexcept;
  ~FileImageWriter() override;

  uint32_t pagesWritten() const noexcept { return pagesWritten_; }
  // {first page, size in bytes} of every multi-page run written.
  const std::vector<uint32_t>& runs() const noexcept { return runs_; }

 protected:
  void writePages(uint32_t count) override;
  uint8_t* newSegment(uint32_t size) override;
  void writeSegments() override;
  void writeDirectory() override;

 private:
  bool deflated(const void* bytes, uint32_t length);
  bool deflatedWord(uint32_t value);
  void ioFailure();

  ImageOutput& raw_;
  std::unique_ptr<DeflateOutput> deflate_;
  std::vector<uint32_t> runs_;
  uint32_t pagesWritten_ = 0;
  std::deque<std::vector<uint8_t>> segmentStorage_;
};

}  // namespace compiler
