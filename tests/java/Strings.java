// java.lang.String: queries, comparisons, searching, derived strings, conversions to and from
// char and byte arrays, interning, and the failures of bad indices.
public class Strings {
    interface Op {
        String run();
    }

    static void tryOp(String label, Op op) {
        String result;
        try {
            result = op.run();
        } catch (StringIndexOutOfBoundsException e) {
            result = "StringIndexOutOfBoundsException";
        } catch (NullPointerException e) {
            result = "NullPointerException";
        }
        System.out.println(label + ": " + result);
    }

    static void queries() {
        String s = "Hello, World";
        System.out.println("length " + s.length() + " empty " + "".length());
        StringBuffer chars = new StringBuffer();
        for (int i = 0; i < s.length(); i++) {
            chars.append(s.charAt(i)).append('.');
        }
        System.out.println("chars " + chars);
        String[] others = {"Hello, World", "hello, world", "Hello", "Hello, World!", "", "HELLO, WORLD", null};
        for (int i = 0; i < others.length; i++) {
            String o = others[i];
            System.out.println("vs [" + o + "]: equals " + s.equals(o) + " equalsIgnoreCase " + s.equalsIgnoreCase(o)
                + (o == null ? "" : " compareTo " + s.compareTo(o) + " reverse " + o.compareTo(s)));
        }
        System.out.println("compareTo: ab/abc " + "ab".compareTo("abc") + " b/a " + "b".compareTo("a") + " A/a "
            + "A".compareTo("a") + " empty/empty " + "".compareTo("") + " uffff/a "
            + "\uffff".compareTo("a") + " same " + s.compareTo(s));
        System.out.println("equalsIgnoreCase Latin-1: " + "\u00e1b".equalsIgnoreCase("\u00c1B") + " non-letter "
            + "1@".equalsIgnoreCase("1`"));
        System.out.println("startsWith: " + s.startsWith("Hell") + " " + s.startsWith("World", 7) + " "
            + s.startsWith("") + " " + s.startsWith("x") + " " + s.startsWith("Hello", -1) + " "
            + s.startsWith("d", 11) + " " + s.startsWith("d", 12) + " endsWith " + s.endsWith("World") + " "
            + s.endsWith("") + " " + s.endsWith("Hello"));
        System.out.println("regionMatches: " + s.regionMatches(false, 7, "xWorldx", 1, 5) + " "
            + s.regionMatches(true, 0, "HELLO", 0, 5) + " " + s.regionMatches(false, 0, "HELLO", 0, 5) + " "
            + s.regionMatches(false, 0, "Hello", 0, 6) + " " + s.regionMatches(false, -1, "Hello", 0, 1) + " "
            + s.regionMatches(false, 0, "Hello", 0, 0) + " " + s.regionMatches(true, 10, "LD", 0, 2));
    }

    static void searching() {
        String s = "abracadabra";
        System.out.println("indexOf char: a " + s.indexOf('a') + " c " + s.indexOf('c') + " z " + s.indexOf('z')
            + " a from 1 " + s.indexOf('a', 1) + " a from -5 " + s.indexOf('a', -5) + " a from 11 "
            + s.indexOf('a', 11) + " a from 100 " + s.indexOf('a', 100) + " 0x10061 " + s.indexOf(0x10061));
        System.out.println("lastIndexOf char: a " + s.lastIndexOf('a') + " b " + s.lastIndexOf('b') + " z "
            + s.lastIndexOf('z') + " a from 9 " + s.lastIndexOf('a', 9) + " a from 100 " + s.lastIndexOf('a', 100)
            + " a from -1 " + s.lastIndexOf('a', -1) + " a from 0 " + s.lastIndexOf('a', 0));
        System.out.println("indexOf string: bra " + s.indexOf("bra") + " bra from 2 " + s.indexOf("bra", 2)
            + " cad " + s.indexOf("cad") + " abracadabra " + s.indexOf("abracadabra") + " longer "
            + s.indexOf("abracadabrax") + " dab from -3 " + s.indexOf("dab", -3) + " empty " + s.indexOf("")
            + " empty from 4 " + s.indexOf("", 4) + " empty from -2 " + s.indexOf("", -2) + " ra from 10 "
            + s.indexOf("ra", 10) + " on empty " + "".indexOf("") + " x on empty " + "".indexOf("x"));
    }

