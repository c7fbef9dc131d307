/*
 * Implements the compiler's code writer for the ROM build over two build regions. Code and
 * branches go to code_, blocks from allocate go to data_, and any other word goes to whichever
 * region contains its address. Address words are stored through the regions so they stay
 * relocatable. Users of labels not yet defined wait in waiting_ until defineLabel patches them.
 * Misuse is collected in problems_ instead of stopping the build.
 */
#include "romimage/romgen/rom_code_writer.h"

#include <algorithm>
#include <cstdio>

namespace zarn::romgen {

namespace {

constexpr uint32_t kBranchOffsetMask = 0x00ffffff;
// The 24-bit field counts words, so a branch reaches 2^25 bytes either way.
constexpr int64_t kBranchReach = int64_t{1} << 25;

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
  return text;
}

}  // namespace

BuildRegion& RomCodeWriter::regionOf(uint32_t address) { return data_.contains(address) ? data_ : code_; }

uint32_t RomCodeWriter::beginCode(uint32_t, uint32_t size, uint32_t minimum) {
  // Aligns up to 4, so a top of 0x1006 starts the block at 0x1008.
  const uint32_t start = (code_.top() + 3) & ~3u;
  const uint32_t room = code_.end() > start ? code_.end() - start : 0;
  // With no room for minimum the top stays put, and limit_ leaves no space.
  if (room < minimum) {
    problems_.push_back("the code region is full");
    limit_ = start;
    return start;
  }
  // size is raised to minimum and capped at the room left. With size 0x40, minimum 0x20 and room
  // 0x30, the limit is 0x30 past start.
  limit_ = start + std::min(std::max(size, minimum), room);
  code_.setTop(start);
  return start;
}

void RomCodeWriter::endCode(uint32_t, uint32_t end) { code_.setTop((end + 3) & ~3u); }

void RomCodeWriter::putWord(uint32_t address, uint32_t value) { regionOf(address).putWord(address, value); }

uint32_t RomCodeWriter::getWord(uint32_t address) { return regionOf(address).word(address); }

void RomCodeWriter::putReference(uint32_t address, uint32_t object) {
  // A null reference stays a plain zero word, with no address to relocate.
  if (object == 0) {
    regionOf(address).putWord(address, 0);
  } else {
    regionOf(address).putAddress(address, object);
  }
}

void RomCodeWriter::putImageAddress(uint32_t location, uint32_t target, bool) {
  regionOf(location).putAddress(location, target);
}

void RomCodeWriter::putStaticAddress(uint32_t location, uint32_t value) {
  regionOf(location).putAddress(location, value);
}

void RomCodeWriter::putBranch(uint32_t location, uint32_t instruction, bool absolute) {
  // Code is placed where it was written, so a branch within it stays right; a branch to a
  // symbol outside it has no fixed distance.
  if (absolute) problems_.push_back("a branch at " + hex(location) + " leaves the image");
  code_.putWord(location, instruction);
}

void RomCodeWriter::patchBranch(uint32_t location, uint32_t instruction, uint32_t target) {
  // The offset is taken from location + 8, in words. From location 0x1000 to target 0x1100 the
  // distance is 0xf8 and the field 0x3e. To target 0x0ff8 the distance is -16 and the field
  // 0xfffffc.
  const int64_t distance = int64_t{target} - int64_t{location} - 8;
  // The problem is recorded, but the word is still written.
  if (!code_.contains(target) || distance < -kBranchReach || distance >= kBranchReach) {
    problems_.push_back("a branch at " + hex(location) + " cannot reach " + hex(target));
  }
  const uint32_t field = static_cast<uint32_t>(distance >> 2) & kBranchOffsetMask;
  code_.putWord(location, (instruction & ~kBranchOffsetMask) | field);
}

void RomCodeWriter::defineLabel(int label, uint32_t value) {
  labels_[label] = value;
  auto waiting = waiting_.find(label);
  if (waiting == waiting_.end()) return;
  for (const Waiting& w : waiting->second) {
    if (w.branch) {
      patchBranch(w.location, w.instruction, value);
    } else {
      regionOf(w.location).putAddress(w.location, value);
    }
  }
  // Erased so that problems() no longer reports these users.
  waiting_.erase(waiting);
}

int RomCodeWriter::storeLabelBranch(uint32_t location, uint32_t instruction, int label) {
  // Label 0 asks for a fresh number, which is returned so later calls can name it.
  if (label == 0) label = nextLabel_++;
  auto defined = labels_.find(label);
  if (defined != labels_.end()) {
    patchBranch(location, instruction, defined->second);
  } else {
    // Stored with its offset bits as given, and patched when the label is defined.
    code_.putWord(location, instruction);
    waiting_[label].push_back({location, instruction, true});
  }
  return label;
}

int RomCodeWriter::storeLabelRef(uint32_t location, int label) {
  if (label == 0) label = nextLabel_++;
  auto defined = labels_.find(label);
  if (defined != labels_.end()) {
    regionOf(location).putAddress(location, defined->second);
  } else {
    // Nothing is written yet; defineLabel stores the address later.
    waiting_[label].push_back({location, 0, false});
  }
  return label;
}

uint32_t RomCodeWriter::allocate(uint32_t, uint32_t size) { return data_.take(size, 4); }

void RomCodeWriter::addCallSite(uint32_t returnAddress, uint32_t bitmap) {
  callSites_.push_back({returnAddress, {bitmap}});
}

void RomCodeWriter::addCallSitePooled(uint32_t returnAddress, const uint32_t* words, uint32_t count) {
  callSites_.push_back({returnAddress, std::vector<uint32_t>(words, words + count)});
}

std::vector<std::string> RomCodeWriter::problems() const {
  std::vector<std::string> all = problems_;
  // Labels still awaited at the time of this call count as never placed.
  for (const auto& [label, waiting] : waiting_) {
    for (const Waiting& w : waiting) {
      all.push_back("the word at " + hex(w.location) + " waits for label " + std::to_string(label) +
                    ", which is never placed");
    }
  }
  return all;
}

}  // namespace zarn::romgen
