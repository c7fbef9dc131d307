package zarn.nopkg;

/** Class initialisation and code-address lookup (kernel natives). */
public final class ClassRuntime {
    private ClassRuntime() {
    }

    // Runs the static initialisers of the class and its superclasses once.
    public static native void initializeClass(Class cls);

    // The dotted class name directly followed by the method name of the method containing a code address, or null.
    public static native String methodNameAt(int address);

    // The MethodDescriptor of the method containing a code address, or null.
    public static native Object methodContaining(int address);
}
