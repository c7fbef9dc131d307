package zarn.nopkg;

/** Static helpers over strings: splitting, filtering, ASCII case folding, resource paths and URI escapes. */
public final class StringUtil {
    private StringUtil() {
    }

    /**
     * The parts of s between delimiters. Without collapse every delimiter ends a
     * part (the empty string gives one empty part); with collapse runs of delimiters
     * count as one and leading or trailing ones give no part.
     */
    public static String[] split(String s, char delimiter, boolean collapse) {
        int len = s.length();
        String[] parts = new String[10];
        int n = 0;
        int start = 0;
        while (true) {
            if (collapse) {
                while (start < len && s.charAt(start) == delimiter) {
                    start++;
                }
                if (start >= len) {
                    break;
                }
            }
            int next = s.indexOf(delimiter, start);
            int end = next < 0 ? len : next;
            if (n == parts.length) {
                String[] larger = new String[n + 10];
                System.arraycopy(parts, 0, larger, 0, n);
                parts = larger;
            }
            parts[n++] = s.substring(start, end);
            if (next < 0) {
                break;
            }
            start = next + 1;
        }
        return shrinkArray(parts, n);
    }

    public static String[] splitTrimmed(String s, char delimiter, boolean collapse) {
        String[] parts = split(s, delimiter, collapse);
        for (int i = 0; i < parts.length; i++) {
            parts[i] = parts[i].trim();
        }
        return parts;
    }

    /** s with only the characters that are (keep) or are not (not keep) in set; s itself when all are kept. */
    public static String filterChars(String s, String set, boolean keep) {
        int len = s.length();
        char[] kept = new char[len];
        int n = 0;
        for (int i = 0; i < len; i++) {
            char c = s.charAt(i);
            if ((set.indexOf(c) >= 0) == keep) {
                kept[n++] = c;
            }
        }
        return n == len ? s : new String(kept, 0, n);
    }

    /** a itself when it has n elements, else a new array of its first n elements. */
    public static String[] shrinkArray(String[] a, int n) {
        if (a.length == n) {
            return a;
        }
        String[] shrunk = new String[n];
        for (int i = n - 1; i >= 0; i--) {
            shrunk[i] = a[i];
        }
        return shrunk;
    }

    /** Equality that folds the ASCII letters a to z only. */
    public static boolean equalsIgnoreCaseAscii(String a, String b) {
        int len = a.length();
        if (len != b.length()) {
            return false;
        }
        for (int i = 0; i < len; i++) {
            char ca = a.charAt(i);
            char cb = b.charAt(i);
            if (ca != cb && upperAscii(ca) != upperAscii(cb)) {
                return false;
            }
        }
        return true;
    }

    private static char upperAscii(char c) {
        return c >= 'a' && c <= 'z' ? (char) (c - 0x20) : c;
    }

    /**
     * The path with '/' separators, repeated separators collapsed and "." and ".."
     * segments resolved; a final "." or ".." is kept. A ".." with no segment before
     * it is dropped and counts one climb above the root: the count goes to
     * counter[0], or without a counter a climb is an IllegalArgumentException.
     */
    public static String normalizePath(String path, int[] counter) {
        int len = path.length();
        char[] out = new char[len];
        int n = 0;
        // Where the segment being copied begins in out.
        int segment = 0;
        int climbs = 0;
        for (int i = 0; i < len; i++) {
            char c = path.charAt(i);
            if (c != '/' && c != '\\') {
                out[n++] = c;
                continue;
            }
            if (n == 0) {
                out[n++] = '/';
            } else if (out[n - 1] == '/') {
                continue;
            } else if (isDots(out, segment, n, 1)) {
                n = segment;
            } else if (isDots(out, segment, n, 2)) {
                if (segment == 0 || segment == 1 && out[0] == '/') {
                    climbs++;
                    n = segment;
                } else {
                    // Back to just after the separator before the previous segment, or to empty.
                    int p = segment - 2;
                    while (p >= 0 && out[p] != '/') {
                        p--;
                    }
                    n = p + 1;
                }
            } else {
                out[n++] = '/';
            }
            segment = n;
        }
        if (counter != null) {
            counter[0] = climbs;
        } else if (climbs > 0) {
            throw new IllegalArgumentException();
        }
        return new String(out, 0, n);
    }

    // True when out[from, to) is exactly dots dots.
    private static boolean isDots(char[] out, int from, int to, int dots) {
        if (to - from != dots) {
            return false;
        }
        for (int i = from; i < to; i++) {
            if (out[i] != '.') {
                return false;
            }
        }
        return true;
    }

    /** s with every '%' and two hexadecimal digits replaced by the character of that value (0 to 255). */
    public static String unescapeUri(String s) {
        int len = s.length();
        StringBuffer b = new StringBuffer(len);
        for (int i = 0; i < len; i++) {
            char c = s.charAt(i);
            if (c != '%') {
                b.append(c);
                continue;
            }
            if (i + 2 >= len) {
                throw new IllegalArgumentException("Incomplete URI escape sequence in ");
            }
            int high = Character.digit(s.charAt(i + 1), 16);
            int low = Character.digit(s.charAt(i + 2), 16);
            if (high < 0 || low < 0) {
                throw new IllegalArgumentException(s);
            }
            b.append((char) (16 * high + low));
            i += 2;
        }
        return b.toString();
    }
}
