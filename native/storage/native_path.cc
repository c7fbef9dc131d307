/*
 * Turns a managed path (UTF-16 units plus a length) into its native form and then into the real
 * host path, and decodes host file names back into UTF-16. NativePath chains file_toNativePath and
 * file_toRealPath. file_toRealPath splits the text with file_pathComponents only to refuse a climb
 * above the root, then hands the whole text, converted by toUtf8, to platform::mapDevicePath. Lone
 * surrogates keep their three-byte form both ways, so a name written from the managed side reads
 * back unit for unit.
 */
#include "native/storage/native_path.h"

#include "platform/device_dir.h"

namespace {

bool isSeparator(char16_t unit) { return unit == kNativeSeparator || unit == kManagedSeparator; }
bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-8 with surrogate pairs joined; a lone surrogate keeps its own three-byte form,
// so every name the managed side can write stays distinct on the host.
void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string toUtf8(const char16_t* units, int32_t length) {
  std::string out;
  // One unit needs at most three bytes, and a pair needs four bytes for two units, so three bytes
  // per unit is always enough.
  out.reserve(static_cast<size_t>(length) * 3);
  for (int32_t i = 0; i < length; ++i) {
    uint32_t c = units[i];
    if (isHighSurrogate(units[i]) && i + 1 < length && isLowSurrogate(units[i + 1])) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is written as
      // four bytes.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    appendUtf8(out, c);
  }
  return out;
}

// One code point from name at i (advancing i); U+FFFD for a byte that does not start
// a well-formed sequence. Three-byte forms of surrogates decode to the lone unit, so
// names written by appendUtf8 come back unchanged.
uint32_t decodeUtf8(std::string_view name, size_t& i) {
  constexpr uint32_t kReplacement = 0xFFFD;
  // These are the smallest code points each trail count may carry, so a longer form of a smaller
  // value is refused: E0 80 80, which would give 0, yields U+FFFD.
  constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  uint8_t lead = static_cast<uint8_t>(name[i]);
  int trail;
  uint32_t c;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    trail = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    trail = 2;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    trail = 3;
    c = lead & 0x07;
  } else {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= trail; ++k) {
    if (i + k >= name.size() || (static_cast<uint8_t>(name[i + k]) & 0xC0) != 0x80) {
      // Only the lead is consumed, so the byte that broke the sequence is decoded again on its
      // own.
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (static_cast<uint8_t>(name[i + k]) & 0x3F);
  }
  if (c < kSmallest[trail] || c > 0x10FFFF) {
    ++i;
    return kReplacement;
  }
  i += trail + 1;
  return c;
}

}  // namespace

bool file_pathComponents(const char16_t* units, int32_t length, std::vector<PathComponent>* parts) noexcept {
  parts->clear();
  int32_t i = 0;
  while (i < length) {
    while (i < length && isSeparator(units[i])) ++i;
    int32_t start = i;
    while (i < length && !isSeparator(units[i])) ++i;
    PathComponent part{units + start, i - start};
    bool dot = part.length == 1 && part.units[0] == u'.';
    bool dotDot = part.length == 2 && part.units[0] == u'.' && part.units[1] == u'.';
    // Empty components from leading, repeated or trailing separators are skipped like ".", and the
    // components point into units rather than copying them. Example: "a/../.." pushes a, pops it,
    // then finds nothing to pop and answers false.
    if (part.length == 0 || dot) continue;
    if (!dotDot) {
      parts->push_back(part);
    } else if (parts->empty()) {
      return false;
    } else {
      parts->pop_back();
    }
  }
  return true;
}

int32_t file_toNativePath(const char16_t* chars, int32_t length, char16_t* buffer) noexcept {
  // buffer must hold length + 1 units for the terminator; length 0 with null chars gives an empty,
  // terminated path.
  if (!buffer || length < 0 || length > kMaxNativePathLength || (!chars && length > 0)) return -1;
  for (int32_t i = 0; i < length; ++i) buffer[i] = chars[i] == kManagedSeparator ? kNativeSeparator : chars[i];
  buffer[length] = 0;
  return length;
}

bool file_toRealPath(const char16_t* units, int32_t length, std::string* real) noexcept {
  if (length < 0 || (!units && length > 0)) return false;
  for (int32_t i = 0; i < length; ++i) {
    if (units[i] == 0) return false;
  }
  std::vector<PathComponent> parts;
  if (!file_pathComponents(units, length, &parts)) return false;
  *real = platform::mapDevicePath(toUtf8(units, length));
  return true;
}

bool file_isDeviceRoot(std::string_view real) noexcept {
  while (real.size() > 1 && real.back() == '/') real.remove_suffix(1);
  return real == platform::deviceDir();
}

int32_t file_nameToUtf16(std::string_view name, char16_t* out, int32_t capacity) noexcept {
  int32_t count = 0;
  // The count keeps growing past capacity, so a short buffer still learns the full size: a
  // three-unit name with capacity 2 writes two units and answers 3.
  auto put = [&](char16_t unit) {
    if (count < capacity) out[count] = unit;
    ++count;
  };
  for (size_t i = 0; i < name.size();) {
    uint32_t c = decodeUtf8(name, i);
    if (c >= 0x10000) {
      put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(c));
    }
  }
  return count;
}

NativePath::NativePath(const char16_t* chars, int32_t length, int32_t maxLength) noexcept {
  // A path longer than maxLength leaves length_ at -1 and ok_ false, and the buffer is not
  // touched.
  if (length > maxLength) return;
  length_ = file_toNativePath(chars, length, units_);
  ok_ = length_ >= 0 && file_toRealPath(units_, length_, &real_);
}
