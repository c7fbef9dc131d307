package java.lang;

import zarn.vm.Intrinsic;

/** The float wrapper; its decimal text comes from Double's exact routines at float precision. */
public final class Float {
    public static final float POSITIVE_INFINITY = 1.0f / 0.0f;
    public static final float NEGATIVE_INFINITY = -1.0f / 0.0f;
    public static final float NaN = 0.0f / 0.0f;
    public static final float MAX_VALUE = 3.4028235e+38f;
    public static final float MIN_VALUE = 1.4e-45f;

    private final float value;

    public Float(float value) {
        this.value = value;
    }

    public Float(double value) {
        this.value = (float) value;
    }

    public static String toString(float f) {
        int bits = Intrinsic.floatToRawIntBits(f);
        int field = (bits >>> 23) & 0xff;
        int fraction = bits & 0x007fffff;
        if (field == 0xff) {
            return Double.toText(fraction, Double.SPECIAL_EXPONENT, bits, fraction != 0);
        }
        if (field > 0) {
            return Double.toText(fraction | 0x00800000, field - 150, bits, fraction != 0);
        }
        return Double.toText(fraction, -149, bits, fraction != 0);
    }

    public static Float valueOf(String s) throws NumberFormatException {
        return new Float(parseFloat(s));
    }

    // The double is already rounded to float precision, so narrowing it is exact.
    public static float parseFloat(String s) throws NumberFormatException {
        return (float) Double.parse(s, true);
    }

    public static boolean isNaN(float v) {
        return v != v;
    }

    public static boolean isInfinite(float v) {
        return v == POSITIVE_INFINITY || v == NEGATIVE_INFINITY;
    }

    public boolean isNaN() {
        return isNaN(value);
    }

    public boolean isInfinite() {
        return isInfinite(value);
    }

    public String toString() {
        return toString(value);
    }

    public byte byteValue() {
        return (byte) (int) value;
    }

    public short shortValue() {
        return (short) (int) value;
    }

    public int intValue() {
        return (int) value;
    }

    public long longValue() {
        return (long) value;
    }

    public float floatValue() {
        return value;
    }

    public double doubleValue() {
        return value;
    }

    public int hashCode() {
        return Intrinsic.floatToRawIntBits(value);
    }

    // Equal bit patterns: +0.0f and -0.0f differ, NaNs are equal when their patterns are.
    public boolean equals(Object obj) {
        return obj instanceof Float
            && Intrinsic.floatToRawIntBits(((Float) obj).value) == Intrinsic.floatToRawIntBits(value);
    }

    public static int floatToIntBits(float value) {
        int bits = Intrinsic.floatToRawIntBits(value);
        if ((bits & 0x7fffffff) > 0x7f800000) {
            return 0x7fc00000;
        }
        return bits;
    }

    public static float intBitsToFloat(int bits) {
        return Intrinsic.intBitsToFloat(bits);
    }
}
