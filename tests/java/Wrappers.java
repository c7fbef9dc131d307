// The integer wrapper classes and Character and Boolean: text in every radix, parsing with
// overflow detection, narrowing accessors, equality, and ASCII/Latin-1 character classes.
public class Wrappers {
    static int[] ints = {0, 1, -1, 7, -7, 10, 255, -255, 4096, 65535, 1000000, Integer.MAX_VALUE, Integer.MIN_VALUE};
    static int[] radices = {2, 3, 8, 10, 16, 36, 1, 37, -5};
    static long[] longs = {0L, 1L, -1L, 0xffffffffL, -0x100000000L, 1000000000000L, Long.MAX_VALUE, Long.MIN_VALUE};

    static void integerText() {
        for (int i = 0; i < ints.length; i++) {
            int v = ints[i];
            StringBuffer sb = new StringBuffer("int " + v + ":");
            for (int r = 0; r < radices.length; r++) {
                sb.append(" r").append(radices[r]).append('=').append(Integer.toString(v, radices[r]));
            }
            sb.append(" hex=").append(Integer.toHexString(v)).append(" oct=").append(Integer.toOctalString(v));
            sb.append(" bin=").append(Integer.toBinaryString(v)).append(" dec=").append(Integer.toString(v));
            sb.append(" obj=").append(new Integer(v).toString()).append(" valueOf=").append(String.valueOf(v));
            System.out.println(sb.toString());
        }
        for (int i = 0; i < longs.length; i++) {
            long v = longs[i];
            StringBuffer sb = new StringBuffer("long " + v + ":");
            for (int r = 0; r < radices.length; r++) {
                sb.append(" r").append(radices[r]).append('=').append(Long.toString(v, radices[r]));
            }
            sb.append(" obj=").append(new Long(v).toString());
            System.out.println(sb.toString());
        }
    }

    static void parseInt(String s, int radix) {
        String result;
        try {
            result = Integer.toString(Integer.parseInt(s, radix));
        } catch (NumberFormatException e) {
            result = "NumberFormatException";
        }
        System.out.println("parseInt [" + s + "] radix " + radix + ": " + result);
    }

    static void parseLong(String s, int radix) {
        String result;
        try {
            result = Long.toString(Long.parseLong(s, radix));
        } catch (NumberFormatException e) {
            result = "NumberFormatException";
        }
        System.out.println("parseLong [" + s + "] radix " + radix + ": " + result);
    }

    static void parsing() {
        String[] dec = {"0", "-0", "123", "-123", "2147483647", "-2147483648", "2147483648", "-2147483649",
            "00042", "", "-", "12a", "1 ", " 1", "99999999999", "--5", "1-"};
        for (int i = 0; i < dec.length; i++) {
            parseInt(dec[i], 10);
        }
        parseInt("7fffffff", 16);
        parseInt("-80000000", 16);
        parseInt("80000000", 16);
        parseInt("FF", 16);
        parseInt("ff", 16);
        parseInt("Ff", 16);
        parseInt("zz", 36);
        parseInt("ZZ", 36);
        parseInt("z", 35);
        parseInt("Z", 35);
        parseInt("1010", 2);
        parseInt("102", 2);
        parseInt("777", 8);
        parseInt("8", 8);
        parseInt("10", 1);
        parseInt("10", 37);
        String[] longDec = {"0", "9223372036854775807", "-9223372036854775808", "9223372036854775808",
            "-9223372036854775809", "4294967296", "-4294967296", "", "-", "1x"};
        for (int i = 0; i < longDec.length; i++) {
            parseLong(longDec[i], 10);
        }
        parseLong("7fffffffffffffff", 16);
        parseLong("-8000000000000000", 16);
        parseLong("1y2p0ij32e8e7", 36);
        parseLong("1y2p0ij32e8e8", 36);
        parseLong("11111111111111111111111111111111", 2);
        String nul = null;
        try {
            Integer.parseInt(nul);
            System.out.println("parseInt null: no exception");
        } catch (NumberFormatException e) {
            System.out.println("parseInt null: NumberFormatException");
        }
        System.out.println("Integer.valueOf " + Integer.valueOf("-42").intValue() + " " + Integer.valueOf("7f", 16));
        String[] shorts = {"32767", "-32768", "32768", "40000", "-40000", "4x", "127", "-128", "128", "-129"};
        for (int i = 0; i < shorts.length; i++) {
            String s;
            String b;
            try {
                s = "" + Short.parseShort(shorts[i]);
            } catch (NumberFormatException e) {
                s = "NumberFormatException";
            }
            try {
                b = "" + Byte.parseByte(shorts[i]);
            } catch (NumberFormatException e) {
                b = "NumberFormatException";
            }
            System.out.println("parse [" + shorts[i] + "]: short " + s + " byte " + b);
        }
        System.out.println("parseShort 7fff r16 " + Short.parseShort("7fff", 16) + ", parseByte -80 r16 "
            + Byte.parseByte("-80", 16));
    }

