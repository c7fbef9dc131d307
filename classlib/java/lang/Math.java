package java.lang;

import zarn.nopkg.IntMath;
import zarn.vm.Intrinsic;

/**
 * The numeric functions of the library. floor, ceil and the conversions use the
 * ordinary double arithmetic; sqrt, sin, cos and tan work on the IEEE bits in
 * 64-bit fixed point and assemble the result themselves, so sqrt is correctly
 * rounded and the trigonometric functions are within one unit in the last place.
 * The class has no static initialiser: every constant is a compile-time constant.
 */
public final class Math {
    public static final double E = 2.718281828459045;
    public static final double PI = 3.141592653589793;

    private static final long SIGN_BIT = 0x8000000000000000L;
    private static final long CANONICAL_NAN_BITS = 0x7ff8000000000000L;
    private static final long FRACTION_MASK = 0x000fffffffffffffL;
    private static final long HIDDEN_BIT = 0x0010000000000000L;
    private static final long BIT_62 = 0x4000000000000000L;
    // 1e16: every double of at least this magnitude is an integer.
    private static final long INTEGRAL_LIMIT_BITS = 0x4341c37937e08000L;
    // The largest high word of a magnitude taken as already reduced (just above pi/4).
    private static final int UNREDUCED_LIMIT_HIGH = 0x3fe921fc;
    // 2/pi * 2^32.
    private static final long TWO_OVER_PI_32 = 0xa2f9836eL;
    // pi/4 * 2^128, most significant word first.
    private static final long PI_4_WORD0 = 0xc90fdaa2L;
    private static final long PI_4_WORD1 = 0x2168c234L;
    private static final long PI_4_WORD2 = 0xc4c6628bL;
    private static final long PI_4_WORD3 = 0x80dc1cd1L;
    // pi/4 * 2^64, rounded.
    private static final long PI_4_64 = 0xc90fdaa22168c235L;
    private static final long WORD_MASK = 0xffffffffL;

    // Below this binary exponent sin x and tan x round to x and cos x to 1.
    private static final int TINY_EXPONENT = -26;
    private static final int SIN = 0;
    private static final int COS = 1;
    private static final int TAN = 2;

    // The sine series from 1/13! down to 1/3!, as fractions of 2^64.
    private static final long SIN_A7 = 0x00000000aeffdb43L;
    private static final long SIN_A6 = 0x0000006b97f8a577L;
    private static final long SIN_A5 = 0x00002e3bc6ec2e64L;
    private static final long SIN_A4 = 0x000d00d00cf2269eL;
    private static final long SIN_A3 = 0x02222222222135f7L;
    private static final long SIN_A2 = 0x2aaaaaaaaaaaa68cL;
    // The cosine series from 1/14! down to 1/2!, as fractions of 2^64.
    private static final long COS_B8 = 0x000000000c7cb699L;
    private static final long COS_B7 = 0x00000008f74dba38L;
    private static final long COS_B6 = 0x0000049f93deb5efL;
    private static final long COS_B5 = 0x0001a01a019c0e45L;
    private static final long COS_B4 = 0x005b05b05b052019L;
    private static final long COS_B3 = 0x0aaaaaaaaaaaa18cL;
    private static final long COS_B2 = 0x7fffffffffffffd2L;

    // floor(2/pi * 2^1176) in base 2^15, most significant digit first.
    private static final String TWO_OVER_PI_DIGITS =
        "\u0000\u0000\u0000\u0028\u5f30\u36e4\u7220\u54a7\u784e\u57d1\u7a9a\u3770" +
        "\u1b6c\u2959\u49e2\u0e41\u03fc\u5163\u55ef\u2ef1\u2c36\u7246\u71d2\u0937" +
        "\u25c0\u0649\u1775\u0274\u3243\u4fe1\u6f58\u72c4\u534e\u3ee8\u411a\u7d4b" +
        "\u5768\u484e\u4ce3\u409a\u68be\u7e41\u1cc8\u758e\u306a\u339f\u24e4\u117e" +
        "\u177b\u7928\u1d8f\u7e25\u7ffb\u6059\u407f\u3cbc\u2316\u5a0a\u368f\u5b4d" +
        "\u4fd9\u727c\u584d\u5d3d\u0c7e\u669e\u2ff5\u0b5d\u24f7\u2c7e\u5f2f\u45ec" +
        "\u7a0e\u39f7\u4529\u24ba\u4d7f\u35fb\u08fc\u3574\u10ac\u0330";

