/*
 * Places compiled code and data in a sliding window of image pages and serves the writer
 * interfaces from it. beginBlock finds room for each block, retiring the oldest pages when the
 * window is full. closeBlock records how full each page is and which pages run into the next.
 * retire shifts the window down and queues each retired page's call-site map; the map is written
 * back through this same writer. Stores reach the window, the pages below it or a data segment
 * through storageAt, while static areas are only counted.
 */
#include "compiler/image/code_block_writer.h"

#include <algorithm>
#include <cstring>

#include "compiler/image/compiled_image.h"
#include "compiler/loader/loaded_class.h"
#include "kernel/heap.h"
#include "kernel/object_layout.h"
#include "romimage/layout/rom_string.h"
#include "romimage/tables/call_site_map.h"

namespace compiler {

namespace {

namespace rom = zarn::romimage;

constexpr uint32_t kSegmentThreshold = kImagePageSize;  // allocateData above this: a segment
constexpr uint32_t kLargestBlock = kWindowBytes;
// When the window is full and more than four pages are in use, at least this many pages leave at
// once.
constexpr uint32_t kMinimumRetirement = 4;
// With fewer pages than this in use, a retirement takes all of them.
constexpr uint32_t kAllRetiredBelow = 5;

uint32_t align4(uint32_t value) { return (value + 3) & ~3u; }
uint32_t nextPage(uint32_t address) { return (address + kImagePageMask) & ~kImagePageMask; }

}  // namespace

CodeBlockWriter::CodeBlockWriter(const ImageSystem& system) noexcept
    : system_(system),
      top_(kCodeSpace),
      windowBase_(kCodeSpace),
      blockStart_(kCodeSpace),
      window_(kWindowBytes, 0),
      dataTop_(kDataSpace),
      section_(std::make_unique<ImageObjectSection>(*this, system)) {}

CodeBlockWriter::~CodeBlockWriter() = default;

// --- Blocks ---

uint32_t CodeBlockWriter::usedPages() const noexcept { return (top_ - windowBase_ + kImagePageMask) >> kImagePageShift; }

uint32_t CodeBlockWriter::lastPageOfRun(uint32_t page) const noexcept {
  while (page + 1 < kWindowPages && continues(page)) page++;
  return page;
}

// A block under a page (minimum below kImagePageSize) never crosses a page: with top_ at page
// offset 8000, size 400 and minimum 100, room is 192, so the block gets those 192 bytes. A larger
// minimum starts at a page boundary and gets exactly minimum bytes. On failure blockEnd_ stays 0
// and top_ is returned.
uint32_t CodeBlockWriter::beginBlock(uint32_t size, uint32_t minimum) {
  if (blockEnd_ != 0) {
    closeOpenBlock();
    blockEnd_ = 0;
    blockStart_ = top_;
  }
  for (;;) {
    if (failed()) break;
    const uint32_t room = kImagePageSize - (top_ & kImagePageMask);
    if (room >= size) {
      blockStart_ = top_;
      blockEnd_ = top_ + size;
      top_ = blockEnd_;
      return blockStart_;
    }
    if (minimum < kImagePageSize) {
      minimum = std::min(minimum, size);
      if (room >= minimum) {
        blockStart_ = top_;
        blockEnd_ = top_ + std::min(size, room);
        top_ = blockEnd_;
        return blockStart_;
      }
      if (windowPageOf(top_) + 1 < kWindowPages) {
        blockStart_ = nextPage(top_);
        blockEnd_ = blockStart_ + std::min(size, kImagePageSize);
        top_ = blockEnd_;
        return blockStart_;
      }
      // No later page is left in the window; retire takes at least four pages here, or all of them
      // when fewer than five are in use.
      retire(1);
      continue;
    }
    if (minimum > kLargestBlock) {
      fail(CompileFailure::codeMemory());
      break;
    }
    if (room < kImagePageSize) top_ = nextPage(top_);
    const uint32_t free = kWindowBytes - (top_ - windowBase_);
    if (top_ - windowBase_ <= kWindowBytes && free >= minimum) {
      blockStart_ = top_;
      blockEnd_ = top_ + minimum;
      top_ = blockEnd_;
      return blockStart_;
    }
    // Retires the whole pages that are still short, rounded up.
    const uint32_t missing = minimum - std::min(free, minimum);
    retire((missing + kImagePageMask) >> kImagePageShift);
  }
  blockStart_ = top_;
  blockEnd_ = 0;
  return top_;
}

// A block ending at windowBase_ + 8202 and starting at windowBase_ fills page 0 (8192, continues
// bit set) and leaves page 1 with a fill of align4(8202) - 8192 = 12.
void CodeBlockWriter::closeBlock(uint32_t end) {
  checkAdr(end, 0);
  if (end < blockStart_ || end > blockEnd_) end = std::clamp(end, blockStart_, blockEnd_);
  const uint32_t first = windowPageOf(blockStart_);
  const uint32_t last = end > blockStart_ ? windowPageOf(end - 1) : first;
  for (uint32_t page = first; page < last && page < kWindowPages; page++) {
    fills_[page] = kImagePageSize;
    continues_ |= 1u << page;
  }
  if (last < kWindowPages) fills_[last] = align4(end) - (windowBase_ + (last << kImagePageShift));
  // Only the most recent block can give back its unused tail; top_ then moves down to the
  // word-aligned end.
  if (blockEnd_ == top_) {
    blockEnd_ = 0;
    setTop(align4(end));
  } else {
    blockEnd_ = 0;
    blockStart_ = top_;
  }
}

void CodeBlockWriter::setTop(uint32_t address) {
  top_ = address;
  blockStart_ = address;
  const uint32_t page = windowPageOf(address);
  // An address past the window retires enough pages to make its page the window's last.
  if (page >= kWindowPages) retire(page - (kWindowPages - 1));
}

void CodeBlockWriter::retire(uint32_t count) {
  const uint32_t used = usedPages();
  if (used == 0) return;
  count = used < kAllRetiredBelow ? used : std::max(count, kMinimumRetirement);
  count = std::min(count, used);
  // Extends the count to the end of a run, so that a block spanning pages never leaves the window
  // in part: with 6 pages in use, a count of 1 becomes 4, and then 5 if page 3 continues into page
  // 4.
  count = lastPageOfRun(count - 1) + 1;
  retirePages(count);
  // Runs before the shift, because pageMaps_ is indexed by window page and lastAddress is taken
  // from the current windowBase_.
  queuePageMaps(count);

  const uint32_t shift = count << kImagePageShift;
  std::memmove(window_.data(), window_.data() + shift, kWindowBytes - shift);
  std::memset(window_.data() + (kWindowBytes - shift), 0, shift);
  for (uint32_t page = 0; page < kWindowPages; page++) {
    const uint32_t from = page + count;
    fills_[page] = from < kWindowPages ? fills_[from] : 0;
    pageMaps_[page] = from < kWindowPages ? std::move(pageMaps_[from]) : nullptr;
  }
  continues_ >>= count;
  windowBase_ += shift;
  if (top_ < windowBase_) {
    top_ = windowBase_;
    blockStart_ = windowBase_;
  }
  // Runs after the window has moved, since writing a map allocates through beginBlock in the
  // shifted window.
  writePendingMaps();
}

void CodeBlockWriter::queuePageMaps(uint32_t count) {
  for (uint32_t page = 0; page < count && page < kWindowPages; page++) {
    if (pageMaps_[page] == nullptr || pageMaps_[page]->empty()) continue;
    const uint32_t last = windowBase_ + ((page + 1) << kImagePageShift) - 1;
    pendingMaps_.push_back({std::move(pageMaps_[page]), last});
  }
}

void CodeBlockWriter::writePendingMaps() {
  // Writing a map can allocate, retire pages and get here again; the guard makes the nested call
  // return and leaves its queued maps for this loop to drain.
  if (writingMaps_) return;
  writingMaps_ = true;
  while (!pendingMaps_.empty() && !failed()) {
    PendingMap pending = std::move(pendingMaps_.front());
    pendingMaps_.pop_front();
    pending.builder->coverPage(pending.lastAddress);
    const uint32_t map = pending.builder->write(*this, 0);
    if (map != 0) section_->addMap(map);
  }
  writingMaps_ = false;
}

CallSiteMapBuilder* CodeBlockWriter::pageMap(uint32_t returnAddress) {
  checkAdr(returnAddress, 0);
  // While a block is open its call sites go to the map of the page it began in, even when the
  // return address lies in a later page of its run.
  const uint32_t page = windowPageOf(blockEnd_ != 0 ? blockStart_ : returnAddress);
  if (page >= kWindowPages) return nullptr;
  // A page's map may take at most one page of bytes; addEntry and addPooled refuse entries beyond
  // that.
  if (pageMaps_[page] == nullptr) pageMaps_[page] = std::make_unique<CallSiteMapBuilder>(kImagePageSize);
  return pageMaps_[page].get();
}

void CodeBlockWriter::closeImage() {
  for (uint32_t page = 0; page < kWindowPages; page++) {
    if (pageMaps_[page] == nullptr || pageMaps_[page]->empty()) continue;
    const uint32_t last = windowBase_ + ((page + 1) << kImagePageShift) - 1;
    pendingMaps_.push_back({std::move(pageMaps_[page]), last});
  }
  writePendingMaps();
  section_->writeTables();
  writeExtraTables();
  while (!failed() && usedPages() != 0) retire(usedPages());
  if (!failed()) writeSegments();
}

// --- Space ---

uint32_t CodeBlockWriter::beginCode(uint32_t, uint32_t size, uint32_t minimum) {
  if (failed()) {
    blockStart_ = top_;
    // A failed writer hands out an empty block: codeLimit() equals its start, and endCode only
    // clears it.
    blockEnd_ = top_;
    return top_;
  }
  return beginBlock(size, minimum);
}

void CodeBlockWriter::endCode(uint32_t, uint32_t end) {
  if (blockEnd_ == 0) return;
  if (failed()) {
    blockEnd_ = 0;
    return;
  }
  closeBlock(end);
}

uint32_t CodeBlockWriter::allocate(uint32_t, uint32_t size) {
  if (failed()) return 0;
  // With minimum equal to size, the block is exactly size bytes or nothing, and it is closed at
  // once.
  const uint32_t start = beginBlock(size, size);
  if (failed() || blockEnd_ == 0) return 0;
  closeBlock(start + size);
  return failed() ? 0 : start;
}

uint32_t CodeBlockWriter::allocateSegment(uint32_t size) {
  const uint32_t address = dataTop_;
  // The 64-bit sum keeps a large size from wrapping past the end of the data space.
  if (uint64_t{address} + size > kStaticSpace) {
    fail(CompileFailure::codeMemory());
    return 0;
  }
  uint8_t* storage = newSegment(size);
  if (storage == nullptr) {
    fail(CompileFailure::codeMemory());
    return 0;
  }
  dataTop_ += align4(size);
  segments_.push_back({address, size, storage});
  return address;
}

uint32_t CodeBlockWriter::allocateData(uint32_t owner, uint32_t size) {
  if (failed()) return 0;
  // Blocks larger than a page go to a segment of their own instead of the page window.
  return size > kSegmentThreshold ? allocateSegment(size) : allocate(owner, size);
}

uint32_t CodeBlockWriter::allocateStatics(uint32_t, uint32_t bytes) {
  if (failed()) return 0;
  // Primitive statics are only counted: each request takes a word-aligned offset from the
  // primitive static area's base.
  if (uint64_t{primitiveStatics_} + align4(bytes) > kStaticAreaSize) {
    fail(CompileFailure::codeMemory());
    return 0;
  }
  const uint32_t address = staticAreaBase(kPrimitiveStaticArea) + primitiveStatics_;
  primitiveStatics_ += align4(bytes);
  return address;
}

uint32_t CodeBlockWriter::allocateRefStatics(uint32_t, uint32_t count) {
  if (failed()) return 0;
  // Each reference static takes one word.
  if (uint64_t{referenceStatics_} + 4 * uint64_t{count} > kStaticAreaSize) {
    fail(CompileFailure::codeMemory());
    return 0;
  }
  const uint32_t address = staticAreaBase(kReferenceStaticArea) + referenceStatics_;
  referenceStatics_ += 4 * count;
  return address;
}

uint32_t CodeBlockWriter::allocateClassStates(uint32_t count) {
  if (failed()) return 0;
  if (count > kStaticAreaSize) {
    fail(CompileFailure::codeMemory());
    return 0;
  }
  // The class-state area is sized rather than counted, so every call returns the same base.
  section_->setClassStateSize(count);
  return staticAreaBase(kClassStateArea);
}

// Hands the statics totals to the object section, so every allocateStatics and allocateRefStatics
// call has to come first.
void CodeBlockWriter::beginLink() { section_->setStaticSizes(primitiveStatics_, referenceStatics_); }

void CodeBlockWriter::classCompiled(uint32_t classRecord) { section_->registerClass(classRecord); }

// --- Stores ---

uint8_t* CodeBlockWriter::belowWindow(uint32_t, uint32_t) { return nullptr; }

uint8_t* CodeBlockWriter::storageAt(uint32_t address, uint32_t length) {
  // The bounds are compared in 64 bits so that address + length cannot wrap into the window.
  if (address >= windowBase_ && uint64_t{address} + length <= uint64_t{windowBase_} + kWindowBytes) {
    return window_.data() + (address - windowBase_);
  }
  if (address >= kCodeSpace && address < windowBase_) return belowWindow(address, length);
  if (address >= kDataSpace && address < dataTop_) {
    for (const Segment& s : segments_) {
      if (address >= s.address && uint64_t{address} + length <= uint64_t{s.address} + s.size) {
        return s.storage + (address - s.address);
      }
    }
  }
  return nullptr;
}

void CodeBlockWriter::storeBytes(uint32_t address, const void* source, uint32_t length) {
  if (failed()) return;
  beforeStore(address, length);
  uint8_t* to = storageAt(address, length);
  if (to == nullptr) {
    fail(CompileFailure::error("store outside the image's open pages"));
    return;
  }
  std::memcpy(to, source, length);
}

void CodeBlockWriter::putWord(uint32_t address, uint32_t value) { storeBytes(address, &value, 4); }

void CodeBlockWriter::putHalf(uint32_t address, uint16_t value) { storeBytes(address, &value, 2); }

void CodeBlockWriter::putByte(uint32_t address, uint8_t value) { storeBytes(address, &value, 1); }

void CodeBlockWriter::writeBlock(uint32_t address, const void* source, uint32_t length) {
  if (length != 0) storeBytes(address, source, length);
}

uint32_t CodeBlockWriter::getWord(uint32_t address) {
  const uint8_t* from = storageAt(address, 4);
  uint32_t value = 0;
  // An address that no storage holds reads as 0 and does not fail the writer.
  if (from != nullptr) std::memcpy(&value, from, 4);
  return value;
}

void CodeBlockWriter::putReference(uint32_t address, uint32_t object) {
  if (failed()) return;
  // Null and ROM heap objects are stored as their plain address.
  if (object == 0 || Heap::isRomObject(object)) {
    putWord(address, object);
    return;
  }
  // A string that the object section has not labelled and whose romMark is set is also stored
  // directly.
  if (section_->labelOf(object) == 0 && ObjectLayout::classOf(object) == system_.stringClass) {
    const rom::RomString& s = *rom::pointerTo<rom::RomString>(object);
    if (s.romMark != 0) {
      putWord(address, object);  // a string of the ROM image proper
      return;
    }
  }
  section_->writeReference(address, object);
}

int CodeBlockWriter::storeLabelRef(uint32_t location, int label) {
  // Label 0 asks for a new label, which is returned so that the caller can place it later.
  if (label == 0) label = newLabel();
  if (!failed()) addLabelFixup(location, label, 0);
  return label;
}

// --- Call sites ---

void CodeBlockWriter::addCallSite(uint32_t returnAddress, uint32_t bitmap) {
  if (failed()) return;
  CallSiteMapBuilder* map = pageMap(returnAddress);
  // A page outside the window, or a map that refuses the entry, fails the whole writer with
  // codeMemory.
  if (map == nullptr || !map->addEntry(returnAddress, rom::inlineDescriptor(bitmap))) {
    fail(CompileFailure::codeMemory());
  }
}

void CodeBlockWriter::addCallSitePooled(uint32_t returnAddress, const uint32_t* words, uint32_t count) {
  if (failed()) return;
  CallSiteMapBuilder* map = pageMap(returnAddress);
  if (map == nullptr || !map->addPooled(returnAddress, words, count)) fail(CompileFailure::codeMemory());
}

}  // namespace compiler
