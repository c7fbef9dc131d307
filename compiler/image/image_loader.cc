/*
 * Loads a compiled image into a new CodeMemory in three stages. readHeader checks the fixed header
 * against the running ROM image and the variant. readDirectory, reading from the directory at the
 * end of the file, allocates a block for each page, each run of pages and each data segment, and
 * fills the page table, segment list and label addresses. readBody then reads the body through
 * InflateInput one page group at a time: a relocation record first, whose chains applyChains
 * follows through each page buffer before the page is written to its block, and the data segments
 * after the last group. The loader also serves as the AddressTranslator, which sets broken_ rather
 * than failing when an address or label names nothing; the section's install runs only after every
 * step has succeeded.
 */
#include "compiler/image/image_loader.h"

#include <algorithm>
#include <cstring>

#include "compiler/image/branch_relocation.h"
#include "compiler/image/compiled_image.h"
#include "compiler/image/image_words.h"

namespace compiler {

namespace {

// No image that this system writes comes near these.
constexpr uint32_t kMaxPages = kCodeMemoryBytes / kImagePageSize;
// readBody checks each record length against this cap before allocating a buffer for the record.
constexpr uint32_t kMaxRecordBytes = 1u << 24;
// Marks every page of a run after its first, so a single-page block cannot start on one.
constexpr uint32_t kInsideRun = 0xFFFFFFFF;
// codeHeads_ keeps one head per relocation unit, and there are this many units in each page.
constexpr uint32_t kCodeUnitsPerPage = kImagePageSize >> kRelocationUnitShift;

// How applyChain turns a chain target into a value: kMapped translates an image address, kLabelled
// looks up a label number, and kAbsolute uses the target as it is.
enum ChainMode { kMapped, kLabelled, kAbsolute };

// Image address of a page in code space: page 2 starts at kCodeSpace + 2 * kImagePageSize.
uint32_t pageAddress(uint32_t page) { return kCodeSpace + (page << kImagePageShift); }

// Loops because a read may return fewer bytes than asked for; a negative count is an I/O failure,
// and 0 before the end is an end-of-file failure.
std::optional<CompileFailure> readFully(ImageInput& input, uint8_t* bytes, uint32_t length) {
  while (length != 0) {
    const int32_t n = input.read(bytes, length);
    if (n < 0) return CompileFailure::io("");
    if (n == 0) return CompileFailure::endOfFile();
    bytes += n;
    length -= static_cast<uint32_t>(n);
  }
  return std::nullopt;
}

std::optional<CompileFailure> readWord(InflateInput& in, uint32_t& value) {
  uint8_t bytes[4];
  if (auto failure = in.readFully(bytes, 4)) return failure;
  value = wordAt(bytes);
  return std::nullopt;
}

}  // namespace

ImageLoader::ImageLoader(const ImageSystem& system) noexcept : system_(system) {}

ImageLoader::~ImageLoader() = default;

std::optional<CompileFailure> ImageLoader::readHeader(ImageInput& input, uint32_t variant,
                                                      uint32_t& directoryOffset) noexcept {
  uint8_t header[kImageHeaderBytes];
  // The header is always read from offset 0, wherever the input was left.
  if (!input.seek(0)) return CompileFailure::io("");
  if (auto failure = readFully(input, header, kImageHeaderBytes)) return failure;
  WordReader words({header, kImageHeaderBytes});
  if (words.next() != kImageMagic) return CompileFailure::imageFormat(kBadMagic);
  const uint32_t romId = words.next();
  const uint32_t romHeader = words.next();
  // An image is tied to one ROM image: both its id and its header word must equal those of the
  // running system.
  if (romId != system_.romImageId || romHeader != system_.romImageHeader) {
    return CompileFailure::imageFormat(kOtherRomImage);
  }
  if (words.next() != variant) return CompileFailure::imageFormat(kOtherVariant);
  words.next();  // the fixed word
  words.next();  // the page size
  // The offset is returned unchecked; loadInto bounds it by the header size and the file length.
  directoryOffset = words.next();
  return std::nullopt;
}

std::optional<CompileFailure> ImageLoader::load(ImageInput& input, uint32_t variant) noexcept {
  std::optional<CompileFailure> failure = loadInto(input, variant);
  if (failure) {
    // A failed load leaves nothing: its blocks go back, its static areas are dropped.
    section_.reset();
    memory_.reset();
  }
  return failure;
}

std::optional<CompileFailure> ImageLoader::loadInto(ImageInput& input, uint32_t variant) noexcept {
  uint32_t directoryOffset = 0;
  if (auto failure = readHeader(input, variant, directoryOffset)) return failure;
  const uint32_t length = input.length();
  // The directory runs from its offset to the end of the file, so an offset inside the header or
  // past the file length leaves no valid directory.
  if (directoryOffset < kImageHeaderBytes || directoryOffset > length) return CompileFailure::corrupt();

  std::vector<uint8_t> directory(length - directoryOffset);
  if (!input.seek(directoryOffset)) return CompileFailure::io("");
  if (auto failure = readFully(input, directory.data(), static_cast<uint32_t>(directory.size()))) return failure;
  WordReader words(directory);

  // A fresh code memory for each load. readDirectory allocates every block in it, and load drops
  // it if a step fails before install takes it.
  memory_ = std::make_unique<CodeMemory>();
  // The directory must be read first: readBody relies on the page table, the run sizes, the
  // segments and the section whose static areas it relocates against.
  if (auto failure = readDirectory(words)) return failure;
  if (auto failure = readBody(input, directoryOffset)) return failure;
  // The section is moved out of section_, so the loader keeps nothing of an installed image; the
  // code memory is passed into install.
  std::unique_ptr<ImageObjectSection> section = std::move(section_);
  return section->install(std::move(memory_));
}

// --- Directory ---

uint32_t ImageLoader::translate(uint32_t address) {
  // Image address 0 stands for null and stays 0 without marking the load broken.
  if (address == 0) return 0;
  if (address >= kCodeSpace && address < kDataSpace) {
    // Code addresses map page by page: the page's block plus the offset inside the page.
    const uint32_t page = (address - kCodeSpace) >> kImagePageShift;
    if (page < pageCount_) return pageTable_[page] + (address & kImagePageMask);
  } else if (address >= kDataSpace && address < kStaticSpace) {
    // Segments ascend by image address, so scanning from the last finds the one starting at or
    // below the address. Its end counts as inside: a 10-byte segment accepts offsets 0 to 10.
    for (auto s = segments_.rbegin(); s != segments_.rend(); ++s) {
      if (s->image <= address) {
        if (address - s->image <= s->size) return s->real + (address - s->image);
        break;
      }
    }
  }
  // An address that maps nowhere sets broken_ instead of failing, so callers check broken_ after a
  // batch of translations.
  broken_ = true;
  return 0;
}

uint32_t ImageLoader::objectAddress(int label) {
  // labels_ holds labels 1 to labelCount; slot 0 is filler, and 0 or a negative label is never
  // valid.
  if (label > 0 && static_cast<size_t>(label) < labels_.size()) return labels_[static_cast<size_t>(label)];
  broken_ = true;
  return 0;
}

std::optional<CompileFailure> ImageLoader::readDirectory(WordReader& in) noexcept {
  pageCount_ = in.next();
  // Bounds the page count by code memory before the per-page tables are sized.
  if (!in.ok() || pageCount_ > kMaxPages) return CompileFailure::corrupt();
  pageTable_.assign(pageCount_, 0);
  runOfPage_.assign(pageCount_, 0);

  // Runs of pages that share one block, then the single pages between them.
  const uint32_t runWords = in.next();
  // Runs come as pairs of first page and size in bytes, so the word count must be even and fit in
  // what remains of the directory.
  if (!in.ok() || runWords % 2 != 0 || runWords > in.remaining() / 4) return CompileFailure::corrupt();
  std::vector<uint32_t> runs(runWords);
  for (uint32_t& word : runs) word = in.next();
  // The sentinel pair (pageCount_, 0) makes the loop also allocate the single pages after the last
  // run.
  runs.push_back(pageCount_);
  runs.push_back(0);
  uint32_t cursor = 0;
  for (size_t i = 0; i < runs.size(); i += 2) {
    const uint32_t first = runs[i];
    const uint32_t size = runs[i + 1];
    // Runs must ascend without overlapping: each starts at or after the cursor, which lies past
    // the previous run.
    if (first < cursor || first > pageCount_) return CompileFailure::corrupt();
    // The pages between the cursor and this run get one page-sized block each, written straight
    // into the page table.
    if (first > cursor && !memory_->allocateBlocks(first - cursor, &pageTable_[cursor], kImagePageSize)) {
      return CompileFailure::codeMemory();
    }
    cursor = first;
    if (size == 0) continue;
    // Pages covered by the run, rounded up: with 4096-byte pages, 10000 bytes cover 3 pages,
    // mapped at block, block + 4096 and block + 8192.
    const uint32_t pages = (size + kImagePageMask) >> kImagePageShift;
    // A run must be longer than one page and must end within the image's pages.
    if (size <= kImagePageSize || pages > pageCount_ - first) return CompileFailure::corrupt();
    const uint32_t block = memory_->allocate(size);
    if (block == kNoCodeBlock) return CompileFailure::codeMemory();
    for (uint32_t k = 0; k < pages; k++) {
      pageTable_[first + k] = block + (k << kImagePageShift);
      // The first page records the run size, which the body must repeat for this block.
      runOfPage_[first + k] = k == 0 ? size : kInsideRun;
    }
    cursor = first + pages;
  }

  // Data segments, one after another from the start of the data space.
  const uint32_t segmentCount = in.next();
  // Each segment takes two words, which bounds the count by what remains.
  if (!in.ok() || segmentCount > in.remaining() / 8) return CompileFailure::corrupt();
  uint32_t expected = kDataSpace;
  for (uint32_t k = 0; k < segmentCount; k++) {
    const uint32_t image = in.next();
    const uint32_t size = in.next();
    // Segments must follow one another from kDataSpace without gaps, be non-empty, and end before
    // the static space.
    if (image != expected || size == 0 || size > kCodeMemoryBytes || size > kStaticSpace - image) {
      return CompileFailure::corrupt();
    }
    const uint32_t real = memory_->allocate(size);
    if (real == kNoCodeBlock) return CompileFailure::codeMemory();
    segments_.push_back({image, size, real});
    // The next segment starts at this one's end rounded up to a word: a 10-byte segment at
    // kDataSpace puts the next one at kDataSpace + 12.
    expected = image + ((size + 3) & ~3u);
    // dataSpan_ reaches the end of the last segment and sizes dataHeads_; largestSegment_ sizes
    // the buffer that segments are read into.
    dataSpan_ = image + size - kDataSpace;
    largestSegment_ = std::max(largestSegment_, size);
  }

  const uint32_t labelCount = in.next();
  if (!in.ok() || labelCount > in.remaining() / 4) return CompileFailure::corrupt();
  // One slot more than the label count, so label numbers index the vector directly.
  labels_.assign(labelCount + 1, 0);
  // Labels are translated now, which needs the pages and segments set up above; a label that names
  // nothing sets broken_.
  for (uint32_t label = 1; label <= labelCount; label++) labels_[label] = translate(in.next());

  // The section comes last because its bucket labels and table addresses go through translate and
  // objectAddress on this loader.
  if (auto failure = ImageObjectSection::readFrom(in, *this, system_, section_)) return failure;
  // A single check of broken_ covers every translation made while reading the directory.
  if (broken_) return CompileFailure::corrupt();
  return std::nullopt;
}

// --- Body ---

std::optional<CompileFailure> ImageLoader::readBody(ImageInput& input, uint32_t end) noexcept {
  // The body lies between the header and the directory.
  InflateInput in(input, kImageHeaderBytes, end);
  // One buffer serves both pages and segments, so it takes the larger of the two sizes.
  page_.assign(std::max(kImagePageSize, largestSegment_), 0);
  // Head tables are sized by key range, one entry per relocation unit of the code pages, of the
  // data span and of the label numbers, each with one spare entry.
  codeHeads_.assign(pageCount_ * kCodeUnitsPerPage + 1, 0);
  dataHeads_.assign((dataSpan_ >> kRelocationUnitShift) + 1, 0);
  labelHeads_.assign(((labels_.size()) >> kRelocationUnitShift) + 1, 0);

  uint32_t page = 0;
  // Each pass reads one group: a relocation record, then the blocks whose pages that record
  // covers.
  while (page < pageCount_) {
    uint32_t recordLength = 0;
    if (auto failure = readWord(in, recordLength)) return failure;
    if (recordLength > kMaxRecordBytes || recordLength % 4 != 0) return CompileFailure::corrupt();
    std::vector<uint8_t> record(recordLength);
    if (auto failure = in.readFully(record.data(), recordLength)) return failure;
    // The record is parsed before its pages because its heads are applied as each page is read.
    if (auto failure = readRecord(record, page)) return failure;

    uint32_t blocks = 0;
    if (auto failure = readWord(in, blocks)) return failure;
    // A group holds at least one block, and no more blocks than there are pages left.
    if (blocks == 0 || blocks > pageCount_ - page) return CompileFailure::corrupt();
    for (uint32_t b = 0; b < blocks; b++) {
      uint32_t size = 0;
      if (auto failure = readWord(in, size)) return failure;
      if (page >= pageCount_) return CompileFailure::corrupt();
      // A block is one page, or a whole run the directory announced.
      const bool run = size > kImagePageSize;
      // A run block must start where the directory placed a run of exactly that size; a
      // single-page block must not fall on any page of a run.
      if (run ? runOfPage_[page] != size : runOfPage_[page] != 0) return CompileFailure::corrupt();
      // A block is read a page at a time: a 10000-byte run with 4096-byte pages arrives as 4096,
      // 4096 and 1808 bytes. A block of size 0 still takes a page and writes nothing.
      do {
        const uint32_t n = std::min(kImagePageSize, size);
        if (page >= pageCount_) return CompileFailure::corrupt();
        if (auto failure = in.readFully(page_.data(), n)) return failure;
        // Chains are applied in the buffer before the copy, so code memory only ever receives
        // relocated words.
        if (auto failure = applyChains(page, n)) return failure;
        if (n != 0 && !memory_->write(pageTable_[page], page_.data(), n)) return CompileFailure::corrupt();
        page++;
        size -= n;
      } while (size != 0);
    }
    // Every chain of the group lies in its pages.
    for (const auto* heads : {&codeHeads_, &dataHeads_, &labelHeads_}) {
      // A head still non-zero names a chain that did not end within the group's pages.
      if (std::any_of(heads->begin(), heads->end(), [](uint32_t h) { return h != 0; })) return CompileFailure::corrupt();
    }
    for (const auto& [key, head] : absolute_) {
      if (head != 0) return CompileFailure::corrupt();
    }
    for (const StaticChain& chain : statics_) {
      if (chain.head != 0) return CompileFailure::corrupt();
    }
  }

  // Segments follow all pages in directory order, each preceded by its size, which must match the
  // directory.
  for (const Segment& s : segments_) {
    uint32_t size = 0;
    if (auto failure = readWord(in, size)) return failure;
    if (size != s.size) return CompileFailure::corrupt();
    if (auto failure = in.readFully(page_.data(), size)) return failure;
    if (!memory_->write(s.real, page_.data(), size)) return CompileFailure::corrupt();
  }
  // The buffer is released once the body has been read.
  page_.clear();
  page_.shrink_to_fit();
  return std::nullopt;
}

std::optional<CompileFailure> ImageLoader::readRecord(const std::vector<uint8_t>& record,
                                                      uint32_t firstPage) noexcept {
  WordReader in(record);
  // Heads must be word-aligned and lie between the group's first page and the end of the code
  // pages.
  const uint32_t low = pageAddress(firstPage);
  const uint32_t high = pageAddress(pageCount_);
  auto validHead = [&](uint32_t head) { return head >= low && head < high && (head & 3) == 0; };

  // Code, data and label heads are keyed by unit or label group; each table is cleared so that no
  // head carries over from the previous group.
  for (auto* heads : {&codeHeads_, &dataHeads_, &labelHeads_}) {
    std::fill(heads->begin(), heads->end(), 0);
    const uint32_t count = in.next();
    // Key and head pairs take two words each.
    if (!in.ok() || count > in.remaining() / 8) return CompileFailure::corrupt();
    for (uint32_t k = 0; k < count; k++) {
      const uint32_t key = in.next();
      const uint32_t head = in.next();
      if (key >= heads->size() || !validHead(head)) return CompileFailure::corrupt();
      (*heads)[key] = head;
    }
  }
  absolute_.clear();
  uint32_t count = in.next();
  if (!in.ok() || count > in.remaining() / 8) return CompileFailure::corrupt();
  for (uint32_t k = 0; k < count; k++) {
    const uint32_t key = in.next();
    const uint32_t head = in.next();
    // The key is the chain's base; its value bits must be clear, since each chained word adds its
    // own value bits to it.
    if ((key & kChainValueMask) != 0 || !validHead(head)) return CompileFailure::corrupt();
    absolute_.push_back({key, head});
  }
  statics_.clear();
  count = in.next();
  if (!in.ok() || count > in.remaining() / 8) return CompileFailure::corrupt();
  for (uint32_t k = 0; k < count; k++) {
    const uint32_t key = in.next();
    const uint32_t head = in.next();
    // A static key names the start of a static unit: it lies in static space and has no bits below
    // the unit.
    if (!isStaticAddress(key) || (key & ~kStaticUnitMask) != 0 || !validHead(head)) return CompileFailure::corrupt();
    // The area index and the offset within the area both come from bits of the key.
    const uint32_t area = (key - kStaticSpace) >> kStaticAreaShift;
    const uint32_t offset = key & kStaticOffsetMask;
    uint32_t data = 0;
    uint32_t size = 0;
    // The three image-owned areas come from the section that readDirectory created.
    if (area == kReferenceStaticArea) {
      data = section_->referenceStatics();
      size = section_->referenceStaticsSize();
    } else if (area == kPrimitiveStaticArea) {
      data = section_->primitiveStatics();
      size = section_->primitiveStaticsSize();
    } else if (area == kClassStateArea) {
      data = section_->classStates();
      size = section_->classStatesSize();
    }
    // System statics take their base from the running system's callback and have no upper limit.
    if (area == kSystemStaticArea) {
      const uint32_t base = system_.staticAddress ? system_.staticAddress(static_cast<int32_t>(offset)) : 0;
      statics_.push_back({base, 0xFFFFFFFF, head});
    } else {
      // An image area with no data, or an offset past its end, is corrupt; chained values must
      // stay between data + offset and data + size.
      if (data == 0 || offset > size) return CompileFailure::corrupt();
      statics_.push_back({data + offset, data + size, head});
    }
  }
  // The record must be consumed exactly: leftover words fail just as missing ones do.
  if (!in.ok() || !in.atEnd()) return CompileFailure::corrupt();
  return std::nullopt;
}

std::optional<CompileFailure> ImageLoader::applyChains(uint32_t page, uint32_t size) {
  // start and end bound this page's bytes in the buffer.
  const uint32_t start = pageAddress(page);
  const uint32_t end = start + size;
  auto run = [&](uint32_t& head, uint32_t base, uint32_t limit, int mode,
                 bool staticChain) -> std::optional<CompileFailure> {
    // A head of 0 has no chain here; a head at or past end belongs to a later page and waits for
    // it.
    if (head == 0 || head >= end) return std::nullopt;
    // A head before this page points into a page that has already been written.
    if (head < start) return CompileFailure::corrupt();
    return applyChain(head, start, size, base, limit, mode, staticChain);
  };
  for (uint32_t unit = 0; unit < codeHeads_.size(); unit++) {
    // A code head's base is the start of its unit, and a word's value bits give the offset in that
    // unit: unit 3 has base kCodeSpace + (3 << kRelocationUnitShift).
    if (auto f = run(codeHeads_[unit], kCodeSpace + (unit << kRelocationUnitShift), 0, kMapped, false)) return f;
  }
  for (uint32_t unit = 0; unit < dataHeads_.size(); unit++) {
    if (auto f = run(dataHeads_[unit], kDataSpace + (unit << kRelocationUnitShift), 0, kMapped, false)) return f;
  }
  for (uint32_t group = 0; group < labelHeads_.size(); group++) {
    // Label chains produce label numbers: the group base plus a word's value bits is the label
    // that gets looked up.
    if (auto f = run(labelHeads_[group], group << kRelocationUnitShift, 0, kLabelled, false)) return f;
  }
  for (auto& [key, head] : absolute_) {
    // Absolute chains store the key plus the value bits, untranslated.
    if (auto f = run(head, key, 0, kAbsolute, false)) return f;
  }
  for (StaticChain& chain : statics_) {
    // Static chains add their value bits to the static's address and stay within its area.
    if (auto f = run(chain.head, chain.base, chain.limit, kAbsolute, true)) return f;
  }
  return std::nullopt;
}

std::optional<CompileFailure> ImageLoader::applyChain(uint32_t& location, uint32_t pageStart, uint32_t size,
                                                      uint32_t base, uint32_t limit, int mode, bool staticChain) {
  // The page-table index, used for the real address of a branch site.
  const uint32_t page = (pageStart - kCodeSpace) >> kImagePageShift;
  // A chain visits each word of the page at most once.
  for (uint32_t steps = 0; steps <= size / 4; steps++) {
    const uint32_t offset = location - pageStart;
    // Each link must sit on a word-aligned spot with four bytes of this page's data.
    if (offset > size || size - offset < 4 || (offset & 3) != 0) return CompileFailure::corrupt();
    uint32_t word;
    // The word holds the value bits, flags and the distance to the next link; it is overwritten in
    // place by the relocated value.
    std::memcpy(&word, page_.data() + offset, 4);
    uint32_t value;
    if (staticChain) {
      value = base + (word & kStaticChainValueMask);
      // The value must lie within base and limit; the test against base also catches wrap-around.
      if (value > limit || value < base) return CompileFailure::corrupt();
    } else {
      const uint32_t target = base + (word & kChainValueMask);
      uint32_t real = target;
      if (mode == kMapped) {
        real = translate(target);
      } else if (mode == kLabelled) {
        real = objectAddress(static_cast<int>(target));
      }
      // translate and objectAddress report failure only through broken_, so it is checked straight
      // away.
      if (broken_) return CompileFailure::corrupt();
      if ((word & kChainBranchFlag) == 0) {
        value = real;
      } else {
        const uint32_t kind = (word >> kChainKindShift) & kChainKindMask;
        // The branch is encoded from the real address of this word to the real target, using the
        // kind held in the word; a target out of range fails.
        const std::optional<uint32_t> branch = encodeBranch(pageTable_[page] + offset, real, kind);
        if (!branch) return CompileFailure::codeMemory(kBranchTooFar);
        value = *branch;
      }
    }
    std::memcpy(page_.data() + offset, &value, 4);
    // The distance is a signed field in the top bits, recovered by an arithmetic shift; a distance
    // of 0 ends the chain.
    const int32_t distance = static_cast<int32_t>(word) >> kChainDistanceShift;
    if (distance == 0) {
      location = 0;
      return std::nullopt;
    }
    location += static_cast<uint32_t>(distance);
    // A forward link past this page leaves location there for a later page. A backward link past
    // the page start wraps, fails the sign test and is then rejected by the offset check.
    if (location - pageStart >= kImagePageSize && static_cast<int32_t>(location - pageStart) > 0) return std::nullopt;
  }
  // Running out of steps means the chain visited some word twice.
  return CompileFailure::corrupt();
}

}  // namespace compiler
