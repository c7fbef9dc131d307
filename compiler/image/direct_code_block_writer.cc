/*
 * Writes compiled code straight into a CodeMemory instead of an image file. Image code-space pages
 * get real blocks on demand in ensurePages, and translate maps image addresses onto them and onto
 * data segments. retirePages copies window pages into their blocks as the window moves on. Label
 * fixups are threaded through the words they patch until finish resolves them, translates the
 * objects and installs them with ownership of the memory. If install is never reached, the
 * unique_ptr deletes the CodeMemory and its destructor releases every block.
 */
#include "compiler/image/direct_code_block_writer.h"

#include <cstring>

#include "compiler/image/branch_relocation.h"
#include "compiler/image/compiled_image.h"
#include "kernel/kernel.h"

namespace compiler {

namespace {

uint8_t* pointer(uint32_t address) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address)); }
// Image page number within the code space, e.g. 0x40006000 is page 3.
uint32_t imagePageOf(uint32_t address) { return (address - kCodeSpace) >> kImagePageShift; }

}  // namespace

DirectCodeBlockWriter::DirectCodeBlockWriter(const ImageSystem& system) noexcept
    : CodeBlockWriter(system), memory_(std::make_unique<CodeMemory>()) {}

DirectCodeBlockWriter::~DirectCodeBlockWriter() = default;

void DirectCodeBlockWriter::checkAdr(uint32_t address, uint32_t length) {
  // Stops the process when a range below the window is not wholly inside the code space, e.g.
  // window base 0x40004000, address 0x40003FF0, length 32. The 64-bit sum keeps the end from
  // wrapping.
  if (address < windowBase() && (address < kCodeSpace || uint64_t{address} + length > windowBase())) {
    Kernel::fatalError(kCheckAdrMessage);
  }
}

// --- Placement ---

bool DirectCodeBlockWriter::joinedToNext(uint32_t windowPage) const noexcept {
  if (continues(windowPage)) return true;
  // The open block spans pages that have no "continues" bits yet.
  if (blockEnd() > blockStart()) {
    const uint32_t first = windowPageOf(blockStart());
    const uint32_t last = windowPageOf(blockEnd() - 1);
    return windowPage >= first && windowPage < last;
  }
  return false;
}

void DirectCodeBlockWriter::ensurePages(uint32_t page) {
  const uint32_t windowFirst = imagePageOf(windowBase());
  while (pagesPlaced_ <= page && !failed()) {
    if (pagesPlaced_ < windowFirst) {  // cannot happen: pages are placed before they retire
      fail(CompileFailure::error("page left the window unplaced"));
      return;
    }
    uint32_t first = pagesPlaced_ - windowFirst;
    uint32_t last = first;
    while (last + 1 < kWindowPages && joinedToNext(last)) last++;
    // pageReal_ is indexed by image page number from the start of the code space and grows to hold
    // the whole run.
    if (pageReal_.size() < pagesPlaced_ + (last - first) + 1) pageReal_.resize(pagesPlaced_ + (last - first) + 1, 0);
    if (last == first) {
      uint32_t address = 0;
      // A lone page asks for a block of exactly one page, which the registry can serve from a page
      // kept by an earlier owner.
      if (!memory_->allocateBlocks(1, &address, kImagePageSize)) {
        fail(CompileFailure::codeMemory());
        return;
      }
      pageReal_[pagesPlaced_++] = address;
      continue;
    }
    // A run gets one block, its last page whole, so that later blocks in that page fit.
    const uint32_t address = memory_->allocate((last - first + 1) << kImagePageShift);
    if (address == kNoCodeBlock) {
      fail(CompileFailure::codeMemory());
      return;
    }
    // The pages of a run share one contiguous block, e.g. pages joined from 3 to 5 get a
    // 24576-byte block and page 4 lies 8192 bytes into it. A block of this size is not kept when
    // released.
    for (uint32_t k = first; k <= last; k++) pageReal_[pagesPlaced_++] = address + ((k - first) << kImagePageShift);
  }
}

uint32_t DirectCodeBlockWriter::translate(uint32_t address) {
  if (address == 0 || failed()) return 0;
  if (address >= kCodeSpace && address < kDataSpace) {
    // The end of the last used page stays in that page.
    if (address == top() && (address & kImagePageMask) == 0 && address > kCodeSpace) return translate(address - 1) + 1;
    const uint32_t page = imagePageOf(address);
    if (page >= pagesPlaced_) ensurePages(page);
    if (failed() || page >= pageReal_.size()) return 0;
    return pageReal_[page] + (address & kImagePageMask);
  }
  if (address >= kDataSpace && address < kStaticSpace) {
    for (const Segment& s : segments()) {
      // The <= lets an address just past a segment's end translate as a bound.
      if (address >= s.address && address - s.address <= s.size) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s.storage)) + (address - s.address);
      }
    }
  }
  // Static and other non-image addresses pass through unchanged.
  return address;
}

uint32_t DirectCodeBlockWriter::objectAddress(int label) { return label == 0 ? 0 : translate(labelValue(label)); }

