package java.io;

import zarn.nopkg.CharConv;
import zarn.nopkg.Latin1CharConv;

/**
 * Bytes to characters through a converter. The byte buffer is the converter's
 * work area and keeps its state between calls (a partly read character).
 */
public class InputStreamReader extends Reader {
    private InputStream in;
    private CharConv converter;
    private byte[] byteBuffer;
    private char[] oneChar;

    public InputStreamReader(InputStream is) {
        if (is == null) {
            throw new NullPointerException();
        }
        in = is;
        converter = CharConv.getDefault();
        byteBuffer = new byte[512];
    }

    public InputStreamReader(InputStream is, String enc) throws UnsupportedEncodingException {
        if (is == null || enc == null) {
            throw new NullPointerException();
        }
        in = is;
        converter = CharConv.getConverter(enc);
        byteBuffer = new byte[512];
    }

    private void ensureOpen() throws IOException {
        if (in == null) {
            throw new IOException("Stream closed");
        }
    }

    public int read() throws IOException {
        synchronized (lock) {
            ensureOpen();
            if (oneChar == null) {
                oneChar = new char[1];
            }
            return converter.read(oneChar, 0, 1, in, null, byteBuffer) == -1 ? -1 : oneChar[0];
        }
    }

    public int read(char[] cbuf, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > cbuf.length - len) {
            throw new IndexOutOfBoundsException();
        }
        synchronized (lock) {
            ensureOpen();
            return converter.read(cbuf, off, len, in, null, byteBuffer);
        }
    }

    // With ISO-8859-1 a character is a byte, so the stream skips them itself.
    public long skip(long n) throws IOException {
        if (!(converter instanceof Latin1CharConv)) {
            return super.skip(n);
        }
        if (n < 0) {
            throw new IllegalArgumentException();
        }
        synchronized (lock) {
            ensureOpen();
            return in.skip(n);
        }
    }

    public boolean ready() throws IOException {
        synchronized (lock) {
            ensureOpen();
            return in.available() > 0;
        }
    }

    public boolean markSupported() {
        synchronized (lock) {
            return in != null && in.markSupported();
        }
    }

    public void mark(int readAheadLimit) throws IOException {
        if (!markSupported()) {
            throw new IOException();
        }
        synchronized (lock) {
            ensureOpen();
            in.mark(readAheadLimit);
        }
    }

    // Returns the stream to its mark and drops any partial character the converter held.
    public void reset() throws IOException {
        synchronized (lock) {
            ensureOpen();
            in.reset();
            byteBuffer[0] = 0;
        }
    }

    public void close() throws IOException {
        synchronized (lock) {
            if (in != null) {
                in.close();
                in = null;
                converter = null;
            }
        }
    }
}
