// Decimal text of double and float values (Double.toString, Float.toString, string
// concatenation) and the parsing of decimal text, plus the wrapper classes' bit views and tests.
// The printed values are ones whose shortest round-trip text is unambiguous.
public class DoubleText {
    static double[] doubles = {
        0.0, -0.0, 1.0, -1.0, 0.5, 0.25, 0.125, 0.1, 0.2, 0.3, 0.7, 1.0 / 3.0, 2.0 / 3.0, 100.0, 123.456,
        1e7, 9999999.0, 12345678.9, 0.001, 0.0009, 1e-4, 1.5e-5, 1e21, 1e22, 1.7976931348623157E308,
        4.9E-324, 2.2250738585072014E-308, 3.141592653589793, 2.718281828459045, 1234567.0, 1.0E-300, 4.35,
        100.5, -123.456e-10, 65536.0, 4294967296.0, 9.007199254740992E15, 1.0E16, 0.30000000000000004,
        5e-324 * 3, 1.1, 2.5e-3, 6.02214076e23, 299792458.0, -1.0E-7
    };
    static float[] floats = {
        0.0f, -0.0f, 1.0f, 0.1f, 1.0f / 3.0f, 16777215f, 16777216f, 3.4028235E38f, 1.4E-45f, 3.14159f, 1e10f,
        1e-10f, 123.456f, 0.001f, 1e-4f, 0.5f, 100.0f, 2.5f, 9999999.0f, 1e7f, -7.25f
    };

    static String hex(int v) {
        String s = Integer.toHexString(v);
        while (s.length() < 8) {
            s = "0" + s;
        }
        return s;
    }

    static String dbits(double d) {
        long b = Double.doubleToLongBits(d);
        return hex((int) (b >>> 32)) + hex((int) b);
    }

    static void printing() {
        for (int i = 0; i < doubles.length; i++) {
            double d = doubles[i];
            System.out.println("double " + dbits(d) + " " + Double.toString(d) + " " + d + " " + String.valueOf(d));
        }
        for (int i = 0; i < floats.length; i++) {
            float f = floats[i];
            System.out.println("float " + hex(Float.floatToIntBits(f)) + " " + Float.toString(f) + " " + f);
        }
        System.out.println("special " + Double.NaN + " " + Double.POSITIVE_INFINITY + " " + Double.NEGATIVE_INFINITY
            + " " + Float.NaN + " " + Float.POSITIVE_INFINITY + " " + Float.NEGATIVE_INFINITY);
        StringBuffer sb = new StringBuffer();
        sb.append(1.5).append(' ').append(-0.0f).append(' ').append(1e-5);
        System.out.println("buffer " + sb);
        System.out.println("println(double) follows:");
        System.out.println(0.1);
        System.out.println(1e100);
        System.out.println(-2.5f);
    }

    static void parse(String s) {
        String d;
        String f;
        try {
            d = dbits(Double.parseDouble(s));
        } catch (NumberFormatException e) {
            d = "NumberFormatException";
        }
        try {
            f = hex(Float.floatToIntBits(Float.parseFloat(s)));
        } catch (NumberFormatException e) {
            f = "NumberFormatException";
        }
        System.out.println("parse [" + s + "]: double " + d + " float " + f);
    }

    static void parsing() {
        String[] texts = {
            "0", "-0", "1", "1.5", "-2.25", "  3.0  ", "1E+2", "1e-2", "1.5d", "2.5f", "2.5D", "2.5F", "0.1",
            "123456789012345678901234567890", "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
            "1.7976931348623157e308", "1.7976931348623159e308", "1e400", "-1e400", "1e-400", "000123.4500",
            "1.", ".5", "-.5", "3.4028235e38", "3.4028236e38", "7.0e-46", "7.1e-46", "1.17549435E-38",
            "16777217", "9007199254740993", "0.30000000000000004", "2.2250738585072011e-308",
            "", "-", "1..2", "abc", "1e5x", "--1", "0x10", "1,5"
        };
        for (int i = 0; i < texts.length; i++) {
            parse(texts[i]);
        }
        String nul = null;
        try {
            Double.parseDouble(nul);
            System.out.println("parse null: no exception");
        } catch (NullPointerException e) {
            System.out.println("parse null: NullPointerException");
        }
        Double v = Double.valueOf("-12.5");
        Float w = Float.valueOf("0.75");
        System.out.println("valueOf " + v.doubleValue() + " " + w.floatValue() + " " + v + " " + w);
    }

    static void wrappers() {
        Double a = new Double(0.0);
        Double b = new Double(-0.0);
        Double n1 = new Double(Double.NaN);
        Double n2 = new Double(0.0 / zero());
        System.out.println("Double equals: 0/-0 " + a.equals(b) + " NaN/NaN " + n1.equals(n2) + " 0/0 "
            + a.equals(new Double(0.0)) + " Double/Float " + a.equals(new Float(0.0f)) + " null " + a.equals(null));
        System.out.println("== on values: 0 == -0 " + (a.doubleValue() == b.doubleValue()) + " NaN == NaN "
            + (n1.doubleValue() == n2.doubleValue()));
        System.out.println("isNaN " + n1.isNaN() + " " + Double.isNaN(1.0) + " isInfinite "
            + Double.isInfinite(Double.NEGATIVE_INFINITY) + " " + new Double(Double.MAX_VALUE).isInfinite());
        Double big = new Double(1e10);
        Double neg = new Double(-3.99);
        System.out.println("Double values: int " + big.intValue() + " long " + big.longValue() + " short "
            + big.shortValue() + " byte " + big.byteValue() + " float " + big.floatValue() + " neg int "
            + neg.intValue() + " neg byte " + neg.byteValue());
        Float f = new Float(3.75f);
        Float fd = new Float(0.1);
        System.out.println("Float values: int " + f.intValue() + " long " + f.longValue() + " double "
            + f.doubleValue() + " from double " + hex(Float.floatToIntBits(fd.floatValue())) + " equals "
            + f.equals(new Float(3.75f)) + " NaN equals " + new Float(Float.NaN).equals(new Float(Float.NaN)));
        long payloadNaN = 0x7ff0000000000001L;
        long negNaN = 0xfff8000000000123L;
        System.out.println("doubleToLongBits of NaNs: " + dbits(Double.longBitsToDouble(payloadNaN)) + " "
            + dbits(Double.longBitsToDouble(negNaN)) + " isNaN " + Double.isNaN(Double.longBitsToDouble(payloadNaN)));
        System.out.println("floatToIntBits of NaNs: " + hex(Float.floatToIntBits(Float.intBitsToFloat(0x7f800001)))
            + " " + hex(Float.floatToIntBits(Float.intBitsToFloat(0xffc00123))));
        System.out.println("bit round trip: " + Double.longBitsToDouble(0x400921fb54442d18L) + " "
            + Float.intBitsToFloat(0x40490fdb) + " " + dbits(Double.longBitsToDouble(0x8000000000000000L)));
        System.out.println("constants: " + Double.MAX_VALUE + " " + Double.MIN_VALUE + " " + Float.MAX_VALUE + " "
            + Float.MIN_VALUE);
    }

    static double zero() {
        return 0.0;
    }

    public static void main(String[] args) {
        printing();
        parsing();
        wrappers();
    }
}
