package java.lang;

import zarn.vm.Intrinsic;

/**
 * The double wrapper and the exact decimal text of doubles and floats: toText
 * prints the shortest digits that read back as the same value, parse rounds
 * decimal text correctly. Both work on big numbers: int arrays whose element 0
 * is the count of 28-bit limbs in use, least significant limb first.
 */
public final class Double {
    public static final double POSITIVE_INFINITY = 1.0 / 0.0;
    public static final double NEGATIVE_INFINITY = -1.0 / 0.0;
    public static final double NaN = 0.0d / 0.0;
    public static final double MAX_VALUE = 1.7976931348623157E308;
    public static final double MIN_VALUE = 4.9E-324;

    private static final int LIMB_BITS = 28;
    private static final int LIMB_MASK = 0x0fffffff;
    // Limbs of the numbers of toText; enough for every double.
    private static final int PRINT_LIMBS = 40;
    // The exponent every infinity and NaN is printed with.
    static final int SPECIAL_EXPONENT = 972;

    private final double value;

    public Double(double value) {
        this.value = value;
    }

    public static String toString(double d) {
        long bits = Intrinsic.doubleToRawLongBits(d);
        int field = (int) (bits >>> 52) & 0x7ff;
        long fraction = bits & 0x000fffffffffffffL;
        if (field > 0) {
            return toText(fraction | 0x0010000000000000L, field - 1075, (int) (bits >>> 32), fraction != 0);
        }
        return toText(fraction, -1074, (int) (bits >>> 32), fraction != 0);
    }

    public static Double valueOf(String s) throws NumberFormatException {
        return new Double(parse(s, false));
    }

    public static double parseDouble(String s) throws NumberFormatException {
        return parse(s, false);
    }

    public static boolean isNaN(double v) {
        return v != v;
    }

    public static boolean isInfinite(double v) {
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
        return (float) value;
    }

    public double doubleValue() {
        return value;
    }

    public int hashCode() {
        long bits = Intrinsic.doubleToRawLongBits(value);
        return (int) bits ^ (int) (bits >>> 32);
    }

    // Equal bit patterns: +0.0 and -0.0 differ, NaNs are equal when their patterns are.
    public boolean equals(Object obj) {
        return obj instanceof Double
            && Intrinsic.doubleToRawLongBits(((Double) obj).value) == Intrinsic.doubleToRawLongBits(value);
    }

    public static long doubleToLongBits(double value) {
        long bits = Intrinsic.doubleToRawLongBits(value);
        if ((bits & 0x7fffffffffffffffL) > 0x7ff0000000000000L) {
            return 0x7ff8000000000000L;
        }
        return bits;
    }

    public static double longBitsToDouble(long bits) {
        return Intrinsic.longBitsToDouble(bits);
    }

    /**
     * The decimal text of m * 2^e with the sign bit of signWord, by exact scaling:
     * digits are produced until the remaining interval of values that read back as
     * this one is reached from below (low) or above (high), and at least two
     * significant digits exist. fractionNonzero is false when m is a power of two,
     * whose gap to the next lower value is half as wide.
     */
    static String toText(long m, int e, int signWord, boolean fractionNonzero) {
        String text;
        if (e >= SPECIAL_EXPONENT) {
            if (fractionNonzero) {
                return "NaN";
            }
            text = "Infinity";
        } else if (m == 0) {
            text = "0.0";
        } else {
            text = digitsText(m, e, fractionNonzero);
        }
        return signWord < 0 ? "-" + text : text;
    }