    static void derived() {
        String s = "  Mixed Case 123  ";
        System.out.println("trim [" + s.trim() + "] upper [" + s.toUpperCase() + "] lower [" + s.toLowerCase() + "]");
        System.out.println("trim control chars [" + "\t\n x \r\u0000".trim() + "] all blank [" + "   ".trim()
            + "] nothing to trim same " + ("abc".trim() == "abc" ? "yes" : "no"));
        String upper = "ABC";
        System.out.println("toUpperCase of upper-case same object " + (upper.toUpperCase() == upper)
            + ", toLowerCase of lower-case same object " + ("abc".toLowerCase() == "abc" ? "yes" : "no"));
        System.out.println("Latin-1 case: " + (int) "\u00e9".toUpperCase().charAt(0) + " "
            + (int) "\u00c9".toLowerCase().charAt(0) + " " + (int) "\u00d7\u00f7".toUpperCase().charAt(1));
        String t = "substring";
        System.out.println("substring: " + t.substring(3) + " " + t.substring(0, 3) + " [" + t.substring(9) + "] ["
            + t.substring(4, 4) + "] whole same " + (t.substring(0) == t) + " " + (t.substring(0, 9) == t));
        System.out.println("concat: " + "foo".concat("bar") + " [" + "".concat("x") + "] [" + "x".concat("") + "]");
        System.out.println("replace: " + "banana".replace('a', 'o') + " " + "banana".replace('x', 'y') + " "
            + "aaa".replace('a', 'a'));
        char[] arr = "characters".toCharArray();
        arr[0] = 'C';
        System.out.println("toCharArray " + new String(arr) + " length " + arr.length);
        char[] dst = {'-', '-', '-', '-', '-', '-'};
        "abcdef".getChars(1, 4, dst, 2);
        System.out.println("getChars " + new String(dst));
        System.out.println("valueOf: " + String.valueOf(true) + " " + String.valueOf('c') + " " + String.valueOf(42)
            + " " + String.valueOf(-42L) + " " + String.valueOf(1.5f) + " " + String.valueOf(2.25) + " "
            + String.valueOf((Object) null) + " " + String.valueOf(new char[] {'h', 'i'}) + " "
            + String.valueOf(new char[] {'a', 'b', 'c', 'd'}, 1, 2) + " " + String.valueOf(new Integer(7)));
        System.out.println("toString same " + (t.toString() == t));
    }

    static void construction() {
        char[] cs = {'a', 'b', 'c', 'd', 'e'};
        String a = new String(cs);
        cs[0] = 'X';
        System.out.println("new String(char[]) copies: " + a + " " + new String(cs, 1, 3) + " [" + new String(cs, 5, 0)
            + "] empty [" + new String() + "] " + new String().length());
        String orig = "shared";
        String copy = new String(orig);
        System.out.println("new String(String): " + copy + " equal " + copy.equals(orig) + " same " + (copy == orig));
        StringBuffer sb = new StringBuffer("from buffer");
        String fromBuffer = new String(sb);
        sb.setCharAt(0, 'F');
        System.out.println("new String(StringBuffer): " + fromBuffer + " then buffer " + sb);
        byte[] ascii = {72, 105, 33};
        System.out.println("new String(byte[]): " + new String(ascii) + " " + new String(ascii, 1, 2));
        byte[] bytes = "Hi there".getBytes();
        StringBuffer bs = new StringBuffer();
        for (int i = 0; i < bytes.length; i++) {
            bs.append(bytes[i]).append(' ');
        }
        System.out.println("getBytes " + bs);
    }

    static void encodings() {
        String text = "A\u00e9\u20ac\u0000z";
        try {
            byte[] utf8 = text.getBytes("UTF-8");
            StringBuffer sb = new StringBuffer();
            for (int i = 0; i < utf8.length; i++) {
                sb.append(utf8[i] & 0xff).append(' ');
            }
            System.out.println("UTF-8 bytes " + sb);
            String back = new String(utf8, "UTF-8");
            System.out.println("UTF-8 round trip " + back.equals(text) + " length " + back.length());
            byte[] latin = "caf\u00e9".getBytes("ISO-8859-1");
            System.out.println("ISO-8859-1 last byte " + (latin[3] & 0xff) + " length " + latin.length);
            String decoded = new String(new byte[] {(byte) 0xe9, (byte) 0xff}, "ISO-8859-1");
            System.out.println("ISO-8859-1 decode " + (int) decoded.charAt(0) + " " + (int) decoded.charAt(1));
        } catch (java.io.UnsupportedEncodingException e) {
            System.out.println("unsupported encoding");
        }
        try {
            "x".getBytes("NO-SUCH-ENCODING");
            System.out.println("unknown encoding: no exception");
        } catch (java.io.UnsupportedEncodingException e) {
            System.out.println("unknown encoding: UnsupportedEncodingException");
        }
    }

