import com.zarn.io.CharConvUTF8;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.UnsupportedEncodingException;
import zarn.nopkg.CharConv;
import zarn.nopkg.Latin1CharConv;

/**
 * The converter lookup by encoding name (aliases, the shared cache, the unknown-encoding
 * message), the UTF-8 converter's one-shot and stream conversions with malformed input and
 * surrogates, and a few cells of the code pages through the String conversions.
 */
public class Encodings {
    static String hex(byte[] b) {
        StringBuffer sb = new StringBuffer();
        for (int i = 0; i < b.length; i++) {
            String h = Integer.toHexString(b[i] & 0xff);
            sb.append(h.length() < 2 ? "0" + h : h).append(i + 1 < b.length ? " " : "");
        }
        return "[" + sb + "]";
    }

    static String units(char[] c, int n) {
        StringBuffer sb = new StringBuffer();
        for (int i = 0; i < n; i++) {
            String h = Integer.toHexString(c[i]);
            while (h.length() < 4) {
                h = "0" + h;
            }
            sb.append(h).append(i + 1 < n ? " " : "");
        }
        return "[" + sb + "]";
    }

    static String units(String s) {
        return units(s.toCharArray(), s.length());
    }

    static byte[] bytes(int[] v) {
        byte[] b = new byte[v.length];
        for (int i = 0; i < v.length; i++) {
            b[i] = (byte) v[i];
        }
        return b;
    }

    static String className(Object o) {
        return o.getClass().getName();
    }

    static void lookup() throws UnsupportedEncodingException {
        String[] names = {"ISO-8859-1", "iso_8859_1", "US-ASCII", "usascii", "ISO8859_1"};
        CharConv first = CharConv.getConverter(names[0]);
        for (int i = 0; i < names.length; i++) {
            CharConv c = CharConv.getConverter(names[i]);
            System.out.println(names[i] + " -> " + CharConv.normalizeName(names[i]) + " " + className(c) + " same "
                + (c == first));
        }
        System.out.println("Latin-1 converter is Latin1CharConv: " + (first instanceof Latin1CharConv));
        CharConv utf8 = CharConv.getConverter("UTF-8");
        System.out.println("UTF-8 " + className(utf8) + ", utf8 same " + (CharConv.getConverter("utf8") == utf8)
            + ", u_t-f8 same " + (CharConv.getConverter("u_t-f8") == utf8));
        System.out.println("Big5 " + className(CharConv.getConverter("Big5")) + ", gb2312 "
            + className(CharConv.getConverter("gb2312")) + ", iso-8859-15 "
            + className(CharConv.getConverter("iso-8859-15")));
        System.out.println("null name gives the default: " + (CharConv.getConverter(null) == CharConv.getDefault())
            + " " + className(CharConv.getDefault()));
        System.out.println("normalizeName(null) " + CharConv.normalizeName(null) + ", Big5 "
            + CharConv.normalizeName("Big5") + ", iso-8859-e-acute " + units(CharConv.normalizeName("iso-8859-\u00e9")));
        String[] unknown = {"KOI8-R", "", "UTF-16"};
        for (int i = 0; i < unknown.length; i++) {
            try {
                CharConv.getConverter(unknown[i]);
                System.out.println(unknown[i] + ": found");
            } catch (UnsupportedEncodingException e) {
                System.out.println("[" + unknown[i] + "]: UnsupportedEncodingException " + e.getMessage());
            }
        }
        try {
            new String(new byte[] {65}, "KOI8-R");
        } catch (UnsupportedEncodingException e) {
            System.out.println("new String(KOI8-R): " + e.getMessage());
        }
        try {
            "A".getBytes("x-unknown");
        } catch (UnsupportedEncodingException e) {
            System.out.println("getBytes(x-unknown): " + e.getMessage());
        }
        try {
            "A".getBytes(null);
            System.out.println("getBytes(null): no exception");
        } catch (NullPointerException e) {
            System.out.println("getBytes(null): NullPointerException");
        }
    }

