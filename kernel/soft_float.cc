#include "kernel/soft_float.h"

#include <bit>

// Add, subtract, multiply and divide of finite operands run in the compiler's soft-float library,
// which rounds to nearest with ties to even and handles subnormal numbers as IEEE 754 requires.
// The NaN rules, the remainder, the compares and all conversions are the system's own.

using SoftFloat::kCanonicalDoubleNaN;
using SoftFloat::kCanonicalFloatNaN;

namespace {

constexpr uint64_t kDoubleSign = uint64_t{1} << 63;
constexpr uint64_t kDoubleExponent = 0x7ff0000000000000;
constexpr uint64_t kDoubleFraction = 0x000fffffffffffff;
constexpr uint64_t kDoubleHidden = uint64_t{1} << 52;
constexpr int kDoubleBias = 1023;
constexpr int kDoubleExponentMask = 0x7ff;

constexpr uint32_t kFloatSign = 0x80000000;
constexpr uint32_t kFloatExponent = 0x7f800000;
constexpr uint32_t kFloatFraction = 0x007fffff;
constexpr uint32_t kFloatHidden = 0x00800000;
constexpr int kFloatBias = 127;
constexpr int kFloatExponentMask = 0xff;

// All-ones exponent: an infinity or a NaN.
bool isSpecial(uint64_t a) { return (a & kDoubleExponent) == kDoubleExponent; }
bool isSpecial(uint32_t a) { return (a & kFloatExponent) == kFloatExponent; }
bool isNaN(uint64_t a) { return (a & ~kDoubleSign) > kDoubleExponent; }
bool isNaN(uint32_t a) { return (a & ~kFloatSign) > kFloatExponent; }
bool isInfinite(uint64_t a) { return (a & ~kDoubleSign) == kDoubleExponent; }
bool isZero(uint64_t a) { return (a & ~kDoubleSign) == 0; }

double asDouble(uint64_t a) { return std::bit_cast<double>(a); }
float asFloat(uint32_t a) { return std::bit_cast<float>(a); }
uint64_t bitsOf(double a) { return std::bit_cast<uint64_t>(a); }
uint32_t bitsOf(float a) { return std::bit_cast<uint32_t>(a); }

int biasedExponent(uint64_t a) { return static_cast<int>(a >> 52) & kDoubleExponentMask; }
int biasedExponent(uint32_t a) { return static_cast<int>(a >> 23) & kFloatExponentMask; }

int leadingZeros(uint64_t x) {  // x is not 0
  uint32_t high = static_cast<uint32_t>(x >> 32);
  return high != 0 ? __builtin_clz(high) : 32 + __builtin_clz(static_cast<uint32_t>(x));
}

// Rounds q + rest / 2^restBits to nearest, ties to even; restBits is 1 to 63.
uint64_t roundToNearest(uint64_t q, uint64_t rest, int restBits) {
  uint64_t half = uint64_t{1} << (restBits - 1);
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  return q;
}

// A result that is NaN comes from an invalid operation (0 * infinity, 0 / 0, ...).
uint64_t canonicalIfNaN(uint64_t a) { return isNaN(a) ? kCanonicalDoubleNaN : a; }
uint32_t canonicalIfNaN(uint32_t a) { return isNaN(a) ? kCanonicalFloatNaN : a; }

// Orders the bit patterns of non-NaN values as signed integers: negative values are
// sign-magnitude, so their magnitude is negated; both zeros become 0.
int64_t orderKey(uint64_t a) {
  int64_t magnitude = static_cast<int64_t>(a & ~kDoubleSign);
  return (a & kDoubleSign) != 0 ? -magnitude : magnitude;
}

int32_t orderKey(uint32_t a) {
  int32_t magnitude = static_cast<int32_t>(a & ~kFloatSign);
  return (a & kFloatSign) != 0 ? -magnitude : magnitude;
}

template <typename Bits>
int32_t compare(Bits a, Bits b, int32_t nanResult) {
  if (isNaN(a) || isNaN(b)) return nanResult;
  auto keyA = orderKey(a);
  auto keyB = orderKey(b);
  return keyA > keyB ? 1 : keyA == keyB ? 0 : -1;
}

// A finite nonzero double as significand * 2^exponent with the significand in [2^52, 2^53).
struct Unpacked {
  uint64_t significand;
  int exponent;
};

Unpacked unpackFinite(uint64_t a) {
  int biased = biasedExponent(a);
  uint64_t fraction = a & kDoubleFraction;
  if (biased != 0) return {fraction | kDoubleHidden, biased - kDoubleBias - 52};
  int shift = leadingZeros(fraction) - 11;  // a subnormal is normalised to the hidden bit
  return {fraction << shift, 1 - kDoubleBias - 52 - shift};
}

// Packs significand * 2^exponent that is exactly representable as a double (as a remainder is);
// the significand is below 2^53.
uint64_t packExact(uint64_t sign, uint64_t significand, int exponent) {
  if (significand == 0) return sign;
  constexpr int kMinExponent = 1 - kDoubleBias - 52;  // the exponent of a subnormal's unit
  while (significand < kDoubleHidden && exponent > kMinExponent) {
    significand <<= 1;
    --exponent;
  }
  while (exponent < kMinExponent) {  // only zero bits are shifted out
    significand >>= 1;
    ++exponent;
  }
  // A significand without the hidden bit is a subnormal (biased exponent 0); with it, the hidden
  // bit adds the 1 to the biased exponent field.
  return sign | ((static_cast<uint64_t>(exponent - kMinExponent) << 52) + significand);
}

}  // namespace

