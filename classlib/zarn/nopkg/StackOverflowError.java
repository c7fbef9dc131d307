package zarn.nopkg;

/**
 * Thrown when a thread's stack cannot grow. The kernel allocates the one instance at its start
 * without running a constructor; it has no message and no backtrace.
 */
public final class StackOverflowError extends OutOfMemoryError {
    private StackOverflowError() {
    }
}
