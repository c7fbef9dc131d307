package zarn.nopkg;

/** Code memory or a fixed table of the compiler is exhausted. */
public class CodeMemoryError extends OutOfMemoryError {
    public CodeMemoryError() {
    }
}
