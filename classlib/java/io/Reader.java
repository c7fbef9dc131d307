package java.io;

/** The base of the character input streams; operations synchronize on lock, by default the reader itself. */
public abstract class Reader {
    private static final int MAX_SKIP_BUFFER = 8192;

    protected Object lock;
    private char[] skipBuffer;

    protected Reader() {
        lock = this;
    }

    protected Reader(Object lock) {
        if (lock == null) {
            throw new NullPointerException();
        }
        this.lock = lock;
    }

    public int read() throws IOException {
        char[] c = new char[1];
        return read(c, 0, 1) == -1 ? -1 : c[0];
    }

    public int read(char[] cbuf) throws IOException {
        return read(cbuf, 0, cbuf.length);
    }

    public abstract int read(char[] cbuf, int off, int len) throws IOException;

    // Reads and discards up to n characters in chunks of at most 8192; returns the number skipped.
    public long skip(long n) throws IOException {
        if (n < 0) {
            throw new IllegalArgumentException("skip value is negative");
        }
        int chunk = (int) (n < MAX_SKIP_BUFFER ? n : MAX_SKIP_BUFFER);
        synchronized (lock) {
            if (skipBuffer == null || skipBuffer.length < chunk) {
                skipBuffer = new char[chunk];
            }
            long remaining = n;
            while (remaining > 0) {
                int nc = read(skipBuffer, 0, (int) (remaining < chunk ? remaining : chunk));
                if (nc == -1) {
                    break;
                }
                remaining -= nc;
            }
            return n - remaining;
        }
    }

    public boolean ready() throws IOException {
        return false;
    }

    public boolean markSupported() {
        return false;
    }

    public void mark(int readAheadLimit) throws IOException {
        throw new IOException("mark() not supported");
    }

    public void reset() throws IOException {
        throw new IOException("reset() not supported");
    }

    public abstract void close() throws IOException;
}
