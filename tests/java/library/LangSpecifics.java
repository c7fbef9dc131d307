/**
 * Where the runtime's java/lang differs from desktop Java on purpose: Latin-1-only case
 * mapping and case folding, copying case conversions, interning against the ROM strings,
 * NumberFormatException messages that are the input itself, and decimal texts that are
 * always the shortest (two digits at least).
 */
public class LangSpecifics {
    static String hex(int c) {
        return Integer.toHexString(c);
    }

    static void cases() {
        int[] chars = {0xFF, 0xDF, 0xE9, 0xD7, 0xF7, 0xC0, 0xDE, 0x391, 0x3B1, 0x410, 0x430, 0xB5, 0xAA};
        for (int i = 0; i < chars.length; i++) {
            char c = (char) chars[i];
            System.out.println(hex(c) + ": upper " + hex(Character.toUpperCase(c)) + " lower "
                + hex(Character.toLowerCase(c)) + " isUpper " + Character.isUpperCase(c) + " isLower "
                + Character.isLowerCase(c));
        }
        System.out.println("equalsIgnoreCase: Latin-1 " + "\u00e1\u00ff".equalsIgnoreCase("\u00c1\u00ff") + " Greek "
            + "\u03b1".equalsIgnoreCase("\u0391") + " Cyrillic " + "\u0430".equalsIgnoreCase("\u0410") + " sharp s "
            + "\u00df".equalsIgnoreCase("SS"));
        String upper = "ABC\u00c9";
        String mixed = "ABC1";
        System.out.println("toUpperCase: all upper same " + (upper.toUpperCase() == upper) + ", with a digit same "
            + (mixed.toUpperCase() == mixed) + " equal " + mixed.toUpperCase().equals(mixed) + ", Greek "
            + hex("\u03b1".toUpperCase().charAt(0)) + ", y diaeresis " + hex("\u00ff".toUpperCase().charAt(0)));
        System.out.println("toLowerCase: all lower same " + ("abc\u00e9".toLowerCase() == "abc\u00e9")
            + ", with a space same " + ("a b".toLowerCase() == "a b"));
        System.out.println("digit: z/36 " + Character.digit('z', 36) + " Z/35 " + Character.digit('Z', 35) + " @/16 "
            + Character.digit('@', 16) + " fullwidth 1 " + Character.digit('\uff11', 10) + " radix 37 "
            + Character.digit('1', 37) + " isDigit Arabic-Indic " + Character.isDigit('\u0661'));
    }

    static void searches() {
        String abc = "abc";
        String none = null;
        System.out.println("indexOf empty: at the end " + abc.indexOf("", 3) + ", inside " + abc.indexOf("", 2) + ", negative "
            + abc.indexOf("", -5) + ", on empty " + "".indexOf("", 0) + ", past an empty one " + "".indexOf("", 1)
            + ", char past the end " + abc.indexOf('c', 3) + ", char beyond 16 bits " + abc.indexOf(0x10061));
        System.out.println("regionMatches of length 0: negative offsets " + abc.regionMatches(false, -1, "x", -7, 0)
            + ", null other " + abc.regionMatches(true, 99, none, 0, 0) + ", negative length " + abc.regionMatches(false, 5, none, 5, -1));
        try {
            abc.regionMatches(false, 0, none, 0, 1);
            System.out.println("regionMatches with null other: no exception");
        } catch (NullPointerException e) {
            System.out.println("regionMatches with null other: NullPointerException");
        }
        System.out.println("compareTo: " + "ab".compareTo("abc") + " " + "\uffff".compareTo("a") + ", substring whole same "
            + (abc.substring(0, 3) == abc) + ", trim same " + (abc.trim() == abc));
    }

    static void interning() {
        String empty = new String();
        System.out.println("new String(): length " + empty.length() + " hash " + empty.hashCode() + " equals \"\" "
            + empty.equals("") + " intern is the ROM string " + (empty.intern() == "") + " itself " + (empty.intern() == empty));
        String heap = new StringBuffer("runtime ").append("only text").toString();
        String canonical = heap.intern();
        System.out.println("intern of a heap string: other object " + (canonical != heap) + " equal "
            + canonical.equals(heap) + " again same " + (canonical.intern() == canonical) + " copy same "
            + (new String(heap).intern() == canonical));
        String rom = "ROM literal";
        String copy = new String(rom.toCharArray());
        System.out.println("intern of a heap copy of a ROM text is the ROM string " + (copy.intern() == rom));
    }

    static void parse(String s) {
        try {
            System.out.println("parseInt [" + s + "] = " + Integer.parseInt(s));
        } catch (NumberFormatException e) {
            System.out.println("parseInt [" + s + "]: NumberFormatException " + e.getMessage());
        }
    }

    static void numbers() {
        String[] ints = {"-2147483648", "2147483648", "+1", "-", "", "12a", "-0", null};
        for (int i = 0; i < ints.length; i++) {
            parse(ints[i]);
        }
        try {
            Integer.parseInt("7", 37);
        } catch (NumberFormatException e) {
            System.out.println("parseInt radix 37: " + e.getMessage());
        }
        String[] longs = {"-9223372036854775808", "9223372036854775808", "+5"};
        for (int i = 0; i < longs.length; i++) {
            try {
                System.out.println("parseLong [" + longs[i] + "] = " + Long.parseLong(longs[i]));
            } catch (NumberFormatException e) {
                System.out.println("parseLong [" + longs[i] + "]: NumberFormatException " + e.getMessage());
            }
        }
        String[] shorts = {"40000", "4x", "-32768"};
        for (int i = 0; i < shorts.length; i++) {
            try {
                System.out.println("parseShort [" + shorts[i] + "] = " + Short.parseShort(shorts[i]));
            } catch (NumberFormatException e) {
                System.out.println("parseShort [" + shorts[i] + "]: NumberFormatException " + e.getMessage());
            }
        }
        try {
            Byte.parseByte("128");
        } catch (NumberFormatException e) {
            System.out.println("parseByte [128]: NumberFormatException " + e.getMessage());
        }
        System.out.println("Long(2^32 + 1).hashCode " + new Long(0x100000001L).hashCode() + ", Integer.toString(10, 37) "
            + Integer.toString(10, 37));
    }

