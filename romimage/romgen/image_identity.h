#pragma once

// The ROM image identity: a 32-bit hash of everything the image is built from (the builder,
// the options, every class file with its name), never 0. Compiled suites record it and are
// refused by a program whose image has another, instead of calling stale addresses.

#include <cstdint>
#include <string_view>

namespace zarn::romgen {

class ImageIdentity {
 public:
  // Each part counts with its length, so that moving bytes between parts changes the hash.
  void add(std::string_view bytes);
  void add(const uint8_t* bytes, size_t length);
  uint32_t value() const { return hash_ == 0 ? 1 : hash_; }

 private:
  void mix(uint8_t byte);

  uint32_t hash_ = 2166136261u;  // FNV-1a
};

}  // namespace zarn::romgen