    private Math() {
    }

    public static int abs(int a) {
        return a < 0 ? -a : a;
    }

    public static long abs(long a) {
        return a < 0 ? -a : a;
    }

    public static float abs(float a) {
        return Intrinsic.intBitsToFloat(Intrinsic.floatToRawIntBits(a) & 0x7fffffff);
    }

    public static double abs(double a) {
        return Intrinsic.longBitsToDouble(Intrinsic.doubleToRawLongBits(a) & ~SIGN_BIT);
    }

    public static int max(int a, int b) {
        return b > a ? b : a;
    }

    public static long max(long a, long b) {
        return b > a ? b : a;
    }

    // NaN when either is NaN; +0.0 is above -0.0.
    public static float max(float a, float b) {
        if (b > a || b != b) {
            return b;
        }
        if (Intrinsic.floatToRawIntBits(b) == 0 && Intrinsic.floatToRawIntBits(a) == 0x80000000) {
            return b;
        }
        return a;
    }

    public static double max(double a, double b) {
        if (b > a || b != b) {
            return b;
        }
        if (highWord(b) == 0 && highWord(a) == 0x80000000) {
            return b;
        }
        return a;
    }

    public static int min(int a, int b) {
        return b < a ? b : a;
    }

    public static long min(long a, long b) {
        return b < a ? b : a;
    }

    // NaN when either is NaN; -0.0 is below +0.0.
    public static float min(float a, float b) {
        if (b < a || b != b) {
            return b;
        }
        if (Intrinsic.floatToRawIntBits(a) == 0 && Intrinsic.floatToRawIntBits(b) == 0x80000000) {
            return b;
        }
        return a;
    }

    public static double min(double a, double b) {
        if (b < a || b != b) {
            return b;
        }
        if (highWord(a) == 0 && highWord(b) == 0x80000000) {
            return b;
        }
        return a;
    }

    /** The largest integral value not above a; NaN, infinities, zeros and values of at least 1e16 unchanged. */
    public static double floor(double a) {
        long magnitude = Intrinsic.doubleToRawLongBits(a) & ~SIGN_BIT;
        if (magnitude >= INTEGRAL_LIMIT_BITS || magnitude == 0) {
            return a;
        }
        long l = (long) a;
        if ((double) l > a) {
            l--;
        }
        return (double) l;
    }

    /** -floor(-a), by flipping the sign bit before and after, so ceil(-0.5) is -0.0. */
    public static double ceil(double a) {
        return negate(floor(negate(a)));
    }

    /** The correctly rounded square root; NaN for a value below zero, the argument itself for a zero. */
    public static double sqrt(double a) {
        long bits = Intrinsic.doubleToRawLongBits(a);
        int high = (int) (bits >>> 32);
        if (high >= 0x7ff00000 || (bits & ~SIGN_BIT) == 0) {
            return a;
        }
        if (high < 0) {
            return Intrinsic.longBitsToDouble(CANONICAL_NAN_BITS);
        }
        int biased = high >>> 20;
        long m = bits & FRACTION_MASK;
        // a = m * 2^(c - 1074).
        int c = 0;
        if (biased != 0) {
            m |= HIDDEN_BIT;
            c = biased - 1;
        }
        // Brings m into [2^53, 2^55) with an odd c, so the exponent halves exactly.
        do {
            m <<= 1;
            c--;
        } while (m < (1L << 53) || (c & 1) == 0);
        // The root has 54 significant bits; the lowest is the rounding bit and cannot be an exact half.
        long significand = (IntMath.isqrt64(m) + 2) >>> 2;
        // The hidden bit of the significand carries into the exponent field.
        return Intrinsic.longBitsToDouble(significand + ((long) (c + 1 + 0x3fe) << 51));
    }

