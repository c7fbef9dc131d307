/**
 * 64-bit arithmetic: a linear congruential generator whose states go through a
 * multiply-xorshift mixer into an accumulator, with a long division every eighth step.
 */
public class LongsBench {
    static final int STEPS = 8000000;
    static final int WARMUP_STEPS = 800000;

    /** Keeps the warm-up run's result alive. */
    static long sink;

    static long run(int steps) {
        long x = 0x0123456789ABCDEFL;
        long acc = 0;
        for (int i = 0; i < steps; i++) {
            x = x * 6364136223846793005L + 1442695040888963407L;
            long z = x;
            z = (z ^ (z >>> 30)) * 0xBF58476D1CE4E5B9L;
            z = (z ^ (z >>> 27)) * 0x94D049BB133111EBL;
            z ^= z >>> 31;
            acc += z;
            if ((i & 7) == 0) {
                acc += z / ((x >>> 40) | 1);
            }
        }
        return acc;
    }

    public static void main(String[] args) {
        sink = run(WARMUP_STEPS);
        long start = System.currentTimeMillis();
        long checksum = run(STEPS);
        long ms = System.currentTimeMillis() - start;
        System.out.println("checksum " + checksum);
        System.out.println("ms " + ms);
    }
}
