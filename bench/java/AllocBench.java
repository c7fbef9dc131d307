/**
 * Many small objects: builds complete binary trees of small nodes and walks each, leaving the
 * old trees to the collector.
 */
public class AllocBench {
    static final int DEPTH = 12;
    static final int ROUNDS = 80;
    static final int WARMUP_ROUNDS = 8;

    /** Keeps the warm-up run's result alive. */
    static long sink;

    static final class Node {
        final Node left;
        final Node right;
        final int item;

        Node(Node left, Node right, int item) {
            this.left = left;
            this.right = right;
            this.item = item;
        }
    }

    static Node make(int item, int depth) {
        if (depth > 0) {
            Node left = make(2 * item - 1, depth - 1);
            Node right = make(2 * item, depth - 1);
            return new Node(left, right, item);
        }
        return new Node(null, null, item);
    }

    static int check(Node n) {
        if (n.left == null) {
            return n.item;
        }
        return n.item + check(n.left) - check(n.right);
    }

    static int run(int rounds) {
        int sum = 0;
        for (int r = 0; r < rounds; r++) {
            Node tree = make(r, DEPTH);
            sum = sum * 31 + check(tree);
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
