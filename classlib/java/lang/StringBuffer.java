package java.lang;

import zarn.nopkg.Heap;

/**
 * A growable character buffer that shares its array with the strings toString
 * makes: the first "shared" characters are covered by such strings and are never
 * written in place. A change inside that prefix copies the array first, and the
 * old array, which the strings keep, is trimmed to the covered length.
 */
public final class StringBuffer {
    private char[] value;
    private int count;
    private int shared;

    public StringBuffer() {
        this(16);
    }

    public StringBuffer(int capacity) {
        value = new char[capacity];
    }

    public StringBuffer(String str) {
        this(str.length() + 16);
        append(str);
    }

    public int length() {
        return count;
    }

    public int capacity() {
        return value.length;
    }

    public void ensureCapacity(int minimumCapacity) {
        if (minimumCapacity > value.length) {
            grow(minimumCapacity);
        }
    }

    public void setLength(int newLength) {
        if (newLength < 0) {
            throw new StringIndexOutOfBoundsException();
        }
        if (newLength > count) {
            if (newLength > value.length) {
                grow(newLength);
            }
            for (int i = count; i < newLength; i++) {
                value[i] = 0;
            }
            count = newLength;
        } else {
            count = newLength;
            if (newLength < shared) {
                unshare();
            }
        }
    }

    public char charAt(int index) {
        if (index < 0 || index >= count) {
            throw new StringIndexOutOfBoundsException();
        }
        return value[index];
    }

    public void getChars(int srcBegin, int srcEnd, char[] dst, int dstBegin) {
        if (srcBegin < 0 || dstBegin < 0 || srcBegin > srcEnd || srcEnd > count) {
            throw new StringIndexOutOfBoundsException();
        }
        int n = srcEnd - srcBegin;
        if (dstBegin > dst.length - n) {
            throw new StringIndexOutOfBoundsException();
        }
        System.arraycopy(value, srcBegin, dst, dstBegin, n);
    }

    public void setCharAt(int index, char ch) {
        if (index < 0 || index >= count) {
            throw new StringIndexOutOfBoundsException();
        }
        if (index < shared) {
            unshare();
        }
        value[index] = ch;
    }

    public StringBuffer append(Object obj) {
        return append(String.valueOf(obj));
    }

    public StringBuffer append(String str) {
        if (str == null) {
            str = "null";
        }
        int len = str.length();
        int newCount = count + len;
        if (newCount > value.length) {
            grow(newCount);
        }
        str.getChars(0, len, value, count);
        count = newCount;
        return this;
    }

    public StringBuffer append(char[] str) {
        return append(str, 0, str.length);
    }

    public StringBuffer append(char[] str, int offset, int len) {
        int newCount = count + len;
        if (newCount > value.length) {
            grow(newCount);
        }
        // A null array or a bad range fails here, after the growth.
        System.arraycopy(str, offset, value, count, len);
        count = newCount;
        return this;
    }

    public StringBuffer append(boolean b) {
        return append(b ? "true" : "false");
    }

    public StringBuffer append(char c) {
        if (count >= value.length) {
            grow(count + 1);
        }
        value[count++] = c;
        return this;
    }

    public StringBuffer append(int i) {
        int newCount = count + Integer.decimalLength(i);
        if (newCount > value.length) {
            grow(newCount);
        }
        // Past count, so no string shares these characters.
        Integer.putDecimal(i, value, newCount);
        count = newCount;
        return this;
    }

    public StringBuffer append(long l) {
        return append(Long.toString(l, 10));
    }

    public StringBuffer append(float f) {
        return append(Float.toString(f));
    }

    public StringBuffer append(double d) {
        return append(Double.toString(d));
    }

    public StringBuffer delete(int start, int end) {
        if (end > count) {
            end = count;
        }
        if (start < 0 || start > end) {
            throw new StringIndexOutOfBoundsException();
        }
        int len = end - start;
        if (len > 0) {
            prepareChange(start, count - len);
            System.arraycopy(value, end, value, start, count - start);
        }
        return this;
    }

    public StringBuffer deleteCharAt(int index) {
        if (index < 0 || index >= count) {
            throw new StringIndexOutOfBoundsException();
        }
        prepareChange(index, count - 1);
        System.arraycopy(value, index + 1, value, index, count - index);
        return this;
    }

    public StringBuffer insert(int offset, Object obj) {
        return insert(offset, String.valueOf(obj));
    }

    public StringBuffer insert(int offset, String str) {
        if (offset < 0 || offset > count) {
            throw new StringIndexOutOfBoundsException();
        }
        if (str == null) {
            str = "null";
        }
        int len = str.length();
        prepareChange(offset, count + len);
        System.arraycopy(value, offset, value, offset + len, count - len - offset);
        str.getChars(0, len, value, offset);
        return this;
    }

    public StringBuffer insert(int offset, char[] str) {
        if (offset < 0 || offset > count) {
            throw new StringIndexOutOfBoundsException();
        }
        int len = str.length;
        prepareChange(offset, count + len);
        System.arraycopy(value, offset, value, offset + len, count - len - offset);
        System.arraycopy(str, 0, value, offset, len);
        return this;
    }

    public StringBuffer insert(int offset, boolean b) {
        return insert(offset, b ? "true" : "false");
    }

    public StringBuffer insert(int offset, char c) {
        if (offset < 0 || offset > count) {
            throw new StringIndexOutOfBoundsException();
        }
        prepareChange(offset, count + 1);
        System.arraycopy(value, offset, value, offset + 1, count - 1 - offset);
        value[offset] = c;
        return this;
    }

    public StringBuffer insert(int offset, int i) {
        return insert(offset, Integer.toString(i, 10));
    }

    public StringBuffer insert(int offset, long l) {
        return insert(offset, Long.toString(l, 10));
    }

    public StringBuffer insert(int offset, float f) {
        return insert(offset, Float.toString(f));
    }

    public StringBuffer insert(int offset, double d) {
        return insert(offset, Double.toString(d));
    }

    public StringBuffer reverse() {
        prepareChange(0, count);
        for (int i = 0, j = count - 1; i < j; i++, j--) {
            char c = value[i];
            value[i] = value[j];
            value[j] = c;
        }
        return this;
    }

    public String toString() {
        if (count > shared) {
            shared = count;
        }
        return new String(0, count, value);
    }

    /**
     * A new array of the doubled capacity, or of exactly min when the doubled size is
     * not larger or cannot be allocated; the old array stays with the strings sharing it.
     */
    private void grow(int min) {
        int preferred = (value.length + 1) * 2;
        char[] chars;
        if (preferred > min) {
            try {
                chars = new char[preferred];
            } catch (OutOfMemoryError e) {
                chars = new char[min];
            }
        } else {
            chars = new char[min];
        }
        System.arraycopy(value, 0, chars, 0, count);
        value = chars;
        shared = 0;
    }

    // Copies the array and trims the old one to the characters the strings cover.
    private void unshare() {
        char[] old = value;
        char[] chars = new char[old.length];
        System.arraycopy(old, 0, chars, 0, count);
        value = chars;
        if (shared < old.length) {
            Heap.shrinkArray(old, shared);
        }
        shared = 0;
    }

    // The step before every change that moves characters from index from on.
    private void prepareChange(int from, int newCount) {
        if (newCount > value.length) {
            grow(newCount);
        } else if (shared > from) {
            unshare();
        }
        count = newCount;
    }
}
