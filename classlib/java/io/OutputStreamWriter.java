package java.io;

import zarn.nopkg.CharConv;

/**
 * Characters to bytes through a converter. The converter writes its bytes to the
 * stream before each call returns, so the writer holds no bytes between calls.
 */
public class OutputStreamWriter extends Writer {
    private OutputStream out;
    private CharConv converter;
    // Single characters and strings are copied here before conversion.
    private char[] oneChar;
    // The converter's work and state buffer.
    private byte[] byteBuffer;

    public OutputStreamWriter(OutputStream os) {
        if (os == null) {
            throw new NullPointerException();
        }
        out = os;
        converter = CharConv.getDefault();
        byteBuffer = new byte[512];
    }

    public OutputStreamWriter(OutputStream os, String enc) throws UnsupportedEncodingException {
        if (os == null || enc == null) {
            throw new NullPointerException();
        }
        out = os;
        converter = CharConv.getConverter(enc);
        byteBuffer = new byte[512];
    }

    private void ensureOpen() throws IOException {
        if (out == null) {
            throw new IOException("Closed.");
        }
    }

    public void write(int c) throws IOException {
        synchronized (lock) {
            ensureOpen();
            if (oneChar == null) {
                oneChar = new char[8];
            }
            oneChar[0] = (char) c;
            converter.write(oneChar, 0, 1, out, null, byteBuffer);
        }
    }

    public void write(char[] cbuf, int off, int len) throws IOException {
        if (len < 0 || off < 0 || off > cbuf.length - len) {
            throw new IndexOutOfBoundsException();
        }
        synchronized (lock) {
            ensureOpen();
            converter.write(cbuf, off, len, out, null, byteBuffer);
        }
    }

    public void write(String str, int off, int len) throws IOException {
        if (len < 0 || off < 0 || off > str.length() - len) {
            throw new IndexOutOfBoundsException();
        }
        synchronized (lock) {
            ensureOpen();
            if (len > 0) {
                if (oneChar == null || oneChar.length < len) {
                    oneChar = new char[len];
                }
                str.getChars(off, off + len, oneChar, 0);
                converter.write(oneChar, 0, len, out, null, byteBuffer);
            }
        }
    }

    public void flush() throws IOException {
        synchronized (lock) {
            ensureOpen();
            out.flush();
        }
    }

    // Lets the converter complete a pending character, then closes the stream; a second close does nothing.
    public void close() throws IOException {
        synchronized (lock) {
            if (out != null) {
                flush();
                converter.finish(out, null, byteBuffer[byteBuffer.length - 1]);
                out.close();
                out = null;
            }
        }
    }
}
