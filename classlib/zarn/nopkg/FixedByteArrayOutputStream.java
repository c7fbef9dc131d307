package zarn.nopkg;

import java.io.IOException;
import java.io.OutputStream;

/**
 * Writes into a fixed array that never grows; position is the next index and also
 * the length. Users may set position and read buffer directly. A store that does not
 * fit fails with ArrayIndexOutOfBoundsException and leaves the position and the
 * buffer as they were.
 */
public class FixedByteArrayOutputStream extends BinaryOutputStream {
    public int position;
    public byte[] buffer;

    public FixedByteArrayOutputStream(int size) {
        buffer = new byte[size];
    }

    public void write(int b) {
        int p = reserve(1);
        buffer[p] = (byte) b;
    }

    public void write(byte[] b, int off, int len) {
        if (off < 0 || len < 0 || off > b.length - len || len > buffer.length - position) {
            throw new ArrayIndexOutOfBoundsException();
        }
        System.arraycopy(b, off, buffer, position, len);
        position += len;
    }

    public void flush() {
    }

    public void close() {
    }

    public int length() {
        return position;
    }

    public int getPosition() {
        return position;
    }

    // Any position from 0 to the buffer length.
    public void seek(int p) {
        if (p < 0 || p > buffer.length) {
            throw new ArrayIndexOutOfBoundsException();
        }
        position = p;
    }

    public void setLength(int length) throws IOException {
        throw new IOException();
    }

    public void writeShort(int v, boolean bigEndian) {
        int p = reserve(2);
        if (bigEndian) {
            buffer[p] = (byte) (v >> 8);
            buffer[p + 1] = (byte) v;
        } else {
            buffer[p] = (byte) v;
            buffer[p + 1] = (byte) (v >> 8);
        }
    }

    public void writeInt(int v, boolean bigEndian) {
        if (bigEndian) {
            writeIntBE(v);
        } else {
            writeIntLE(v);
        }
    }

    public void writeInts(int[] a, int off, int count, boolean bigEndian) {
        if (off < 0 || count < 0 || off > a.length - count || count > (buffer.length - position) / 4) {
            throw new ArrayIndexOutOfBoundsException();
        }
        for (int i = 0; i < count; i++) {
            writeInt(a[off + i], bigEndian);
        }
    }

    public void writeShortLE(int v) {
        writeShort(v, false);
    }

    public void writeIntLE(int v) {
        int p = reserve(4);
        byte[] b = buffer;
        b[p] = (byte) v;
        b[p + 1] = (byte) (v >> 8);
        b[p + 2] = (byte) (v >> 16);
        b[p + 3] = (byte) (v >> 24);
    }

    public void writeIntBE(int v) {
        int p = reserve(4);
        byte[] b = buffer;
        b[p] = (byte) (v >> 24);
        b[p + 1] = (byte) (v >> 16);
        b[p + 2] = (byte) (v >> 8);
        b[p + 3] = (byte) v;
    }

    // Sends buffer[0, position) to out in one call; with reset the next write lands at index 0.
    public void writeTo(OutputStream out, boolean reset) throws IOException {
        out.write(buffer, 0, position);
        if (reset) {
            position = 0;
        }
    }

    // "Data:" and a line of the bytes as sign-extended hexadecimal; an empty stream is "Data:" alone.
    public String toString() {
        StringBuffer text = new StringBuffer("Data:\n");
        int last = position - 1;
        if (last < 0) {
            return text.toString();
        }
        for (int i = 0; i < last; i++) {
            text.append("0x").append(Integer.toHexString(buffer[i])).append(", ");
        }
        text.append("0x").append(Integer.toHexString(buffer[last])).append(";\n");
        return text.toString();
    }

    // Claims n bytes at the position and answers where they start; n bytes that do not fit
    // fail before anything moves.
    private int reserve(int n) {
        int p = position;
        if (p < 0 || p > buffer.length - n) {
            throw new ArrayIndexOutOfBoundsException();
        }
        position = p + n;
        return p;
    }
}
