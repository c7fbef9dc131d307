import java.io.IOException;
import zarn.nopkg.Base64;
import zarn.nopkg.I18N;
import zarn.nopkg.StringUtil;
import zarn.nopkg.TransferEncoding;

/**
 * The runtime's text helpers: Base64 with its two error conventions, quoted-printable,
 * the string utilities (split, filter, ASCII folding, resource paths, URI escapes) and
 * the localized texts' fallbacks.
 */
public class TextCodecs {
    static String show(String s) {
        if (s == null) {
            return "null";
        }
        StringBuffer sb = new StringBuffer("[");
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c >= 0x20 && c < 0x7f) {
                sb.append(c);
            } else {
                sb.append("<" + Integer.toHexString(c) + ">");
            }
        }
        return sb.append("]").toString();
    }

    static String hex(byte[] b) {
        StringBuffer sb = new StringBuffer("[");
        for (int i = 0; i < b.length; i++) {
            sb.append(Integer.toHexString(b[i] & 0xff)).append(i + 1 < b.length ? " " : "");
        }
        return sb.append("]").toString();
    }

    static void base64() {
        byte[] data = {(byte) 0xfb, (byte) 0xff, 0x00, 0x41};
        for (int n = 0; n <= 4; n++) {
            System.out.println("encode " + n + " bytes: " + Base64.encode(data, 0, n) + " "
                + TransferEncoding.encodeBase64(trim(data, n)));
        }
        String[] texts = {"QQ==", "QUI=", "QUJD", "\u00c1QID", "QQ==QUJD", "QQ", "QU=D", "Q!==", ""};
        for (int i = 0; i < texts.length; i++) {
            try {
                System.out.println("Base64.decode " + show(texts[i]) + ": " + hex(Base64.decode(texts[i])));
            } catch (IOException e) {
                System.out.println("Base64.decode " + show(texts[i]) + ": IOException " + e.getMessage());
            }
        }
        try {
            System.out.println("Base64.decode of an empty range: " + hex(Base64.decode("QUJD", 0, 0)) + ", of 4..8 "
                + hex(Base64.decode("xxxxQUJD", 4, 4)));
        } catch (IOException e) {
            System.out.println("Base64.decode of a range: IOException " + e.getMessage());
        }
        String[] te = {"QQ==", "QUI=", "QUJD", "", "QU=D", "QQ", "QUJ{", "\u00c1QID", "QUJDQQ=="};
        for (int i = 0; i < te.length; i++) {
            try {
                System.out.println("decodeBase64 " + show(te[i]) + ": " + show(TransferEncoding.decodeBase64(te[i])));
            } catch (IllegalArgumentException e) {
                System.out.println("decodeBase64 " + show(te[i]) + ": IllegalArgumentException " + show(e.getMessage()));
            }
        }
        System.out.println("encodeBase64 of a string: " + TransferEncoding.encodeBase64("Hello\u00e9"));
        System.out.println("hasText: " + TransferEncoding.hasText(null) + " " + TransferEncoding.hasText("") + " "
            + TransferEncoding.hasText("x"));
    }

    static byte[] trim(byte[] b, int n) {
        byte[] t = new byte[n];
        System.arraycopy(b, 0, t, 0, n);
        return t;
    }

    static void quotedPrintable() {
        String[] texts = {"=41", "=4", "ab=", "=3d", "a=\r\nb", "a=\rb", "a=\r", "x=C3=A9\r\ny", "", null, "=\r\n"};
        for (int i = 0; i < texts.length; i++) {
            System.out.println("decodeQuotedPrintable " + show(texts[i]) + ": "
                + show(TransferEncoding.decodeQuotedPrintable(texts[i])));
        }
    }

    static String parts(String[] a) {
        StringBuffer sb = new StringBuffer(a.length + " {");
        for (int i = 0; i < a.length; i++) {
            sb.append(show(a[i]));
        }
        return sb.append("}").toString();
    }

    static void strings() {
        String[] texts = {"a,,b,", "", ",a", ",,", "a", "x,y,z,1,2,3,4,5,6,7,8,9"};
        for (int i = 0; i < texts.length; i++) {
            System.out.println("split " + show(texts[i]) + ": " + parts(StringUtil.split(texts[i], ',', false))
                + " collapsed " + parts(StringUtil.split(texts[i], ',', true)));
        }
        System.out.println("splitTrimmed: " + parts(StringUtil.splitTrimmed(" a ; b;;c ", ';', true)));
        String all = "keep";
        System.out.println("filterChars: " + (StringUtil.filterChars(all, "kep", true) == all) + " "
            + StringUtil.filterChars("a-b_c", "-_", false) + " " + StringUtil.filterChars("a-b_c", "-_", true) + " "
            + StringUtil.filterChars("", null, true).length());
        String[] a = {"x", "y", "z"};
        System.out.println("shrinkArray: same " + (StringUtil.shrinkArray(a, 3) == a) + " " + parts(StringUtil.shrinkArray(a, 2)));
        System.out.println("equalsIgnoreCaseAscii: " + StringUtil.equalsIgnoreCaseAscii("Content-Type", "CONTENT-TYPE")
            + " " + StringUtil.equalsIgnoreCaseAscii("\u00e9", "\u00c9") + " " + StringUtil.equalsIgnoreCaseAscii("ab", "abc")
            + " " + StringUtil.equalsIgnoreCaseAscii("[", "{"));
        String[] paths = {"\\a\\.\\b\\..\\c", "a//b///c", "a/b/..", "/../x", "../x", "a/./b/.", "/", "", "a/../../b",
            "x/...", "/a/b/../../..", "."};
        for (int i = 0; i < paths.length; i++) {
            int[] counter = new int[1];
            String counted = StringUtil.normalizePath(paths[i], counter);
            String plain;
            try {
                plain = show(StringUtil.normalizePath(paths[i], null));
            } catch (IllegalArgumentException e) {
                plain = "IllegalArgumentException";
            }
            System.out.println("normalizePath " + show(paths[i]) + ": " + show(counted) + " climbs " + counter[0]
                + ", without counter " + plain);
        }
        String[] uris = {"%41%42c", "a%4", "%", "%zz", "%C3%A9", "%7e%7E", "plain"};
        for (int i = 0; i < uris.length; i++) {
            try {
                System.out.println("unescapeUri " + show(uris[i]) + ": " + show(StringUtil.unescapeUri(uris[i])));
            } catch (IllegalArgumentException e) {
                System.out.println("unescapeUri " + show(uris[i]) + ": IllegalArgumentException " + show(e.getMessage()));
            }
        }
    }

    static void texts() {
        I18N i18n = I18N.getInstance();
        System.out.println("I18N instance: " + (i18n != null) + ", category 5: " + i18n.getText(5, 1, null)
            + ", with arguments: " + i18n.getText(5, 1, new String[0]));
        String[][] args = {{"a", "b"}, {"a"}, {}, {null}};
        String[] texts = {"Delete %1 of %2?", "%%", "%x!", "ends in %", "%0", "%9", "%2%1", "no escapes", ""};
        for (int i = 0; i < texts.length; i++) {
            StringBuffer sb = new StringBuffer("format [" + texts[i] + "]:");
            for (int j = 0; j < args.length; j++) {
                sb.append(" [" + i18n.format(texts[i], args[j]) + "]");
            }
            System.out.println(sb);
        }
    }

    public static void main(String[] args) {
        base64();
        quotedPrintable();
        strings();
        texts();
    }
}
