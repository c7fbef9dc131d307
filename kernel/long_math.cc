#include "kernel/long_math.h"

#include "kernel/int_math.h"

// LongMath_ldiv and LongMath_lrem are entered in long_math.S, which tests the divisor for zero
// with the caller's registers untouched and then branches to the cores below.
extern "C" int64_t LongMath_ldivNonZero(int64_t a, int64_t b) noexcept;
extern "C" int64_t LongMath_lremNonZero(int64_t a, int64_t b) noexcept;

namespace {

struct LongDivision {
  uint64_t quotient;
  uint64_t remainder;
};

uint32_t highWord(uint64_t x) { return static_cast<uint32_t>(x >> 32); }
uint32_t lowWord(uint64_t x) { return static_cast<uint32_t>(x); }

LongDivision divideUnsigned(uint64_t n, uint64_t d) {
  if (highWord(d) == 0) {
    // A one-word divisor divides word by word: the high word first when it is not below the
    // divisor, then the remainder and the low word together.
    uint32_t divisor = lowWord(d);
    uint32_t high = highWord(n);
    uint32_t quotientHigh = 0;
    if (high >= divisor) {
      quotientHigh = IntMath_udiv32(high, divisor);
      high -= quotientHigh * divisor;
    }
    uint64_t low = IntMath_udiv64by32(lowWord(n), high, divisor);
    return {(static_cast<uint64_t>(quotientHigh) << 32) | lowWord(low), highWord(low)};
  }
  // A two-word divisor leaves a quotient below 2^32. Its estimate divides the dividend, halved so
  // that the word division cannot overflow, by the divisor's top 32 significant bits; the
  // estimate is then at most one above the quotient, so one step down and at most one step up
  // after multiplying back give the exact quotient.
  int shift = __builtin_clz(highWord(d));
  uint32_t divisorTop = highWord(d << shift);
  uint64_t halved = n >> 1;
  uint32_t estimate = lowWord(IntMath_udiv64by32(lowWord(halved), highWord(halved), divisorTop));
  uint64_t q = (static_cast<uint64_t>(estimate) << shift) >> 31;
  if (q != 0) --q;
  uint64_t r = n - q * d;
  if (r >= d) {
    ++q;
    r -= d;
  }
  return {q, r};
}

uint64_t magnitude(int64_t a) { return a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a); }

}  // namespace

extern "C" int64_t LongMath_ladd(int64_t a, int64_t b) noexcept {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

extern "C" int64_t LongMath_lsub(int64_t a, int64_t b) noexcept {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

extern "C" int64_t LongMath_lmul(int64_t a, int64_t b) noexcept {
  // One 32 x 32 -> 64 product of the low words; the two cross products only reach the high word.
  uint64_t ua = static_cast<uint64_t>(a);
  uint64_t ub = static_cast<uint64_t>(b);
  uint64_t product = static_cast<uint64_t>(lowWord(ua)) * lowWord(ub);
  uint32_t cross = lowWord(ua) * highWord(ub) + highWord(ua) * lowWord(ub);
  return static_cast<int64_t>(product + (static_cast<uint64_t>(cross) << 32));
}

extern "C" int64_t LongMath_ldivNonZero(int64_t a, int64_t b) noexcept {
  // The most negative long is its own magnitude as unsigned 2^63, so it needs no special case.
  uint64_t q = divideUnsigned(magnitude(a), magnitude(b)).quotient;
  return static_cast<int64_t>((a < 0) != (b < 0) ? 0 - q : q);
}

extern "C" int64_t LongMath_lremNonZero(int64_t a, int64_t b) noexcept {
  uint64_t r = divideUnsigned(magnitude(a), magnitude(b)).remainder;
  return static_cast<int64_t>(a < 0 ? 0 - r : r);
}

extern "C" int64_t LongMath_lneg(int64_t a) noexcept {
  return static_cast<int64_t>(0 - static_cast<uint64_t>(a));
}

extern "C" int64_t LongMath_land(int64_t a, int64_t b) noexcept { return a & b; }
extern "C" int64_t LongMath_lor(int64_t a, int64_t b) noexcept { return a | b; }
extern "C" int64_t LongMath_lxor(int64_t a, int64_t b) noexcept { return a ^ b; }

extern "C" int64_t LongMath_lshl(int64_t a, int32_t count) noexcept {
  return static_cast<int64_t>(static_cast<uint64_t>(a) << (count & 63));
}

extern "C" int64_t LongMath_lshr(int64_t a, int32_t count) noexcept { return a >> (count & 63); }

extern "C" int64_t LongMath_lushr(int64_t a, int32_t count) noexcept {
  return static_cast<int64_t>(static_cast<uint64_t>(a) >> (count & 63));
}

extern "C" int32_t LongMath_lcmp(int64_t a, int64_t b) noexcept { return a > b ? 1 : a == b ? 0 : -1; }

extern "C" uint64_t LongMath_udivmod64(uint64_t dividend, uint64_t divisor, int32_t wantRemainder) noexcept {
  LongDivision division = divideUnsigned(dividend, divisor);
  return wantRemainder != 0 ? division.remainder : division.quotient;
}
