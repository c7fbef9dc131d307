// 32-bit integer arithmetic over edge values: every operator on every pair, then the operations
// with constant operands that a compiler likes to strength-reduce.
public class IntArith {
    static int[] values = {
        0, 1, -1, 2, -2, 3, -3, 7, -7, 10, -10, 127, -128, 255, 256, 32767, -32768, 65535, 65536,
        0x3fffffff, 0x40000000, 0x40000001, 0x7ffffffe, Integer.MAX_VALUE, Integer.MIN_VALUE,
        Integer.MIN_VALUE + 1, 1000000007, -999999937, 0x12345678, 0xcafebabe
    };

    static String div(int a, int b) {
        try {
            return Integer.toString(a / b);
        } catch (ArithmeticException e) {
            return "ArithmeticException";
        }
    }

    static String rem(int a, int b) {
        try {
            return Integer.toString(a % b);
        } catch (ArithmeticException e) {
            return "ArithmeticException";
        }
    }

    static void pairs() {
        for (int i = 0; i < values.length; i++) {
            for (int j = 0; j < values.length; j++) {
                int a = values[i];
                int b = values[j];
                System.out.println(a + " " + b + ": + " + (a + b) + " - " + (a - b) + " * " + (a * b)
                    + " / " + div(a, b) + " % " + rem(a, b) + " & " + (a & b) + " | " + (a | b)
                    + " ^ " + (a ^ b));
            }
        }
    }

    static void unary() {
        for (int i = 0; i < values.length; i++) {
            int a = values[i];
            int inc = a;
            inc++;
            int dec = a;
            dec--;
            int wide = a;
            wide += 127;
            wide -= 128;
            wide += 32767;
            wide -= 32768;
            wide += 1000;
            System.out.println("unary " + a + ": neg " + (-a) + " not " + (~a) + " inc " + inc
                + " dec " + dec + " iinc " + wide);
        }
    }

    static void constants() {
        for (int i = 0; i < values.length; i++) {
            int a = values[i];
            System.out.println("div " + a + ": /1 " + (a / 1) + " /-1 " + (a / -1) + " /2 " + (a / 2)
                + " /-2 " + (a / -2) + " /3 " + (a / 3) + " /4 " + (a / 4) + " /7 " + (a / 7)
                + " /8 " + (a / 8) + " /16 " + (a / 16) + " /-16 " + (a / -16) + " /1024 " + (a / 1024)
                + " /65536 " + (a / 65536) + " /MIN " + (a / Integer.MIN_VALUE)
                + " /MAX " + (a / Integer.MAX_VALUE));
            System.out.println("rem " + a + ": %1 " + (a % 1) + " %-1 " + (a % -1) + " %2 " + (a % 2)
                + " %-2 " + (a % -2) + " %3 " + (a % 3) + " %4 " + (a % 4) + " %7 " + (a % 7)
                + " %8 " + (a % 8) + " %-8 " + (a % -8) + " %1024 " + (a % 1024)
                + " %MIN " + (a % Integer.MIN_VALUE));
            System.out.println("mul " + a + ": *0 " + (a * 0) + " *1 " + (a * 1) + " *-1 " + (a * -1)
                + " *2 " + (a * 2) + " *3 " + (a * 3) + " *5 " + (a * 5) + " *7 " + (a * 7)
                + " *9 " + (a * 9) + " *15 " + (a * 15) + " *16 " + (a * 16) + " *-3 " + (a * -3)
                + " *255 " + (a * 255) + " *1000 " + (a * 1000) + " *65536 " + (a * 65536)
                + " *MIN " + (a * Integer.MIN_VALUE) + " *0x12345 " + (a * 0x12345));
            System.out.println("add " + a + ": +1 " + (a + 1) + " -1 " + (a - 1) + " +255 " + (a + 255)
                + " +256 " + (a + 256) + " +4095 " + (a + 4095) + " -4096 " + (a - 4096)
                + " +0x12345678 " + (a + 0x12345678) + " -MIN " + (a - Integer.MIN_VALUE)
                + " 0-a " + (0 - a) + " 100-a " + (100 - a));
            System.out.println("bits " + a + ": &0xff " + (a & 0xff) + " &0xffff " + (a & 0xffff)
                + " &-8 " + (a & -8) + " |0x80000000 " + (a | 0x80000000) + " |0xff00 " + (a | 0xff00)
                + " ^-1 " + (a ^ -1) + " ^0x55555555 " + (a ^ 0x55555555));
        }
    }

    static void overflowChains() {
        int x = 1;
        for (int i = 0; i < 40; i++) {
            x = x * 3 + 1;
        }
        System.out.println("chain 3x+1 after 40 steps: " + x);
        int f = 1;
        for (int i = 1; i <= 20; i++) {
            f *= i;
        }
        System.out.println("20! wrapped: " + f);
        int h = 0;
        String s = "the quick brown fox";
        for (int i = 0; i < s.length(); i++) {
            h = 31 * h + s.charAt(i);
        }
        System.out.println("polynomial hash: " + h);
        int m = Integer.MAX_VALUE;
        m++;
        System.out.println("MAX++ " + m);
        int n = Integer.MIN_VALUE;
        n--;
        System.out.println("MIN-- " + n);
        System.out.println("MIN / -1 " + div(Integer.MIN_VALUE, -1) + ", MIN % -1 "
            + rem(Integer.MIN_VALUE, -1));
        System.out.println("-7 / 2 " + div(-7, 2) + ", -7 % 2 " + rem(-7, 2) + ", 7 % -2 " + rem(7, -2));
    }

    public static void main(String[] args) {
        pairs();
        unary();
        constants();
        overflowChains();
    }
}
