// Every primitive conversion: integer narrowing and widening, integer to floating point with
// rounding, floating point to integer with truncation and saturation, and float <-> double.
public class Conversions {
    static int[] ints = {0, 1, -1, 127, 128, -128, -129, 255, 256, 32767, 32768, -32768, -32769, 65535, 65536,
        0x12345678, 16777216, 16777217, 16777219, 0x7fffffbf, 0x7fffffc0, Integer.MAX_VALUE, Integer.MIN_VALUE};
    static long[] longs = {0L, 1L, -1L, 0xffffffffL, 0x100000000L, 0x1ffffffffL, 0x80000000L, -0x80000001L,
        9007199254740993L, 9007199254740995L, 0x20000000000001L, 16777217L, Long.MAX_VALUE, Long.MIN_VALUE,
        0x7ffffffffffffdffL, 0x7ffffffffffffe00L, 123456789012345678L};
    static double[] doubles = {0.0, -0.0, 0.5, -0.5, 0.9999999999999999, 1.5, -1.5, 2.5, -2.5, 127.9, -128.9,
        2147483647.0, 2147483647.5, 2147483648.0, -2147483648.0, -2147483648.9, -2147483649.0, 1e10, -1e10,
        4294967296.5, 9.3e18, 9.223372036854775807E18, -9.223372036854775808E18, 1e19, -1e19, 1e300,
        Double.MIN_VALUE, Double.MAX_VALUE, 123456789.987, -65535.75, Double.NaN, Double.POSITIVE_INFINITY,
        Double.NEGATIVE_INFINITY, 1e39, 1e-46, -1e-46, 1e-40, 1.0000000596046448, 1.0000001788139343,
        3.4028235677973366E38, 3.4028235677973362E38};
    static float[] floats = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, 127.9f, -128.9f, 2.14748365E9f,
        -2.14748365E9f, 2.1474835E9f, 1e10f, -1e10f, 9.223372E18f, 9.3e18f, -9.3e18f, 1e19f, Float.MIN_VALUE,
        Float.MAX_VALUE, 0.1f, 16777216f, Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY};

    static String hex(int v) {
        String s = Integer.toHexString(v);
        while (s.length() < 8) {
            s = "0" + s;
        }
        return s;
    }

    static String fbits(float f) {
        return hex(Float.floatToIntBits(f));
    }

    static String dbits(double d) {
        long b = Double.doubleToLongBits(d);
        return hex((int) (b >>> 32)) + hex((int) b);
    }

    static void fromInt() {
        for (int i = 0; i < ints.length; i++) {
            int v = ints[i];
            byte b = (byte) v;
            short s = (short) v;
            char c = (char) v;
            long l = v;
            float f = v;
            double d = v;
            System.out.println("int " + v + ": byte " + b + " short " + s + " char " + (int) c + " long " + l
                + " float " + fbits(f) + " double " + dbits(d));
        }
    }

    static void fromLong() {
        for (int i = 0; i < longs.length; i++) {
            long v = longs[i];
            int n = (int) v;
            byte b = (byte) v;
            char c = (char) v;
            short s = (short) v;
            float f = v;
            double d = v;
            System.out.println("long " + v + ": int " + n + " byte " + b + " char " + (int) c + " short " + s
                + " float " + fbits(f) + " double " + dbits(d));
        }
    }

    static void fromDouble() {
        for (int i = 0; i < doubles.length; i++) {
            double v = doubles[i];
            int n = (int) v;
            long l = (long) v;
            float f = (float) v;
            byte b = (byte) v;
            char c = (char) v;
            short s = (short) v;
            System.out.println("double " + dbits(v) + ": int " + n + " long " + l + " float " + fbits(f)
                + " byte " + b + " char " + (int) c + " short " + s);
        }
    }

    static void fromFloat() {
        for (int i = 0; i < floats.length; i++) {
            float v = floats[i];
            int n = (int) v;
            long l = (long) v;
            double d = v;
            byte b = (byte) v;
            char c = (char) v;
            System.out.println("float " + fbits(v) + ": int " + n + " long " + l + " double " + dbits(d)
                + " byte " + b + " char " + (int) c);
        }
    }

    static void chars() {
        char c = 'A';
        int code = c;
        char back = (char) (code + 1);
        System.out.println("char 'A' " + code + ", next " + back + ", 'a' - 'A' " + ('a' - 'A'));
        char max = 0xffff;
        max++;
        System.out.println("char 0xffff + 1 " + (int) max);
        char fromNeg = (char) -1;
        System.out.println("(char) -1 " + (int) fromNeg + ", (short) (char) -1 " + (short) fromNeg
            + ", (byte) 0x1ff " + (byte) 0x1ff);
        char digit = '7';
        int value = digit - '0';
        char shifted = (char) (digit + 10);
        System.out.println("digit " + value + ", shifted " + shifted + ", (char) 66.9 " + (char) 66.9);
        String s = "";
        for (char x = 'a'; x <= 'e'; x++) {
            s = s + x;
        }
        System.out.println("char loop " + s);
    }

    static void compoundNarrowing() {
        byte b = 127;
        b++;
        byte b2 = 10;
        b2 += 300;
        byte b3 = -128;
        b3--;
        short s = 32767;
        s += 1;
        short s2 = 1000;
        s2 *= 1000;
        char c = 'z';
        c += 1;
        int i = 10;
        i += 2.7;
        int j = 100;
        j *= 1.5;
        long l = 10;
        l /= 0.3;
        int k = 1;
        k += Long.MAX_VALUE;
        float f = 1.0f;
        f += 0.1;
        System.out.println("byte 127++ " + b + ", byte 10 += 300 " + b2 + ", byte -128-- " + b3);
        System.out.println("short 32767 += 1 " + s + ", short 1000 *= 1000 " + s2 + ", char 'z' += 1 " + (int) c);
        System.out.println("int 10 += 2.7 " + i + ", int 100 *= 1.5 " + j + ", long 10 /= 0.3 " + l
            + ", int 1 += Long.MAX " + k + ", float 1 += 0.1 " + fbits(f));
    }

    static long widen(int x) {
        return x;
    }

    static double widen(long x) {
        return x;
    }

    static void methodWidening() {
        byte b = -5;
        short s = -300;
        char c = 'q';
        System.out.println("widening in calls: " + widen(b) + " " + widen(s) + " " + widen(c) + " "
            + dbits(widen(Long.MIN_VALUE)));
    }

    public static void main(String[] args) {
        fromInt();
        fromLong();
        fromDouble();
        fromFloat();
        chars();
        compoundNarrowing();
        methodWidening();
    }
}
