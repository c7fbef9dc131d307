#pragma once

// The intern table of the ROM strings: a java/lang/String[] ROM array of 1024 chain heads.
// A string belongs to chain hashCode() & 1023; chains link through the strings' internNext
// field and end with null. Every ROM string is in the table and no text occurs twice.

#include <cstdint>

namespace zarn::romimage {

inline constexpr uint32_t kInternTableChains = 1024;

class InternTableView {
 public:
  explicit InternTableView(uint32_t address) : address_(address) {}

  uint32_t chainCount() const;
  uint32_t chainHead(uint32_t chain) const;
  // The ROM String with this text, or 0.
  uint32_t find(const char16_t* chars, uint32_t length) const;

 private:
  uint32_t address_;
};

}  // namespace zarn::romimage
