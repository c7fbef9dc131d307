package zarn.nopkg;

import java.io.IOException;
import java.io.OutputStream;

/**
 * An output stream with writes in either byte order and, where a subclass supports
 * it, seeking, a position and a length. Subclasses implement write(byte[], int, int).
 */
public abstract class BinaryOutputStream extends OutputStream {
    // Work array for assembling multi-byte values.
    protected byte[] scratch;

    protected BinaryOutputStream() {
        scratch = new byte[8];
    }

    public void write(int b) throws IOException {
        scratch[0] = (byte) b;
        write(scratch, 0, 1);
    }

    // The length of the data, -1 when unknown.
    public int length() {
        return -1;
    }

    // The position in the data, -1 when unknown.
    public int getPosition() {
        return -1;
    }

    public void seek(int position) throws IOException {
        throw new IOException();
    }

    public void setLength(int length) throws IOException {
        throw new IOException();
    }

    public void writeShort(int v, boolean bigEndian) throws IOException {
        if (bigEndian) {
            scratch[0] = (byte) (v >> 8);
            scratch[1] = (byte) v;
        } else {
            scratch[0] = (byte) v;
            scratch[1] = (byte) (v >> 8);
        }
        write(scratch, 0, 2);
    }

    public void writeInt(int v, boolean bigEndian) throws IOException {
        if (bigEndian) {
            scratch[0] = (byte) (v >> 24);
            scratch[1] = (byte) (v >> 16);
            scratch[2] = (byte) (v >> 8);
            scratch[3] = (byte) v;
        } else {
            scratch[0] = (byte) v;
            scratch[1] = (byte) (v >> 8);
            scratch[2] = (byte) (v >> 16);
            scratch[3] = (byte) (v >> 24);
        }
        write(scratch, 0, 4);
    }

    public void writeInts(int[] a, int off, int count, boolean bigEndian) throws IOException {
        for (int i = 0; i < count; i++) {
            writeInt(a[off + i], bigEndian);
        }
    }

    public void writeShortLE(int v) throws IOException {
        writeShort(v, false);
    }

    public void writeIntLE(int v) throws IOException {
        writeInt(v, false);
    }

    public void writeIntBE(int v) throws IOException {
        writeInt(v, true);
    }

    public final void writeChars(char[] a, int off, int count, boolean bigEndian) throws IOException {
        for (int i = 0; i < count; i++) {
            writeShort(a[off + i], bigEndian);
        }
    }
}
