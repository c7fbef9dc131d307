/*
 * A bump allocator over a host buffer, whose addresses are used as the build-time addresses of the
 * image part. take hands out aligned room from the top. The put methods write little pieces only
 * inside the region. Address stores are also recorded in a map, which later plain stores at the
 * same word clear, so the map always names words whose current content is an address.
 */
#include "romimage/romgen/build_region.h"

#include <algorithm>
#include <cstring>

#include "romimage/layout/image_memory.h"

namespace zarn::romgen {

BuildRegion::BuildRegion(std::string symbol, uint32_t capacity, uint32_t alignment)
    : symbol_(std::move(symbol)), memory_(size_t{capacity} + alignment, 0), capacity_(capacity) {
  origin_ = romimage::addressOf(memory_.data());
  // For example, origin 0x1003 with alignment 16 gives base 0x1010.
  base_ = (origin_ + alignment - 1) / alignment * alignment;
}

uint32_t BuildRegion::take(uint32_t bytes, uint32_t alignment) {
  const uint32_t start = (used_ + alignment - 1) / alignment * alignment;
  // The check compares bytes with capacity_ - start instead of adding, so a huge request cannot
  // wrap. For example, with capacity 64, used 60 and alignment 8, start is 64, and 4 bytes fail.
  if (start > capacity_ || bytes > capacity_ - start) return 0;
  used_ = start + bytes;
  return base_ + start;
}

// An address past the end is clamped to end(), so used_ never exceeds capacity_.
void BuildRegion::setTop(uint32_t address) { used_ = std::min(address, end()) - base_; }

// Both the start and the whole length must lie inside. Only the first stray address is kept for
// reporting.
bool BuildRegion::holds(uint32_t address, uint32_t bytes) {
  if (contains(address) && capacity_ - (address - base_) >= bytes) return true;
  if (strayStore_ == 0) strayStore_ = address;
  return false;
}

void BuildRegion::putWord(uint32_t address, uint32_t value) {
  if (!holds(address, 4)) return;
  std::memcpy(at(address), &value, 4);
  // A plain word overwriting an address word removes it from the address map.
  addresses_.erase(address);
}

void BuildRegion::putHalf(uint32_t address, uint16_t value) {
  if (!holds(address, 2)) return;
  std::memcpy(at(address), &value, 2);
  // A half-word store clears the record of the aligned word containing it. For example, 0x1012
  // clears 0x1010.
  addresses_.erase(address & ~3u);
}

void BuildRegion::putAddress(uint32_t address, uint32_t target) {
  if (!holds(address, 4)) return;
  std::memcpy(at(address), &target, 4);
  addresses_[address] = target;
}

uint32_t BuildRegion::word(uint32_t address) const {
  if (!contains(address) || capacity_ - (address - base_) < 4) return 0;
  uint32_t value;
  std::memcpy(&value, memory_.data() + (address - origin_), 4);
  return value;
}

}  // namespace zarn::romgen
