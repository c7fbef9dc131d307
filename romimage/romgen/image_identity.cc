/*
 * Computes a 32-bit FNV-1a hash over a sequence of parts. Each part is length-prefixed, and
 * value() maps a hash of 0 to 1.
 */
#include "romimage/romgen/image_identity.h"

namespace zarn::romgen {

namespace {

constexpr uint32_t kPrime = 16777619u;

}  // namespace

// The FNV-1a step: xor in the byte, then multiply by the prime modulo 2^32.
void ImageIdentity::mix(uint8_t byte) { hash_ = (hash_ ^ byte) * kPrime; }

void ImageIdentity::add(const uint8_t* bytes, size_t length) {
  // The length goes in first as eight bytes, low byte first, so parts "ab" and "c" hash
  // differently from "a" and "bc".
  for (int shift = 0; shift < 64; shift += 8) mix(static_cast<uint8_t>(uint64_t{length} >> shift));
  for (size_t i = 0; i < length; i++) mix(bytes[i]);
}

void ImageIdentity::add(std::string_view bytes) { add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }

}  // namespace zarn::romgen
