// Started without arguments, the program's entry gets an empty array, not null; and without
// "-Xexcept" among the arguments a throw prints nothing (with it, each throw but that of the
// preallocated OutOfMemoryError prints "\nThrowing " and the stack trace on the console).
public class EntryArguments {
    public static void main(String[] args) {
        System.out.println("arguments " + (args == null ? "null" : "array of " + args.length));
        try {
            throw new IllegalStateException("not traced");
        } catch (IllegalStateException e) {
            System.out.println("caught " + e.getMessage());
        }
        try {
            Object o = null;
            o.hashCode();
        } catch (NullPointerException e) {
            System.out.println("caught NullPointerException");
        }
    }
}
