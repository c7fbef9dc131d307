import zarn.nopkg.StackOverflowError;

// Run with "-Xexcept": the argument turns the exception trace on and still reaches the entry;
// every throw then prints "\nThrowing " and its stack trace on the console before the handler
// runs, except a throw of the preallocated OutOfMemoryError. A rethrow is traced again; the
// preallocated StackOverflowError has no backtrace and prints its description only.
public class ExceptionTrace {
    static int down(int n) {
        return down(n + 1) + 1;
    }

    static void thrower() {
        throw new IllegalStateException("traced");
    }

    public static void main(String[] args) {
        StringBuffer given = new StringBuffer();
        for (int i = 0; i < args.length; i++) {
            given.append(' ').append(args[i]);
        }
        System.out.println("arguments:" + given);
        try {
            thrower();
        } catch (IllegalStateException e) {
            System.out.println("caught " + e.getMessage());
        }
        try {
            try {
                throw null;
            } catch (NullPointerException e) {
                System.out.println("caught NullPointerException, rethrowing");
                throw e;
            }
        } catch (NullPointerException e) {
            System.out.println("caught it again");
        }
        try {
            int[] big = new int[8 * 1024 * 1024];
            System.out.println("allocated " + big.length);
        } catch (OutOfMemoryError e) {
            System.out.println("caught OutOfMemoryError, with no trace");
        }
        try {
            down(0);
        } catch (StackOverflowError e) {
            System.out.println("caught StackOverflowError");
        }
    }
}
