#pragma once

// The page window that the block writers share. Code and data are placed at image addresses
// from 0x40000000 up, in pages of 8192 bytes; a window of 8 pages (64 KB) holds the pages
// still being written. A block opened for fewer than 8192 bytes never crosses a page; larger
// blocks start at a page boundary and span pages, which then form a run ("continues" bits).
// When the window is full, pages leave it at least 4 at a time and never in the middle of a
// run (retirePages: an image writer writes them to its file, the direct writer copies them
// into code memory). Blocks larger than a page that hold only data go to data segments at
// 0x50000000 up; static areas are counted, not placed. Each page collects the call sites of
// the code blocks that begin in it; its call-site map is written when the page leaves the
// window.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "compiler/image/call_site_map_builder.h"
#include "compiler/image/compiled_image.h"
#include "compiler/image/image_object_section.h"
#include "compiler/image/image_system.h"
#include "compiler/image/writer.h"

namespace compiler {

class CodeBlockWriter : public Writer {
 public:
  explicit CodeBlockWriter(const ImageSystem& system) noexcept;
  ~CodeBlockWriter() override;

  ImageObjectSection& objects() noexcept { return *section_; }
  const ImageSystem& system() const noexcept { return system_; }

  // --- CodeBuffer ---
  uint32_t beginCode(uint32_t owner, uint32_t size, uint32_t minimum) override;
  uint32_t codeLimit() override { return blockEnd_; }
  void endCode(uint32_t owner, uint32_t end) override;
  void putWord(uint32_t address, uint32_t value) override;
  uint32_t getWord(uint32_t address) override;
  void putReference(uint32_t address, uint32_t object) override;

  // --- CodeWriter ---
  uint32_t allocate(uint32_t owner, uint32_t size) override;
  int storeLabelRef(uint32_t location, int label) override;
  void addCallSite(uint32_t returnAddress, uint32_t bitmap) override;
  void addCallSitePooled(uint32_t returnAddress, const uint32_t* words, uint32_t count) override;

  // --- LayoutWriter ---
  void beginLink() override;
  void classCompiled(uint32_t classRecord) override;
  uint32_t allocateStatics(uint32_t classRecord, uint32_t bytes) override;
  uint32_t allocateRefStatics(uint32_t classRecord, uint32_t count) override;
  void putHalf(uint32_t address, uint16_t value) override;

  // --- Writer ---
  uint32_t allocateData(uint32_t owner, uint32_t size) override;
  void putByte(uint32_t address, uint8_t value) override;
  void writeBlock(uint32_t address, const void* source, uint32_t length) override;
  uint32_t allocateClassStates(uint32_t count) override;

  // --- The window, for the writers and their tests ---
  uint32_t top() const noexcept { return top_; }
  uint32_t windowBase() const noexcept { return windowBase_; }
  uint32_t pageFill(uint32_t windowPage) const noexcept { return fills_[windowPage]; }
  bool continues(uint32_t windowPage) const noexcept { return (continues_ >> windowPage & 1) != 0; }
  uint32_t referenceStaticsSize() const noexcept { return referenceStatics_; }
  uint32_t primitiveStaticsSize() const noexcept { return primitiveStatics_; }

  struct Segment {
    uint32_t address;   // image address
    uint32_t size;
    uint8_t* storage;   // where its bytes are written
  };
  const std::vector<Segment>& segments() const noexcept { return segments_; }

 protected:
  // A block was still open when a new one began: it is abandoned.
  virtual void closeOpenBlock() {}
  // The first `count` window pages leave the window.
  virtual void retirePages(uint32_t count) = 0;
  // Storage for a data segment of `size` bytes; null when there is no room.
  virtual uint8_t* newSegment(uint32_t size) = 0;
  // At the end of the image, after its last pages.
  virtual void writeSegments() {}
  virtual void writeExtraTables() {}
  // A reference to a label at location (kind: the branch bits of a chain word, 0 for a word).
  virtual void addLabelFixup(uint32_t location, int label, uint32_t kind) = 0;
  // Where bytes at an address below the window are kept, null when they cannot be reached.
  virtual uint8_t* belowWindow(uint32_t address, uint32_t length);
  // Told before bytes of the window are stored over.
  virtual void beforeStore(uint32_t /*address*/, uint32_t /*length*/) {}
  // An address sanity check (the direct writer's).
  virtual void checkAdr(uint32_t /*address*/, uint32_t /*length*/) {}

  // Where the bytes of [address, address + length) are kept: the window, below it, or a data
  // segment; null anywhere else.
  uint8_t* storageAt(uint32_t address, uint32_t length);
  const uint8_t* windowBytes() const noexcept { return window_.data(); }
  uint32_t windowPageOf(uint32_t address) const noexcept { return (address - windowBase_) >> 13; }
  // Window pages that hold anything (the top's page included when not at its start).
  uint32_t usedPages() const noexcept;
  // The last page of the run that window page i belongs to.
  uint32_t lastPageOfRun(uint32_t page) const noexcept;

  // The end of a compile: the call-site maps of every page, the object section's tables,
  // the last pages and the data segments.
  void closeImage();

  uint32_t blockStart() const noexcept { return blockStart_; }
  uint32_t blockEnd() const noexcept { return blockEnd_; }

 private:
  uint32_t beginBlock(uint32_t size, uint32_t minimum);
  void closeBlock(uint32_t end);
  void setTop(uint32_t address);
  void retire(uint32_t count);
  void queuePageMaps(uint32_t count);
  void writePendingMaps();
  uint32_t allocateSegment(uint32_t size);
  CallSiteMapBuilder* pageMap(uint32_t returnAddress);
  void storeBytes(uint32_t address, const void* source, uint32_t length);

  ImageSystem system_;
  uint32_t top_;
  uint32_t windowBase_;
  uint32_t blockStart_;
  uint32_t blockEnd_ = 0;  // 0: no block open
  std::array<uint32_t, kWindowPages> fills_{};
  uint32_t continues_ = 0;
  std::vector<uint8_t> window_;

  uint32_t dataTop_;
  std::vector<Segment> segments_;
  uint32_t referenceStatics_ = 0;
  uint32_t primitiveStatics_ = 0;

  std::array<std::unique_ptr<CallSiteMapBuilder>, kWindowPages> pageMaps_;
  struct PendingMap {
    std::unique_ptr<CallSiteMapBuilder> builder;
    uint32_t lastAddress;
  };
  std::deque<PendingMap> pendingMaps_;
  bool writingMaps_ = false;

  std::unique_ptr<ImageObjectSection> section_;
};

}  // namespace compiler
