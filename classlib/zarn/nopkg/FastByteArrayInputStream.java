package zarn.nopkg;

import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;

/**
 * A seekable stream over buffer[start, end), shared with the caller and never
 * copied. Positions count from start. Every multi-byte read works on the array
 * directly; a read that does not fit fails without moving the position.
 */
public class FastByteArrayInputStream extends BinaryInputStream {
    protected int start;
    protected int end;
    // Index in buffer of the next byte.
    protected int position;
    protected byte[] buffer;

    public FastByteArrayInputStream(byte[] b) {
        this(b, 0, b.length);
    }

    public FastByteArrayInputStream(byte[] b, int start, int length) {
        buffer = b;
        this.start = start;
        end = start + length;
        position = start;
    }

    // A stream over a new zeroed array of that size.
    public FastByteArrayInputStream(int size) {
        this(new byte[size], 0, size);
    }

    // A stream over a new array of that size, filled from in.
    public FastByteArrayInputStream(InputStream in, int size) throws IOException {
        this(size);
        readFrom(in, size);
    }

    /**
     * Fills the first n bytes of the stream from in and moves to position 0. The
     * source ending before n bytes is an EOFException.
     */
    public void readFrom(InputStream in, int n) throws IOException {
        if (n > end - start) {
            throw new ArrayIndexOutOfBoundsException();
        }
        position = start;
        int done = 0;
        while (done < n) {
            int got = in.read(buffer, start + done, n - done);
            if (got <= 0) {
                throw new EOFException();
            }
            done += got;
        }
    }

    public int read() {
        return position < end ? buffer[position++] & 0xff : -1;
    }

    public int read(byte[] b, int off, int len) {
        if (off < 0 || len < 0 || off > b.length - len) {
            throw new ArrayIndexOutOfBoundsException();
        }
        if (len == 0) {
            return 0;
        }
        int n = end - position;
        if (n > len) {
            n = len;
        }
        if (n <= 0) {
            return -1;
        }
        System.arraycopy(buffer, position, b, off, n);
        position += n;
        return n;
    }

    public long skip(long n) {
        if (n < 0) {
            return 0;
        }
        int left = end - position;
        if (n > left) {
            if (left <= 0) {
                // Already at or past the end: nothing to pass.
                return 0;
            }
            position = end;
            return left;
        }
        position += (int) n;
        return n;
    }

    public int available() {
        int left = end - position;
        return left > 0 ? left : 0;
    }

    public void close() {
    }

    public boolean markSupported() {
        return true;
    }

    public int length() {
        return end - start;
    }

    // Any position from 0 on; at or past the length, reads report the end.
    public void seek(int p) {
        if (p < 0) {
            throw new ArrayIndexOutOfBoundsException();
        }
        position = start + p;
    }

    public int readUnsignedShort(boolean bigEndian) throws IOException {
        int p = position;
        if (end - p < 2) {
            throw new EOFException();
        }
        byte[] b = buffer;
        position = p + 2;
        return bigEndian ? (b[p] & 0xff) << 8 | (b[p + 1] & 0xff) : (b[p + 1] & 0xff) << 8 | (b[p] & 0xff);
    }

    public int readInt(boolean bigEndian) throws IOException {
        return bigEndian ? readIntBE() : readIntLE();
    }

    public int readInts(int[] a, int off, int count, boolean bigEndian) {
        if (off < 0 || count < 0 || off > a.length - count || count > (end - position) / 4) {
            throw new ArrayIndexOutOfBoundsException();
        }
        byte[] b = buffer;
        int p = position;
        for (int i = 0; i < count; i++, p += 4) {
            a[off + i] = bigEndian ? intBE(b, p) : intLE(b, p);
        }
        position = p;
        return count;
    }

    public int readUnsignedShortLE() throws IOException {
        return readUnsignedShort(false);
    }

    public int readIntLE() throws IOException {
        int p = position;
        if (end - p < 4) {
            throw new EOFException();
        }
        position = p + 4;
        return intLE(buffer, p);
    }

    public int readIntBE() throws IOException {
        int p = position;
        if (end - p < 4) {
            throw new EOFException();
        }
        position = p + 4;
        return intBE(buffer, p);
    }

    public boolean isSeekable() {
        return true;
    }

    public int getPosition() {
        return position - start;
    }

    public String toString() {
        return "FastByteArrayInputStream " + (end - start);
    }

    private static int intBE(byte[] b, int p) {
        return (b[p] & 0xff) << 24 | (b[p + 1] & 0xff) << 16 | (b[p + 2] & 0xff) << 8 | (b[p + 3] & 0xff);
    }

    private static int intLE(byte[] b, int p) {
        return (b[p + 3] & 0xff) << 24 | (b[p + 2] & 0xff) << 16 | (b[p + 1] & 0xff) << 8 | (b[p] & 0xff);
    }
}
