package java.io;

/** Collects written bytes in an array that grows as needed. */
public class ByteArrayOutputStream extends OutputStream {
    protected byte[] buf;
    protected int count;

    public ByteArrayOutputStream() {
        this(32);
    }

    public ByteArrayOutputStream(int size) {
        if (size < 0) {
            throw new IllegalArgumentException();
        }
        buf = new byte[size];
    }

    // Makes room for n more bytes: twice the length, or exactly what is needed when that is more.
    private void ensureRoom(int n) {
        int needed = count + n;
        if (needed > buf.length) {
            int length = buf.length * 2;
            if (length < needed) {
                length = needed;
            }
            byte[] larger = new byte[length];
            System.arraycopy(buf, 0, larger, 0, count);
            buf = larger;
        }
    }

    public synchronized void write(int b) {
        ensureRoom(1);
        buf[count++] = (byte) b;
    }

    public synchronized void write(byte[] b, int off, int len) {
        if (off < 0 || len < 0 || off + len < 0 || b.length - (off + len) < 0) {
            throw new IndexOutOfBoundsException();
        }
        if (len == 0) {
            return;
        }
        ensureRoom(len);
        System.arraycopy(b, off, buf, count, len);
        count += len;
    }

    // Later writes still work.
    public void close() throws IOException {
    }

    // Empties the stream; the buffer is kept for the next writes.
    public synchronized void reset() {
        count = 0;
    }

    public synchronized byte[] toByteArray() {
        byte[] bytes = new byte[count];
        System.arraycopy(buf, 0, bytes, 0, count);
        return bytes;
    }

    public int size() {
        return count;
    }

    // The bytes decoded with the default encoding.
    public String toString() {
        return new String(buf, 0, count);
    }
}