    private static String digitsText(long m, int e, boolean fractionNonzero) {
        int[] r = bigOf(PRINT_LIMBS, 2 * m);
        int[] s = bigOf(PRINT_LIMBS, 2);
        int[] mUnit = bigOf(PRINT_LIMBS, 1);
        int[] t = bigOf(PRINT_LIMBS, 0);
        for (int i = 0; i < e; i++) {
            bigMultiply(r, 2);
            bigMultiply(mUnit, 2);
        }
        for (int i = 0; i < -e; i++) {
            bigMultiply(s, 2);
        }
        int k = 0;
        while (bigCompare(r, s) >= 0) {
            bigMultiply(s, 10);
            k++;
        }
        boolean odd = (m & 1) != 0;
        long digits = 0;
        boolean low;
        boolean high;
        do {
            bigMultiply(r, 10);
            bigMultiply(mUnit, 10);
            k--;
            digits = digits * 10 + bigDivide(r, s);
            if (!fractionNonzero) {
                bigAdd(r, r, t);
                low = bigCompare(t, mUnit) <= 0;
            } else {
                int c = bigCompare(r, mUnit);
                low = odd ? c < 0 : c <= 0;
            }
            bigAdd(r, mUnit, t);
            int c = bigCompare(t, s);
            high = odd ? c > 0 : c >= 0;
        } while (digits < 10 || !low && !high);
        if (high && !low) {
            digits++;
        } else if (high) {
            bigAdd(r, r, t);
            int c = bigCompare(t, s);
            if (c > 0 || c == 0 && (digits & 1) != 0) {
                digits++;
            }
        }
        return layout(Long.toString(digits, 10), k);
    }

    // Places the point in the digits of value digits * 10^k: plainly for 1e-3 <= |v| < 1e7, else with an exponent.
    private static String layout(String digits, int k) {
        StringBuffer b = new StringBuffer(32);
        int point = k + digits.length();
        boolean scientific = point < -2 || point > 7;
        int exponent = point - 1;
        if (scientific) {
            point = 1;
        } else if (point <= 0) {
            for (int i = 0; i < 1 - point; i++) {
                b.append('0');
            }
            point = 1;
        }
        b.append(digits);
        while (b.length() <= point) {
            b.append('0');
        }
        int end = b.length();
        while (end > point + 1 && b.charAt(end - 1) == '0') {
            end--;
        }
        b.setLength(end);
        b.insert(point, '.');
        if (scientific) {
            b.append('E').append(exponent);
        }
        return b.toString();
    }

    /**
     * The double (or, with isFloat, the double holding the float) nearest to the decimal
     * text: the digits as an exact big number N over a power of ten D, normalised by
     * powers of two, then the significand developed bit by bit and rounded to nearest even.
     */
    static double parse(String s, boolean isFloat) {
        String t = s.trim();
        int len = t.length();
        int i = 0;
        boolean negative = false;
        if (i < len && t.charAt(i) == '-') {
            negative = true;
            i++;
        }
        if (i >= len) {
            throw new NumberFormatException();
        }
        int capacity = len / 8 + PRINT_LIMBS;
        int[] n = bigOf(capacity, 0);
        int[] digit = bigOf(1, 0);
        boolean point = false;
        int afterPoint = 0;
        int significant = 0;
        for (; i < len; i++) {
            char c = t.charAt(i);
            if (c >= '0' && c <= '9') {
                bigMultiply(n, 10);
                digit[0] = c == '0' ? 0 : 1;
                digit[1] = c - '0';
                bigAdd(n, digit, n);
                if (point) {
                    afterPoint++;
                }
                if (c != '0' || significant > 0) {
                    significant++;
                }
            } else if (c == '.' && !point) {
                point = true;
            } else {
                break;
            }
        }
        int exponent = 0;
        if (i < len && (t.charAt(i) == 'e' || t.charAt(i) == 'E')) {
            i++;
            boolean exponentNegative = false;
            if (i < len && (t.charAt(i) == '+' || t.charAt(i) == '-')) {
                exponentNegative = t.charAt(i) == '-';
                i++;
            }
            // Later digits of a huge exponent are skipped: it saturates.
            for (; i < len && t.charAt(i) >= '0' && t.charAt(i) <= '9'; i++) {
                if (exponent < 214748364) {
                    exponent = exponent * 10 + (t.charAt(i) - '0');
                }
            }
            if (exponentNegative) {
                exponent = -exponent;
            }
        }
        if (i < len && "dDfF".indexOf(t.charAt(i)) >= 0) {
            i++;
        }
        if (i != len) {
            throw new NumberFormatException();
        }
        double zero = negative ? -0.0 : 0.0;
        if (significant == 0) {
            return zero;
        }
        int decimalExponent = exponent - afterPoint;
        // In long arithmetic: a saturated exponent plus many digits must not wrap.
        long magnitude = (long) decimalExponent + significant;
        if (magnitude < -324) {
            return zero;
        }
        if (magnitude > 309) {
            return negative ? NEGATIVE_INFINITY : POSITIVE_INFINITY;
        }
        int[] d = bigOf(capacity, 1);
        for (int j = 0; j < decimalExponent; j++) {
            bigMultiply(n, 10);
        }
        for (int j = 0; j < -decimalExponent; j++) {
            bigMultiply(d, 10);
        }
        int b = 0;
        while (b > -1021 && bigCompare(n, d) < 0) {
            bigMultiply(n, 2);
            b--;
        }
        while (b < 1025 && bigCompare(n, d) >= 0) {
            bigMultiply(d, 2);
            b++;
        }
        int precision = 53;
        if (isFloat) {
            precision = b < -125 ? b + 149 : 24;
        }
        if (precision < 0) {
            return zero;
        }
        long significand = 0;
        for (int bits = precision; bits > 0;) {
            int c = bits >= 3 ? 3 : bits;
            bigMultiply(n, 1 << c);
            significand = (significand << c) + bigDivide(n, d);
            bits -= c;
        }
        int[] twice = bigOf(capacity, 0);
        bigAdd(n, n, twice);
        int c = bigCompare(twice, d);
        if (c > 0 || c == 0 && (significand & 1) != 0) {
            significand++;
        }
        significand <<= 53 - precision;
        if (significand == 1L << 53) {
            significand = 1L << 52;
            b++;
        }
        if (b >= 1025) {
            return negative ? NEGATIVE_INFINITY : POSITIVE_INFINITY;
        }
        // The hidden bit of a normal significand adds one to the exponent field.
        long bits = significand + ((long) (b + 1021) << 52);
        if (negative) {
            bits |= 0x8000000000000000L;
        }
        return Intrinsic.longBitsToDouble(bits);
    }

