/*
 * Reads big-endian integers and byte runs from a slice cut to the array; every read moves the
 * position and lowers the remaining count by its full width, even past the end.
 */
#include "compiler/loader/class_file_stream.h"

#include <algorithm>

namespace compiler {

ClassFileBytes::ClassFileBytes(std::span<const uint8_t> array, size_t offset,
                               size_t length) noexcept {
  size_t start = std::min(offset, array.size());
  // Example: a 10-byte array with offset 8 and length 5 gives a 2-byte slice.
  size_t size = std::min(length, array.size() - start);
  data_ = array.subspan(start, size);
  remaining_ = static_cast<int64_t>(size);
}

uint8_t ClassFileBytes::readU1() noexcept {
  uint8_t value = remaining_ > 0 ? data_[static_cast<size_t>(position_)] : 0;
  position_++;
  remaining_--;
  return value;
}

uint16_t ClassFileBytes::readU2() noexcept {
  uint16_t high = readU1();
  return static_cast<uint16_t>((high << 8) | readU1());
}

uint32_t ClassFileBytes::readU4() noexcept {
  uint32_t high = readU2();
  return (high << 16) | readU2();
}

void ClassFileBytes::readBytes(std::vector<uint8_t>& target, uint32_t n) {
  // A short run copies nothing but still moves both counters by n, so the overrun stays visible.
  if (remaining_ >= static_cast<int64_t>(n)) {
    auto first = data_.begin() + static_cast<ptrdiff_t>(position_);
    target.assign(first, first + n);
  } else {
    target.clear();
  }
  position_ += n;
  remaining_ -= n;
}

void ClassFileBytes::skip(uint32_t n) noexcept {
  position_ += n;
  remaining_ -= n;
}

}  // namespace compiler
