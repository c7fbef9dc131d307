package java.lang;

import java.io.UnsupportedEncodingException;
import zarn.nopkg.CharConv;
import zarn.nopkg.Heap;
import zarn.nopkg.VMGlobals;
import zarn.vm.Intrinsic;

/**
 * An immutable sequence of UTF-16 code units. Character i lies at (address of
 * value, or 0 when value is null) + offset + 2 * i, so strings share arrays
 * (substrings, copies, StringBuffer.toString) and ROM strings keep their
 * characters in the ROM character pool without any array. ROM strings and
 * native code rely on the field layout.
 */
public final class String {
    // Array elements start 16 bytes into the array object.
    private static final int ARRAY_BASE = 16;

    private static final int RUNTIME_INTERN_BUCKETS = 64;

    // The ROM image's intern table; its length is a power of two.
    private static String[] romInternTable;

    // The run-time intern table, always 64 buckets.
    private static String[] internTable;

    // True when the default encoding is ISO-8859-1: bytes convert directly.
    private static boolean defaultIsLatin1;

    private char[] value;
    // Byte displacement of the first character from the value array, or its absolute address when value is null.
    private int offset;
    private int count;
    private String internNext;
    private boolean interned;
    private boolean romMark;

    public String() {
    }

    public String(String original) {
        value = original.value;
        offset = original.offset;
        count = original.count;
    }

    public String(char[] value, int offset, int count) {
        if (offset < 0 || count < 0) {
            throw new StringIndexOutOfBoundsException();
        }
        if (offset > value.length - count) {
            throw new StringIndexOutOfBoundsException();
        }
        char[] chars = new char[count];
        System.arraycopy(value, offset, chars, 0, count);
        initShared(this, 0, count, chars);
    }

    public String(char[] value) {
        this(value, 0, value.length);
    }

    public String(byte[] bytes, int offset, int length) {
        if (defaultIsLatin1) {
            decodeLatin1(this, bytes, offset, length);
        } else {
            char[] chars = CharConv.getDefault().decode(bytes, offset, length);
            initShared(this, 0, chars.length, chars);
        }
    }

    public String(byte[] bytes) {
        this(bytes, 0, bytes.length);
    }

    public String(byte[] bytes, int offset, int length, String encoding) throws UnsupportedEncodingException {
        String normalized = CharConv.normalizeName(encoding);
        if (normalized == null) {
            throw new NullPointerException();
        }
        if (normalized.equals("ISO88591")) {
            decodeLatin1(this, bytes, offset, length);
        } else {
            char[] chars = CharConv.getConverter(encoding).decode(bytes, offset, length);
            initShared(this, 0, chars.length, chars);
        }
    }

    public String(byte[] bytes, String encoding) throws UnsupportedEncodingException {
        this(bytes, 0, bytes.length, encoding);
    }

    public String(StringBuffer buffer) {
        String s = buffer.toString();
        value = s.value;
        offset = s.offset;
        count = s.count;
    }

    // The constructor behind StringBuffer.toString: shares the buffer's array without copying.
    String(int offset, int count, char[] value) {
        initShared(this, offset, count, value);
    }

    /**
     * Fills a string's fields without copying: with an array, offset is the index of
     * the first character; without one, it is the absolute address of the characters.
     */
    public static void initShared(String s, int offset, int count, char[] value) {
        s.value = value;
        s.offset = value != null ? ARRAY_BASE + 2 * offset : offset;
        s.count = count;
    }

    // A new array in which every byte becomes the character of the same unsigned value.
    static void decodeLatin1(String s, byte[] bytes, int offset, int length) {
        if (offset < 0 || length < 0 || offset > bytes.length - length) {
            throw new StringIndexOutOfBoundsException();
        }
        char[] chars = new char[length];
        for (int i = 0; i < length; i++) {
            chars[i] = (char) (bytes[offset + i] & 0xff);
        }
        initShared(s, 0, length, chars);
    }

    public int length() {
        return count;
    }

    public char charAt(int index) {
        if (index < 0 || index >= count) {
            throw new StringIndexOutOfBoundsException();
        }
        return Intrinsic.getChar(value, offset + 2 * index);
    }

    public void getChars(int srcBegin, int srcEnd, char[] dst, int dstBegin) {
        if (srcBegin < 0 || dstBegin < 0 || srcBegin > srcEnd || srcEnd > count) {
            throw new StringIndexOutOfBoundsException();
        }
        int n = srcEnd - srcBegin;
        if (dstBegin > dst.length - n) {
            throw new ArrayIndexOutOfBoundsException();
        }
        char[] v = value;
        int at = offset + 2 * srcBegin;
        for (int i = 0; i < n; i++) {
            dst[dstBegin + i] = Intrinsic.getChar(v, at + 2 * i);
        }
    }

