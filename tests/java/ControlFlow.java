// Loops, labelled break and continue, short-circuit operators with side effects, conditional
// expressions and boolean operators.
public class ControlFlow {
    static StringBuffer trace = new StringBuffer();

    static boolean t(String name) {
        trace.append(name);
        return true;
    }

    static boolean f(String name) {
        trace.append(name);
        return false;
    }

    static String take() {
        String s = trace.toString();
        trace.setLength(0);
        return s;
    }

    static void shortCircuit() {
        boolean r;
        r = f("a") && t("b");
        System.out.println("f&&t " + r + " " + take());
        r = t("a") && f("b") && t("c");
        System.out.println("t&&f&&t " + r + " " + take());
        r = t("a") || t("b");
        System.out.println("t||t " + r + " " + take());
        r = f("a") || f("b") || t("c") || t("d");
        System.out.println("f||f||t||t " + r + " " + take());
        r = f("a") & t("b");
        System.out.println("f&t " + r + " " + take());
        r = t("a") | f("b");
        System.out.println("t|f " + r + " " + take());
        r = t("a") ^ t("b");
        System.out.println("t^t " + r + " " + take());
        r = (f("a") || t("b")) && (t("c") && !f("d"));
        System.out.println("mixed " + r + " " + take());
        if (f("x") || (t("y") && f("z"))) {
            System.out.println("branch taken " + take());
        } else {
            System.out.println("branch not taken " + take());
        }
    }

    static int classify(int x) {
        return x < 0 ? -1 : x == 0 ? 0 : x < 10 ? 1 : x < 100 ? 2 : 3;
    }

    static void conditionals() {
        int[] xs = {-5, 0, 7, 42, 1000};
        for (int i = 0; i < xs.length; i++) {
            int x = xs[i];
            long l = x > 5 ? 1L << 40 : -1L;
            double d = x != 0 ? 1.5 : -0.5;
            String s = x % 2 == 0 ? "even" : "odd";
            Object o = x > 10 ? (Object) "big" : (Object) new Integer(x);
            System.out.println("cond " + x + ": " + classify(x) + " " + l + " " + d + " " + s + " " + o);
        }
    }

    static void loops() {
        int sum = 0;
        for (int i = 0; i < 1000000; i++) {
            sum += i ^ (i >> 3);
        }
        System.out.println("for sum " + sum);
        int n = 27;
        int steps = 0;
        while (n != 1) {
            n = (n & 1) == 0 ? n / 2 : 3 * n + 1;
            steps++;
        }
        System.out.println("collatz 27 steps " + steps);
        int k = 0;
        do {
            k += 3;
        } while (k < 100);
        System.out.println("do-while " + k);
        int zero = 0;
        do {
            zero++;
        } while (false);
        System.out.println("do-while once " + zero);
        long lsum = 0;
        for (long i = -5; i <= 5; i++) {
            lsum += i * i * i;
        }
        System.out.println("long loop " + lsum);
        double dsum = 0;
        for (double x = 0; x < 1; x += 0.125) {
            dsum += x;
        }
        System.out.println("double loop " + dsum);
        int count = 0;
        for (int i = 10; i-- > 0;) {
            count += i;
        }
        System.out.println("post-decrement loop " + count);
    }

    static void labelled() {
        StringBuffer sb = new StringBuffer();
        outer:
        for (int i = 0; i < 5; i++) {
            for (int j = 0; j < 5; j++) {
                if (j == 3) {
                    continue outer;
                }
                if (i == 3) {
                    break outer;
                }
                sb.append(i).append(j).append(' ');
            }
        }
        System.out.println("labelled " + sb);
        sb.setLength(0);
        int i = 0;
        block:
        {
            while (true) {
                i++;
                if (i > 4) {
                    break block;
                }
                sb.append(i);
            }
        }
        System.out.println("break block " + sb + " i=" + i);
        sb.setLength(0);
        for (int a = 0; a < 4; a++) {
            switch (a) {
                case 1:
                    continue;
                case 2:
                    sb.append("two ");
                    break;
                default:
                    sb.append(a).append(' ');
            }
            sb.append("| ");
        }
        System.out.println("switch in loop " + sb);
    }

    static int nestedReturn(int x) {
        for (int i = 0; i < 10; i++) {
            for (int j = 0; j < 10; j++) {
                if (i * j == x) {
                    return i * 100 + j;
                }
            }
        }
        return -1;
    }

    static void primes() {
        boolean[] composite = new boolean[1000];
        int count = 0;
        int last = 0;
        for (int i = 2; i < composite.length; i++) {
            if (!composite[i]) {
                count++;
                last = i;
                for (int j = i * i; j < composite.length; j += i) {
                    composite[j] = true;
                }
            }
        }
        System.out.println("primes below 1000: " + count + ", largest " + last);
    }

    public static void main(String[] args) {
        shortCircuit();
        conditionals();
        loops();
        labelled();
        System.out.println("nested return 12 -> " + nestedReturn(12) + ", 97 -> " + nestedReturn(97));
        primes();
    }
}
