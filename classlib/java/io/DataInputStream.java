package java.io;

/**
 * Reads primitive values and modified UTF-8 strings in big-endian order from an
 * underlying stream. Single values are read one byte at a time through read().
 */
public class DataInputStream extends InputStream implements DataInput {
    protected InputStream in;

    public DataInputStream(InputStream in) {
        this.in = in;
    }

    public int read() throws IOException {
        return in.read();
    }

    public int read(byte[] b) throws IOException {
        return in.read(b, 0, b.length);
    }

    public int read(byte[] b, int off, int len) throws IOException {
        return in.read(b, off, len);
    }

    public long skip(long n) throws IOException {
        return in.skip(n);
    }

    public int available() throws IOException {
        return in.available();
    }

    public void close() throws IOException {
        in.close();
    }

    public synchronized void mark(int readlimit) {
        in.mark(readlimit);
    }

    public synchronized void reset() throws IOException {
        in.reset();
    }

    public boolean markSupported() {
        return in.markSupported();
    }

    public final void readFully(byte[] b) throws IOException {
        readFully(b, 0, b.length);
    }

    // A read of 0 bytes is retried; the end of the stream before len bytes is an EOFException.
    public final void readFully(byte[] b, int off, int len) throws IOException {
        if (len < 0) {
            throw new IndexOutOfBoundsException();
        }
        int n = 0;
        while (n < len) {
            int count = read(b, off + n, len - n);
            if (count < 0) {
                throw new EOFException();
            }
            n += count;
        }
    }

    public final int skipBytes(int n) throws IOException {
        int done = 0;
        while (done < n) {
            int skipped = (int) skip(n - done);
            if (skipped <= 0) {
                break;
            }
            done += skipped;
        }
        return done;
    }

    public final boolean readBoolean() throws IOException {
        return readUnsignedByte() != 0;
    }

    public final byte readByte() throws IOException {
        return (byte) readUnsignedByte();
    }

    public final int readUnsignedByte() throws IOException {
        int ch = read();
        if (ch < 0) {
            throw new EOFException();
        }
        return ch;
    }

    public final short readShort() throws IOException {
        return (short) readUnsignedShort();
    }

    public final int readUnsignedShort() throws IOException {
        int ch1 = read();
        int ch2 = read();
        if ((ch1 | ch2) < 0) {
            throw new EOFException();
        }
        return (ch1 << 8) + ch2;
    }

    public final char readChar() throws IOException {
        return (char) readUnsignedShort();
    }

    public final int readInt() throws IOException {
        int ch1 = read();
        int ch2 = read();
        int ch3 = read();
        int ch4 = read();
        if ((ch1 | ch2 | ch3 | ch4) < 0) {
            throw new EOFException();
        }
        return (ch1 << 24) + (ch2 << 16) + (ch3 << 8) + ch4;
    }

    public final long readLong() throws IOException {
        long high = readInt();
        return (high << 32) + (readInt() & 0xffffffffL);
    }

    public final float readFloat() throws IOException {
        return Float.intBitsToFloat(readInt());
    }

    public final double readDouble() throws IOException {
        return Double.longBitsToDouble(readLong());
    }

    public final String readUTF() throws IOException {
        return readUTF(this);
    }

    /**
     * One string of a 2-byte length and that many bytes of modified UTF-8. Overlong
     * forms are accepted; a malformed or truncated sequence fails only after all
     * the bytes were consumed.
     */
    public static final String readUTF(DataInput in) throws IOException {
        int length = in.readUnsignedShort();
        StringBuffer chars = new StringBuffer(length);
        byte[] bytes = new byte[length];
        in.readFully(bytes, 0, length);
        int i = 0;
        while (i < length) {
            int c = bytes[i] & 0xff;
            switch (c >> 4) {
            case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
                chars.append((char) c);
                i++;
                break;
            case 12: case 13: {
                i += 2;
                if (i > length) {
                    throw new UTFDataFormatException();
                }
                int b2 = bytes[i - 1];
                if ((b2 & 0xc0) != 0x80) {
                    throw new UTFDataFormatException();
                }
                chars.append((char) (((c & 0x1f) << 6) | (b2 & 0x3f)));
                break;
            }
            case 14: {
                i += 3;
                if (i > length) {
                    throw new UTFDataFormatException();
                }
                int b2 = bytes[i - 2];
                int b3 = bytes[i - 1];
                if ((b2 & 0xc0) != 0x80 || (b3 & 0xc0) != 0x80) {
                    throw new UTFDataFormatException();
                }
                chars.append((char) (((c & 0x0f) << 12) | ((b2 & 0x3f) << 6) | (b3 & 0x3f)));
                break;
            }
            default:
                throw new UTFDataFormatException();
            }
        }
        return new String(chars);
    }
}
