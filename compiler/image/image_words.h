#pragma once

// Big-endian words as the compiled-image file holds them: appended to a byte buffer when
// written, read with bounds checks when loaded (a read past the end marks the reader broken
// instead of reading on).

#include <cstdint>
#include <span>
#include <vector>

namespace compiler {

inline void appendWord(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 24));
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

inline uint32_t wordAt(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

inline void storeWordAt(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value >> 24);
  bytes[1] = static_cast<uint8_t>(value >> 16);
  bytes[2] = static_cast<uint8_t>(value >> 8);
  bytes[3] = static_cast<uint8_t>(value);
}

class WordReader {
 public:
  explicit WordReader(std::span<const uint8_t> bytes) noexcept : bytes_(bytes) {}

  // The next word, 0 once the bytes are used up (ok() is then false).
  uint32_t next() noexcept {
    if (bytes_.size() - position_ < 4 || position_ > bytes_.size()) {
      ok_ = false;
      position_ = bytes_.size();
      return 0;
    }
    const uint32_t value = wordAt(bytes_.data() + position_);
    position_ += 4;
    return value;
  }
  bool ok() const noexcept { return ok_; }
  bool atEnd() const noexcept { return position_ == bytes_.size(); }
  size_t remaining() const noexcept { return bytes_.size() - position_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
  bool ok_ = true;
};

}  // namespace compiler
