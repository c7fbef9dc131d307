/*
 * Builds a block's bytes in little-endian order. Each address word is either written at once, when
 * it is absolute, or left as zeros and recorded by its offset in addresses_ for later resolution.
 */
#include "romimage/image_block.h"

#include <utility>

namespace zarn::romimage {

ImageBlock::ImageBlock(std::string label, uint32_t alignment)
    : label_(std::move(label)), alignment_(alignment) {}

void ImageBlock::defineSymbol(std::string name, uint32_t offset, bool global) {
  symbols_.push_back({std::move(name), offset, global});
}

void ImageBlock::put16(uint16_t value) {
  put8(static_cast<uint8_t>(value));
  put8(static_cast<uint8_t>(value >> 8));
}

// Two put16 calls, low half first, so 0x12345678 is stored as 78 56 34 12.
void ImageBlock::put32(uint32_t value) {
  put16(static_cast<uint16_t>(value));
  put16(static_cast<uint16_t>(value >> 16));
}

void ImageBlock::putAddress(const ImageAddress& address) {
  uint32_t at = size();
  // Reserves the four bytes first, because setAddress only overwrites bytes that already exist.
  putZeros(4);
  setAddress(at, address);
}

void ImageBlock::putBytes(std::string_view bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

void ImageBlock::alignTo(uint32_t n) {
  while (size() % n != 0) put8(0);
}

void ImageBlock::set32(uint32_t at, uint32_t value) {
  for (uint32_t i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(value >> (8 * i));
  // Drops any recorded address at this offset, so a plain value written over it is not later
  // replaced.
  addresses_.erase(at);
}

void ImageBlock::setAddress(uint32_t at, const ImageAddress& address) {
  if (address.isAbsolute()) {
    set32(at, static_cast<uint32_t>(address.offset));
    return;
  }
  // The word stays zero until the symbol is resolved, and only the map entry holds its value.
  for (uint32_t i = 0; i < 4; ++i) bytes_[at + i] = 0;
  addresses_[at] = address;
}

}  // namespace zarn::romimage
