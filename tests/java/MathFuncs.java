// java.lang.Math of CLDC: abs, min and max with signed zeros and NaN, floor, ceil and sqrt
// (exact, so printed in full), and sin, cos, tan, toRadians and toDegrees, whose last bit may
// legitimately differ between libraries: those print exactly only where the result is exact
// and otherwise rounded to 12 significant digits or compared against identities.
public class MathFuncs {
    static double[] values = {0.0, -0.0, 0.3, -0.3, 0.5, -0.5, 1.0, -1.0, 1.5, -1.5, 2.5, -2.5, 1e-300, -1e-300,
        1e15 + 0.5, 1e16 + 2.0, -1e16, 4503599627370495.5, Double.MIN_VALUE, Double.MAX_VALUE, Double.NaN,
        Double.POSITIVE_INFINITY, Double.NEGATIVE_INFINITY, 2.0, 144.0, 1e-10, 12345.678};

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

    static String fbits(float f) {
        return hex(Float.floatToIntBits(f));
    }

    // Twelve significant digits as an integer mantissa and a decimal exponent.
    static String approx(double x) {
        if (x != x) {
            return "NaN";
        }
        if (x == 0) {
            return "0";
        }
        boolean negative = x < 0;
        double m = negative ? -x : x;
        int e = 0;
        while (m >= 1e12) {
            m /= 10;
            e++;
        }
        while (m < 1e11) {
            m *= 10;
            e--;
        }
        long digits = (long) Math.floor(m + 0.5);
        if (digits >= 1000000000000L) {
            digits /= 10;
            e++;
        }
        return (negative ? "-" : "") + digits + "e" + e;
    }

    static void absMinMax() {
        int[] ints = {0, 5, -5, Integer.MAX_VALUE, Integer.MIN_VALUE};
        for (int i = 0; i < ints.length; i++) {
            int a = ints[i];
            int b = ints[(i + 1) % ints.length];
            long la = a * 3000000000L;
            long lb = b * 3000000000L;
            System.out.println("int/long " + a + " " + b + ": abs " + Math.abs(a) + " min " + Math.min(a, b) + " max "
                + Math.max(a, b) + " labs " + Math.abs(la) + " lmin " + Math.min(la, lb) + " lmax " + Math.max(la, lb));
        }
        System.out.println("abs of MIN values " + Math.abs(Integer.MIN_VALUE) + " " + Math.abs(Long.MIN_VALUE));
        double[] ds = {0.0, -0.0, 1.0, -1.0, Double.NaN, Double.NEGATIVE_INFINITY};
        for (int i = 0; i < ds.length; i++) {
            StringBuffer sb = new StringBuffer("double " + bits(ds[i]) + ": abs " + bits(Math.abs(ds[i])));
            for (int j = 0; j < ds.length; j++) {
                sb.append(" | ").append(bits(Math.min(ds[i], ds[j]))).append(' ').append(bits(Math.max(ds[i], ds[j])));
            }
            System.out.println(sb);
        }
        float[] fs = {0.0f, -0.0f, 1.0f, Float.NaN, Float.POSITIVE_INFINITY};
        for (int i = 0; i < fs.length; i++) {
            StringBuffer sb = new StringBuffer("float " + fbits(fs[i]) + ": abs " + fbits(Math.abs(fs[i])));
            for (int j = 0; j < fs.length; j++) {
                sb.append(" | ").append(fbits(Math.min(fs[i], fs[j]))).append(' ').append(fbits(Math.max(fs[i], fs[j])));
            }
            System.out.println(sb);
        }
    }

    static void exactFunctions() {
        for (int i = 0; i < values.length; i++) {
            double x = values[i];
            System.out.println("x " + bits(x) + ": floor " + bits(Math.floor(x)) + " ceil " + bits(Math.ceil(x)) + " sqrt "
                + bits(Math.sqrt(x)));
        }
        System.out.println("sqrt text " + Math.sqrt(2.0) + " " + Math.sqrt(144.0) + " " + Math.sqrt(0.25) + " "
            + Math.sqrt(-1.0) + " " + Math.sqrt(-0.0) + " " + Math.sqrt(Double.POSITIVE_INFINITY));
        System.out.println("floor/ceil text " + Math.floor(-0.5) + " " + Math.ceil(-0.5) + " " + Math.floor(2.7) + " "
            + Math.ceil(2.1) + " " + Math.floor(-1e-300) + " " + Math.ceil(1e-300));
        double s = 0;
        for (int i = 1; i <= 1000; i++) {
            s += Math.sqrt(i);
        }
        System.out.println("sum of sqrt 1..1000 bits " + bits(s));
    }

    static void trigonometry() {
        System.out.println("exact: sin(0) " + Math.sin(0.0) + " sin(-0) " + Math.sin(-0.0) + " cos(0) " + Math.cos(0.0)
            + " tan(0) " + Math.tan(0.0) + " tan(-0) " + Math.tan(-0.0) + " cos(1e-9) " + Math.cos(1e-9)
            + " sin(1e-10) " + Math.sin(1e-10) + " tan(1e-10) " + Math.tan(1e-10));
        System.out.println("undefined: sin(NaN) " + Math.sin(Double.NaN) + " cos(Inf) " + Math.cos(Double.POSITIVE_INFINITY)
            + " tan(-Inf) " + Math.tan(Double.NEGATIVE_INFINITY) + " sin(-Inf) " + Math.sin(Double.NEGATIVE_INFINITY));
        double[] xs = {0.5, 1.0, -1.0, 2.0, 3.0, Math.PI / 6, Math.PI / 3, 0.7853981633974483, 10.0, -100.0, 1000.5,
            123456.789, 1e9};
        for (int i = 0; i < xs.length; i++) {
            double x = xs[i];
            double sn = Math.sin(x);
            double cs = Math.cos(x);
            double tn = Math.tan(x);
            double identity = sn * sn + cs * cs - 1.0;
            double ratio = tn * cs - sn;
            System.out.println("x " + approx(x) + ": sin " + approx(sn) + " cos " + approx(cs) + " tan " + approx(tn)
                + " identity ok " + (identity < 1e-15 && identity > -1e-15) + " tan ok "
                + (ratio < 1e-12 && ratio > -1e-12));
        }
        System.out.println("constants " + Math.PI + " " + Math.E);
        System.out.println("toRadians(180) == PI " + (Math.toRadians(180.0) == Math.PI) + ", toDegrees(PI) "
            + Math.toDegrees(Math.PI) + ", toRadians(0) " + Math.toRadians(0.0) + ", toDegrees(-0) "
            + Math.toDegrees(-0.0));
        double[] degrees = {30.0, 45.0, 90.0, -270.0, 1.0, 1000.0};
        for (int i = 0; i < degrees.length; i++) {
            double r = Math.toRadians(degrees[i]);
            System.out.println("degrees " + degrees[i] + ": radians " + approx(r) + " back " + approx(Math.toDegrees(r)));
        }
    }

    public static void main(String[] args) {
        absMinMax();
        exactFunctions();
        trigonometry();
    }
}
