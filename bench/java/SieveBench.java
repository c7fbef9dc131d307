/**
 * Sieve of Eratosthenes over a boolean array, repeated; the checksum sums the prime counts and
 * the largest prime found.
 */
public class SieveBench {
    static final int LIMIT = 200000;
    static final int ROUNDS = 280;
    static final int WARMUP_ROUNDS = 28;

    /** Keeps the warm-up run's result alive. */
    static long sink;

    static int sieve(boolean[] composite, int limit) {
        for (int i = 0; i <= limit; i++) {
            composite[i] = false;
        }
        int count = 0;
        int largest = 0;
        for (int i = 2; i <= limit; i++) {
            if (composite[i]) {
                continue;
            }
            count++;
            largest = i;
            for (int j = i + i; j <= limit; j += i) {
                composite[j] = true;
            }
        }
        return count + largest;
    }

    static int run(int rounds) {
        boolean[] composite = new boolean[LIMIT + 1];
        int sum = 0;
        for (int r = 0; r < rounds; r++) {
            sum += sieve(composite, LIMIT - r);
        }
        return sum;
    }

    public static void main(String[] args) {
        sink = run(WARMUP_ROUNDS);
        long start = System.currentTimeMillis();
        int checksum = run(ROUNDS);
        long ms = System.currentTimeMillis() - start;
        System.out.println("checksum " + checksum);
        System.out.println("ms " + ms);
    }
}
