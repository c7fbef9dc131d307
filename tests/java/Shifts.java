// Shifts of int and long values by variable and constant counts, including counts that the
// bytecode masks (32, 64, negative), and shifts of narrow types after promotion.
public class Shifts {
    static int[] ints = {1, -1, 0x12345678, Integer.MIN_VALUE, Integer.MAX_VALUE, 0x80000001, 0xff, 0};
    static int[] intCounts = {0, 1, 4, 15, 16, 31, 32, 33, 63, 64, 65, -1, -31, -32, -33, 100,
        Integer.MIN_VALUE, Integer.MAX_VALUE};
    static long[] longs = {1L, -1L, 0x123456789abcdef0L, Long.MIN_VALUE, Long.MAX_VALUE, 0x80000000L,
        0xffffffffL, 0x100000000L, 0L};
    static int[] longCounts = {0, 1, 4, 31, 32, 33, 47, 63, 64, 65, 95, 96, -1, -31, -32, -33, -63, -64, -65,
        127, Integer.MIN_VALUE, Integer.MAX_VALUE};

    static void variableCounts() {
        for (int i = 0; i < ints.length; i++) {
            int x = ints[i];
            for (int j = 0; j < intCounts.length; j++) {
                int n = intCounts[j];
                System.out.println("int " + x + " by " + n + ": << " + (x << n) + " >> " + (x >> n)
                    + " >>> " + (x >>> n));
            }
        }
        for (int i = 0; i < longs.length; i++) {
            long x = longs[i];
            for (int j = 0; j < longCounts.length; j++) {
                int n = longCounts[j];
                System.out.println("long " + x + " by " + n + ": << " + (x << n) + " >> " + (x >> n)
                    + " >>> " + (x >>> n));
            }
        }
    }

    static void constantCounts() {
        for (int i = 0; i < ints.length; i++) {
            int x = ints[i];
            System.out.println("int " + x + " const: <<0 " + (x << 0) + " <<1 " + (x << 1) + " <<31 "
                + (x << 31) + " <<32 " + (x << 32) + " <<33 " + (x << 33) + " <<-1 " + (x << -1)
                + " >>1 " + (x >> 1) + " >>31 " + (x >> 31) + " >>32 " + (x >> 32) + " >>-1 " + (x >> -1)
                + " >>>1 " + (x >>> 1) + " >>>16 " + (x >>> 16) + " >>>31 " + (x >>> 31)
                + " >>>32 " + (x >>> 32) + " >>>-31 " + (x >>> -31));
        }
        for (int i = 0; i < longs.length; i++) {
            long x = longs[i];
            System.out.println("long " + x + " const: <<0 " + (x << 0) + " <<1 " + (x << 1) + " <<31 "
                + (x << 31) + " <<32 " + (x << 32) + " <<33 " + (x << 33) + " <<63 " + (x << 63)
                + " <<64 " + (x << 64) + " <<-1 " + (x << -1) + " >>1 " + (x >> 1) + " >>32 " + (x >> 32)
                + " >>63 " + (x >> 63) + " >>64 " + (x >> 64) + " >>>1 " + (x >>> 1) + " >>>31 "
                + (x >>> 31) + " >>>32 " + (x >>> 32) + " >>>33 " + (x >>> 33) + " >>>63 " + (x >>> 63)
                + " >>>64 " + (x >>> 64) + " >>>-1 " + (x >>> -1));
        }
    }

    static void longCountOperand() {
        // The count of a shift may itself be a long; only its low bits matter.
        long[] counts = {1L, 33L, 0x100000001L, -1L};
        for (int i = 0; i < counts.length; i++) {
            long c = counts[i];
            int x = 0x40000001;
            long y = 0x4000000000000001L;
            System.out.println("long count " + c + ": int << " + (x << c) + " long >>> " + (y >>> c));
        }
    }

    static void narrowTypes() {
        byte b = -1;
        b >>>= 1;
        short s = -1;
        s >>>= 10;
        char c = 0xffff;
        c >>>= 4;
        byte b2 = (byte) 0x81;
        System.out.println("byte >>>= 1 " + b + ", short >>>= 10 " + s + ", char >>>= 4 " + (int) c);
        System.out.println("byte 0x81 >> 1 " + (b2 >> 1) + ", >>> 1 " + (b2 >>> 1) + ", << 24 " + (b2 << 24)
            + ", (byte)(b << 1) " + (byte) (b2 << 1));
        char d = 'A';
        System.out.println("char 'A' << 8 " + (d << 8) + ", >> 1 " + (d >> 1));
    }

    static void rotations() {
        int x = 0x12345678;
        long y = 0x0123456789abcdefL;
        for (int n = 0; n <= 64; n += 4) {
            int r = (x << n) | (x >>> (32 - n));
            long q = (y << n) | (y >>> (64 - n));
            System.out.println("rotate " + n + ": int " + Integer.toHexString(r) + " long hi "
                + Integer.toHexString((int) (q >>> 32)) + " lo " + Integer.toHexString((int) q));
        }
    }

    public static void main(String[] args) {
        variableCounts();
        constantCounts();
        longCountOperand();
        narrowTypes();
        rotations();
    }
}
