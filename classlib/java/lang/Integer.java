package java.lang;

/** The int wrapper and the int text routines. */
public final class Integer {
    public static final int MIN_VALUE = 0x80000000;
    public static final int MAX_VALUE = 0x7fffffff;

    private final int value;

    public Integer(int value) {
        this.value = value;
    }

    public static String toString(int i, int radix) {
        if (radix == 10 || radix < Character.MIN_RADIX || radix > Character.MAX_RADIX) {
            // The digits go straight into an array of the exact length, which the string keeps.
            int length = decimalLength(i);
            char[] chars = new char[length];
            putDecimal(i, chars, length);
            return new String(0, length, chars);
        }
        char[] buf = new char[33];
        int pos = buf.length;
        boolean negative = i < 0;
        // Digits come from a value <= 0, so MIN_VALUE needs no special case.
        if (!negative) {
            i = -i;
        }
        do {
            int q = i / radix;
            int d = q * radix - i;
            buf[--pos] = (char) (d < 10 ? '0' + d : 'a' + d - 10);
            i = q;
        } while (i != 0);
        if (negative) {
            buf[--pos] = '-';
        }
        return new String(buf, pos, buf.length - pos);
    }

    /** The number of characters of i in decimal, the minus sign included. */
    static int decimalLength(int i) {
        // Counted on the value made <= 0, so MIN_VALUE needs no special case.
        int m = i < 0 ? i : -i;
        int digits = 1;
        for (int p = -10; digits < 10 && m <= p; p *= 10) {
            digits++;
        }
        return i < 0 ? digits + 1 : digits;
    }

    /**
     * Writes i in decimal into buf so that its last character lies at end - 1. The digits come
     * from the magnitude taken as unsigned (so MIN_VALUE is 2^31) and are divided by ten with
     * shifts, adds and multiplies: the division routine the compiler calls costs several times
     * more per digit.
     */
    static void putDecimal(int i, char[] buf, int end) {
        int u = i < 0 ? -i : i;
        // From 2^16 up (or 2^31 and more, negative as an int): q is u / 10 or one less, since
        // the shifted sums approximate u * 0.8 / 8 from below; the remainder, then in 0..19,
        // corrects it.
        while (u < 0 || u >= 65536) {
            int q = (u >>> 1) + (u >>> 2);
            q += q >>> 4;
            q += q >>> 8;
            q += q >>> 16;
            q >>>= 3;
            int r = u - q * 10;
            if (r > 9) {
                q++;
                r -= 10;
            }
            buf[--end] = (char) ('0' + r);
            u = q;
        }
        // Below 2^16: 52429 / 2^19 exceeds 1/10 by less than 1 / (10 * 81920), so the product,
        // which stays below 2^32, gives u / 10 exactly.
        do {
            int q = (u * 52429) >>> 19;
            buf[--end] = (char) ('0' + (u - q * 10));
            u = q;
        } while (u != 0);
        if (i < 0) {
            buf[--end] = '-';
        }
    }

    public static String toString(int i) {
        return toString(i, 10);
    }

    public static String toHexString(int i) {
        return toShiftRadixString(i, 4);
    }

    public static String toOctalString(int i) {
        return toShiftRadixString(i, 3);
    }

    public static String toBinaryString(int i) {
        return toShiftRadixString(i, 1);
    }

    // The unsigned value in radix 1 << shift, lower-case digits, no leading zeros.
    static String toShiftRadixString(int i, int shift) {
        char[] buf = new char[32];
        int pos = buf.length;
        int mask = (1 << shift) - 1;
        do {
            int d = i & mask;
            buf[--pos] = (char) (d < 10 ? '0' + d : 'a' + d - 10);
            i >>>= shift;
        } while (i != 0);
        return new String(buf, pos, buf.length - pos);
    }

    public static int parseInt(String s, int radix) throws NumberFormatException {
        if (s == null || radix < Character.MIN_RADIX || radix > Character.MAX_RADIX || s.length() == 0) {
            throw new NumberFormatException(s);
        }
        int len = s.length();
        int i = 0;
        boolean negative = false;
        int limit = -MAX_VALUE;
        if (s.charAt(0) == '-') {
            if (len == 1) {
                throw new NumberFormatException(s);
            }
            negative = true;
            limit = MIN_VALUE;
            i = 1;
        }
        // Accumulates negatively, so that MIN_VALUE is reachable.
        int multmin = limit / radix;
        int result = 0;
        while (i < len) {
            int d = Character.digit(s.charAt(i++), radix);
            if (d < 0 || result < multmin) {
                throw new NumberFormatException(s);
            }
            result *= radix;
            if (result < limit + d) {
                throw new NumberFormatException(s);
            }
            result -= d;
        }
        return negative ? result : -result;
    }

    public static int parseInt(String s) throws NumberFormatException {
        return parseInt(s, 10);
    }

    public static Integer valueOf(String s, int radix) throws NumberFormatException {
        return new Integer(parseInt(s, radix));
    }

    public static Integer valueOf(String s) throws NumberFormatException {
        return new Integer(parseInt(s, 10));
    }

    public byte byteValue() {
        return (byte) value;
    }

    public short shortValue() {
        return (short) value;
    }

    public int intValue() {
        return value;
    }

    public long longValue() {
        return value;
    }

    public float floatValue() {
        return value;
    }

    public double doubleValue() {
        return value;
    }

    public String toString() {
        return toString(value, 10);
    }

    public int hashCode() {
        return value;
    }

    public boolean equals(Object obj) {
        return obj == this || obj instanceof Integer && ((Integer) obj).value == value;
    }
}