    // A new number of the given capacity in limbs holding v (v >= 0).
    private static int[] bigOf(int capacity, long v) {
        int[] a = new int[capacity + 1];
        int count = 0;
        while (v != 0) {
            a[++count] = (int) v & LIMB_MASK;
            v >>>= LIMB_BITS;
        }
        a[0] = count;
        return a;
    }

    // result := a + b; result may be a or b.
    private static void bigAdd(int[] a, int[] b, int[] result) {
        int na = a[0];
        int nb = b[0];
        int count = na > nb ? na : nb;
        int carry = 0;
        for (int i = 1; i <= count; i++) {
            int sum = (i <= na ? a[i] : 0) + (i <= nb ? b[i] : 0) + carry;
            result[i] = sum & LIMB_MASK;
            carry = sum >>> LIMB_BITS;
        }
        if (carry != 0) {
            result[++count] = carry;
        }
        result[0] = count;
    }

    // a := a * f for a small factor f (at most 10).
    private static void bigMultiply(int[] a, int f) {
        int count = a[0];
        int carry = 0;
        for (int i = 1; i <= count; i++) {
            // Below 2^32 as an unsigned value.
            int product = a[i] * f + carry;
            a[i] = product & LIMB_MASK;
            carry = product >>> LIMB_BITS;
        }
        if (carry != 0) {
            a[++count] = carry;
        }
        a[0] = count;
    }

    private static int bigCompare(int[] a, int[] b) {
        if (a[0] != b[0]) {
            return a[0] - b[0];
        }
        for (int i = a[0]; i > 0; i--) {
            if (a[i] != b[i]) {
                return a[i] - b[i];
            }
        }
        return 0;
    }

    // The quotient of a / b by repeated subtraction (small in every use); a keeps the remainder.
    private static int bigDivide(int[] a, int[] b) {
        int q = 0;
        while (bigCompare(a, b) >= 0) {
            int na = a[0];
            int nb = b[0];
            int borrow = 0;
            for (int i = 1; i <= na; i++) {
                int diff = a[i] - (i <= nb ? b[i] : 0) - borrow;
                borrow = diff < 0 ? 1 : 0;
                a[i] = diff & LIMB_MASK;
            }
            while (na > 0 && a[na] == 0) {
                na--;
            }
            a[0] = na;
            q++;
        }
        return q;
    }
}