extern "C" uint64_t SoftFloat_dadd(uint64_t a, uint64_t b) noexcept {
  if (isSpecial(a) || isSpecial(b)) {
    if (!isSpecial(b)) return a;
    if (!isSpecial(a)) return b;
    return a == b && isInfinite(a) ? a : kCanonicalDoubleNaN;
  }
  return bitsOf(asDouble(a) + asDouble(b));
}

extern "C" uint64_t SoftFloat_dsub(uint64_t a, uint64_t b) noexcept { return SoftFloat_dadd(a, b ^ kDoubleSign); }

extern "C" uint64_t SoftFloat_dmul(uint64_t a, uint64_t b) noexcept {
  if (isNaN(a) || isNaN(b)) return kCanonicalDoubleNaN;
  return canonicalIfNaN(bitsOf(asDouble(a) * asDouble(b)));
}

extern "C" uint64_t SoftFloat_ddiv(uint64_t a, uint64_t b) noexcept {
  if (isNaN(a) || isNaN(b)) return kCanonicalDoubleNaN;
  return canonicalIfNaN(bitsOf(asDouble(a) / asDouble(b)));
}

extern "C" uint64_t SoftFloat_drem(uint64_t a, uint64_t b) noexcept {
  if (isSpecial(a) || isNaN(b) || isZero(b)) return kCanonicalDoubleNaN;
  if (isInfinite(b) || isZero(a)) return a;
  uint64_t sign = a & kDoubleSign;
  if ((a & ~kDoubleSign) < (b & ~kDoubleSign)) return a;
  // |a| >= |b|, so a's exponent is not below b's. With both significands in [2^52, 2^53), the
  // remainder of a's significand is below 2 * b's, and each further binary digit of the
  // quotient doubles the partial remainder and takes b's significand off it once at most.
  Unpacked dividend = unpackFinite(a);
  Unpacked divisor = unpackFinite(b);
  uint64_t r = dividend.significand;
  if (r >= divisor.significand) r -= divisor.significand;
  for (int i = dividend.exponent - divisor.exponent; i > 0; --i) {
    r <<= 1;
    if (r >= divisor.significand) r -= divisor.significand;
  }
  return packExact(sign, r, divisor.exponent);
}

extern "C" uint64_t SoftFloat_dneg(uint64_t a) noexcept { return a ^ kDoubleSign; }

extern "C" uint32_t SoftFloat_fadd(uint32_t a, uint32_t b) noexcept {
  if (isSpecial(a) || isSpecial(b)) {
    if (!isSpecial(b)) return a;
    if (!isSpecial(a)) return b;
    if (isNaN(a)) return a;
    if (isNaN(b)) return b;
    return a == b ? a : kCanonicalFloatNaN;
  }
  return bitsOf(asFloat(a) + asFloat(b));
}

