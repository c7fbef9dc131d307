package java.lang;

/** The long wrapper and the long text routines. */
public final class Long {
    public static final long MIN_VALUE = 0x8000000000000000L;
    public static final long MAX_VALUE = 0x7fffffffffffffffL;

    private final long value;

    public Long(long value) {
        this.value = value;
    }

    public static String toString(long l, int radix) {
        if (radix < Character.MIN_RADIX || radix > Character.MAX_RADIX) {
            radix = 10;
        }
        char[] buf = new char[65];
        int pos = buf.length;
        boolean negative = l < 0;
        // Digits come from a value <= 0, so MIN_VALUE needs no special case.
        if (!negative) {
            l = -l;
        }
        do {
            int d = (int) -(l % radix);
            buf[--pos] = (char) (d < 10 ? '0' + d : 'a' + d - 10);
            l = l / radix;
        } while (l != 0);
        if (negative) {
            buf[--pos] = '-';
        }
        return new String(buf, pos, buf.length - pos);
    }

    public static String toString(long l) {
        return toString(l, 10);
    }

    public static long parseLong(String s, int radix) throws NumberFormatException {
        if (s == null || radix < Character.MIN_RADIX || radix > Character.MAX_RADIX || s.length() == 0) {
            throw new NumberFormatException(s);
        }
        int len = s.length();
        int i = 0;
        boolean negative = false;
        long limit = -MAX_VALUE;
        if (s.charAt(0) == '-') {
            if (len == 1) {
                throw new NumberFormatException(s);
            }
            negative = true;
            limit = MIN_VALUE;
            i = 1;
        }
        // Accumulates negatively, so that MIN_VALUE is reachable.
        long multmin = limit / radix;
        long result = 0;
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

    public static long parseLong(String s) throws NumberFormatException {
        return parseLong(s, 10);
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
        return (int) value ^ (int) (value >>> 32);
    }

    public boolean equals(Object obj) {
        return obj == this || obj instanceof Long && ((Long) obj).value == value;
    }
}
