/**
 * The stack trace of code compiled at run time names each frame's method: the class's dotted
 * name followed directly by the method's name, for static and instance methods, constructors
 * and nested classes alike, down through the launcher into the runtime's own frames.
 */
public class LoadedTraces {
    static class Node {
        final int depth;

        Node(int depth) {
            this.depth = depth;
            if (depth == 0) {
                throw new IllegalStateException("in a constructor");
            }
        }

        int descend() {
            return depth == 0 ? 0 : new Node(depth - 1).descend();
        }
    }

    static void fail() {
        throw new IllegalArgumentException("in a static method");
    }

    public static void main(String[] args) {
        try {
            fail();
        } catch (IllegalArgumentException e) {
            e.printStackTrace();
        }
        try {
            new Node(1).descend();
        } catch (IllegalStateException e) {
            e.printStackTrace();
        }
    }
}
