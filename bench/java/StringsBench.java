/**
 * Builds a text in a StringBuffer, appending words, ints and single characters; turns it into a
 * String and hashes it (h = 31 * h + c).
 */
public class StringsBench {
    static final int ROUNDS = 12000;
    static final int PIECES = 200;
    static final int WARMUP_ROUNDS = 1200;

    /** Keeps the warm-up run's result alive. */
    static long sink;

    static int run(int rounds) {
        int h = 0;
        for (int r = 0; r < rounds; r++) {
            StringBuffer b = new StringBuffer();
            for (int i = 0; i < PIECES; i++) {
                b.append("item");
                b.append((i - 100) * r);
                b.append(',');
            }
            String s = b.toString();
            int length = s.length();
            for (int i = 0; i < length; i++) {
                h = 31 * h + s.charAt(i);
            }
        }
        return h;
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
