// java.io of CLDC: the array streams, the defaults of InputStream, the data streams with their
// modified UTF-8 (the 65,535-byte limit, malformed and truncated input), readers and writers
// with named encodings, and PrintStream's error flag.
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.PrintStream;
import java.io.Reader;
import java.io.UTFDataFormatException;

public class Streams {
    static String hex(byte[] b, int off, int len) {
        StringBuffer sb = new StringBuffer();
        for (int i = off; i < off + len; i++) {
            int v = b[i] & 0xff;
            sb.append("0123456789abcdef".charAt(v >> 4)).append("0123456789abcdef".charAt(v & 15));
            if (i < off + len - 1) {
                sb.append(' ');
            }
        }
        return sb.toString();
    }

    static String hex(byte[] b) {
        return hex(b, 0, b.length);
    }

    static byte[] bytes(int[] values) {
        byte[] b = new byte[values.length];
        for (int i = 0; i < values.length; i++) {
            b[i] = (byte) values[i];
        }
        return b;
    }

    static String name(Throwable t) {
        String n = t.getClass().getName();
        return n.substring(n.lastIndexOf('.') + 1);
    }

    // An InputStream that only implements read(), counting its calls.
    static class Counting extends InputStream {
        int calls;
        int left;

        Counting(int left) {
            this.left = left;
        }

        public int read() {
            calls++;
            return left-- > 0 ? 0xF0 + left : -1;
        }
    }

    // Fails on the third read().
    static class Failing extends InputStream {
        int calls;

        public int read() throws IOException {
            if (++calls == 3) {
                throw new IOException("broken");
            }
            return calls;
        }
    }

    static void inputDefaults() throws IOException {
        Counting c = new Counting(5);
        byte[] b = new byte[8];
        System.out.println("read(b, 0, 0) " + c.read(b, 0, 0) + " calls " + c.calls);
        System.out.println("read(b, 1, 3) " + c.read(b, 1, 3) + " -> " + hex(b, 1, 3));
        System.out.println("skip(-3) " + c.skip(-3) + " skip(10) " + c.skip(10) + " then " + c.read(b, 0, 5));
        System.out.println("available " + c.available() + " markSupported " + c.markSupported());
        Failing f = new Failing();
        System.out.println("failure after the first byte: " + f.read(b, 0, 5) + " -> " + hex(b, 0, 2));
        int[][] bad = {{-1, 1}, {0, -1}, {7, 2}, {0, 9}};
        for (int i = 0; i < bad.length; i++) {
            try {
                c.read(b, bad[i][0], bad[i][1]);
                System.out.println("read(b, " + bad[i][0] + ", " + bad[i][1] + ") no exception");
            } catch (IndexOutOfBoundsException e) {
                System.out.println("read(b, " + bad[i][0] + ", " + bad[i][1] + ") " + name(e));
            }
        }
        try {
            c.reset();
        } catch (IOException e) {
            System.out.println("reset " + name(e));
        }
    }

