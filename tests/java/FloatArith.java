// Single-precision arithmetic over edge values (signed zeros, subnormals, infinities, NaN).
// Results print as bit patterns, so this checks the arithmetic apart from decimal formatting.
public class FloatArith {
    static float[] values = {
        0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 3.0f, -3.0f, 0.1f, 1.0f / 3.0f, 1e38f, -1e38f, Float.MAX_VALUE,
        Float.MIN_VALUE, 1.17549435E-38f, 1.1754942E-38f, 1e-30f, 8388608.0f, 16777215.0f, 1234.5625f,
        Float.NaN, Float.POSITIVE_INFINITY, Float.NEGATIVE_INFINITY
    };

    static String bits(float f) {
        String s = Integer.toHexString(Float.floatToIntBits(f));
        while (s.length() < 8) {
            s = "0" + s;
        }
        return s;
    }

    static void pairs() {
        for (int i = 0; i < values.length; i++) {
            for (int j = 0; j < values.length; j++) {
                float a = values[i];
                float b = values[j];
                System.out.println(i + " " + j + ": + " + bits(a + b) + " - " + bits(a - b) + " * " + bits(a * b)
                    + " / " + bits(a / b) + " % " + bits(a % b));
            }
        }
    }

    static void unary() {
        for (int i = 0; i < values.length; i++) {
            float a = values[i];
            System.out.println("value " + i + " " + bits(a) + ": neg " + bits(-a) + " 0-a " + bits(0.0f - a)
                + " a*2 " + bits(a * 2.0f) + " a/2 " + bits(a / 2.0f) + " a+1 " + bits(a + 1.0f)
                + " a*a " + bits(a * a) + " a/3 " + bits(a / 3.0f) + " a%1 " + bits(a % 1.0f)
                + " 1/a " + bits(1.0f / a));
        }
    }

    static void show(String label, float v) {
        System.out.println(label + " = " + bits(v));
    }

    static void named() {
        float tenth = values[8];
        float min = Float.MIN_VALUE;
        show("0.1f + 0.2f", tenth + 0.2f);
        show("0.3f", 0.3f);
        show("MIN / 2", min / 2.0f);
        show("3 * MIN / 2", 3.0f * min / 2.0f);
        show("MAX + MAX", values[12] + values[12]);
        show("1 / -0.0f", 1.0f / values[1]);
        show("-5 % 3", -5.0f % values[6]);
        show("5 % -3", 5.0f % values[7]);
        show("1 % Inf", 1.0f % values[21]);
        show("Inf % 1", values[21] % 1.0f);
        show("1e38 % 3", values[10] % 3.0f);
        show("MAX % MIN", values[12] % min);
        show("-0 + -0", values[1] + values[1]);
        show("-0 - 0", values[1] - values[0]);
        show("Inf - Inf", values[21] - values[21]);
        show("0 * Inf", values[0] * values[21]);
        show("2^23 + 0.5", values[17] + 0.5f);
        show("2^23 + 1.5", values[17] + 1.5f);
        show("2^24 - 1 + 1", values[18] + 1.0f);
        show("2^24 - 1 + 2", values[18] + 2.0f);
        show("smallest normal - MIN", values[14] - min);
        show("largest subnormal * 2", values[15] * 2.0f);
        show("1e-30 * 1e-30", values[16] * values[16]);
        show("1e20 * 1e38 / 1e18", 1e20f * values[10] / 1e18f);
        float acc = 0.0f;
        for (int i = 0; i < 10; i++) {
            acc += 0.1f;
        }
        show("ten times 0.1f", acc);
        float prod = 1.0f;
        for (int i = 1; i <= 34; i++) {
            prod *= i;
        }
        show("34!", prod);
        show("35!", prod * 35.0f);
        float half = 1.0f;
        int steps = 0;
        while (half != 0.0f) {
            half /= 2.0f;
            steps++;
        }
        System.out.println("halvings of 1.0f until 0: " + steps);
    }

    static void mixedPrecision() {
        // float operands promoted to double, and double results narrowed back.
        for (int i = 0; i < values.length; i++) {
            float a = values[i];
            double widened = a;
            float narrowed = (float) (widened / 3.0);
            float direct = a / 3.0f;
            System.out.println("mixed " + i + ": (float)(a/3.0) " + bits(narrowed) + " a/3f " + bits(direct)
                + " a*0.1 " + Long.toString(Double.doubleToLongBits(a * 0.1)));
        }
    }

    public static void main(String[] args) {
        pairs();
        unary();
        named();
        mixedPrecision();
    }
}