    static void accessors() {
        int[] vs = {300, -300, 70000, -70000, 0x12345678, Integer.MIN_VALUE};
        for (int i = 0; i < vs.length; i++) {
            Integer n = new Integer(vs[i]);
            System.out.println("Integer " + n + ": byte " + n.byteValue() + " short " + n.shortValue() + " int "
                + n.intValue() + " long " + n.longValue() + " float bits "
                + Integer.toHexString(Float.floatToIntBits(n.floatValue())) + " double " + n.doubleValue());
        }
        Long big = new Long(0x123456789L);
        System.out.println("Long " + big + ": long " + big.longValue() + " float bits "
            + Integer.toHexString(Float.floatToIntBits(big.floatValue())) + " double " + big.doubleValue());
        Short s = new Short((short) -5);
        Byte b = new Byte((byte) 200);
        System.out.println("Short " + s + " " + s.shortValue() + ", Byte " + b + " " + b.byteValue());
        System.out.println("constants: " + Integer.MIN_VALUE + " " + Integer.MAX_VALUE + " " + Long.MIN_VALUE + " "
            + Long.MAX_VALUE + " " + Short.MIN_VALUE + " " + Short.MAX_VALUE + " " + Byte.MIN_VALUE + " "
            + Byte.MAX_VALUE + " " + (int) Character.MIN_VALUE + " " + (int) Character.MAX_VALUE + " "
            + Character.MIN_RADIX + " " + Character.MAX_RADIX);
    }

    static void equality() {
        Integer a = new Integer(5);
        Integer b = new Integer(5);
        Integer c = new Integer(6);
        Long l5 = new Long(5L);
        Short s5 = new Short((short) 5);
        Byte b5 = new Byte((byte) 5);
        Character ch = new Character('x');
        Boolean t1 = new Boolean(true);
        System.out.println("Integer equals: same value " + a.equals(b) + " identity " + (a == b) + " other "
            + a.equals(c) + " Long " + a.equals(l5) + " null " + a.equals(null));
        System.out.println("Long equals: " + l5.equals(new Long(5L)) + " " + l5.equals(a));
        System.out.println("Short/Byte equals: " + s5.equals(new Short((short) 5)) + " " + s5.equals(b5) + " "
            + b5.equals(new Byte((byte) 5)));
        System.out.println("Character equals: " + ch.equals(new Character('x')) + " " + ch.equals("x") + " value "
            + ch.charValue() + " text " + ch);
        System.out.println("Boolean: " + t1 + " " + Boolean.FALSE + " " + t1.equals(Boolean.TRUE) + " "
            + t1.equals(Boolean.FALSE) + " " + t1.equals(null) + " " + Boolean.TRUE.booleanValue());
        System.out.println("hash consistency: " + (a.hashCode() == b.hashCode()) + " "
            + (new Long(1L << 32 | 1L).hashCode() == 0) + " " + (Boolean.TRUE.hashCode() != Boolean.FALSE.hashCode()));
    }

    static String flags(char c) {
        return (Character.isDigit(c) ? "d" : "-") + (Character.isUpperCase(c) ? "U" : "-")
            + (Character.isLowerCase(c) ? "L" : "-");
    }

    static void characters() {
        char[] cs = {'0', '9', 'a', 'z', 'A', 'Z', '@', '[', '`', '{', ' ', '/', ':', 'm', 'M',
            (char) 0xc0, (char) 0xc9, (char) 0xd7, (char) 0xde, (char) 0xe0, (char) 0xe9, (char) 0xf7, (char) 0xfe};
        for (int i = 0; i < cs.length; i++) {
            char c = cs[i];
            System.out.println("char " + (int) c + ": " + flags(c) + " upper " + (int) Character.toUpperCase(c)
                + " lower " + (int) Character.toLowerCase(c) + " digit16 " + Character.digit(c, 16) + " digit36 "
                + Character.digit(c, 36) + " digit10 " + Character.digit(c, 10));
        }
        System.out.println("digit edge: z/36 " + Character.digit('z', 36) + " Z/35 " + Character.digit('Z', 35)
            + " 9/8 " + Character.digit('9', 8) + " 1/1 " + Character.digit('1', 1) + " 1/37 "
            + Character.digit('1', 37) + " g/16 " + Character.digit('g', 16));
    }

    public static void main(String[] args) {
        integerText();
        parsing();
        accessors();
        equality();
        characters();
    }
}
