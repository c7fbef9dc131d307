// An exception escapes main after several frames and a finally block; what was printed before
// it must come out, then the runtime reports the exception on stderr in its own format.
public class MainThrows {
    static void inner(int depth) {
        if (depth == 0) {
            throw new RuntimeException("escaping from main");
        }
        inner(depth - 1);
    }

    public static void main(String[] args) {
        System.out.println("before the exception");
        try {
            inner(5);
        } finally {
            System.out.println("finally runs before the exception leaves main");
        }
        System.out.println("never printed");
    }
}
