#pragma once

// A block of image data as the builders produce it: little-endian bytes, the 32-bit words
// that hold addresses (a symbol plus an offset, resolved when the image is assembled and
// linked), and the symbols it defines. The block's own label names its first byte.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::romimage {

// An address in the image: symbol + offset, or the plain value `offset` when the symbol is
// empty (0 for a null reference).
struct ImageAddress {
  std::string symbol;
  int32_t offset = 0;

  static ImageAddress absolute(uint32_t value) { return {std::string(), static_cast<int32_t>(value)}; }
  static ImageAddress null() { return absolute(0); }
  bool isAbsolute() const { return symbol.empty(); }
  ImageAddress plus(int32_t bytes) const { return {symbol, offset + bytes}; }
  bool operator==(const ImageAddress&) const = default;
};

struct BlockSymbol {
  std::string name;
  uint32_t offset;
  bool global;
};

class ImageBlock {
 public:
  explicit ImageBlock(std::string label, uint32_t alignment = 4);

  const std::string& label() const { return label_; }
  uint32_t alignment() const { return alignment_; }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Address words by their offset in the block.
  const std::map<uint32_t, ImageAddress>& addresses() const { return addresses_; }
  // Symbols other than the label, in the order they were defined.
  const std::vector<BlockSymbol>& symbols() const { return symbols_; }
  bool isGlobal() const { return global_; }

  void setGlobal(bool global) { global_ = global; }
  void defineSymbol(std::string name, uint32_t offset, bool global);

  ImageAddress addressAt(uint32_t offset) const { return {label_, static_cast<int32_t>(offset)}; }
  ImageAddress here() const { return addressAt(size()); }

  void put8(uint8_t value) { bytes_.push_back(value); }
  void put16(uint16_t value);
  void put32(uint32_t value);
  void putAddress(const ImageAddress& address);
  void putBytes(std::string_view bytes);
  void putZeros(uint32_t count) { bytes_.insert(bytes_.end(), count, 0); }
  // Zero fill up to the next multiple of n bytes from the block's start.
  void alignTo(uint32_t n);

  void set32(uint32_t at, uint32_t value);
  void setAddress(uint32_t at, const ImageAddress& address);

 private:
  std::string label_;
  uint32_t alignment_;
  bool global_ = false;
  std::vector<uint8_t> bytes_;
  std::map<uint32_t, ImageAddress> addresses_;
  std::vector<BlockSymbol> symbols_;
};

}  // namespace zarn::romimage
