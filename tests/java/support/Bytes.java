import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;

/**
 * Small byte helpers of the test programs. tests/java/run adds this file to a program that
 * names it.
 */
public final class Bytes {
    private Bytes() {
    }

    /** The bytes as two-digit hex numbers separated by blanks. */
    public static String hex(byte[] b, int off, int len) {
        StringBuffer sb = new StringBuffer();
        for (int i = off; i < off + len; i++) {
            sb.append(Integer.toHexString(0x100 | (b[i] & 0xff)).substring(1));
            if (i < off + len - 1) {
                sb.append(' ');
            }
        }
        return sb.toString();
    }

    /** Whether the arrays hold the same bytes. */
    public static boolean same(byte[] a, byte[] b) {
        if (a.length != b.length) {
            return false;
        }
        for (int i = 0; i < a.length; i++) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    }

    /** A stream's whole content as text in brackets, or "null" for no stream. */
    public static String content(InputStream in) throws IOException {
        if (in == null) {
            return "null";
        }
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        int c;
        while ((c = in.read()) >= 0) {
            out.write(c);
        }
        return "[" + new String(out.toByteArray()) + "]";
    }
}