    public static double toDegrees(double angrad) {
        return angrad * 180.0 / PI;
    }

    public static double toRadians(double angdeg) {
        return angdeg / 180.0 * PI;
    }

    public static double sin(double a) {
        return trig(a, SIN);
    }

    public static double cos(double a) {
        return trig(a, COS);
    }

    public static double tan(double a) {
        return trig(a, TAN);
    }

    private static int highWord(double a) {
        return (int) (Intrinsic.doubleToRawLongBits(a) >>> 32);
    }

    private static double negate(double a) {
        return Intrinsic.longBitsToDouble(Intrinsic.doubleToRawLongBits(a) ^ SIGN_BIT);
    }

    /*
     * The argument is reduced to an octant number o and a value t in [0, pi/4] held
     * as r * 2^(e - 62): x = o * pi/4 + t for even o, x = (o + 1) * pi/4 - t for odd o.
     */
    private static double trig(double x, int kind) {
        long bits = Intrinsic.doubleToRawLongBits(x);
        int biased = (int) (bits >>> 52) & 0x7ff;
        if (biased == 0x7ff) {
            return Intrinsic.longBitsToDouble(CANONICAL_NAN_BITS);
        }
        int k = biased - 1023;
        if (k < TINY_EXPONENT) {
            return kind == COS ? 1.0 : x;
        }
        long m = (bits & FRACTION_MASK) | HIDDEN_BIT;
        long r;
        int e;
        int o;
        if (((int) (bits >>> 32) & 0x7fffffff) <= UNREDUCED_LIMIT_HIGH) {
            r = m << 10;
            e = k;
            o = 0;
        } else if (k < 20) {
            // n = round(|x| * 2/pi), from the top 31 bits of the significand.
            long m30 = m >>> 22;
            long n = ((((m30 * TWO_OVER_PI_32) >>> 32) >>> (29 - k)) + 1) >>> 1;
            // n * pi/4 * 2^128 modulo 2^128, from four 32 x 32 products.
            long p = n * PI_4_WORD3;
            long word3 = p & WORD_MASK;
            p = n * PI_4_WORD2 + (p >>> 32);
            long word2 = p & WORD_MASK;
            p = n * PI_4_WORD1 + (p >>> 32);
            long word1 = p & WORD_MASK;
            p = n * PI_4_WORD0 + (p >>> 32);
            long top = (p << 32) | word1;
            long low = (word2 << 32) | word3;
            // (n * pi/2 - |x|) * 2^63; only its low 64 bits matter, it is small.
            long d = top - (m << (k + 11));
            if (d >= 0) {
                o = (int) (2 * n - 1);
            } else {
                o = (int) (2 * n);
                d = ~d;
                low = -low;
            }
            e = -1;
            for (int shifts = 0; (d & BIT_62) == 0 && shifts < 126; shifts++) {
                d = (d << 1) | (low >>> 63);
                low <<= 1;
                e--;
            }
            r = d;
        } else {
            // x * 4/pi modulo 16 as a 128-bit fixed-point number with 4 integer bits.
            int q = k / 15;
            int s = k % 15;
            long piece0 = m & 0x7fff;
            long piece1 = (m >>> 15) & 0x7fff;
            long piece2 = (m >>> 30) & 0x7fff;
            long piece3 = m >>> 45;
            long high = 0;
            long low = 0;
            int index = q + 10;
            for (int column = 1; column <= 11; column++, index--) {
                long sum = piece0 * TWO_OVER_PI_DIGITS.charAt(index)
                    + piece1 * TWO_OVER_PI_DIGITS.charAt(index + 1)
                    + piece2 * TWO_OVER_PI_DIGITS.charAt(index + 2)
                    + piece3 * TWO_OVER_PI_DIGITS.charAt(index + 3);
                if (column <= 9) {
                    low = (low >>> 15) | (high << 49);
                    high = (high >>> 15) + (sum << 32);
                } else if (column == 10) {
                    int shift = 14 - s;
                    if (shift > 0) {
                        low = (low >>> shift) | (high << (64 - shift));
                        high >>>= shift;
                    }
                    high += sum << (s + 33);
                } else {
                    // Anything above the top 4 bits is a multiple of 16 octants and drops out.
                    high += sum << (s + 48);
                }
            }
            o = (int) (high >>> 60);
            high = (high << 3) | (low >>> 61);
            low <<= 3;
            // An odd octant counts t from its upper end.
            if (high < 0) {
                low = -low;
                high = low == 0 ? -high : ~high;
            }
            e = -1;
            for (int shifts = 0; (high & BIT_62) == 0 && shifts < 59; shifts++) {
                high = (high << 1) | (low >>> 63);
                low <<= 1;
                e--;
            }
            r = IntMath.mulHigh64(high, PI_4_64);
        }
        if (bits < 0) {
            o = -o - 1;
        }
        if (kind == COS) {
            o += 2;
        }
        boolean cosine = ((o + 1) & 2) != 0;
        if (kind != TAN) {
            if (cosine) {
                return pack(cosKernel(r, e), 0, (o & 4) != 0);
            }
            return pack(sinKernel(r, e), e, (o & 4) != 0);
        }
        boolean negative = (o & 2) != 0;
        if (cosine) {
            return pack(IntMath.udivFraction64(cosKernel(r, e), sinKernel(r, e)), -e, negative);
        }
        if (e < TINY_EXPONENT) {
            return pack(r, e, negative);
        }
        return pack(IntMath.udivFraction64(sinKernel(r, e) >>> 1, cosKernel(r, e)), e + 1, negative);
    }