    static void arrayStreams() throws IOException {
        byte[] data = {1, 2, 3};
        ByteArrayInputStream in = new ByteArrayInputStream(data);
        System.out.println("skip(10) " + in.skip(10) + " read " + in.read() + " skip(-1) " + in.skip(-1));
        in = new ByteArrayInputStream(data);
        in.read();
        in.mark(0);
        int a = in.read();
        in.read();
        in.reset();
        System.out.println("mark, two reads, reset: " + a + " again " + in.read() + " available " + in.available());
        byte[] ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        in = new ByteArrayInputStream(ten, 7, 10);
        byte[] b = new byte[10];
        System.out.println("offset 7 length 10: available " + in.available() + " read " + in.read(b, 0, 10) + " -> "
            + hex(b, 0, 3) + " then " + in.read(b, 0, 1));
        in.close();
        in.reset();
        System.out.println("after close and reset " + in.read());
        try {
            in.read(b, 5, 6);
        } catch (IndexOutOfBoundsException e) {
            System.out.println("read past the array " + name(e));
        }

        ByteArrayOutputStream out = new ByteArrayOutputStream(0);
        out.write(0x141);
        out.write(ten, 2, 3);
        out.write(ten, 0, 0);
        System.out.println("size " + out.size() + " bytes " + hex(out.toByteArray()));
        out.reset();
        System.out.println("after reset " + out.toByteArray().length + " then " + out.size());
        out.write('h');
        out.write('i');
        out.close();
        out.write('!');
        System.out.println("text " + out.toString() + " size " + out.size());
        try {
            new ByteArrayOutputStream(-1);
        } catch (IllegalArgumentException e) {
            System.out.println("negative size " + name(e));
        }
        try {
            out.write(ten, 8, 3);
        } catch (IndexOutOfBoundsException e) {
            System.out.println("write past the array " + name(e) + " size " + out.size());
        }
        ByteArrayOutputStream big = new ByteArrayOutputStream();
        for (int i = 0; i < 1000; i++) {
            big.write(i);
        }
        byte[] all = big.toByteArray();
        System.out.println("1000 bytes " + all.length + " last " + hex(all, 997, 3));
    }

    static DataInputStream dataIn(int[] values) {
        return new DataInputStream(new ByteArrayInputStream(bytes(values)));
    }

    static void dataRoundTrip() throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        DataOutputStream out = new DataOutputStream(bytes);
        out.writeBoolean(true);
        out.writeBoolean(false);
        out.writeByte(0x1ff);
        out.writeShort(-2);
        out.writeChar(0x20ac);
        out.writeInt(0x12345678);
        out.writeLong(0x0123456789abcdefL);
        out.writeFloat(1.5f);
        out.writeDouble(-0.25);
        out.writeChars("Az\u20ac");
        out.write(new byte[] {9, 8, 7}, 1, 2);
        out.flush();
        byte[] b = bytes.toByteArray();
        System.out.println("written " + b.length + ": " + hex(b));
        DataInputStream in = new DataInputStream(new ByteArrayInputStream(b));
        System.out.println("read " + in.readBoolean() + " " + in.readBoolean() + " " + in.readByte() + " "
            + in.readShort() + " " + Integer.toHexString(in.readChar()) + " " + Integer.toHexString(in.readInt())
            + " " + in.readLong() + " " + in.readFloat() + " " + in.readDouble() + " "
            + in.readChar() + in.readChar() + Integer.toHexString(in.readChar()) + " "
            + in.readUnsignedByte() + " " + in.readUnsignedByte() + " available " + in.available());

