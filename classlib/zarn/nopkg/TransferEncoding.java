package zarn.nopkg;

import java.io.ByteArrayOutputStream;

/**
 * Base64 and quoted-printable between strings, for the property encodings of
 * personal-information records: strings are encoded through their bytes in the
 * default encoding and decoded back into a string.
 */
public final class TransferEncoding {
    private static final char[] ALPHABET =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=".toCharArray();
    private static final char PAD = ALPHABET[64];
    // The 6-bit value of the characters 0 to 'z', -1 outside the alphabet ("=" included).
    private static final byte[] REVERSE = new byte['z' + 1];

    static {
        for (int i = 0; i < REVERSE.length; i++) {
            REVERSE[i] = -1;
        }
        for (int i = 0; i < 64; i++) {
            REVERSE[ALPHABET[i]] = (byte) i;
        }
    }

    private TransferEncoding() {
    }

    public static String encodeBase64(String text) {
        return encodeBase64(text.getBytes());
    }

    public static String encodeBase64(byte[] data) {
        ByteArrayOutputStream out = new ByteArrayOutputStream(32);
        int len = data.length;
        for (int i = 0; i < len; i += 3) {
            int b0 = data[i];
            out.write(ALPHABET[(b0 >> 2) & 0x3f]);
            if (len - i >= 3) {
                int b1 = data[i + 1];
                int b2 = data[i + 2];
                out.write(ALPHABET[((b0 << 4) & 0x30) | ((b1 >> 4) & 0x0f)]);
                out.write(ALPHABET[((b1 << 2) & 0x3c) | ((b2 >> 6) & 0x03)]);
                out.write(ALPHABET[b2 & 0x3f]);
            } else if (len - i == 2) {
                int b1 = data[i + 1];
                out.write(ALPHABET[((b0 << 4) & 0x30) | ((b1 >> 4) & 0x0f)]);
                out.write(ALPHABET[(b1 << 2) & 0x3c]);
                out.write(PAD);
            } else {
                out.write(ALPHABET[(b0 << 4) & 0x30]);
                out.write(PAD);
                out.write(PAD);
            }
        }
        return out.toString();
    }

    /** The string of the decoded bytes in the default encoding. */
    public static String decodeBase64(String text) {
        int len = text.length();
        if (len % 4 != 0) {
            throw new IllegalArgumentException("String length must be a multiple of four.");
        }
        if (len == 0) {
            return new String();
        }
        boolean partial = text.charAt(len - 1) == PAD;
        int pad = (partial ? 1 : 0) + (text.charAt(len - 2) == PAD ? 1 : 0);
        byte[] out = new byte[3 * (len / 4) - pad];
        int full = partial ? len - 4 : len;
        int j = 0;
        for (int i = 0; i < full; i += 4) {
            int s0 = decodeBase64Char(text.charAt(i));
            int s1 = decodeBase64Char(text.charAt(i + 1));
            int s2 = decodeBase64Char(text.charAt(i + 2));
            int s3 = decodeBase64Char(text.charAt(i + 3));
            out[j++] = (byte) ((s0 << 2) | (s1 >> 4));
            out[j++] = (byte) ((s1 << 4) | (s2 >> 2));
            out[j++] = (byte) ((s2 << 6) | s3);
        }
        if (partial) {
            int s0 = decodeBase64Char(text.charAt(full));
            int s1 = decodeBase64Char(text.charAt(full + 1));
            out[j++] = (byte) ((s0 << 2) | (s1 >> 4));
            if (pad == 1) {
                int s2 = decodeBase64Char(text.charAt(full + 2));
                out[j] = (byte) ((s1 << 4) | (s2 >> 2));
            }
        }
        return new String(out);
    }

    public static int decodeBase64Char(char c) {
        int v = c < REVERSE.length ? REVERSE[c] : -1;
        if (v < 0) {
            throw new IllegalArgumentException("Illegal character " + c);
        }
        return v;
    }

    /**
     * "=" CR LF is a soft line break and is dropped; "=" and two hexadecimal digits
     * give the character of that value; every other character stays as it is. A
     * truncated escape, or "=" CR without LF, gives null.
     */
    public static String decodeQuotedPrintable(String text) {
        if (text == null || text.length() == 0) {
            return new String();
        }
        int len = text.length();
        StringBuffer result = new StringBuffer(len);
        int i = 0;
        while (i < len) {
            char c = text.charAt(i);
            if (c != '=') {
                result.append(c);
                i++;
                continue;
            }
            if (i + 1 >= len) {
                return null;
            }
            if (text.charAt(i + 1) == '\r') {
                if (i + 2 >= len || text.charAt(i + 2) != '\n') {
                    return null;
                }
            } else {
                if (i + 2 >= len) {
                    return null;
                }
                int value = 16 * hexValue(text.charAt(i + 1)) + hexValue(text.charAt(i + 2));
                result.append((char) value);
            }
            i += 3;
        }
        return result.toString();
    }

    // '0'-'9' and 'A'-'F' by their digit value; any other character counts with its own code.
    private static int hexValue(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'A' && c <= 'F') {
            return c - 0x37;
        }
        return c;
    }

    public static boolean hasText(String s) {
        return s != null && s.length() > 0;
    }
}
