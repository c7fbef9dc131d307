package zarn.nopkg;

import java.io.IOException;

/** Base64 with the standard alphabet, "=" padding and no line breaks, between byte arrays and strings. */
public final class Base64 {
    private static final char[] ALPHABET =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/".toCharArray();
    // The 6-bit value of each alphabet character, -1 for every other index ("=" included).
    private static final int[] REVERSE = new int[128];

    static {
        for (int i = 0; i < REVERSE.length; i++) {
            REVERSE[i] = -1;
        }
        for (int i = 0; i < ALPHABET.length; i++) {
            REVERSE[ALPHABET[i]] = i;
        }
    }

    private Base64() {
    }

    /** The encoding of data[off, off + len); the range is checked only as the bytes are read. */
    public static String encode(byte[] data, int off, int len) {
        char[] out = new char[((len + 2) / 3) * 4];
        int end = off + len;
        for (int i = off, j = 0; j < out.length; i += 3, j += 4) {
            encodeGroup(data, i, end - i, out, j);
        }
        return new String(out);
    }

    // Four characters for data[i] and the up to two bytes after it; count says how many are there.
    private static void encodeGroup(byte[] data, int i, int count, char[] out, int j) {
        int b0 = data[i];
        out[j] = ALPHABET[(b0 >> 2) & 0x3f];
        if (count >= 3) {
            int b1 = data[i + 1];
            int b2 = data[i + 2];
            out[j + 1] = ALPHABET[((b0 << 4) & 0x30) | ((b1 >> 4) & 0x0f)];
            out[j + 2] = ALPHABET[((b1 << 2) & 0x3c) | ((b2 >> 6) & 0x03)];
            out[j + 3] = ALPHABET[b2 & 0x3f];
        } else if (count == 2) {
            int b1 = data[i + 1];
            out[j + 1] = ALPHABET[((b0 << 4) & 0x30) | ((b1 >> 4) & 0x0f)];
            out[j + 2] = ALPHABET[(b1 << 2) & 0x3c];
            out[j + 3] = '=';
        } else {
            out[j + 1] = ALPHABET[(b0 << 4) & 0x30];
            out[j + 2] = '=';
            out[j + 3] = '=';
        }
    }

    public static byte[] decode(String text) throws IOException {
        return decode(text, 0, text.length());
    }

    /**
     * The bytes of text[off, off + len). Characters are looked up by their low seven
     * bits; padding inside the text leaves the missing bytes of that group 0.
     */
    public static byte[] decode(String text, int off, int len) throws IOException {
        if (len % 4 != 0) {
            throw new IOException("Base64 string length is not multiple of 4");
        }
        if (len == 0) {
            return new byte[0];
        }
        int n = (len / 4) * 3;
        int end = off + len;
        if (text.charAt(end - 1) == '=') {
            n -= text.charAt(end - 2) == '=' ? 2 : 1;
        }
        byte[] out = new byte[n];
        for (int i = off, j = 0; i < end; i += 4, j += 3) {
            decodeGroup(text, i, out, j);
        }
        return out;
    }

    private static void decodeGroup(String text, int i, byte[] out, int j) throws IOException {
        char c2 = text.charAt(i + 2);
        char c3 = text.charAt(i + 3);
        int s0 = REVERSE[text.charAt(i) & 0x7f];
        int s1 = REVERSE[text.charAt(i + 1) & 0x7f];
        int s2;
        int s3;
        int missing;
        if (c3 == '=') {
            s3 = 0;
            if (c2 == '=') {
                s2 = 0;
                missing = 2;
            } else {
                s2 = REVERSE[c2 & 0x7f];
                missing = 1;
            }
        } else {
            s2 = REVERSE[c2 & 0x7f];
            s3 = REVERSE[c3 & 0x7f];
            missing = 0;
        }
        if ((s0 | s1 | s2 | s3) < 0) {
            throw new IOException("Invalid character in Base64 string");
        }
        out[j] = (byte) ((s0 << 2) | (s1 >> 4));
        if (missing < 2) {
            out[j + 1] = (byte) (((s1 << 4) & 0xf0) | (s2 >> 2));
        }
        if (missing < 1) {
            out[j + 2] = (byte) (((s2 << 6) & 0xc0) | s3);
        }
    }
}