extern "C" uint32_t SoftFloat_fsub(uint32_t a, uint32_t b) noexcept { return SoftFloat_fadd(a, b ^ kFloatSign); }

extern "C" uint32_t SoftFloat_fmul(uint32_t a, uint32_t b) noexcept {
  if (isNaN(a) || isNaN(b)) return kCanonicalFloatNaN;
  return canonicalIfNaN(bitsOf(asFloat(a) * asFloat(b)));
}

extern "C" uint32_t SoftFloat_fdiv(uint32_t a, uint32_t b) noexcept {
  if (isNaN(a) || isNaN(b)) return kCanonicalFloatNaN;
  return canonicalIfNaN(bitsOf(asFloat(a) / asFloat(b)));
}

extern "C" uint32_t SoftFloat_frem(uint32_t a, uint32_t b) noexcept {
  // Both operands widen exactly, the double remainder is exact, and an exact remainder of two
  // floats is itself a float, so narrowing it loses nothing. NaNs come out canonical.
  return SoftFloat_d2f(SoftFloat_drem(SoftFloat_f2d(a), SoftFloat_f2d(b)));
}

extern "C" uint32_t SoftFloat_fneg(uint32_t a) noexcept { return a ^ kFloatSign; }

extern "C" int32_t SoftFloat_dcmpg(uint64_t a, uint64_t b) noexcept { return compare(a, b, 1); }
extern "C" int32_t SoftFloat_dcmpl(uint64_t a, uint64_t b) noexcept { return compare(a, b, -1); }
extern "C" int32_t SoftFloat_fcmpg(uint32_t a, uint32_t b) noexcept { return compare(a, b, 1); }
extern "C" int32_t SoftFloat_fcmpl(uint32_t a, uint32_t b) noexcept { return compare(a, b, -1); }

extern "C" uint64_t SoftFloat_l2d(int64_t a) noexcept {
  if (a == 0) return 0;
  uint64_t sign = a < 0 ? kDoubleSign : 0;
  uint64_t magnitude = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  int shift = leadingZeros(magnitude);
  magnitude <<= shift;  // the top bit is now bit 63: the value is 1.f * 2^(63 - shift)
  uint64_t q = roundToNearest(magnitude >> 11, magnitude & 0x7ff, 11);
  // q lies in [2^52, 2^53]: its top bit adds 1 to the exponent field, and a rounding carry to
  // 2^53 raises the exponent by one more with a zero fraction.
  return sign | ((static_cast<uint64_t>(kDoubleBias + 63 - shift - 1) << 52) + q);
}

extern "C" uint64_t SoftFloat_i2d(int32_t a) noexcept { return SoftFloat_l2d(a); }

extern "C" uint32_t SoftFloat_l2f(int64_t a) noexcept {
  if (a == 0) return 0;
  uint32_t sign = a < 0 ? kFloatSign : 0;
  uint64_t magnitude = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  int shift = leadingZeros(magnitude);
  magnitude <<= shift;
  uint64_t q = roundToNearest(magnitude >> 40, magnitude & ((uint64_t{1} << 40) - 1), 40);
  return sign | ((static_cast<uint32_t>(kFloatBias + 63 - shift - 1) << 23) + static_cast<uint32_t>(q));
}

extern "C" uint32_t SoftFloat_i2f(int32_t a) noexcept { return SoftFloat_l2f(a); }

extern "C" uint64_t SoftFloat_f2d(uint32_t a) noexcept {
  uint64_t sign = static_cast<uint64_t>(a & kFloatSign) << 32;
  int biased = biasedExponent(a);
  uint32_t fraction = a & kFloatFraction;
  if (biased == kFloatExponentMask) return sign | (fraction != 0 ? kCanonicalDoubleNaN : kDoubleExponent);
  if (biased == 0) {
    if (fraction == 0) return sign;
    // Every float subnormal is a normal double: normalise to the hidden bit.
    int shift = __builtin_clz(fraction) - 8;
    fraction <<= shift;
    biased = 1 - shift;
  }
  uint64_t exponent = static_cast<uint64_t>(biased - kFloatBias + kDoubleBias);
  return sign | (exponent << 52) | (static_cast<uint64_t>(fraction & kFloatFraction) << 29);
}