void DirectCodeBlockWriter::retirePages(uint32_t count) {
  const uint32_t windowFirst = imagePageOf(windowBase());
  ensurePages(windowFirst + count - 1);
  for (uint32_t page = 0; page < count && !failed();) {
    const uint32_t last = std::min(lastPageOfRun(page), count - 1);
    // Copies whole pages of the run and only the filled part of its last page, e.g. pages 0 to 2
    // with 100 bytes in page 2 copy 16484 bytes in one write.
    const uint32_t size = ((last - page) << kImagePageShift) + pageFill(last);
    const uint32_t real = pageReal_[windowFirst + page];
    if (size != 0 && !memory_->write(real, windowBytes() + (page << kImagePageShift), size)) {
      fail(CompileFailure::error("code page outside its block"));
    }
    page = last + 1;
  }
}

uint8_t* DirectCodeBlockWriter::belowWindow(uint32_t address, uint32_t length) {
  checkAdr(address, length);
  const uint32_t real = translate(address);
  // Answers null when the translated range is not inside a block of this memory.
  return real != 0 && memory_->holds(real, length) ? pointer(real) : nullptr;
}

uint8_t* DirectCodeBlockWriter::newSegment(uint32_t size) {
  const uint32_t address = memory_->allocate(size);
  return address == kNoCodeBlock ? nullptr : pointer(address);
}

// --- Stores ---

void DirectCodeBlockWriter::putImageAddress(uint32_t location, uint32_t target, bool absolute) {
  if (failed()) return;
  if (isStaticAddress(target) && !absolute) return putStaticAddress(location, target);
  if (absolute || !isImageCodeOrData(target)) return putWord(location, target);
  // A code target below the window must already lie in the code space; data targets are translated
  // without this check.
  if (target < kDataSpace) checkAdr(target, 0);
  putWord(location, translate(target));
}

void DirectCodeBlockWriter::putStaticAddress(uint32_t location, uint32_t value) {
  if (failed()) return;
  if (isStaticAddress(value)) {
    const uint32_t area = (value - kStaticSpace) >> kStaticAreaShift;
    const uint32_t offset = value & kStaticOffsetMask;
    uint32_t base = 0;
    uint32_t size = 0;
    if (area == kReferenceStaticArea) {
      base = objects().referenceStatics();
      size = objects().referenceStaticsSize();
    } else if (area == kPrimitiveStaticArea) {
      base = objects().primitiveStatics();
      size = objects().primitiveStaticsSize();
    } else if (area == kClassStateArea) {
      base = objects().classStates();
      size = objects().classStatesSize();
    }
    // System static addresses stay offsets from the static base register; the other areas become
    // real addresses within the areas that objects() made.
    if (area != kSystemStaticArea) {
      // An address just past an area stays valid as a bound.
      if (base == 0 || offset > size) return fail(CompileFailure::error("static address outside its area"));
      value = base + offset;
    }
  }
  putWord(location, value);
}

void DirectCodeBlockWriter::putBranch(uint32_t location, uint32_t instruction, bool absolute) {
  if (failed()) return;
  const uint32_t target = branchTarget(location, instruction);
  const uint32_t realTarget = absolute || target < kCodeSpace || target >= kDataSpace ? target : translate(target);
  // The branch is encoded between the real addresses of location and target, so the image distance
  // plays no part; a real distance out of range fails with the branch-too-far message.
  const std::optional<uint32_t> branch = encodeBranch(translate(location), realTarget, branchKind(instruction));
  if (!branch) return fail(CompileFailure::codeMemory(kBranchTooFar));
  putWord(location, *branch);
}

void DirectCodeBlockWriter::addLabelFixup(uint32_t location, int label, uint32_t) {
  if (failed() || label <= 0) return;
  const size_t index = static_cast<size_t>(label);
  // Grows by a factor of 4 so that rising label numbers do not resize on every fixup.
  if (index >= pendingHeads_.size()) pendingHeads_.resize(4 * index, 0);
  // The word keeps the previous chain head, and the location becomes the new head; the 0 of a
  // fresh head ends the chain.
  putWord(location, pendingHeads_[index]);
  pendingHeads_[index] = location;
}

void DirectCodeBlockWriter::resolveLabelChains() {
  for (size_t label = 1; label < pendingHeads_.size() && !failed(); label++) {
    const uint32_t value = objectAddress(static_cast<int>(label));
    for (uint32_t at = pendingHeads_[label]; at != 0 && !failed();) {
      // The link to the next word is read before the word is overwritten with the label's value.
      const uint32_t next = getWord(at);
      putWord(at, value);
      at = next;
    }
  }
  pendingHeads_.clear();
}

// --- Link and finish ---

void DirectCodeBlockWriter::beginLink() {
  CodeBlockWriter::beginLink();
  if (failed()) return;
  // Makes the static areas here, because putStaticAddress needs their real bases.
  if (auto failure = objects().makeStaticAreas()) fail(*failure);
}

uint32_t DirectCodeBlockWriter::allocateClassStates(uint32_t count) {
  const uint32_t address = CodeBlockWriter::allocateClassStates(count);
  if (address == 0) return 0;
  if (auto failure = objects().makeClassStates()) {
    fail(*failure);
    return 0;
  }
  return address;
}

void DirectCodeBlockWriter::finish() {
  if (failed()) return;
  closeImage();
  if (failed()) return;
  resolveLabelChains();
  if (failed()) return;
  // Each step runs only while nothing has failed: label chains are resolved after the image is
  // closed, and objects are translated before install takes the memory.
  objects().translateInPlace(*this);
  if (failed()) return;
  if (auto failure = objects().install(std::move(memory_))) {
    fail(*failure);
    return;
  }
  // Set only after install succeeds; memory_ no longer holds the CodeMemory once install has taken
  // it.
  installed_ = true;
}

}  // namespace compiler
