// 64-bit integer arithmetic over edge values: values whose halves carry and borrow into each
// other, division by negative numbers, Long.MIN_VALUE / -1, and constant operands.
public class LongArith {
    static long[] values = {
        0L, 1L, -1L, 2L, -2L, 3L, -7L, 10L, 0xffffffffL, 0x100000000L, 0x100000001L, 0x7fffffffL,
        0x80000000L, -0x80000000L, -0x80000001L, 0xfffffffeL, Long.MAX_VALUE, Long.MIN_VALUE,
        Long.MIN_VALUE + 1, Long.MAX_VALUE - 1, 1L << 62, 0x123456789abcdefL, -1000000000000L,
        3037000499L, 3037000500L, 0x5deece66dL, 0xfedcba9876543210L
    };

    static String div(long a, long b) {
        try {
            return Long.toString(a / b);
        } catch (ArithmeticException e) {
            return "ArithmeticException";
        }
    }

    static String rem(long a, long b) {
        try {
            return Long.toString(a % b);
        } catch (ArithmeticException e) {
            return "ArithmeticException";
        }
    }

    static void pairs() {
        for (int i = 0; i < values.length; i++) {
            for (int j = 0; j < values.length; j++) {
                long a = values[i];
                long b = values[j];
                System.out.println(a + " " + b + ": + " + (a + b) + " - " + (a - b) + " * " + (a * b)
                    + " / " + div(a, b) + " % " + rem(a, b) + " & " + (a & b) + " | " + (a | b)
                    + " ^ " + (a ^ b));
            }
        }
    }

    static void unary() {
        for (int i = 0; i < values.length; i++) {
            long a = values[i];
            long inc = a;
            inc++;
            long dec = a;
            dec--;
            System.out.println("unary " + a + ": neg " + (-a) + " not " + (~a) + " inc " + inc
                + " dec " + dec + " hi " + (int) (a >>> 32) + " lo " + (int) a);
        }
    }

    static void constants() {
        for (int i = 0; i < values.length; i++) {
            long a = values[i];
            System.out.println("div " + a + ": /1 " + (a / 1L) + " /-1 " + (a / -1L) + " /2 " + (a / 2L)
                + " /-2 " + (a / -2L) + " /3 " + (a / 3L) + " /10 " + (a / 10L) + " /-7 " + (a / -7L)
                + " /2^32 " + (a / 0x100000000L) + " /2^32+1 " + (a / 0x100000001L)
                + " /MIN " + (a / Long.MIN_VALUE) + " /MAX " + (a / Long.MAX_VALUE));
            System.out.println("rem " + a + ": %2 " + (a % 2L) + " %-2 " + (a % -2L) + " %10 " + (a % 10L)
                + " %-7 " + (a % -7L) + " %2^32 " + (a % 0x100000000L) + " %MIN " + (a % Long.MIN_VALUE)
                + " %-1 " + (a % -1L));
            System.out.println("mul " + a + ": *0 " + (a * 0L) + " *-1 " + (a * -1L) + " *3 " + (a * 3L)
                + " *10 " + (a * 10L) + " *2^32 " + (a * 0x100000000L) + " *0xffffffff " + (a * 0xffffffffL)
                + " *MIN " + (a * Long.MIN_VALUE));
            System.out.println("add " + a + ": +1 " + (a + 1L) + " +0xffffffff " + (a + 0xffffffffL)
                + " -0x100000000 " + (a - 0x100000000L) + " 0-a " + (0L - a)
                + " &0xffffffff " + (a & 0xffffffffL) + " |MIN " + (a | Long.MIN_VALUE)
                + " ^-1 " + (a ^ -1L));
        }
    }

    static void mixedWithInt() {
        int[] ints = {0, 1, -1, Integer.MAX_VALUE, Integer.MIN_VALUE, 1000};
        for (int i = 0; i < ints.length; i++) {
            int n = ints[i];
            long widened = n;
            long sum = n + 1L;
            long product = n * 2L;
            long wrapped = n * 2;
            System.out.println("int " + n + ": widened " + widened + " n+1L " + sum + " n*2L " + product
                + " (long)(n*2) " + wrapped + " (int)(n*3L) " + (int) (n * 3L));
        }
    }

    static void special() {
        long x = Long.MAX_VALUE;
        x++;
        System.out.println("MAX++ " + x);
        long y = Long.MIN_VALUE;
        y--;
        System.out.println("MIN-- " + y);
        System.out.println("MIN / -1 " + div(Long.MIN_VALUE, -1L) + ", MIN % -1 " + rem(Long.MIN_VALUE, -1L));
        System.out.println("-7 / 2 " + div(-7L, 2L) + ", -7 % 2 " + rem(-7L, 2L) + ", 7 % -2 " + rem(7L, -2L));
        long f = 1;
        for (int i = 1; i <= 25; i++) {
            f *= i;
        }
        System.out.println("25! wrapped " + f);
        long fib0 = 0;
        long fib1 = 1;
        for (int i = 0; i < 90; i++) {
            long t = fib0 + fib1;
            fib0 = fib1;
            fib1 = t;
        }
        System.out.println("fib 90 " + fib0);
        long seed = 0x5deece66dL;
        for (int i = 0; i < 10; i++) {
            seed = (seed * 0x5deece66dL + 0xbL) & ((1L << 48) - 1);
        }
        System.out.println("lcg " + seed);
        long big = 1;
        for (int i = 0; i < 18; i++) {
            big *= 10;
        }
        System.out.println("10^18 " + big + " /7 " + big / 7 + " %7 " + big % 7 + " /-1000000007 "
            + big / -1000000007L + " %-1000000007 " + big % -1000000007L);
    }

    public static void main(String[] args) {
        pairs();
        unary();
        constants();
        mixedWithInt();
        special();
    }
}