    // Values whose shortest text OpenJDK 17 does not print (it may give one digit too many).
    static void decimalTexts() {
        long[] doubles = {
            0x44b52d02c7e14af6L, 0x44c52d02c7e14af6L, 0x438f67ea69ed3795L, 0x447c7e83209e90b2L,
            0x45300c520a43f0afL, 0x0000000000000001L, 0x7fefffffffffffffL, 0x3fb999999999999aL, 0x8000000000000000L,
        };
        for (int i = 0; i < doubles.length; i++) {
            System.out.println("Double " + Long.toString(doubles[i], 16) + ": "
                + Double.toString(Double.longBitsToDouble(doubles[i])));
        }
        int[] floats = {0x7f7fffff, 0x00000001, 0x3dcccccd, 0x4b7fffff, 0x00000006};
        for (int i = 0; i < floats.length; i++) {
            System.out.println("Float " + Integer.toHexString(floats[i]) + ": " + Float.toString(Float.intBitsToFloat(floats[i])));
        }
        String[] texts = {"4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "1.7976931348623159e308",
            "1.7976931348623158e308", "1e23", "8.41e21"};
        for (int i = 0; i < texts.length; i++) {
            System.out.println("parseDouble " + texts[i] + ": "
                + Long.toString(Double.doubleToLongBits(Double.parseDouble(texts[i])), 16));
        }
        String[] lenient = {"1e", ".", "-.", "e5", "-e5", "1e+", "1.5e-", "+1", "NaN", "Infinity", "-Infinity",
            "1e99999999999999", "1e-99999999999999", "1.0e5f", "1d5", "1fd"};
        for (int i = 0; i < lenient.length; i++) {
            String result;
            try {
                result = Long.toString(Double.doubleToLongBits(Double.parseDouble(lenient[i])), 16);
            } catch (NumberFormatException e) {
                result = "NumberFormatException " + e.getMessage();
            }
            String f;
            try {
                f = Integer.toHexString(Float.floatToIntBits(Float.parseFloat(lenient[i])));
            } catch (NumberFormatException e) {
                f = "NumberFormatException";
            }
            System.out.println("parse [" + lenient[i] + "]: " + result + ", float " + f);
        }
        System.out.println("NaN bits: " + Long.toString(Double.doubleToLongBits(Double.longBitsToDouble(0x7ff0000000000001L)), 16)
            + " " + Long.toString(Double.doubleToLongBits(Double.longBitsToDouble(0xfff8000000000123L)), 16) + " "
            + Integer.toHexString(Float.floatToIntBits(Float.intBitsToFloat(0xff800001))));
    }

    // The exact results the math library promises for these arguments.
    static void math() {
        double[] sines = {Math.sin(Math.PI), Math.cos(Math.PI), Math.tan(Math.PI / 4), Math.sin(1e22), Math.cos(Math.PI / 2),
            Math.tan(Math.PI / 2), Math.sin(0.0), Math.sin(-0.0), Math.cos(1e-9), Math.tan(1e-10), Math.sin(Double.NaN),
            Math.cos(Double.POSITIVE_INFINITY), Math.tan(Double.NEGATIVE_INFINITY)};
        StringBuffer sb = new StringBuffer("trigonometry:");
        for (int i = 0; i < sines.length; i++) {
            sb.append(' ').append(sines[i]);
        }
        System.out.println(sb);
        System.out.println("sqrt: " + Math.sqrt(-0.0) + " " + Math.sqrt(-1.0) + " " + Math.sqrt(Double.NEGATIVE_INFINITY) + " "
            + Math.sqrt(Double.POSITIVE_INFINITY) + " " + Math.sqrt(2.0) + " "
            + (Math.sqrt(Double.MIN_VALUE) == Double.longBitsToDouble(0x1e60000000000000L)) + " NaN bits "
            + Long.toString(Double.doubleToLongBits(Math.sqrt(-1.0)), 16));
        System.out.println("floor and ceil: " + Math.floor(-0.0) + " " + (Math.floor(1e16 + 2.0) == 1e16 + 2.0) + " "
            + Math.ceil(-0.3) + " " + Math.floor(-1e-300) + " " + Math.floor(0.5) + " " + Math.ceil(-0.5));
        System.out.println("min and max: " + Math.min(0.0f, -0.0f) + " " + Math.max(-0.0, 0.0) + " " + Math.min(Double.NaN, 1.0)
            + " " + Math.min(1.0, Double.NaN) + " " + Math.abs(Integer.MIN_VALUE) + " " + Math.abs(-0.0));
        System.out.println("conversions: " + (Math.toRadians(180.0) == Math.PI) + " " + Math.toDegrees(Math.PI));
    }

    public static void main(String[] args) {
        math();
        cases();
        searches();
        interning();
        numbers();
        decimalTexts();
    }
}