extern "C" uint32_t SoftFloat_d2f(uint64_t a) noexcept {
  uint32_t sign = static_cast<uint32_t>(a >> 32) & kFloatSign;
  int biased = biasedExponent(a);
  if (biased == kDoubleExponentMask) return sign | ((a & kDoubleFraction) != 0 ? kCanonicalFloatNaN : kFloatExponent);
  if (biased == 0) return sign;  // a double subnormal lies far below half the smallest float
  int floatBiased = biased - kDoubleBias + kFloatBias;
  if (floatBiased >= kFloatExponentMask) return sign | kFloatExponent;
  // The significand keeps 24 bits for a normal float; for a subnormal float one bit fewer per
  // step of the exponent below the normal range.
  uint64_t significand = (a & kDoubleFraction) | kDoubleHidden;
  int shift = floatBiased >= 1 ? 29 : 30 - floatBiased;
  if (shift >= 55) return sign;  // below a quarter of the smallest subnormal
  uint64_t q = roundToNearest(significand >> shift, significand & ((uint64_t{1} << shift) - 1), shift);
  // A normal q carries its hidden bit into the exponent field; a subnormal q has none, and its
  // rounding carry to 2^23 is exactly the smallest normal float. A carry out of the largest
  // float gives the infinity pattern.
  uint32_t bits = floatBiased >= 1 ? (static_cast<uint32_t>(floatBiased - 1) << 23) + static_cast<uint32_t>(q)
                                   : static_cast<uint32_t>(q);
  return sign | bits;
}

extern "C" int32_t SoftFloat_d2i(uint64_t a) noexcept {
  if (isNaN(a)) return 0;
  int exponent = biasedExponent(a) - kDoubleBias;
  if (exponent < 0) return 0;
  bool negative = (a & kDoubleSign) != 0;
  if (exponent >= 31) return negative ? INT32_MIN : INT32_MAX;
  uint32_t magnitude = static_cast<uint32_t>(((a & kDoubleFraction) | kDoubleHidden) >> (52 - exponent));
  return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

extern "C" int64_t SoftFloat_d2l(uint64_t a) noexcept {
  if (isNaN(a)) return 0;
  int exponent = biasedExponent(a) - kDoubleBias;
  if (exponent < 0) return 0;
  bool negative = (a & kDoubleSign) != 0;
  if (exponent >= 63) return negative ? INT64_MIN : INT64_MAX;
  uint64_t significand = (a & kDoubleFraction) | kDoubleHidden;
  uint64_t magnitude = exponent >= 52 ? significand << (exponent - 52) : significand >> (52 - exponent);
  return static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
}

extern "C" int32_t SoftFloat_f2i(uint32_t a) noexcept {
  if (isNaN(a)) return 0;
  int exponent = biasedExponent(a) - kFloatBias;
  if (exponent < 0) return 0;
  bool negative = (a & kFloatSign) != 0;
  if (exponent >= 31) return negative ? INT32_MIN : INT32_MAX;
  uint32_t significand = (a & kFloatFraction) | kFloatHidden;
  uint32_t magnitude = exponent >= 23 ? significand << (exponent - 23) : significand >> (23 - exponent);
  return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

extern "C" int64_t SoftFloat_f2l(uint32_t a) noexcept {
  if (isNaN(a)) return 0;
  int exponent = biasedExponent(a) - kFloatBias;
  if (exponent < 0) return 0;
  bool negative = (a & kFloatSign) != 0;
  if (exponent >= 63) return negative ? INT64_MIN : INT64_MAX;
  uint64_t significand = (a & kFloatFraction) | kFloatHidden;
  uint64_t magnitude = exponent >= 23 ? significand << (exponent - 23) : significand >> (23 - exponent);
  return static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
}
