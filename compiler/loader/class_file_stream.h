#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace compiler {

// A class file held as a slice of a byte array, read big-endian. Reads never leave the
// slice: past its end they give zeros while the count of remaining bytes keeps falling
// below zero, so a short file shows up as a failed length check or as a non-zero count at
// the end, never as a read outside the array.
class ClassFileBytes {
 public:
  // The slice [offset, offset + length), cut at the end of the array.
  ClassFileBytes(std::span<const uint8_t> array, size_t offset, size_t length) noexcept;
  explicit ClassFileBytes(std::span<const uint8_t> array) noexcept
      : ClassFileBytes(array, 0, array.size()) {}

  uint8_t readU1() noexcept;
  uint16_t readU2() noexcept;
  uint32_t readU4() noexcept;

  // Takes n bytes; they are copied into target only when all n were left (target is
  // cleared otherwise).
  void readBytes(std::vector<uint8_t>& target, uint32_t n);

  // Passes over n bytes.
  void skip(uint32_t n) noexcept;

  bool hasRemaining() const noexcept { return remaining_ != 0; }
  // Bytes left; negative once reads went past the end.
  int64_t remaining() const noexcept { return remaining_; }
  // Bytes consumed from the start of the slice, reads past the end included.
  int64_t position() const noexcept { return position_; }

 private:
  std::span<const uint8_t> data_;  // the slice itself
  int64_t position_ = 0;
  int64_t remaining_ = 0;
};

}  // namespace compiler