    static void utf8OneShot() throws UnsupportedEncodingException {
        CharConv utf8 = CharConv.getConverter("UTF-8");
        int[][] inputs = {
            {0xE2, 0x82, 0xAC, 0x41}, {0x41, 0xFF, 0x42}, {0x41, 0xE2, 0x82}, {0xC0, 0x80}, {0xF0, 0x9F, 0x98, 0x80},
            {0xED, 0xA0, 0x80}, {0x41, 0x80, 0x42}, {0xF4, 0x90, 0x80, 0x80, 0x41}, {0x61, 0x62, 0x63, 0xE2, 0x82},
            {0xC3, 0xA9, 0xC3}, {}
        };
        for (int i = 0; i < inputs.length; i++) {
            byte[] b = bytes(inputs[i]);
            char[] c = utf8.decode(b, 0, b.length);
            System.out.println("decode " + hex(b) + " -> " + units(c, c.length) + " via String "
                + units(new String(b, "UTF-8")));
        }
        String[] texts = {"\ud83d\ude00", "\ude00", "\ud83dA", "A\ud83d", "\u0000\u07ff\u0800\uffff", ""};
        for (int i = 0; i < texts.length; i++) {
            char[] c = texts[i].toCharArray();
            System.out.println("encode " + units(texts[i]) + " -> " + hex(utf8.encode(c, 0, c.length, false))
                + " terminated " + hex(utf8.encode(c, 0, c.length, true)) + " getBytes "
                + hex(texts[i].getBytes("UTF-8")));
        }
        try {
            utf8.decode(new byte[2], 1, 2);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("decode past the end: ArrayIndexOutOfBoundsException");
        }
    }

    // Reads chunk characters per call until the end or a failure, and reports every call.
    static void read(CharConv conv, int[] input, int chunk) {
        ByteArrayInputStream in = new ByteArrayInputStream(bytes(input));
        byte[] buf = new byte[512];
        char[] dst = new char[8];
        StringBuffer sb = new StringBuffer(hex(bytes(input)) + " by " + chunk + ":");
        try {
            for (int calls = 0; calls < 10; calls++) {
                for (int i = 0; i < dst.length; i++) {
                    dst[i] = '.';
                }
                int before = in.available();
                int n = conv.read(dst, 1, chunk, in, null, buf);
                sb.append(" " + n + (n > 0 ? units(dst, n + 1) : "") + "/" + (before - in.available()) + "b");
                if (n < 0) {
                    break;
                }
            }
        } catch (IOException e) {
            sb.append(" IOException, stored " + units(dst, 3));
        }
        System.out.println(sb);
    }

    // Delivers its bytes one per call, then reads of 0 bytes without ever reporting the end.
    static class StallingStream extends java.io.InputStream {
        int left;

        StallingStream(int left) {
            this.left = left;
        }

        public int read() {
            return -1;
        }

        public int read(byte[] b, int off, int len) {
            if (left == 0 || len == 0) {
                return 0;
            }
            left--;
            b[off] = 0x41;
            return 1;
        }
    }

    static void stalls() {
        String[] names = {"ISO-8859-1", "UTF-8", "Big5"};
        for (int i = 0; i < names.length; i++) {
            for (int bytes = 0; bytes <= 2; bytes++) {
                String result;
                try {
                    result = "" + CharConv.getConverter(names[i]).read(new char[4], 0, 4, new StallingStream(bytes), null,
                        new byte[512]);
                } catch (IOException e) {
                    result = "IOException";
                }
                System.out.println(names[i] + " over a stream that stalls after " + bytes + " bytes: " + result);
            }
        }
    }

