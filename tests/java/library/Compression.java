import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.util.Random;
import zarn.nopkg.DeflaterOutputStream;
import zarn.nopkg.InflaterInputStream;
import zarn.nopkg.ZipReader;

/**
 * The inflating and deflating streams and the CRC-32 native. The deflater's output is printed
 * so that it can be held against zlib's own (level 3, window bits -14, memory level 7); the
 * inflater reads data of its own and of another deflater, and fails on cut and corrupt data.
 */
public class Compression {
    static String hex(byte[] b, int off, int len) {
        StringBuffer sb = new StringBuffer();
        for (int i = off; i < off + len; i++) {
            sb.append(Integer.toHexString(0x100 | (b[i] & 0xff)).substring(1));
        }
        return sb.toString();
    }

    static String crc(byte[] b) {
        return Integer.toHexString(ZipReader.crc32(b, 0, b.length));
    }

    static String name(Throwable t) {
        String n = t.getClass().getName();
        return n.substring(n.lastIndexOf('.') + 1);
    }

    static byte[] text(int lines) {
        StringBuffer sb = new StringBuffer();
        for (int i = 0; i < lines; i++) {
            sb.append("line ").append(i).append(" of the deflater test\n");
        }
        return sb.toString().getBytes();
    }

    static byte[] noise(int n, long seed) {
        byte[] b = new byte[n];
        Random r = new Random(seed);
        for (int i = 0; i < n; i++) {
            b[i] = (byte) r.nextInt(256);
        }
        return b;
    }

