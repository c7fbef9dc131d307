// Recursion: a thousand small frames, mutual recursion, recursion through virtual, interface and
// synchronized calls, recursion carrying long and double values, and call-heavy shallow
// recursion. Depths stay within the 32 KB stack a thread may grow to, minus the room the
// runtime keeps for natives, so every frame here must stay small.
public class Recursion {
    static int depth(int n) {
        if (n == 0) {
            return 0;
        }
        return depth(n - 1) + 1;
    }

    static int sumTo(int n) {
        return n == 0 ? 0 : n + sumTo(n - 1);
    }

    static long longChain(long n, long acc) {
        if (n == 0) {
            return acc;
        }
        return longChain(n - 1, acc * 3 + n);
    }

    static double doubleChain(int n, double x) {
        if (n == 0) {
            return x;
        }
        return doubleChain(n - 1, x * 0.5 + 1.0);
    }

    static boolean isEven(int n) {
        return n == 0 ? true : isOdd(n - 1);
    }

    static boolean isOdd(int n) {
        return n == 0 ? false : isEven(n - 1);
    }

    static int fib(int n) {
        return n < 2 ? n : fib(n - 1) + fib(n - 2);
    }

    static int ackermann(int m, int n) {
        if (m == 0) {
            return n + 1;
        }
        if (n == 0) {
            return ackermann(m - 1, 1);
        }
        return ackermann(m - 1, ackermann(m, n - 1));
    }

    static int hanoiMoves;

    static void hanoi(int n, int from, int to, int via) {
        if (n == 0) {
            return;
        }
        hanoi(n - 1, from, via, to);
        hanoiMoves++;
        hanoi(n - 1, via, to, from);
    }

    static int gcd(int a, int b) {
        return b == 0 ? a : gcd(b, a % b);
    }

    static String reverse(String s) {
        return s.length() <= 1 ? s : reverse(s.substring(1)) + s.charAt(0);
    }

    interface Step {
        int step(int n);
    }

    static class Down implements Step {
        public int step(int n) {
            return n == 0 ? 0 : step(n - 1) + 2;
        }
    }

    static class Node {
        int value;
        Node left;
        Node right;

        Node(int value) {
            this.value = value;
        }

        int sum() {
            return value + (left == null ? 0 : left.sum()) + (right == null ? 0 : right.sum());
        }

        int height() {
            int l = left == null ? 0 : left.height();
            int r = right == null ? 0 : right.height();
            return 1 + (l > r ? l : r);
        }
    }

    static Node build(int lo, int hi) {
        if (lo > hi) {
            return null;
        }
        int mid = (lo + hi) >>> 1;
        Node n = new Node(mid);
        n.left = build(lo, mid - 1);
        n.right = build(mid + 1, hi);
        return n;
    }

    static Node list(int n) {
        Node head = null;
        for (int i = 0; i < n; i++) {
            Node x = new Node(i);
            x.right = head;
            head = x;
        }
        return head;
    }

    static synchronized int lockedDepth(int n) {
        return n == 0 ? 0 : lockedDepth(n - 1) + 1;
    }

    static int quicksortCalls;

    static void quicksort(int[] a, int lo, int hi) {
        quicksortCalls++;
        if (lo >= hi) {
            return;
        }
        int p = a[(lo + hi) >>> 1];
        int i = lo;
        int j = hi;
        while (i <= j) {
            while (a[i] < p) {
                i++;
            }
            while (a[j] > p) {
                j--;
            }
            if (i <= j) {
                int t = a[i];
                a[i] = a[j];
                a[j] = t;
                i++;
                j--;
            }
        }
        quicksort(a, lo, j);
        quicksort(a, i, hi);
    }

    public static void main(String[] args) {
        int[] depths = {1, 10, 100, 500, 600};
        for (int i = 0; i < depths.length; i++) {
            System.out.println("depth " + depths[i] + " -> " + depth(depths[i]) + ", sum " + sumTo(depths[i]));
        }
        System.out.println("long chain " + longChain(300, 1));
        System.out.println("double chain " + doubleChain(300, 0.0));
        System.out.println("even/odd 700: " + isEven(700) + " " + isOdd(700) + ", 701: " + isEven(701));
        System.out.println("fib(22) " + fib(22));
        System.out.println("ackermann(2, 3) " + ackermann(2, 3) + ", ackermann(3, 3) " + ackermann(3, 3));
        hanoi(12, 1, 3, 2);
        System.out.println("hanoi 12 moves " + hanoiMoves);
        System.out.println("gcd " + gcd(1071, 462) + " " + gcd(Integer.MAX_VALUE, 1 << 30) + " " + gcd(832040, 514229));
        System.out.println("reverse " + reverse("recursion is fun"));
        Step s = new Down();
        System.out.println("interface recursion " + s.step(400));
        Node tree = build(1, 1000);
        System.out.println("tree sum " + tree.sum() + " height " + tree.height());
        Node chain = list(400);
        System.out.println("list of 400 as right spine: sum " + chain.sum() + " height " + chain.height());
        System.out.println("synchronized recursion " + lockedDepth(300));
        int[] data = new int[2000];
        int seed = 12345;
        for (int i = 0; i < data.length; i++) {
            seed = seed * 1103515245 + 12345;
            data[i] = (seed >>> 8) % 100000;
        }
        quicksort(data, 0, data.length - 1);
        boolean sorted = true;
        for (int i = 1; i < data.length; i++) {
            if (data[i - 1] > data[i]) {
                sorted = false;
            }
        }
        System.out.println("quicksort sorted " + sorted + " first " + data[0] + " last " + data[data.length - 1]
            + " calls " + quicksortCalls);
    }
}
