/**
 * Multiplies square int matrices held as arrays of rows, changing one element of the left factor
 * between rounds. The checksum hashes one element of every product and the whole of the last.
 */
public class MatrixBench {
    static final int SIZE = 100;
    static final int ROUNDS = 150;
    static final int WARMUP_ROUNDS = 15;

    /** Keeps the warm-up run's result alive. */
    static long sink;

    static void multiply(int[][] a, int[][] b, int[][] c, int n) {
        for (int i = 0; i < n; i++) {
            int[] ai = a[i];
            int[] ci = c[i];
            for (int j = 0; j < n; j++) {
                int sum = 0;
                for (int k = 0; k < n; k++) {
                    sum += ai[k] * b[k][j];
                }
                ci[j] = sum;
            }
        }
    }

    static int run(int rounds) {
        int n = SIZE;
        int[][] a = new int[n][n];
        int[][] b = new int[n][n];
        int[][] c = new int[n][n];
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) {
                a[i][j] = i * 7 + j * 3 + 1;
                b[i][j] = i - j * 5;
            }
        }
        int sum = 0;
        for (int r = 0; r < rounds; r++) {
            multiply(a, b, c, n);
            sum = sum * 31 + c[r % n][r * 7 % n];
            a[r % n][r * 3 % n] += r;
        }
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++) {
                sum = sum * 31 + c[i][j];
            }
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