    static void utf8Streams() throws IOException {
        CharConv utf8 = CharConv.getConverter("UTF-8");
        read(utf8, new int[] {0xF0, 0x9F, 0x98, 0x80}, 1);
        read(utf8, new int[] {0xF0, 0x9F, 0x98, 0x80, 0x41}, 2);
        read(utf8, new int[] {0xE2, 0x82}, 4);
        read(utf8, new int[] {}, 4);
        read(utf8, new int[] {0x41, 0x80, 0x42}, 4);
        read(utf8, new int[] {0x41, 0xE2, 0x82, 0xAC, 0x42}, 1);
        read(utf8, new int[] {0xF8, 0x41}, 4);
        read(utf8, new int[] {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, 3);

        byte[] buf = new byte[512];
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        utf8.write(new char[] {'\ud83d'}, 0, 1, out, null, buf);
        utf8.write(new char[] {'\ude00'}, 0, 1, out, null, buf);
        utf8.finish(out, null, buf[buf.length - 1]);
        System.out.println("write D83D then DE00: " + hex(out.toByteArray()));
        buf = new byte[512];
        out = new ByteArrayOutputStream();
        utf8.write(new char[] {'x', '\ud83d'}, 0, 2, out, null, buf);
        utf8.finish(out, null, buf[buf.length - 1]);
        System.out.println("write x D83D, then finish: " + hex(out.toByteArray()));
        buf = new byte[16];
        out = new ByteArrayOutputStream();
        char[] euros = new char[9];
        for (int i = 0; i < euros.length; i++) {
            euros[i] = '\u20ac';
        }
        utf8.write(euros, 0, euros.length, out, null, buf);
        System.out.println("nine euro signs through a 16-byte buffer: " + out.size() + " bytes");

        String[] names = {"ISO-8859-1", "UTF-8", "Big5", "ISO-8859-2"};
        for (int i = 0; i < names.length; i++) {
            CharConv c = CharConv.getConverter(names[i]);
            System.out.println(names[i] + " read of 0 characters: "
                + c.read(new char[4], 2, 0, new ByteArrayInputStream(new byte[] {65}), null, new byte[512]));
        }
        read(CharConv.getConverter("ISO-8859-1"), new int[] {0x41, 0xE9}, 4);
        read(CharConv.getConverter("Big5"), new int[] {0xA4, 0x40, 0x41, 0xA4}, 4);
        read(CharConv.getConverter("Big5"), new int[] {0xA4, 0x40, 0xA4, 0x40}, 1);
        read(CharConv.getConverter("GB2312"), new int[] {0xB0, 0xA1, 0xB0, 0x41}, 4);
    }

    static void codePages() throws UnsupportedEncodingException {
        String[][] decodes = {
            {"ISO-8859-2", "a1"}, {"ISO-8859-15", "a4"}, {"ISO-8859-7", "a4"}, {"ISO-8859-5", "f0"}, {"ISO-8859-8", "e0"},
            {"ISO-8859-9", "fe"}, {"ISO-8859-11", "a1"}, {"ISO-8859-16", "a4"}, {"ISO-8859-3", "85"},
            {"GB2312", "b0a1"}, {"GB2312", "a1a1"}, {"GB2312", "aaa1"}, {"GB2312", "b041"}, {"Big5", "a440"},
            {"Big5", "a140"}, {"Big5", "a420"}, {"Big5", "a4"}, {"Big5", "c6a1"}, {"Big5", "f9fe"}, {"Big5", "a3e1"},
        };
        for (int i = 0; i < decodes.length; i++) {
            String h = decodes[i][1];
            byte[] b = new byte[h.length() / 2];
            for (int j = 0; j < b.length; j++) {
                b[j] = (byte) Integer.parseInt(h.substring(2 * j, 2 * j + 2), 16);
            }
            System.out.println(decodes[i][0] + " " + h + " -> " + units(new String(b, decodes[i][0])));
        }
        String[][] encodes = {
            {"ISO-8859-2", "\u0104\u00e9\u20ac"}, {"ISO-8859-15", "\u20ac\u00a4"}, {"ISO-8859-7", "\u0085\u0391"},
            {"ISO-8859-11", "\u0e3b\u0e01"}, {"GB2312", "\u554a\u3000\u20acA"}, {"Big5", "\u4e00\u3000\u2593\ue000"},
            {"ISO-8859-1", "\u0100x"},
        };
        for (int i = 0; i < encodes.length; i++) {
            System.out.println(encodes[i][0] + " " + units(encodes[i][1]) + " -> "
                + hex(encodes[i][1].getBytes(encodes[i][0])));
        }
        System.out.println("default getBytes of U+0100 x: " + hex("\u0100x".getBytes()));
        CharConv big5 = CharConv.getConverter("Big5");
        char[] d = big5.decode(new byte[] {(byte) 0xA4}, 0, 1);
        System.out.println("Big5 decode of a lone A4: " + units(d, d.length));
        byte[] z = big5.encode(new char[] {'\u4e00'}, 0, 1, true);
        System.out.println("Big5 encode zero-terminated: " + hex(z));
    }

    static void utf8Form() {
        String[] texts = {"\u0000", "\u20ac", "\ud800", "A\u0080\u07ff", ""};
        for (int i = 0; i < texts.length; i++) {
            System.out.println("getUtf8Bytes " + units(texts[i]) + " -> " + hex(texts[i].getUtf8Bytes()));
        }
    }

    public static void main(String[] args) throws IOException {
        lookup();
        utf8OneShot();
        utf8Streams();
        codePages();
        utf8Form();
        stalls();
        System.out.println("UTF8 converter class: " + (CharConv.getConverter("UTF8") instanceof CharConvUTF8));
    }
}
