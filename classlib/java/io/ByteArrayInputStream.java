package java.io;

/** Reads the bytes of an array, which is shared with the caller, not copied. */
public class ByteArrayInputStream extends InputStream {
    protected byte[] buf;
    protected int pos;
    protected int mark;
    protected int count;

    public ByteArrayInputStream(byte[] buf) {
        this.buf = buf;
        pos = 0;
        mark = 0;
        count = buf.length;
    }

    // Reads buf[offset, offset + length), cut at the end of the array.
    public ByteArrayInputStream(byte[] buf, int offset, int length) {
        this.buf = buf;
        pos = offset;
        int end = offset + length;
        count = end < buf.length ? end : buf.length;
        mark = offset;
    }

    public synchronized int read() {
        return pos < count ? buf[pos++] & 0xff : -1;
    }

    public synchronized int read(byte[] b, int off, int len) {
        if (off < 0 || len < 0 || off + len < 0 || b.length - (off + len) < 0) {
            throw new IndexOutOfBoundsException();
        }
        if (len == 0) {
            return 0;
        }
        if (pos >= count) {
            return -1;
        }
        int n = count - pos;
        if (n > len) {
            n = len;
        }
        System.arraycopy(buf, pos, b, off, n);
        pos += n;
        return n;
    }

    public synchronized long skip(long n) {
        if (n <= 0) {
            return 0;
        }
        long k = count - pos;
        if (n < k) {
            k = n;
        }
        pos += (int) k;
        return k;
    }

    public synchronized int available() {
        return count - pos;
    }

    public synchronized void close() throws IOException {
    }

    // The read limit is ignored: the whole array stays readable.
    public void mark(int readAheadLimit) {
        mark = pos;
    }

    public synchronized void reset() {
        pos = mark;
    }

    public boolean markSupported() {
        return true;
    }
}
