#pragma once

// Collects the call sites of one stretch of compiled code and writes them as a call-site map
// (romimage/tables/call_site_map.h): the code base, a zero link word, the code length, the
// entry count, the longest pooled run, then the entries (descriptor << 20 | word offset from
// the base) and the pool. Every call site has an entry of its own, so that the collector can
// tell a call site from any other address; pooled runs are shared by every entry whose words
// are equal.

#include <cstdint>
#include <vector>

namespace compiler {

class Writer;

class CallSiteMapBuilder {
 public:
  // sizeLimit: the largest map in bytes, 0 for none.
  explicit CallSiteMapBuilder(uint32_t sizeLimit = 0) noexcept : sizeLimit_(sizeLimit) {}

  // A call site with a descriptor (an inline bitmap is the bitmap times 4). False when the
  // map would grow beyond its limit or the site cannot be numbered from the code base.
  bool addEntry(uint32_t returnAddress, uint32_t descriptor) noexcept;
  // A call site whose bitmap is `count` pooled words of 31 bits each.
  bool addPooled(uint32_t returnAddress, const uint32_t* words, uint32_t count) noexcept;

  bool empty() const noexcept { return entries_.empty(); }
  uint32_t entryCount() const noexcept { return static_cast<uint32_t>(entries_.size()); }
  uint32_t poolCount() const noexcept { return static_cast<uint32_t>(pool_.size()); }
  uint32_t codeBase() const noexcept { return base_; }

  // The map covers the rest of a page, up to lastAddress.
  void coverPage(uint32_t lastAddress) noexcept {
    last_ = lastAddress;
    wholePage_ = true;
  }

  // Writes the map into a block of the writer; its address, 0 without entries or when the
  // writer has no room (it has then failed).
  uint32_t write(Writer& writer, uint32_t owner) noexcept;

 private:
  bool fits(uint32_t entries, uint32_t poolWords) const noexcept;

  uint32_t sizeLimit_;
  std::vector<uint32_t> entries_;
  std::vector<uint32_t> pool_;
  uint32_t base_ = 0;
  uint32_t last_ = 0;
  uint32_t lastDescriptor_ = 0;
  uint32_t longestRun_ = 1;
  bool wholePage_ = false;
};

}  // namespace compiler
