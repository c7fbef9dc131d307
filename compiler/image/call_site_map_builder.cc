#include "compiler/image/call_site_map_builder.h"

#include <algorithm>

#include "compiler/image/writer.h"
#include "romimage/tables/call_site_map.h"

namespace compiler {

namespace {

namespace rom = zarn::romimage;

constexpr uint32_t kHeaderWords = 5;
// Words a map needs beyond its entries and pool when one more entry is added.
constexpr uint32_t kLimitSlack = 6;
// A map that does not cover a whole page also covers the return addresses just past its last.
constexpr uint32_t kPartialCoverage = 16;

}  // namespace

bool CallSiteMapBuilder::fits(uint32_t entries, uint32_t poolWords) const noexcept {
  return sizeLimit_ == 0 || (entries + poolWords + kLimitSlack) * 4 <= sizeLimit_;
}

bool CallSiteMapBuilder::addEntry(uint32_t returnAddress, uint32_t descriptor) noexcept {
  if (!fits(entryCount(), poolCount())) return false;
  if (descriptor >= rom::kCallSiteDescriptorLimit) return false;
  if (entries_.empty()) {
    base_ = returnAddress;
  } else {
    // Every call site keeps an entry of its own (the collector asks for exact entries); a
    // site recorded twice with one descriptor is one site.
    if (returnAddress == last_ && descriptor == lastDescriptor_) return true;
    if (returnAddress <= last_) return false;  // entries ascend
  }
  const uint32_t offset = (returnAddress - base_) >> 2;
  if (returnAddress < base_ || offset > rom::kCallSiteOffsetMask) return false;
  entries_.push_back(rom::callSiteEntry(offset, descriptor));
  lastDescriptor_ = descriptor;
  last_ = returnAddress;
  return true;
}

bool CallSiteMapBuilder::addPooled(uint32_t returnAddress, const uint32_t* words,
                                   uint32_t count) noexcept {
  if (count == 0) return addEntry(returnAddress, 0);
  const size_t start = pool_.size();
  for (uint32_t k = 0; k < count; k++) {
    const uint32_t bits = words[k] & ~rom::kBitmapContinues;
    pool_.push_back(k + 1 < count ? bits | rom::kBitmapContinues : bits);
  }
  // The first equal run that begins where a run begins; the appended words are dropped when
  // an earlier one matches.
  size_t found = start;
  for (size_t at = 0; at < start; at++) {
    if (at != 0 && (pool_[at - 1] & rom::kBitmapContinues) != 0) continue;
    if (at + count <= start && std::equal(pool_.begin() + static_cast<std::ptrdiff_t>(at),
                                          pool_.begin() + static_cast<std::ptrdiff_t>(at + count),
                                          pool_.begin() + static_cast<std::ptrdiff_t>(start))) {
      found = at;
      break;
    }
  }
  if (found != start) {
    pool_.resize(start);
  } else if (start >= rom::kPoolIndexLimit || !fits(entryCount(), poolCount())) {
    pool_.resize(start);
    return false;
  }
  longestRun_ = std::max(longestRun_, count);
  if (!addEntry(returnAddress, rom::poolDescriptor(static_cast<uint32_t>(found)))) {
    if (found == start) pool_.resize(start);
    return false;
  }
  return true;
}

uint32_t CallSiteMapBuilder::write(Writer& writer, uint32_t owner) noexcept {
  if (entries_.empty()) return 0;
  const uint32_t words = kHeaderWords + entryCount() + poolCount();
  const uint32_t map = writer.allocate(owner, 4 * words);
  if (map == 0) {
    writer.fail(CompileFailure::codeMemory());
    return 0;
  }
  writer.putImageAddress(map, base_, false);
  writer.putWord(map + 4, 0);
  writer.putWord(map + 8, last_ - base_ + (wholePage_ ? 0 : kPartialCoverage));
  writer.putWord(map + 12, entryCount());
  writer.putWord(map + 16, longestRun_);
  uint32_t at = map + 4 * kHeaderWords;
  for (uint32_t e : entries_) {
    writer.putWord(at, e);
    at += 4;
  }
  for (uint32_t w : pool_) {
    writer.putWord(at, w);
    at += 4;
  }
  return map;
}

}  // namespace compiler