    public char[] toCharArray() {
        char[] chars = new char[count];
        getChars(0, count, chars, 0);
        return chars;
    }

    public int hashCode() {
        char[] v = value;
        int at = offset;
        int h = 0;
        for (int i = 0; i < count; i++) {
            h = 31 * h + Intrinsic.getChar(v, at + 2 * i);
        }
        return h;
    }

    public boolean equals(Object obj) {
        if (obj == this) {
            return true;
        }
        if (!(obj instanceof String)) {
            return false;
        }
        String other = (String) obj;
        if (other.count != count) {
            return false;
        }
        return unitsEqual(other, 0, count);
    }

    // True when the first n units of both strings (this from index 0, other from index start) are equal.
    private boolean unitsEqual(String other, int start, int n) {
        char[] v = value;
        char[] ov = other.value;
        int at = offset;
        int oat = other.offset + 2 * start;
        for (int i = 0; i < n; i++) {
            if (Intrinsic.getChar(v, at + 2 * i) != Intrinsic.getChar(ov, oat + 2 * i)) {
                return false;
            }
        }
        return true;
    }

    public String toString() {
        return this;
    }

    public int compareTo(String other) {
        int otherCount = other.count;
        if (other == this) {
            return 0;
        }
        int n = count < otherCount ? count : otherCount;
        char[] v = value;
        char[] ov = other.value;
        int at = offset;
        int oat = other.offset;
        for (int i = 0; i < n; i++) {
            int c = Intrinsic.getChar(v, at + 2 * i);
            int oc = Intrinsic.getChar(ov, oat + 2 * i);
            if (c != oc) {
                return c - oc;
            }
        }
        return count - otherCount;
    }

    public boolean regionMatches(boolean ignoreCase, int toffset, String other, int ooffset, int len) {
        if (len <= 0) {
            return true;
        }
        if (ooffset < 0 || toffset < 0 || toffset > count - len) {
            return false;
        }
        if (ooffset > other.count - len) {
            return false;
        }
        char[] v = value;
        char[] ov = other.value;
        int at = offset + 2 * toffset;
        int oat = other.offset + 2 * ooffset;
        for (int i = 0; i < len; i++) {
            char c = Intrinsic.getChar(v, at + 2 * i);
            char oc = Intrinsic.getChar(ov, oat + 2 * i);
            if (c == oc) {
                continue;
            }
            // Only the upper-case mapping is compared.
            if (ignoreCase && Character.toUpperCase(c) == Character.toUpperCase(oc)) {
                continue;
            }
            return false;
        }
        return true;
    }

    public boolean equalsIgnoreCase(String other) {
        if (other == null || other.count != count) {
            return false;
        }
        return regionMatches(true, 0, other, 0, count);
    }

    public boolean startsWith(String prefix, int toffset) {
        if (toffset < 0) {
            return false;
        }
        int n = prefix.count;
        if (toffset > count - n) {
            return false;
        }
        return prefix.unitsEqual(this, toffset, n);
    }

    public boolean startsWith(String prefix) {
        return startsWith(prefix, 0);
    }

    public boolean endsWith(String suffix) {
        return startsWith(suffix, count - suffix.count);
    }

    public int indexOf(int ch) {
        return indexOf(ch, 0);
    }

    public int indexOf(int ch, int fromIndex) {
        if (fromIndex >= count) {
            return -1;
        }
        if (fromIndex < 0) {
            fromIndex = 0;
        }
        char[] v = value;
        int at = offset;
        for (int i = fromIndex; i < count; i++) {
            if (Intrinsic.getChar(v, at + 2 * i) == ch) {
                return i;
            }
        }
        return -1;
    }

    public int lastIndexOf(int ch) {
        return lastIndexOf(ch, count - 1);
    }

    public int lastIndexOf(int ch, int fromIndex) {
        if (fromIndex >= count) {
            fromIndex = count - 1;
        }
        char[] v = value;
        int at = offset;
        for (int i = fromIndex; i >= 0; i--) {
            if (Intrinsic.getChar(v, at + 2 * i) == ch) {
                return i;
            }
        }
        return -1;
    }

    public int indexOf(String str) {
        return indexOf(str, 0);
    }