    // sin t for t = r * 2^(e - 62), with the same scale.
    private static long sinKernel(long r, int e) {
        if (e < TINY_EXPONENT) {
            return r;
        }
        long z = square(r, e);
        long p = SIN_A6 - IntMath.mulHigh64(SIN_A7, z);
        p = SIN_A5 - IntMath.mulHigh64(p, z);
        p = SIN_A4 - IntMath.mulHigh64(p, z);
        p = SIN_A3 - IntMath.mulHigh64(p, z);
        p = SIN_A2 - IntMath.mulHigh64(p, z);
        return r - IntMath.mulHigh64(r, IntMath.mulHigh64(p, z));
    }

    // cos t for t = r * 2^(e - 62), as a multiple of 2^-62.
    private static long cosKernel(long r, int e) {
        if (e < TINY_EXPONENT) {
            return BIT_62;
        }
        long z = square(r, e);
        long p = COS_B7 - IntMath.mulHigh64(COS_B8, z);
        p = COS_B6 - IntMath.mulHigh64(p, z);
        p = COS_B5 - IntMath.mulHigh64(p, z);
        p = COS_B4 - IntMath.mulHigh64(p, z);
        p = COS_B3 - IntMath.mulHigh64(p, z);
        p = COS_B2 - IntMath.mulHigh64(p, z);
        return BIT_62 - (IntMath.mulHigh64(p, z) >> 2);
    }

    // t^2 as a fraction of 2^64, t = r * 2^(e - 62) with e at most -1.
    private static long square(long r, int e) {
        long t = e == -1 ? r << 1 : r >>> (-2 - e);
        return IntMath.mulHigh64(t, t);
    }

    // The double v * 2^(e - 62), v not negative, rounded half away from zero at 53 bits.
    private static double pack(long v, int e, boolean negative) {
        long sign = negative ? SIGN_BIT : 0;
        if (v == 0) {
            return Intrinsic.longBitsToDouble(sign);
        }
        while ((v & BIT_62) == 0) {
            v <<= 1;
            e--;
        }
        v += 0x200;
        return Intrinsic.longBitsToDouble(((v >>> 10) + ((long) (e + 0x3fe) << 52)) | sign);
    }
}
