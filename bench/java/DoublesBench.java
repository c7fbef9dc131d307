/**
 * Double arithmetic: the Mandelbrot set on a grid, escape radius 2. The checksum mixes the total
 * iteration count with the bits of the sum of the last real parts, so any difference in rounding
 * shows.
 */
public class DoublesBench {
    static final int WIDTH = 320;
    static final int HEIGHT = 240;
    static final int MAX_ITERATIONS = 50;
    static final int WARMUP_SIZE = 100;

    /** Keeps the warm-up run's result alive. */
    static long sink;

    static long run(int width, int height) {
        long iterations = 0;
        double sum = 0.0;
        for (int y = 0; y < height; y++) {
            double ci = y * 2.0 / height - 1.0;
            for (int x = 0; x < width; x++) {
                double cr = x * 3.0 / width - 2.0;
                double zr = 0.0;
                double zi = 0.0;
                int k = 0;
                while (k < MAX_ITERATIONS && zr * zr + zi * zi <= 4.0) {
                    double t = zr * zr - zi * zi + cr;
                    zi = 2.0 * zr * zi + ci;
                    zr = t;
                    k++;
                }
                iterations += k;
                sum += zr;
            }
        }
        return Double.doubleToLongBits(sum) ^ iterations;
    }

    public static void main(String[] args) {
        sink = run(WARMUP_SIZE, WARMUP_SIZE);
        long start = System.currentTimeMillis();
        long checksum = run(WIDTH, HEIGHT);
        long ms = System.currentTimeMillis() - start;
        System.out.println("checksum " + checksum);
        System.out.println("ms " + ms);
    }
}