    // Data written in pieces of the given size; a piece size of 0 writes byte by byte.
    static byte[] deflate(byte[] data, int piece) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        DeflaterOutputStream out = new DeflaterOutputStream(bytes);
        if (piece == 0) {
            for (int i = 0; i < data.length; i++) {
                out.write(data[i]);
            }
        } else {
            for (int i = 0; i < data.length; i += piece) {
                out.write(data, i, Math.min(piece, data.length - i));
            }
        }
        out.close();
        if (out.getPosition() != bytes.size()) {
            System.out.println("position " + out.getPosition() + " but " + bytes.size() + " bytes written");
        }
        return bytes.toByteArray();
    }

    static byte[] inflate(byte[] compressed, int piece) throws IOException {
        InflaterInputStream in = new InflaterInputStream(new ByteArrayInputStream(compressed));
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        byte[] buffer = new byte[Math.max(piece, 1)];
        for (;;) {
            if (piece == 0) {
                int c = in.read();
                if (c < 0) {
                    break;
                }
                out.write(c);
            } else {
                int n = in.read(buffer, 0, piece);
                if (n < 0) {
                    break;
                }
                out.write(buffer, 0, n);
            }
        }
        in.close();
        return out.toByteArray();
    }

    static void deflating() throws IOException {
        byte[][] inputs = {new byte[0], "hello hello hello".getBytes(), text(200), noise(5000, 42), new byte[70000]};
        String[] names = {"empty", "hello", "200 lines", "5000 noise bytes", "70000 zeros"};
        for (int i = 0; i < inputs.length; i++) {
            byte[] d = deflate(inputs[i], 1000);
            System.out.println("deflate " + names[i] + ": " + d.length + " bytes, crc " + crc(d)
                + (d.length <= 40 ? " = " + hex(d, 0, d.length) : ""));
            boolean pieces = Bytes.same(d, deflate(inputs[i], 7)) && Bytes.same(d, deflate(inputs[i], 70000));
            boolean back = Bytes.same(inputs[i], inflate(d, 300)) && Bytes.same(inputs[i], inflate(d, 1));
            System.out.println("  the same in other pieces " + pieces + ", inflates back " + back);
        }
        System.out.println("byte by byte: " + Bytes.same(deflate(inputs[1], 0), deflate(inputs[1], 17)));

        // Flushes: everything written so far decodes; a zero-length write and a second flush
        // have nothing to do.
        byte[] lines = text(50);
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        DeflaterOutputStream out = new DeflaterOutputStream(bytes);
        System.out.println("fresh deflater position " + out.getPosition());
        out.write(lines, 0, 500);
        out.write(lines, 500, 0);
        out.flush();
        int flushed = bytes.size();
        out.flush();
        out.write(lines, 0, 0);
        out.flush();
        System.out.println("after a flush, a second flush and a zero-length write: " + flushed + " -> "
            + bytes.size() + " bytes, position " + out.getPosition());
        InflaterInputStream partial = new InflaterInputStream(new ByteArrayInputStream(bytes.toByteArray()));
        byte[] first = new byte[500];
        partial.readFully(first, 0, 500);
        System.out.println("  the first 500 bytes decode: " + Bytes.same(first, sub(lines, 0, 500)) + ", then read "
            + readOrFail(partial));
        out.write(lines, 500, lines.length - 500);
        out.close();
        out.close();
        byte[] all = bytes.toByteArray();
        System.out.println("flush, write, close: " + all.length + " bytes, crc " + crc(all) + ", position "
            + out.getPosition() + ", inflates to all " + Bytes.same(lines, inflate(all, 256)));
        try {
            out.write(1);
        } catch (IOException e) {
            System.out.println("write after close " + name(e));
        }
        try {
            out.write(lines, 0, 0);
        } catch (IOException e) {
            System.out.println("empty write after close " + name(e));
        }
        try {
            out.flush();
        } catch (IOException e) {
            System.out.println("flush after close " + name(e));
        }
        System.out.println("nothing more written: " + (bytes.size() == all.length));
        try {
            out.seek(0);
        } catch (IOException e) {
            System.out.println("seek " + name(e) + " " + e.getMessage());
        }
        try {
            out.setLength(0);
        } catch (IOException e) {
            System.out.println("setLength " + name(e) + " " + e.getMessage());
        }
        System.out.println("length " + out.length());
    }

    static byte[] sub(byte[] b, int off, int len) {
        byte[] s = new byte[len];
        System.arraycopy(b, off, s, 0, len);
        return s;
    }

    static String readOrFail(InputStream in) {
        try {
            return String.valueOf(in.read());
        } catch (IOException e) {
            return name(e) + " " + e.getMessage();
        }
    }

    // A source that has no bytes available until asked, and counts its reads.
    static class Slow extends ByteArrayInputStream {
        int reads;

        Slow(byte[] b) {
            super(b);
        }

        public synchronized int read(byte[] b, int off, int len) {
            reads++;
            return super.read(b, off, len);
        }

        public synchronized int available() {
            return 0;
        }
    }

    static void inflating() throws IOException {
        // Raw deflate data made by another deflater (zlib at level 9, window bits -15) of
        // "inflate me, " 20 times and the bytes ff 00 ff.
        int[] foreign = {
            0xcb, 0xcc, 0x4b, 0xcb, 0x49, 0x2c, 0x49, 0x55, 0xc8, 0x4d, 0xd5, 0x51, 0xc8, 0x1c, 0x01, 0xec,
            0xff, 0x0c, 0xff, 0x01
        };
        byte[] f = new byte[foreign.length];
        for (int i = 0; i < f.length; i++) {
            f[i] = (byte) foreign[i];
        }
        byte[] plain = inflate(f, 64);
        System.out.println("foreign data: " + plain.length + " bytes, crc " + crc(plain) + ", last "
            + hex(plain, plain.length - 3, 3));
        InflaterInputStream in = new InflaterInputStream(new ByteArrayInputStream(f));
        in.skip(240);
        System.out.println("0xff reads as " + in.read() + ", then " + in.read() + " " + in.read() + " " + in.read()
            + " " + in.read());
        System.out.println("available " + in.available() + " markSupported " + in.markSupported() + " length "
            + in.length() + " position " + in.getPosition());
        try {
            in.reset();
        } catch (IOException e) {
            System.out.println("reset " + name(e));
        }

        InflaterInputStream empty = new InflaterInputStream(new ByteArrayInputStream(new byte[] {3, 0}));
        System.out.println("empty stream: " + empty.read() + " " + empty.read(new byte[4], 0, 4) + " " + empty.read());

        byte[] lines = text(300);
        byte[] d = deflate(lines, 4096);
        Slow slow = new Slow(d);
        InflaterInputStream s = new InflaterInputStream(slow);
        int c = s.read();
        int reads = slow.reads;
        byte[] big = new byte[1000];
        int n = s.read(big, 0, 1000);
        System.out.println("read() then read(b, 0, 1000): " + (char) c + ", " + n + " bytes, source reads " + reads
            + " -> " + slow.reads + ", text so far " + Bytes.same(sub(lines, 1, n), sub(big, 0, n)));
        s.close();

        byte[] cut = sub(d, 0, d.length / 2);
        InflaterInputStream byteReads = new InflaterInputStream(new ByteArrayInputStream(cut));
        int count = 0;
        String end;
        try {
            while (byteReads.read() >= 0) {
                count++;
            }
            end = "end of data";
        } catch (IOException e) {
            end = name(e) + " " + e.getMessage();
        }
        System.out.println("cut data by read(): " + end + " after " + (count > 0 && count < lines.length) + " bytes");
        InflaterInputStream blockReads = new InflaterInputStream(new ByteArrayInputStream(cut));
        byte[] buffer = new byte[100];
        int total = 0;
        int r;
        while ((r = blockReads.read(buffer, 0, 100)) > 0) {
            total += r;
        }
        System.out.println("cut data by read(b): " + r + " then " + blockReads.read(buffer, 0, 100) + " after "
            + (total == count) + " bytes");
        try {
            blockReads.readFully(buffer, 0, 10);
        } catch (IOException e) {
            System.out.println("readFully " + name(e));
        }

        byte[] corrupt = {(byte) 0xff, (byte) 0xff, (byte) 0xff, 0, 0};
        try {
            new InflaterInputStream(new ByteArrayInputStream(corrupt)).read();
        } catch (IOException e) {
            System.out.println("corrupt data: " + name(e) + " " + e.getMessage());
        }
        InflaterInputStream closed = new InflaterInputStream(new ByteArrayInputStream(d));
        closed.read();
        closed.close();
        closed.close();
        System.out.println("read after close: " + readOrFail(closed));
        try {
            closed.read(buffer, 0, 10);
        } catch (IOException e) {
            System.out.println("read(b) after close: " + name(e));
        }
        try {
            closed.read(buffer, 95, 10);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("read past the array: " + name(e));
        }
    }

    static void checksums() {
        byte[] digits = "x123456789".getBytes();
        System.out.println("crc32 of 123456789: " + Integer.toHexString(ZipReader.crc32(digits, 1, 9))
            + ", of nothing " + ZipReader.crc32(digits, 10, 0) + ", of 200 lines " + crc(text(200))
            + ", of 5000 noise bytes " + crc(noise(5000, 42)));
        int[][] ranges = {{-1, 2}, {0, -1}, {5, 6}, {11, 0}, {0x7fffffff, 2}};
        for (int i = 0; i < ranges.length; i++) {
            try {
                ZipReader.crc32(digits, ranges[i][0], ranges[i][1]);
                System.out.println("crc32 range " + ranges[i][0] + " " + ranges[i][1] + ": no exception");
            } catch (IndexOutOfBoundsException e) {
                System.out.println("crc32 range " + ranges[i][0] + " " + ranges[i][1] + ": " + name(e));
            }
        }
    }

    public static void main(String[] args) throws IOException {
        deflating();
        inflating();
        checksums();
    }
}
