#pragma once

// The built-in system properties: a java/lang/String[][] ROM array of 16 rows. Row k holds
// the properties whose key's hashCode() & 15 is k, as a java/lang/String[] of alternating
// keys and values, or null when no key falls there.

#include <cstdint>

namespace zarn::romimage {

inline constexpr uint32_t kSystemPropertyRows = 16;

class SystemPropertyTableView {
 public:
  explicit SystemPropertyTableView(uint32_t address) : address_(address) {}

  uint32_t rowCount() const;
  uint32_t row(uint32_t index) const;
  // The value String of the key, or 0 when the table has no such key.
  uint32_t find(const char16_t* key, uint32_t length) const;

 private:
  uint32_t address_;
};

}  // namespace zarn::romimage