    public int indexOf(String str, int fromIndex) {
        int n = str.count;
        if (fromIndex >= count) {
            return count == 0 && fromIndex == 0 && n == 0 ? 0 : -1;
        }
        if (fromIndex < 0) {
            fromIndex = 0;
        }
        if (n == 0) {
            return fromIndex;
        }
        char[] v = value;
        int at = offset;
        char first = Intrinsic.getChar(str.value, str.offset);
        int last = count - n;
        for (int i = fromIndex; i <= last; i++) {
            if (Intrinsic.getChar(v, at + 2 * i) == first && str.unitsEqual(this, i, n)) {
                return i;
            }
        }
        return -1;
    }

    public String substring(int beginIndex) {
        return substring(beginIndex, count);
    }

    public String substring(int beginIndex, int endIndex) {
        if (beginIndex < 0 || endIndex > count || beginIndex > endIndex) {
            throw new StringIndexOutOfBoundsException();
        }
        if (beginIndex == 0 && endIndex == count) {
            return this;
        }
        String s = new String();
        s.value = value;
        s.offset = offset + 2 * beginIndex;
        s.count = endIndex - beginIndex;
        return s;
    }

    public String concat(String str) {
        int n = str.count;
        if (n == 0) {
            return this;
        }
        char[] chars = new char[count + n];
        getChars(0, count, chars, 0);
        str.getChars(0, n, chars, count);
        String s = new String();
        initShared(s, 0, chars.length, chars);
        return s;
    }

    public String replace(char oldChar, char newChar) {
        int first = indexOf(oldChar, 0);
        if (first < 0) {
            return this;
        }
        char[] chars = new char[count];
        getChars(0, first, chars, 0);
        char[] v = value;
        int at = offset;
        for (int i = first; i < count; i++) {
            char c = Intrinsic.getChar(v, at + 2 * i);
            chars[i] = c == oldChar ? newChar : c;
        }
        String s = new String();
        initShared(s, 0, count, chars);
        return s;
    }

    public String trim() {
        char[] v = value;
        int at = offset;
        int begin = 0;
        int end = count;
        while (begin < end && Intrinsic.getChar(v, at + 2 * begin) <= ' ') {
            begin++;
        }
        while (begin < end && Intrinsic.getChar(v, at + 2 * (end - 1)) <= ' ') {
            end--;
        }
        if (begin == 0 && end == count) {
            return this;
        }
        return substring(begin, end);
    }

    public String toLowerCase() {
        char[] v = value;
        int at = offset;
        int i = 0;
        while (i < count && Character.isLowerCase(Intrinsic.getChar(v, at + 2 * i))) {
            i++;
        }
        if (i == count) {
            return this;
        }
        char[] chars = new char[count];
        getChars(0, i, chars, 0);
        for (; i < count; i++) {
            chars[i] = Character.toLowerCase(Intrinsic.getChar(v, at + 2 * i));
        }
        String s = new String();
        initShared(s, 0, count, chars);
        return s;
    }

    public String toUpperCase() {
        char[] v = value;
        int at = offset;
        int i = 0;
        while (i < count && Character.isUpperCase(Intrinsic.getChar(v, at + 2 * i))) {
            i++;
        }
        if (i == count) {
            return this;
        }
        char[] chars = new char[count];
        getChars(0, i, chars, 0);
        for (; i < count; i++) {
            chars[i] = Character.toUpperCase(Intrinsic.getChar(v, at + 2 * i));
        }
        String s = new String();
        initShared(s, 0, count, chars);
        return s;
    }

    public String intern() {
        return internLookup(this);
    }

    /** StringBuffer text of valueOf(a) followed by b (string building for callers outside this package). */
    public static String concatValues(Object a, Object b) {
        return new StringBuffer(valueOf(a)).append(b).toString();
    }

    public static String valueOf(Object obj) {
        return obj == null ? "null" : obj.toString();
    }

    public static String valueOf(char[] data) {
        return new String(data);
    }

    public static String valueOf(char[] data, int offset, int count) {
        return new String(data, offset, count);
    }

    public static String valueOf(boolean b) {
        return b ? "true" : "false";
    }

    public static String valueOf(char c) {
        char[] chars = new char[1];
        chars[0] = c;
        String s = new String();
        initShared(s, 0, 1, chars);
        return s;
    }

    public static String valueOf(int i) {
        return Integer.toString(i, 10);
    }

    public static String valueOf(long l) {
        return Long.toString(l, 10);
    }

    public static String valueOf(float f) {
        return Float.toString(f);
    }

    public static String valueOf(double d) {
        return Double.toString(d);
    }

