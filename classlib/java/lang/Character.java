package java.lang;

/** The char wrapper and the character classification of the library: ASCII and Latin-1 only. */
public final class Character {
    public static final char MIN_VALUE = 0;
    public static final char MAX_VALUE = 0xffff;
    public static final int MIN_RADIX = 2;
    public static final int MAX_RADIX = 36;

    private final char value;

    public Character(char value) {
        this.value = value;
    }

    public char charValue() {
        return value;
    }

    public int hashCode() {
        return value;
    }

    public boolean equals(Object obj) {
        return obj == this || obj instanceof Character && ((Character) obj).value == value;
    }

    public String toString() {
        return String.valueOf(value);
    }

    public static boolean isLowerCase(char ch) {
        return ch >= 'a' && ch <= 'z' || ch >= 0xdf && ch <= 0xff && ch != 0xf7;
    }

    public static boolean isUpperCase(char ch) {
        return ch >= 'A' && ch <= 'Z' || ch >= 0xc0 && ch <= 0xde && ch != 0xd7;
    }

    public static boolean isDigit(char ch) {
        return ch >= '0' && ch <= '9';
    }

    public static char toLowerCase(char ch) {
        return isUpperCase(ch) ? (char) (ch + 0x20) : ch;
    }

    // 0xDF and 0xFF have no upper-case letter in Latin-1 and stay unchanged.
    public static char toUpperCase(char ch) {
        if (ch >= 'a' && ch <= 'z' || ch >= 0xe0 && ch <= 0xfe && ch != 0xf7) {
            return (char) (ch - 0x20);
        }
        return ch;
    }

    public static int digit(char ch, int radix) {
        if (radix < MIN_RADIX || radix > MAX_RADIX || ch < '0') {
            return -1;
        }
        int v;
        if (ch <= '9') {
            v = ch - '0';
        } else {
            // ASCII letters of either case give 10 to 35.
            v = (ch & ~0x20) - 0x37;
            if (v < 10) {
                return -1;
            }
        }
        return v < radix ? v : -1;
    }
}