        System.out.println("readLong FF FF FF FF 80 00 00 00: " + dataIn(new int[] {0xff, 0xff, 0xff, 0xff, 0x80, 0, 0, 0})
            .readLong());
        System.out.println("readBoolean 02: " + dataIn(new int[] {2}).readBoolean());
        System.out.println("readUnsignedShort FF FE: " + dataIn(new int[] {0xff, 0xfe}).readUnsignedShort()
            + " readShort " + dataIn(new int[] {0xff, 0xfe}).readShort());
        DataInputStream skip = dataIn(new int[] {1, 2, 3, 4, 5});
        System.out.println("skipBytes(3) " + skip.skipBytes(3) + " skipBytes(9) " + skip.skipBytes(9));
        byte[] buf = new byte[4];
        DataInputStream fully = dataIn(new int[] {1, 2});
        fully.readFully(buf, 0, 0);
        try {
            fully.readFully(buf, 0, -1);
        } catch (IndexOutOfBoundsException e) {
            System.out.println("readFully(b, 0, -1) " + name(e));
        }
        try {
            fully.readFully(buf, 0, 3);
        } catch (EOFException e) {
            System.out.println("readFully of 3 from 2 " + name(e));
        }
        int[][] shortInputs = {{1, 2, 3}, {1}, {}, {0, 0, 0, 0, 0, 0, 0}};
        String[] reads = {"readInt", "readShort", "readByte", "readLong"};
        for (int i = 0; i < shortInputs.length; i++) {
            DataInputStream s = dataIn(shortInputs[i]);
            try {
                if (i == 0) {
                    s.readInt();
                } else if (i == 1) {
                    s.readShort();
                } else if (i == 2) {
                    s.readByte();
                } else {
                    s.readLong();
                }
                System.out.println(reads[i] + " no exception");
            } catch (EOFException e) {
                System.out.println(reads[i] + " on " + shortInputs[i].length + " bytes " + name(e));
            }
        }
    }

    static String utf(String s) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        DataOutputStream out = new DataOutputStream(bytes);
        out.writeUTF(s);
        byte[] b = bytes.toByteArray();
        String back = new DataInputStream(new ByteArrayInputStream(b)).readUTF();
        return hex(b) + (back.equals(s) ? " reads back" : " reads back differently");
    }

    static String readUtf(int[] values) {
        try {
            String s = dataIn(values).readUTF();
            StringBuffer sb = new StringBuffer("chars");
            for (int i = 0; i < s.length(); i++) {
                sb.append(' ').append(Integer.toHexString(s.charAt(i)));
            }
            return sb.toString();
        } catch (IOException e) {
            return name(e);
        }
    }

    static void modifiedUtf8() throws IOException {
        System.out.println("empty: " + utf(""));
        System.out.println("U+0000: " + utf("\u0000"));
        System.out.println("U+20AC: " + utf("\u20ac"));
        System.out.println("A U+07FF U+0080 U+FFFF: " + utf("A\u07ff\u0080\uffff"));
        System.out.println("surrogate pair: " + utf("\ud83d\ude00"));

        StringBuffer sb = new StringBuffer(21846);
        for (int i = 0; i < 21845; i++) {
            sb.append('\u0800');
        }
        ByteArrayOutputStream bytes = new ByteArrayOutputStream(70000);
        DataOutputStream out = new DataOutputStream(bytes);
        out.writeUTF(sb.toString());
        byte[] b = bytes.toByteArray();
        System.out.println("21845 x U+0800: " + b.length + " bytes, length field " + hex(b, 0, 2) + ", back "
            + new DataInputStream(new ByteArrayInputStream(b)).readUTF().equals(sb.toString()));
        sb.append('\u0800');
        bytes.reset();
        try {
            out.writeUTF(sb.toString());
            System.out.println("21846 x U+0800: no exception");
        } catch (UTFDataFormatException e) {
            System.out.println("21846 x U+0800: " + name(e) + ", written " + bytes.size());
        }

        int[][] inputs = {
            {0, 2, 0xe2, 0x82}, {0, 1, 0x80}, {0, 2, 0xc3}, {0, 3, 0xe2, 0x82}, {0, 2, 0xc3, 0x28},
            {0, 3, 0xe2, 0x28, 0xac}, {0, 1, 0xf0}, {0, 2, 0xc0, 0x80}, {0, 3, 0xe0, 0x80, 0x80},
            {0, 4, 'a', 0xc3, 0xa9, 'b'}, {0}, {0, 5, 'a', 'b'},
        };
        for (int i = 0; i < inputs.length; i++) {
            StringBuffer label = new StringBuffer();
            for (int j = 0; j < inputs[i].length; j++) {
                label.append(Integer.toHexString(0x100 | inputs[i][j]).substring(1)).append(' ');
            }
            System.out.println("readUTF " + label + "-> " + readUtf(inputs[i]));
        }
        // A malformed string fails after all of its bytes were consumed.
        DataInputStream in = dataIn(new int[] {0, 2, 0x80, 0x80, 0x41});
        try {
            in.readUTF();
        } catch (UTFDataFormatException e) {
            System.out.println("after the malformed string: " + in.read());
        }
    }

    static void readersAndWriters() throws IOException {
        byte[] utf8 = {'a', (byte) 0xc3, (byte) 0xa9, (byte) 0xe2, (byte) 0x82, (byte) 0xac, 'z'};
        Reader r = new InputStreamReader(new ByteArrayInputStream(utf8), "UTF-8");
        char[] c = new char[10];
        int n = r.read(c, 0, 10);
        System.out.print("UTF-8 read " + n + ":");
        for (int i = 0; i < n; i++) {
            System.out.print(" " + Integer.toHexString(c[i]));
        }
        System.out.println(" then " + r.read());
        r = new InputStreamReader(new ByteArrayInputStream(utf8), "ISO-8859-1");
        System.out.println("ISO-8859-1 first " + r.read() + " " + r.read() + " skip(3) " + r.skip(3) + " next "
            + r.read() + " ready " + r.ready());
        try {
            r.skip(-1);
        } catch (IllegalArgumentException e) {
            System.out.println("ISO-8859-1 skip(-1) " + name(e));
        }
        Reader u = new InputStreamReader(new ByteArrayInputStream(utf8), "UTF-8");
        try {
            u.skip(-1);
        } catch (IllegalArgumentException e) {
            System.out.println("UTF-8 skip(-1) " + name(e));
        }
        try {
            u.read(c, 8, 3);
        } catch (IndexOutOfBoundsException e) {
            System.out.println("read past the array " + name(e));
        }
        u.close();
        u.close();
        try {
            u.read();
        } catch (IOException e) {
            System.out.println("read after close " + name(e));
        }

        byte[] text = new byte[20000];
        for (int i = 0; i < text.length; i++) {
            text[i] = (byte) ('a' + i % 26);
        }
        Reader big = new InputStreamReader(new ByteArrayInputStream(text), "UTF-8");
        System.out.println("UTF-8 skip(19990) " + big.skip(19990) + " next " + (char) big.read() + " skip(100) "
            + big.skip(100));

        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        OutputStreamWriter w = new OutputStreamWriter(bytes, "UTF-8");
        w.write('a');
        w.write("\u00e9\u20ac!", 0, 3);
        w.write(new char[] {'x', 'y', 'z'}, 1, 2);
        w.write("12345", 3, 2);
        w.flush();
        System.out.println("UTF-8 written " + hex(bytes.toByteArray()));
        try {
            w.write("abc", 2, 2);
        } catch (IndexOutOfBoundsException e) {
            // Desktop Java throws the string flavour of the exception.
            System.out.println("write past the string: an IndexOutOfBoundsException");
        }
        w.close();
        w.close();
        try {
            w.write('a');
        } catch (IOException e) {
            System.out.println("write after close " + name(e));
        }
        bytes.reset();
        OutputStreamWriter latin = new OutputStreamWriter(bytes, "ISO-8859-1");
        latin.write("caf\u00e9");
        latin.close();
        System.out.println("ISO-8859-1 written " + hex(bytes.toByteArray()));
    }

    static void printStreams() {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        PrintStream p = new PrintStream(bytes);
        p.print((String) null);
        p.print((Object) null);
        p.print(' ');
        p.print(true);
        p.print(-12);
        p.print(1234567890123L);
        p.print(0.5f);
        p.print(-2.0);
        p.print(new char[] {'c', 'h'});
        p.println();
        p.println("ab");
        p.println(7);
        p.write(0x41);
        p.write(new byte[] {0x42, 0x43}, 0, 2);
        p.flush();
        System.out.println("printed " + hex(bytes.toByteArray()));
        System.out.println("checkError " + p.checkError());
        try {
            p.print((char[]) null);
        } catch (NullPointerException e) {
            System.out.println("print(null char[]) " + name(e));
        }
        p.close();
        int size = bytes.size();
        p.println("after close");
        p.print('x');
        p.close();
        System.out.println("after close: written " + (bytes.size() - size) + " checkError " + p.checkError());
    }

    public static void main(String[] args) throws IOException {
        inputDefaults();
        arrayStreams();
        dataRoundTrip();
        modifiedUtf8();
        readersAndWriters();
        printStreams();
    }
}
