// Double-precision arithmetic over edge values (signed zeros, subnormals, infinities, NaN).
// Results print as bit patterns, so this checks the arithmetic apart from decimal formatting.
public class DoubleArith {
    static double[] values = {
        0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 3.0, -3.0, 0.1, 1.0 / 3.0, 1e308, -1e308, Double.MAX_VALUE,
        Double.MIN_VALUE, 2.2250738585072014E-308, 2.225073858507201E-308, 1e-300, 4503599627370496.0,
        9007199254740991.0, 123456789.125, Double.NaN, Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY
    };

    static String hex(int v) {
        String s = Integer.toHexString(v);
        while (s.length() < 8) {
            s = "0" + s;
        }
        return s;
    }

    static String bits(double d) {
        long b = Double.doubleToLongBits(d);
        return hex((int) (b >>> 32)) + hex((int) b);
    }

    static void pairs() {
        for (int i = 0; i < values.length; i++) {
            for (int j = 0; j < values.length; j++) {
                double a = values[i];
                double b = values[j];
                System.out.println(i + " " + j + ": + " + bits(a + b) + " - " + bits(a - b) + " * " + bits(a * b)
                    + " / " + bits(a / b) + " % " + bits(a % b));
            }
        }
    }

    static void unary() {
        for (int i = 0; i < values.length; i++) {
            double a = values[i];
            System.out.println("value " + i + " " + bits(a) + ": neg " + bits(-a) + " 0-a " + bits(0.0 - a)
                + " a*2 " + bits(a * 2.0) + " a/2 " + bits(a / 2.0) + " a+1 " + bits(a + 1.0)
                + " a*a " + bits(a * a) + " a/3 " + bits(a / 3.0) + " a%1 " + bits(a % 1.0)
                + " 1/a " + bits(1.0 / a));
        }
    }

    static double d(String s) {
        return Double.parseDouble(s);
    }

    static void show(String label, double v) {
        System.out.println(label + " = " + bits(v));
    }

    static void named() {
        double tenth = values[8];
        double min = Double.MIN_VALUE;
        show("0.1 + 0.2", tenth + 0.2);
        show("0.3", 0.3);
        show("1 / 3", values[2] / 3.0);
        show("MIN / 2", min / 2.0);
        show("3 * MIN / 2", 3.0 * min / 2.0);
        show("MIN * 0.5 * 2", min * 0.5 * 2.0);
        show("MAX + MAX", Double.MAX_VALUE + values[12]);
        show("MAX * 2 / 2", values[12] * 2.0 / 2.0);
        show("1 / -0.0", 1.0 / values[1]);
        show("-5 % 3", -5.0 % values[6]);
        show("5 % -3", 5.0 % values[7]);
        show("1 % Inf", 1.0 % Double.POSITIVE_INFINITY);
        show("Inf % 1", values[21] % 1.0);
        show("-0.0 % 1", values[1] % 1.0);
        show("1e308 % 3", values[10] % 3.0);
        show("MAX % MIN", values[12] % min);
        show("1e300 % 1e-300", d("1e300") % values[16]);
        show("5.5 % 0.25", d("5.5") % 0.25);
        show("-0.0 + -0.0", values[1] + values[1]);
        show("-0.0 + 0.0", values[1] + values[0]);
        show("-0.0 - 0.0", values[1] - values[0]);
        show("0.0 - 0.0", values[0] - values[0]);
        show("1 - 1", values[2] - values[2]);
        show("Inf - Inf", values[21] - values[21]);
        show("Inf + -Inf", values[21] + values[22]);
        show("0 * Inf", values[0] * values[21]);
        show("-0 * 5", values[1] * 5.0);
        show("Inf / Inf", values[21] / values[21]);
        show("0 / 0", values[0] / values[0]);
        show("2^52 + 0.5", values[17] + 0.5);
        show("2^52 + 1.5", values[17] + 1.5);
        show("2^53 - 1 + 1", values[18] + 1.0);
        show("2^53 - 1 + 2", values[18] + 2.0);
        show("1 + 2^-53", 1.0 + d("1.1102230246251565E-16"));
        show("1 + 2^-52", 1.0 + d("2.220446049250313E-16"));
        show("smallest normal - MIN", values[14] - min);
        show("smallest normal / 2", values[14] / 2.0);
        show("largest subnormal * 2", values[15] * 2.0);
        show("1e-300 * 1e-300", values[16] * values[16]);
        show("1e-300 / 1e300", values[16] / d("1e300"));
        show("1e200 * 1e200", d("1e200") * d("1e200"));
        show("sqrt2 * sqrt2", d("1.4142135623730951") * d("1.4142135623730951"));
        show("10 / 4", d("10") / 4.0);
        show("123456789.125 * 1000", values[19] * 1000.0);
        double acc = 0.0;
        for (int i = 0; i < 10; i++) {
            acc += 0.1;
        }
        show("ten times 0.1", acc);
        double prod = 1.0;
        for (int i = 1; i <= 170; i++) {
            prod *= i;
        }
        show("170!", prod);
        show("171!", prod * 171.0);
        double half = 1.0;
        int steps = 0;
        while (half != 0.0) {
            half /= 2.0;
            steps++;
        }
        System.out.println("halvings of 1.0 until 0: " + steps);
    }

    static void mixedWithInts() {
        int[] ints = {0, 1, -1, 7, Integer.MAX_VALUE, Integer.MIN_VALUE};
        for (int i = 0; i < ints.length; i++) {
            int n = ints[i];
            long l = n * 1000000007L;
            System.out.println("int " + n + ": n*0.5 " + bits(n * 0.5) + " n/3.0 " + bits(n / 3.0) + " l/3.0 "
                + bits(l / 3.0) + " n+0.1 " + bits(n + 0.1));
        }
    }

    public static void main(String[] args) {
        pairs();
        unary();
        named();
        mixedWithInts();
    }
}