    public byte[] getBytes() {
        if (defaultIsLatin1) {
            return toLatin1Bytes();
        }
        return encodeWith(CharConv.getDefault());
    }

    public byte[] getBytes(String encoding) throws UnsupportedEncodingException {
        String normalized = CharConv.normalizeName(encoding);
        if (normalized == null) {
            throw new NullPointerException();
        }
        if (normalized.equals("ISO88591")) {
            return toLatin1Bytes();
        }
        return encodeWith(CharConv.getConverter(encoding));
    }

    /**
     * One byte per character, '?' for characters from 0x100 on. A zero byte is stored
     * just past the last element whenever that byte lies inside the array's last
     * 32-byte allocation granule, so natives usually find a terminator there.
     */
    byte[] toLatin1Bytes() {
        byte[] bytes = new byte[count];
        char[] v = value;
        int at = offset;
        for (int i = 0; i < count; i++) {
            char c = Intrinsic.getChar(v, at + 2 * i);
            bytes[i] = (byte) (c < 0x100 ? c : '?');
        }
        int end = ARRAY_BASE + count;
        if (((Intrinsic.addressOf(bytes) + end) & 31) != 0) {
            Intrinsic.putByte(bytes, end, 0);
        }
        return bytes;
    }

    // The characters encoded by a converter; a ROM string's characters are copied into an array first.
    byte[] encodeWith(CharConv converter) {
        if (value != null) {
            return converter.encode(value, (offset - ARRAY_BASE) / 2, count, false);
        }
        char[] chars = new char[count];
        getChars(0, count, chars, 0);
        return converter.encode(chars, 0, count, false);
    }

    /** The modified UTF-8 form: U+0000 in two bytes, every UTF-16 unit (surrogates too) on its own. */
    public byte[] getUtf8Bytes() {
        char[] v = value;
        int at = offset;
        int n = 0;
        for (int i = 0; i < count; i++) {
            char c = Intrinsic.getChar(v, at + 2 * i);
            if (c >= 0x0001 && c <= 0x007f) {
                n += 1;
            } else if (c <= 0x07ff) {
                n += 2;
            } else {
                n += 3;
            }
        }
        byte[] bytes = new byte[n];
        int j = 0;
        for (int i = 0; i < count; i++) {
            char c = Intrinsic.getChar(v, at + 2 * i);
            if (c >= 0x0001 && c <= 0x007f) {
                bytes[j++] = (byte) c;
            } else if (c <= 0x07ff) {
                bytes[j++] = (byte) (0xc0 | ((c >> 6) & 0x1f));
                bytes[j++] = (byte) (0x80 | (c & 0x3f));
            } else {
                bytes[j++] = (byte) (0xe0 | (c >> 12));
                bytes[j++] = (byte) (0x80 | ((c >> 6) & 0x3f));
                bytes[j++] = (byte) (0x80 | (c & 0x3f));
            }
        }
        return bytes;
    }

    /**
     * The canonical instance of a text: a ROM string, an earlier interned one, or this
     * string itself (a pinned copy of it when it could move), added to the run-time table.
     */
    public static String internLookup(String s) {
        if (s.interned) {
            return s;
        }
        int h = s.hashCode();
        String found = findInBucket(romInternTable[h & (romInternTable.length - 1)], s);
        if (found != null) {
            return found;
        }
        String[] table = internTable;
        int bucket = h & (RUNTIME_INTERN_BUCKETS - 1);
        found = findInBucket(table[bucket], s);
        if (found != null) {
            return found;
        }
        String keep = s;
        if (!Heap.isImmovable(s)) {
            // Canonical strings never move: native code may keep their addresses.
            Heap.pinNextAllocation();
            keep = new String(s);
        }
        keep.internNext = table[bucket];
        table[bucket] = keep;
        keep.interned = true;
        return keep;
    }

    private static String findInBucket(String head, String s) {
        for (String t = head; t != null; t = t.internNext) {
            if (t.count == s.count && t.compareTo(s) == 0) {
                return t;
            }
        }
        return null;
    }

    /** Replaces the run-time intern table by an empty one; strings interned before leave it. */
    public static void newInternTable() {
        internTable = new String[RUNTIME_INTERN_BUCKETS];
    }

    /** Sets the statics at kernel start, before any managed code interns or converts. */
    public static void initStatics() {
        romInternTable = VMGlobals.internTable();
        newInternTable();
        String encoding = System.getProperty("microedition.encoding");
        defaultIsLatin1 = encoding == null || CharConv.normalizeName(encoding).equals("ISO88591");
    }
}
