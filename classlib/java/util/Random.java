package java.util;

/**
 * The 48-bit linear congruential generator with multiplier 0x5DEECE66D and
 * addend 11, so a given seed yields the platform's well-known sequence. No
 * operation locks.
 */
public class Random {
    private static final long MULTIPLIER = 0x5DEECE66DL;
    private static final long ADDEND = 11;
    private static final long MASK = (1L << 48) - 1;

    private long seed;

    public Random() {
        setSeed(System.currentTimeMillis());
    }

    public Random(long seed) {
        setSeed(seed);
    }

    public void setSeed(long seed) {
        this.seed = (seed ^ MULTIPLIER) & MASK;
    }

    // The top bits of the next 48-bit seed.
    protected int next(int bits) {
        seed = (seed * MULTIPLIER + ADDEND) & MASK;
        return (int) (seed >>> (48 - bits));
    }

    public int nextInt() {
        return next(32);
    }

    public long nextLong() {
        return ((long) next(32) << 32) + next(32);
    }

    // Uniform in [0, n); values of next(31) from the incomplete last block are drawn again.
    public int nextInt(int n) {
        if (n <= 0) {
            throw new IllegalArgumentException();
        }
        if ((n & -n) == n) {
            return (int) ((n * (long) next(31)) >> 31);
        }
        int bits;
        int val;
        do {
            bits = next(31);
            val = bits % n;
        } while (bits - val + (n - 1) < 0);
        return val;
    }

    public float nextFloat() {
        return next(24) / ((float) (1 << 24));
    }

    public double nextDouble() {
        return (((long) next(26) << 27) + next(27)) / (double) (1L << 53);
    }
}
