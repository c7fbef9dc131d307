package java.io;

/**
 * Writes primitive values and modified UTF-8 strings in big-endian order to an
 * underlying stream, one write(int) per byte except for strings and arrays; it
 * buffers nothing itself.
 */
public class DataOutputStream extends OutputStream implements DataOutput {
    private static final int MAX_UTF_LENGTH = 65535;

    protected OutputStream out;

    public DataOutputStream(OutputStream out) {
        this.out = out;
    }

    public void write(int b) throws IOException {
        out.write(b);
    }

    public void write(byte[] b, int off, int len) throws IOException {
        out.write(b, off, len);
    }

    public void flush() throws IOException {
        out.flush();
    }

    public void close() throws IOException {
        out.close();
    }

    public final void writeBoolean(boolean v) throws IOException {
        write(v ? 1 : 0);
    }

    public final void writeByte(int v) throws IOException {
        write(v);
    }

    public final void writeShort(int v) throws IOException {
        write(v >>> 8);
        write(v);
    }

    public final void writeChar(int v) throws IOException {
        write(v >>> 8);
        write(v);
    }

    public final void writeInt(int v) throws IOException {
        write(v >>> 24);
        write(v >>> 16);
        write(v >>> 8);
        write(v);
    }

    public final void writeLong(long v) throws IOException {
        writeInt((int) (v >>> 32));
        writeInt((int) v);
    }

    public final void writeFloat(float v) throws IOException {
        writeInt(Float.floatToIntBits(v));
    }

    public final void writeDouble(double v) throws IOException {
        writeLong(Double.doubleToLongBits(v));
    }

    // Two bytes per character, high byte first, straight to the underlying stream.
    public final void writeChars(String s) throws IOException {
        int len = s.length();
        for (int i = 0; i < len; i++) {
            char c = s.charAt(i);
            out.write(c >>> 8);
            out.write(c);
        }
    }

    public final void writeUTF(String str) throws IOException {
        writeUTF(str, this);
    }

    /**
     * Writes a 2-byte length and the modified UTF-8 form of s (U+0000 in two bytes,
     * every UTF-16 unit on its own) with one write(byte[]); returns the bytes written.
     * An encoded length above 65535 fails before anything is written.
     */
    static int writeUTF(String s, DataOutput out) throws IOException {
        int count = s.length();
        char[] chars = new char[count];
        s.getChars(0, count, chars, 0);
        int length = 0;
        for (int i = 0; i < count; i++) {
            char c = chars[i];
            length += c >= 0x0001 && c <= 0x007f ? 1 : c <= 0x07ff ? 2 : 3;
        }
        if (length > MAX_UTF_LENGTH) {
            throw new UTFDataFormatException();
        }
        byte[] bytes = new byte[length + 2];
        bytes[0] = (byte) (length >>> 8);
        bytes[1] = (byte) length;
        int j = 2;
        for (int i = 0; i < count; i++) {
            char c = chars[i];
            if (c >= 0x0001 && c <= 0x007f) {
                bytes[j++] = (byte) c;
            } else if (c <= 0x07ff) {
                bytes[j++] = (byte) (0xc0 | ((c >> 6) & 0x1f));
                bytes[j++] = (byte) (0x80 | (c & 0x3f));
            } else {
                bytes[j++] = (byte) (0xe0 | ((c >> 12) & 0x0f));
                bytes[j++] = (byte) (0x80 | ((c >> 6) & 0x3f));
                bytes[j++] = (byte) (0x80 | (c & 0x3f));
            }
        }
        out.write(bytes);
        return length + 2;
    }
}
