/*
 * Keeps relocation chains as linked lists threaded through the image words themselves. Each chain
 * word holds low bits (the unit offset, flags or kind) and, above kChainDistanceShift, the signed
 * distance to the next word; distance 0 ends a chain, and a head of 0 means the chain is empty.
 * The put methods push words at a chain's front. beforeStore and closeOpenBlock unlink words that
 * are about to be overwritten or closed. When pages retire, splitForPages cuts the words below the
 * limit out of every chain. chainLocations_ holds every word currently linked, so an overwritten
 * word is found without walking the chains.
 */
#include "compiler/image/image_block_writer.h"

#include <cstring>

#include "compiler/image/branch_relocation.h"

namespace compiler {

namespace {

constexpr uint32_t kInitialHeads = 32;

// Shifting the word as a signed value keeps the sign of a backward distance.
int32_t distanceOf(uint32_t word) { return static_cast<int32_t>(word) >> kChainDistanceShift; }

}  // namespace

ImageBlockWriter::ImageBlockWriter(const ImageSystem& system) noexcept
    : CodeBlockWriter(system),
      codeHeads_(kInitialHeads, 0),
      dataHeads_(kInitialHeads, 0),
      labelHeads_(kInitialHeads, 0) {}

ImageBlockWriter::~ImageBlockWriter() = default;

uint32_t& ImageBlockWriter::Keyed::head(uint32_t key) {
  // A linear search. A key not yet seen gets a new empty head of 0.
  for (size_t i = 0; i < keys.size(); i++) {
    if (keys[i] == key) return heads[i];
  }
  keys.push_back(key);
  heads.push_back(0);
  return heads.back();
}

uint32_t& ImageBlockWriter::unitHead(std::vector<uint32_t>& heads, uint32_t unit) {
  if (unit >= heads.size()) {
    // The size doubles until the unit fits: with 32 heads, unit 70 grows the table to 64 and then
    // to 128. Each table starts with 32 heads, so the loop ends.
    size_t grown = heads.size();
    while (grown <= unit) grown *= 2;
    heads.resize(grown, 0);
  }
  return heads[unit];
}

// --- Chain words ---

uint32_t ImageBlockWriter::chainWord(uint32_t location) {
  uint32_t value = 0;
  // A word outside reachable storage reads as 0, which means distance 0 and so ends any walk
  // through it.
  if (const uint8_t* at = storageAt(location, 4)) std::memcpy(&value, at, 4);
  return value;
}

void ImageBlockWriter::setDistance(uint32_t location, int32_t distance) {
  uint8_t* at = storageAt(location, 4);
  if (at == nullptr) return;
  uint32_t value;
  std::memcpy(&value, at, 4);
  // Only the distance bits are replaced; the low bits that say what the word becomes are kept.
  value = (value & kChainLowMask) | static_cast<uint32_t>(distance) << kChainDistanceShift;
  std::memcpy(at, &value, 4);
}

void ImageBlockWriter::pushChainWord(uint32_t& head, uint32_t location, uint32_t low) {
  if (failed()) return;
  // The word must be 4-byte aligned and lie wholly inside the window: the last word that qualifies
  // starts at kWindowBytes - 4 past windowBase.
  if (location < windowBase() || location - windowBase() > kWindowBytes - 4 || (location & 3) != 0) {
    fail(CompileFailure::error("relocation outside the image's open pages"));
    return;
  }
  // A word stored again leaves the chain it was in.
  if (chainLocations_.contains(location)) dropEverywhere(location, location + 4);
  // The new word points at the old head. A head at 0x1040 and a location of 0x1000 give distance
  // 0x40.
  const int32_t distance = head == 0 ? 0 : static_cast<int32_t>(head - location);
  const uint32_t value = low | static_cast<uint32_t>(distance) << kChainDistanceShift;
  std::memcpy(storageAt(location, 4), &value, 4);
  head = location;
  chainLocations_.insert(location);
}

uint32_t ImageBlockWriter::dropChainWords(uint32_t head, uint32_t low, uint32_t high) {
  uint32_t newHead = 0;
  uint32_t kept = 0;
  // Words inside [low, high) are unlinked. The kept words are relinked in their old order, and the
  // last one is given distance 0.
  for (uint32_t at = head; at != 0;) {
    const int32_t distance = distanceOf(chainWord(at));
    const uint32_t next = distance == 0 ? 0 : at + static_cast<uint32_t>(distance);
    if (at >= low && at < high) {
      chainLocations_.erase(at);
    } else {
      if (kept != 0) {
        setDistance(kept, static_cast<int32_t>(at - kept));
      } else {
        newHead = at;
      }
      kept = at;
    }
    at = next;
  }
  if (kept != 0) setDistance(kept, 0);
  return newHead;
}

void ImageBlockWriter::dropEverywhere(uint32_t low, uint32_t high) {
  for (std::vector<uint32_t>* heads : {&codeHeads_, &dataHeads_, &labelHeads_, &absolute_.heads, &statics_.heads}) {
    for (uint32_t& head : *heads) {
      if (head != 0) head = dropChainWords(head, low, high);
    }
  }
}

// Words below limit are moved to one list per window page, each pushed at its list's front, so
// their order within a page reverses. The other words keep their order. The page lists are then
// joined in ascending page order, each tail linked to the next page's head. If the walk meets a1
// and b1 on page 1 and a0 on page 0, in the order a1, a0, b1, the group becomes a0, b1, a1.
std::pair<uint32_t, uint32_t> ImageBlockWriter::splitChain(uint32_t head, uint32_t limit) {
  std::array<uint32_t, kWindowPages> pageHead{};
  std::array<uint32_t, kWindowPages> pageTail{};
  uint32_t rest = 0;
  uint32_t restLast = 0;
  for (uint32_t at = head; at != 0;) {
    const int32_t distance = distanceOf(chainWord(at));
    const uint32_t next = distance == 0 ? 0 : at + static_cast<uint32_t>(distance);
    if (at < limit) {
      const uint32_t page = windowPageOf(at);
      setDistance(at, pageHead[page] == 0 ? 0 : static_cast<int32_t>(pageHead[page] - at));
      if (pageHead[page] == 0) pageTail[page] = at;
      pageHead[page] = at;
      chainLocations_.erase(at);
    } else {
      if (restLast != 0) {
        setDistance(restLast, static_cast<int32_t>(at - restLast));
      } else {
        rest = at;
      }
      restLast = at;
    }
    at = next;
  }
  if (restLast != 0) setDistance(restLast, 0);
  uint32_t group = 0;
  uint32_t tail = 0;
  for (uint32_t page = 0; page < kWindowPages; page++) {
    if (pageHead[page] == 0) continue;
    if (tail != 0) {
      setDistance(tail, static_cast<int32_t>(pageHead[page] - tail));
    } else {
      group = pageHead[page];
    }
    tail = pageTail[page];
  }
  return {group, rest};
}

ImageBlockWriter::RecordSections ImageBlockWriter::splitForPages(uint32_t count) {
  // The limit is the end of the first count pages. Only words below it leave the chains.
  const uint32_t limit = windowBase() + (count << kImagePageShift);
  RecordSections sections;
  // For the indexed chains the key is the unit number. For the keyed chains it is the stored key.
  // Each section lists pairs in the order their heads are visited.
  auto byIndex = [&](std::vector<uint32_t>& heads, RelocationSection section) {
    for (uint32_t key = 0; key < heads.size(); key++) {
      if (heads[key] == 0) continue;
      auto [group, rest] = splitChain(heads[key], limit);
      heads[key] = rest;
      if (group != 0) sections[static_cast<uint32_t>(section)].push_back({key, group});
    }
  };
  auto byKey = [&](Keyed& keyed, RelocationSection section) {
    for (size_t i = 0; i < keyed.keys.size(); i++) {
      if (keyed.heads[i] == 0) continue;
      auto [group, rest] = splitChain(keyed.heads[i], limit);
      keyed.heads[i] = rest;
      if (group != 0) sections[static_cast<uint32_t>(section)].push_back({keyed.keys[i], group});
    }
  };
  byIndex(codeHeads_, RelocationSection::kCode);
  byIndex(dataHeads_, RelocationSection::kData);
  byIndex(labelHeads_, RelocationSection::kLabel);
  byKey(absolute_, RelocationSection::kAbsolute);
  byKey(statics_, RelocationSection::kStatic);
  return sections;
}

// --- Stores that relocate ---

void ImageBlockWriter::putImageAddress(uint32_t location, uint32_t target, bool absolute) {
  // Static targets that are not absolute join a static chain. Absolute targets and targets outside
  // image code and data are stored as plain words. Data and code targets join the chain of their
  // unit, numbered by offset >> kRelocationUnitShift, with the offset inside the unit as the low
  // bits.
  if (failed()) return;
  if (isStaticAddress(target) && !absolute) {
    putStaticAddress(location, target);
  } else if (absolute || !isImageCodeOrData(target)) {
    putWord(location, target);
  } else if (target >= kDataSpace) {
    const uint32_t offset = target - kDataSpace;
    pushChainWord(unitHead(dataHeads_, offset >> kRelocationUnitShift), location, offset & kChainValueMask);
  } else {
    const uint32_t offset = target - kCodeSpace;
    pushChainWord(unitHead(codeHeads_, offset >> kRelocationUnitShift), location, offset & kChainValueMask);
  }
}

void ImageBlockWriter::putStaticAddress(uint32_t location, uint32_t value) {
  if (failed()) return;
  if (!isStaticAddress(value)) {
    putWord(location, value);
    return;
  }
  // Static chains are keyed by the value's kStaticUnitMask bits, and the bits under
  // kStaticChainValueMask stay in the word.
  pushChainWord(statics_.head(value & kStaticUnitMask), location, value & kStaticChainValueMask);
}

void ImageBlockWriter::putBranch(uint32_t location, uint32_t instruction, bool absolute) {
  if (failed()) return;
  const uint32_t target = branchTarget(location, instruction);
  const uint32_t low = kChainBranchFlag | branchKind(instruction) << kChainKindShift;
  // Absolute branches and targets outside code space go to the keyed absolute chains, keyed by the
  // target's high bits. Targets in code space share the code unit chains, marked by the branch
  // flag.
  if (absolute || target < kCodeSpace || target >= kDataSpace) {
    pushChainWord(absolute_.head(target & ~kChainValueMask), location, low | (target & kChainValueMask));
  } else {
    const uint32_t offset = target - kCodeSpace;
    pushChainWord(unitHead(codeHeads_, offset >> kRelocationUnitShift), location,
                  low | (offset & kChainValueMask));
  }
}

int ImageBlockWriter::storeLabelBranch(uint32_t location, uint32_t instruction, int label) {
  // Label 0 asks for a new label. The label returned lets later branches join the same chain.
  if (label == 0) label = newLabel();
  addLabelFixup(location, label, kChainBranchFlag | branchKind(instruction) << kChainKindShift);
  return label;
}

void ImageBlockWriter::addLabelFixup(uint32_t location, int label, uint32_t kind) {
  // Non-positive labels are ignored. The low bits hold the label number inside its group of
  // labels.
  if (failed() || label <= 0) return;
  const uint32_t number = static_cast<uint32_t>(label);
  pushChainWord(unitHead(labelHeads_, number >> kRelocationUnitShift), location,
                kind | (number & kChainValueMask));
}

void ImageBlockWriter::beforeStore(uint32_t address, uint32_t length) {
  if (chainLocations_.empty()) return;
  // Every aligned word the store touches is checked. A 4-byte store at 0x1006 checks 0x1004 and
  // 0x1008.
  for (uint32_t at = address & ~3u; at < address + length; at += 4) {
    if (chainLocations_.contains(at)) dropEverywhere(at, at + 4);
  }
}

void ImageBlockWriter::closeOpenBlock() {
  // Chain words inside the block being closed are unlinked from every chain.
  if (blockEnd() > blockStart()) dropEverywhere(blockStart(), blockEnd());
}

void ImageBlockWriter::retirePages(uint32_t count) {
  // The session's waiting branches join the chains before writePages splits them, so the ones in
  // the leaving pages are written with those pages.
  if (relocateSessionCode) relocateSessionCode(windowBase() + (count << kImagePageShift));
  if (!failed()) writePages(count);
}

void ImageBlockWriter::finishImage() {
  closeImage();
  if (!failed()) writeDirectory();
}

}  // namespace compiler
