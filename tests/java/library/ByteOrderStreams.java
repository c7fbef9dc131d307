import java.io.ByteArrayOutputStream;
import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;
import zarn.nopkg.BinaryInputStream;
import zarn.nopkg.BinaryOutputStream;
import zarn.nopkg.FastByteArrayInputStream;
import zarn.nopkg.FixedByteArrayOutputStream;

/**
 * The byte-order streams: reads and writes in either order through the defaults of the
 * abstract classes and through the array streams' own fast paths, seeking and marks, short
 * data, and the fixed output buffer's hex dump and failed stores.
 */
public class ByteOrderStreams {
    static String name(Throwable t) {
        String n = t.getClass().getName();
        return n.substring(n.lastIndexOf('.') + 1);
    }

    // A stream that uses every default of BinaryInputStream: it only reads bytes, at most
    // two per call, and cannot seek.
    static class Trickle extends BinaryInputStream {
        private final byte[] data;
        private int position;

        Trickle(byte[] data) {
            this.data = data;
        }

        public int read(byte[] b, int off, int len) {
            if (position >= data.length) {
                return -1;
            }
            int n = Math.min(Math.min(len, 2), data.length - position);
            System.arraycopy(data, position, b, off, n);
            position += n;
            return n;
        }
    }

    // Collects what BinaryOutputStream's defaults write, one array call at a time.
    static class Collect extends BinaryOutputStream {
        final ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        int calls;

        public void write(byte[] b, int off, int len) {
            calls++;
            bytes.write(b, off, len);
        }
    }

    static void defaults() throws IOException {
        byte[] data = {0x12, 0x34, 0x01, 0x00, 0x00, (byte) 0x80, 0x7f, (byte) 0xff, 0x00};
        Trickle in = new Trickle(data);
        System.out.println("default: ushort BE " + Integer.toHexString(in.readUnsignedShort(true)) + " int LE "
            + Integer.toHexString(in.readIntLE()) + " read " + in.read() + " " + in.read());
        System.out.println("default: length " + in.length() + " position " + in.getPosition() + " seekable "
            + in.isSeekable() + " markSupported " + in.markSupported());
        try {
            in.seek(0);
        } catch (IOException e) {
            System.out.println("default: seek " + name(e) + " " + e.getMessage());
        }
        try {
            in.reset();
        } catch (IOException e) {
            System.out.println("default: reset " + name(e));
        }
        try {
            in.readUnsignedShortLE();
        } catch (EOFException e) {
            System.out.println("default: short with one byte left " + name(e) + ", then " + in.read());
        }
        int[] ints = new int[4];
        Trickle three = new Trickle(new byte[] {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0});
        System.out.println("default: readInts of 4 with 14 bytes stores " + three.readInts(ints, 0, 4, false) + ": "
            + ints[0] + " " + ints[1] + " " + ints[2]);
        char[] chars = new char[3];
        Trickle shorts = new Trickle(new byte[] {0, 'a', 0, 'b', 0});
        System.out.println("default: readChars stores " + shorts.readChars(chars, 0, 3, true) + ": " + chars[0] + chars[1]);
        try {
            new Trickle(new byte[] {0, 'a', 0}).readCharsFully(chars, 0, 2, true);
        } catch (EOFException e) {
            System.out.println("default: readCharsFully short " + name(e));
        }
        try {
            new Trickle(new byte[5]).skipFully(6);
        } catch (EOFException e) {
            System.out.println("default: skipFully past the end " + name(e));
        }
        FastByteArrayInputStream sub = new FastByteArrayInputStream(data).subStream(2, 4);
        System.out.println("subStream(2, 4): " + sub + " int BE " + Integer.toHexString(sub.readIntBE()));

        Collect out = new Collect();
        out.write(0x1ab);
        out.writeShort(0x1234, true);
        out.writeShortLE(0x1234);
        out.writeInt(0x01020304, true);
        out.writeIntLE(0x01020304);
        out.writeIntBE(-2);
        out.writeInts(new int[] {5, 6, 7}, 1, 2, false);
        out.writeChars(new char[] {'h', 'i', '\u20ac'}, 0, 3, true);
        byte[] b = out.bytes.toByteArray();
        System.out.println("default out: " + Bytes.hex(b, 0, b.length) + " in " + out.calls + " calls");
        System.out.println("default out: length " + out.length() + " position " + out.getPosition());
        try {
            out.seek(0);
        } catch (IOException e) {
            System.out.println("default out: seek " + name(e));
        }
        try {
            out.setLength(0);
        } catch (IOException e) {
            System.out.println("default out: setLength " + name(e));
        }
    }