    static void interning() {
        String lit = "interned text";
        String built = new StringBuffer("interned").append(" text").toString();
        System.out.println("literal == built " + (lit == built) + ", equals " + lit.equals(built)
            + ", built.intern() == literal " + (built.intern() == lit));
        String fresh = new StringBuffer("never").append(" seen before").toString();
        String canon = fresh.intern();
        System.out.println("intern of new text is stable " + (canon == fresh.intern()) + ", equal " + canon.equals(fresh)
            + ", literal afterwards same " + (canon == "never seen before"));
        System.out.println("constant expression is interned " + ("interned" + " text" == lit));
    }

    static void failures() {
        final String s = "abc";
        final String nul = null;
        tryOp("charAt(-1)", new Op() { public String run() { return "" + s.charAt(-1); } });
        tryOp("charAt(3)", new Op() { public String run() { return "" + s.charAt(3); } });
        tryOp("substring(4)", new Op() { public String run() { return s.substring(4); } });
        tryOp("substring(-1)", new Op() { public String run() { return s.substring(-1); } });
        tryOp("substring(2, 1)", new Op() { public String run() { return s.substring(2, 1); } });
        tryOp("substring(0, 4)", new Op() { public String run() { return s.substring(0, 4); } });
        tryOp("new String(char[], 2, 2)", new Op() { public String run() { return new String(new char[3], 2, 2); } });
        tryOp("new String(char[], -1, 1)", new Op() { public String run() { return new String(new char[3], -1, 1); } });
        tryOp("new String(char[], 0, -1)", new Op() { public String run() { return new String(new char[3], 0, -1); } });
        tryOp("new String(byte[], 2, 2)", new Op() { public String run() { return new String(new byte[3], 2, 2); } });
        tryOp("getChars(2, 1)", new Op() { public String run() { s.getChars(2, 1, new char[5], 0); return "ok"; } });
        tryOp("getChars(0, 4)", new Op() { public String run() { s.getChars(0, 4, new char[5], 0); return "ok"; } });
        tryOp("getChars(-1, 2)", new Op() { public String run() { s.getChars(-1, 2, new char[5], 0); return "ok"; } });
        tryOp("compareTo(null)", new Op() { public String run() { return "" + s.compareTo(nul); } });
        tryOp("concat(null)", new Op() { public String run() { return s.concat(nul); } });
        tryOp("startsWith(null)", new Op() { public String run() { return "" + s.startsWith(nul); } });
        tryOp("indexOf(null)", new Op() { public String run() { return "" + s.indexOf(nul); } });
        tryOp("new String((String) null)", new Op() { public String run() { return new String(nul); } });
        tryOp("null.length()", new Op() { public String run() { return "" + nul.length(); } });
        tryOp("equals(null)", new Op() { public String run() { return "" + s.equals(nul); } });
        tryOp("equalsIgnoreCase(null)", new Op() { public String run() { return "" + s.equalsIgnoreCase(nul); } });
    }

    static void concatenation() {
        String n = null;
        Object o = null;
        char[] cs = {'x', 'y'};
        String s = "s" + 1 + 2 + 'c' + true + 3L + n + o + 1.5f + 2.5;
        String t = 1 + 2 + "s" + 1 + 2;
        String u = 'a' + 'b' + "c";
        String v = "" + 'a' + 'b';
        String w = "chars " + new String(cs) + " " + String.valueOf(cs);
        System.out.println(s + " | " + t + " | " + u + " | " + v + " | " + w);
        String acc = "";
        for (int i = 0; i < 20; i++) {
            acc += i % 10;
        }
        System.out.println("accumulated " + acc + " length " + acc.length());
        String big = "";
        for (int i = 0; i < 200; i++) {
            big = big + "0123456789";
        }
        System.out.println("long string length " + big.length() + " char 1999 " + big.charAt(1999) + " index "
            + big.indexOf("90123", 1000));
    }

    public static void main(String[] args) {
        queries();
        searching();
        derived();
        construction();
        encodings();
        interning();
        failures();
        concatenation();
    }
}
