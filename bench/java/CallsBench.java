/**
 * A hot loop of calls: a static method, a virtual method with two overriding classes and an
 * interface method with two implementing classes, the receivers alternating so every call site
 * sees both targets.
 */
public class CallsBench {
    static final int CALLS = 15000000;
    static final int WARMUP_CALLS = 1500000;

    /** Keeps the warm-up run's result alive. */
    static long sink;

    static int mix(int x, int i) {
        return x * 31 + i;
    }

    static class Base {
        final int d;

        Base(int d) {
            this.d = d;
        }

        int step(int x) {
            return x + d;
        }
    }

    static class Twice extends Base {
        Twice(int d) {
            super(d);
        }

        int step(int x) {
            return x + 2 * d;
        }
    }

    interface Op {
        int apply(int x);
    }

    static class Triple implements Op {
        public int apply(int x) {
            return x * 3 + 1;
        }
    }

    static class Fold implements Op {
        public int apply(int x) {
            return x ^ (x >>> 7);
        }
    }

    static int run(int calls) {
        Base[] bases = { new Base(1), new Twice(3) };
        Op[] ops = { new Triple(), new Fold() };
        int x = 0;
        for (int i = 0; i < calls; i++) {
            x = mix(x, i);
            x = bases[i & 1].step(x);
            x = ops[(i >> 1) & 1].apply(x);
        }
        return x;
    }

    public static void main(String[] args) {
        sink = run(WARMUP_CALLS);
        long start = System.currentTimeMillis();
        int checksum = run(CALLS);
        long ms = System.currentTimeMillis() - start;
        System.out.println("checksum " + checksum);
        System.out.println("ms " + ms);
    }
}