    static void fastInput() throws IOException {
        byte[] b = new byte[30];
        for (int i = 0; i < b.length; i++) {
            b[i] = (byte) (i * 3);
        }
        FastByteArrayInputStream in = new FastByteArrayInputStream(b, 10, 10);
        System.out.println("over b[10, 20): " + in + " position " + in.getPosition() + " available " + in.available());
        in.seek(4);
        System.out.println("seek 4, read " + in.read() + " (b[14] " + b[14] + "), position " + in.getPosition());
        in.mark(0);
        in.seek(9);
        in.reset();
        System.out.println("mark, seek 9, reset: position " + in.getPosition() + " markSupported " + in.markSupported());

        byte[] order = {0x12, 0x34, 0x01, 0x00, 0x00, (byte) 0x80, 0x55, 0x66, 0x77};
        FastByteArrayInputStream o = new FastByteArrayInputStream(order);
        System.out.println("12 34 BE " + Integer.toHexString(o.readUnsignedShort(true)));
        o.seek(0);
        System.out.println("12 34 LE " + Integer.toHexString(o.readUnsignedShortLE()) + ", 01 00 00 80 LE "
            + Integer.toHexString(o.readInt(false)) + " position " + o.getPosition());
        try {
            o.readIntBE();
        } catch (EOFException e) {
            System.out.println("int with 3 left " + name(e) + ", then read " + Integer.toHexString(o.read())
                + " position " + o.getPosition());
        }
        System.out.println("short LE with 2 left " + Integer.toHexString(o.readUnsignedShort(false)));
        try {
            o.readInt(true);
        } catch (EOFException e) {
            System.out.println("int with 0 left " + name(e) + ", read " + o.read());
        }
        System.out.println("skip(-5) " + o.skip(-5));
        o.seek(2);
        System.out.println("skip(100) with 7 left " + o.skip(100) + ", again " + o.skip(100));
        o.seek(0);
        int[] ints = new int[3];
        try {
            o.readInts(ints, 0, 3, true);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("readInts of 3 with 9 bytes " + name(e) + ", position " + o.getPosition());
        }
        System.out.println("readInts of 2: " + o.readInts(ints, 1, 2, true) + " -> " + Integer.toHexString(ints[1]) + " "
            + Integer.toHexString(ints[2]) + " position " + o.getPosition());
        byte[] dst = new byte[4];
        try {
            o.read(dst, 2, 3);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("read past the array " + name(e) + ", position " + o.getPosition());
        }
        System.out.println("read 4 with 1 left: " + o.read(dst, 0, 4) + " then " + o.read(dst, 0, 4) + " len 0 "
            + o.read(dst, 0, 0));
        o.seek(20);
        System.out.println("seek past the end: read " + o.read() + " available " + o.available() + " block "
            + o.read(dst, 0, 4));
        try {
            o.seek(-1);
            System.out.println("seek(-1) no exception");
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("seek(-1) " + name(e));
        }

        byte[] source = {9, 8, 7, 6, 5};
        FastByteArrayInputStream filled = new FastByteArrayInputStream(new java.io.ByteArrayInputStream(source), 4);
        System.out.println("filled from a stream: " + filled + " " + filled.read() + " " + filled.read());
        try {
            filled.readFrom(new java.io.ByteArrayInputStream(source), 5);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("readFrom of more than the length " + name(e));
        }
        try {
            filled.readFrom(new java.io.ByteArrayInputStream(source, 0, 2), 4);
        } catch (EOFException e) {
            System.out.println("readFrom of a short source " + name(e));
        }
        FastByteArrayInputStream zeros = new FastByteArrayInputStream(3);
        System.out.println("new of size 3: " + zeros + " " + zeros.read() + " " + zeros.readUnsignedShortLE());
        InputStream plain = new FastByteArrayInputStream(new byte[] {(byte) 0xff});
        System.out.println("0xff reads as " + plain.read() + ", then " + plain.read());
    }

    static void fixedOutput() throws IOException {
        FixedByteArrayOutputStream out = new FixedByteArrayOutputStream(12);
        System.out.print("empty: " + out);
        out.write(1);
        out.write(0xff);
        System.out.print("01 ff: " + out);
        out.write(0x7f);
        out.write(0x80);
        System.out.print("01 ff 7f 80: " + out);
        out.writeShort(0x1234, true);
        out.writeShortLE(0x1234);
        out.writeIntBE(0x01020304);
        System.out.println("12 bytes: " + Bytes.hex(out.buffer, 0, out.position) + " length " + out.length() + " position "
            + out.getPosition());
        ByteArrayOutputStream sink = new ByteArrayOutputStream();
        out.writeTo(sink, true);
        out.write(0x55);
        System.out.println("writeTo sent " + sink.size() + ", next write at " + (out.position - 1) + ": "
            + Bytes.hex(out.buffer, 0, 2));
        out.seek(10);
        try {
            out.writeIntLE(-1);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("int with 2 bytes left " + name(e) + ", position " + out.getPosition() + " bytes "
                + Bytes.hex(out.buffer, 10, 2));
        }
        out.writeShort(-1, false);
        try {
            out.write(1);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("byte into a full buffer " + name(e) + ", position " + out.getPosition());
        }
        try {
            out.writeShort(1, true);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("short into a full buffer " + name(e) + ", position " + out.getPosition());
        }
        out.seek(4);
        try {
            out.write(new byte[10], 0, 9);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("9 bytes with 8 left " + name(e) + ", position " + out.getPosition());
        }
        try {
            out.writeInts(new int[3], 0, 3, true);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("3 ints with 8 bytes left " + name(e) + ", position " + out.getPosition());
        }
        out.writeInts(new int[] {0x0a0b0c0d, 0x01020304}, 0, 2, false);
        System.out.println("2 ints LE: " + Bytes.hex(out.buffer, 4, 8) + " position " + out.getPosition());
        try {
            out.seek(13);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("seek past the buffer " + name(e));
        }
        try {
            out.setLength(3);
        } catch (IOException e) {
            System.out.println("setLength " + name(e));
        }
        out.flush();
        out.close();
        out.position = 0;
        out.write(0x80);
        System.out.print("after close: " + out);
    }

    public static void main(String[] args) throws IOException {
        defaults();
        fastInput();
        fixedOutput();
    }
}
