package zarn.nopkg;

import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;

/**
 * An input stream with reads in either byte order and, where a subclass supports
 * it, seeking and a position. Subclasses implement read(byte[], int, int); the
 * defaults here assemble multi-byte values from it.
 */
public abstract class BinaryInputStream extends InputStream {
    protected int markPosition;
    // Work array for assembling multi-byte values.
    protected byte[] scratch;

    protected BinaryInputStream() {
        scratch = new byte[8];
    }

    public int read() throws IOException {
        return read(scratch, 0, 1) <= 0 ? -1 : scratch[0] & 0xff;
    }

    // Saves the position; the limit is ignored.
    public synchronized void mark(int readlimit) {
        markPosition = getPosition();
    }

    public synchronized void reset() throws IOException {
        seek(markPosition);
    }

    public boolean markSupported() {
        return getPosition() != -1 && isSeekable();
    }

    // The length of the data, -1 when unknown.
    public int length() {
        return -1;
    }

    public void seek(int position) throws IOException {
        throw new IOException();
    }

    public int readUnsignedShort(boolean bigEndian) throws IOException {
        readFully(scratch, 0, 2);
        return bigEndian ? (scratch[0] & 0xff) << 8 | (scratch[1] & 0xff)
            : (scratch[1] & 0xff) << 8 | (scratch[0] & 0xff);
    }

    public int readInt(boolean bigEndian) throws IOException {
        readFully(scratch, 0, 4);
        if (bigEndian) {
            return (scratch[0] & 0xff) << 24 | (scratch[1] & 0xff) << 16 | (scratch[2] & 0xff) << 8
                | (scratch[3] & 0xff);
        }
        return (scratch[3] & 0xff) << 24 | (scratch[2] & 0xff) << 16 | (scratch[1] & 0xff) << 8
            | (scratch[0] & 0xff);
    }

    // A stream over a copy of length bytes from the given position.
    public FastByteArrayInputStream subStream(int position, int length) throws IOException {
        int[] start = new int[1];
        byte[] block = readBlock(position, length, start);
        return new FastByteArrayInputStream(block, start[0], length);
    }

    // Reads up to count ints into a from off; stops early at the end of the data and returns the number stored.
    public int readInts(int[] a, int off, int count, boolean bigEndian) throws IOException {
        for (int i = 0; i < count; i++) {
            try {
                a[off + i] = readInt(bigEndian);
            } catch (EOFException e) {
                return i;
            }
        }
        return count;
    }

    public int readUnsignedShortLE() throws IOException {
        return readUnsignedShort(false);
    }

    public int readIntLE() throws IOException {
        return readInt(false);
    }

    public int readIntBE() throws IOException {
        return readInt(true);
    }

    public boolean isSeekable() {
        return false;
    }

    // The position in the data, -1 when unknown.
    public int getPosition() {
        return -1;
    }

    // Reads exactly len bytes; the end of the data first is an EOFException.
    public final void readFully(byte[] b, int off, int len) throws IOException {
        while (len > 0) {
            int n = read(b, off, len);
            if (n <= 0) {
                throw new EOFException();
            }
            off += n;
            len -= n;
        }
    }

    // A new array of the length bytes at position; startOut[0] receives where they begin in it.
    public final byte[] readBlock(int position, int length, int[] startOut) throws IOException {
        byte[] block = new byte[length];
        seek(position);
        readFully(block, 0, length);
        startOut[0] = 0;
        return block;
    }

    // Reads up to count 16-bit values into a from off; stops early at the end of the data.
    public final int readChars(char[] a, int off, int count, boolean bigEndian) throws IOException {
        for (int i = 0; i < count; i++) {
            try {
                a[off + i] = (char) readUnsignedShort(bigEndian);
            } catch (EOFException e) {
                return i;
            }
        }
        return count;
    }

    public final void readCharsFully(char[] a, int off, int count, boolean bigEndian) throws IOException {
        int done = 0;
        while (done < count) {
            int n = readChars(a, off + done, count - done, bigEndian);
            if (n <= 0) {
                throw new EOFException();
            }
            done += n;
        }
    }

    public final void readIntsFully(int[] a, int off, int count, boolean bigEndian) throws IOException {
        int done = 0;
        while (done < count) {
            int n = readInts(a, off + done, count - done, bigEndian);
            if (n <= 0) {
                throw new EOFException();
            }
            done += n;
        }
    }

    public final void skipFully(int n) throws IOException {
        if (skip(n) != n) {
            throw new EOFException();
        }
    }
}
