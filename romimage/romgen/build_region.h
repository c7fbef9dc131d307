#pragma once

// A stretch of memory in which romgen builds part of the image at build-time addresses (code,
// vtable blocks, the static area, method data). It remembers which of its words hold
// addresses, so that pass 3 writes them as relocations; every other byte is written as it is.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zarn::romgen {

class BuildRegion {
 public:
  // Zeroed memory of `capacity` bytes whose base is a multiple of `alignment`; pass 3 labels
  // it `symbol`.
  BuildRegion(std::string symbol, uint32_t capacity, uint32_t alignment);
  BuildRegion(const BuildRegion&) = delete;
  BuildRegion& operator=(const BuildRegion&) = delete;

  const std::string& symbol() const { return symbol_; }
  uint32_t base() const { return base_; }
  uint32_t end() const { return base_ + capacity_; }
  uint32_t top() const { return base_ + used_; }
  uint32_t used() const { return used_; }
  bool contains(uint32_t address) const { return address >= base_ && address - base_ < capacity_; }

  // Zeroed room at the top, its start a multiple of alignment; 0 when the region is full.
  uint32_t take(uint32_t bytes, uint32_t alignment);
  // Moves the top (up to the end).
  void setTop(uint32_t address);

  // Stores outside the region are dropped (see strayStore); reads outside it answer 0.
  void putWord(uint32_t address, uint32_t value);
  void putHalf(uint32_t address, uint16_t value);
  // A word that holds an address.
  void putAddress(uint32_t address, uint32_t target);
  uint32_t word(uint32_t address) const;
  const uint8_t* bytes() const { return memory_.data() + (base_ - origin_); }

  // The address words: where they are, what they hold.
  const std::map<uint32_t, uint32_t>& addresses() const { return addresses_; }
  // A store that would have fallen outside the region (and was dropped), or 0.
  uint32_t strayStore() const { return strayStore_; }

 private:
  uint8_t* at(uint32_t address) { return memory_.data() + (address - origin_); }
  bool holds(uint32_t address, uint32_t bytes);

  std::string symbol_;
  std::vector<uint8_t> memory_;
  uint32_t origin_ = 0;  // address of memory_[0]
  uint32_t base_ = 0;
  uint32_t capacity_ = 0;
  uint32_t used_ = 0;
  std::map<uint32_t, uint32_t> addresses_;
  uint32_t strayStore_ = 0;
};

}  // namespace zarn::romgen
