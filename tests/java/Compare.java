// Comparisons of int, long, float, double and reference values, as branches and as values.
// Each pair prints one flag per relation (< <= > >= == !=) and the negated forms, which compile
// to the other NaN-handling compare instruction.
public class Compare {
    static int[] ints = {0, 1, -1, 2, Integer.MAX_VALUE, Integer.MIN_VALUE, Integer.MIN_VALUE + 1, 0x10000};
    static long[] longs = {0L, 1L, -1L, 0xffffffffL, 0x100000000L, -0x100000000L, Long.MAX_VALUE,
        Long.MIN_VALUE, 0x80000000L, -0x80000000L};
    static float[] floats = {0.0f, -0.0f, 1.0f, -1.0f, Float.NaN, Float.POSITIVE_INFINITY,
        Float.NEGATIVE_INFINITY, Float.MIN_VALUE, Float.MAX_VALUE, 1.0000001f};
    static double[] doubles = {0.0, -0.0, 1.0, -1.0, Double.NaN, Double.POSITIVE_INFINITY,
        Double.NEGATIVE_INFINITY, Double.MIN_VALUE, Double.MAX_VALUE, 1.0000000000000002};

    static char f(boolean b) {
        return b ? '1' : '0';
    }

    static String ints(int a, int b) {
        StringBuffer s = new StringBuffer();
        s.append(f(a < b)).append(f(a <= b)).append(f(a > b)).append(f(a >= b)).append(f(a == b)).append(f(a != b));
        s.append(' ');
        if (a < b) s.append('L'); else s.append('-');
        if (a <= b) s.append('l'); else s.append('-');
        if (a > b) s.append('G'); else s.append('-');
        if (a >= b) s.append('g'); else s.append('-');
        if (a == b) s.append('E'); else s.append('-');
        if (a != b) s.append('N'); else s.append('-');
        return s.toString();
    }

    static String longs(long a, long b) {
        StringBuffer s = new StringBuffer();
        s.append(f(a < b)).append(f(a <= b)).append(f(a > b)).append(f(a >= b)).append(f(a == b)).append(f(a != b));
        return s.toString();
    }

    static String floats(float a, float b) {
        StringBuffer s = new StringBuffer();
        s.append(f(a < b)).append(f(a <= b)).append(f(a > b)).append(f(a >= b)).append(f(a == b)).append(f(a != b));
        s.append(' ');
        s.append(f(!(a < b))).append(f(!(a <= b))).append(f(!(a > b))).append(f(!(a >= b)));
        return s.toString();
    }

    static String doubles(double a, double b) {
        StringBuffer s = new StringBuffer();
        s.append(f(a < b)).append(f(a <= b)).append(f(a > b)).append(f(a >= b)).append(f(a == b)).append(f(a != b));
        s.append(' ');
        s.append(f(!(a < b))).append(f(!(a <= b))).append(f(!(a > b))).append(f(!(a >= b)));
        return s.toString();
    }

    static void againstZeroAndConstants() {
        for (int i = 0; i < ints.length; i++) {
            int a = ints[i];
            System.out.println("int " + a + " vs 0: " + f(a < 0) + f(a <= 0) + f(a > 0) + f(a >= 0) + f(a == 0)
                + f(a != 0) + " vs 255: " + f(a < 255) + f(a >= 255) + f(a == 255) + " vs -256: " + f(a > -256)
                + f(a == -256) + " vs 0x12345: " + f(a < 0x12345));
        }
        for (int i = 0; i < longs.length; i++) {
            long a = longs[i];
            System.out.println("long " + a + " vs 0: " + f(a < 0L) + f(a <= 0L) + f(a > 0L) + f(a >= 0L)
                + f(a == 0L) + f(a != 0L) + " vs 0xffffffff: " + f(a < 0xffffffffL) + f(a == 0xffffffffL));
        }
        for (int i = 0; i < doubles.length; i++) {
            double a = doubles[i];
            System.out.println("double " + i + " vs 0: " + f(a < 0.0) + f(a <= 0.0) + f(a > 0.0) + f(a >= 0.0)
                + f(a == 0.0) + f(a != 0.0) + " self: " + f(a == a) + f(a != a));
        }
    }

    static void references() {
        Object a = new Object();
        Object b = new Object();
        Object n = null;
        String s1 = "text";
        String s2 = new String("text");
        System.out.println("refs: a==a " + (a == a) + " a==b " + (a == b) + " a!=b " + (a != b) + " n==null "
            + (n == null) + " a==null " + (a == null) + " n!=null " + (n != null));
        System.out.println("strings: literal==copy " + (s1 == s2) + " equals " + s1.equals(s2)
            + " literal==intern " + (s1 == s2.intern()));
    }

    public static void main(String[] args) {
        for (int i = 0; i < ints.length; i++) {
            for (int j = 0; j < ints.length; j++) {
                System.out.println("int " + ints[i] + " " + ints[j] + ": " + ints(ints[i], ints[j]));
            }
        }
        for (int i = 0; i < longs.length; i++) {
            for (int j = 0; j < longs.length; j++) {
                System.out.println("long " + longs[i] + " " + longs[j] + ": " + longs(longs[i], longs[j]));
            }
        }
        for (int i = 0; i < floats.length; i++) {
            for (int j = 0; j < floats.length; j++) {
                System.out.println("float " + i + " " + j + ": " + floats(floats[i], floats[j]));
            }
        }
        for (int i = 0; i < doubles.length; i++) {
            for (int j = 0; j < doubles.length; j++) {
                System.out.println("double " + i + " " + j + ": " + doubles(doubles[i], doubles[j]));
            }
        }
        againstZeroAndConstants();
        references();
    }
}
