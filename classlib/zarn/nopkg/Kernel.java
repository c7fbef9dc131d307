package zarn.nopkg;

import java.io.PrintStream;

/** Small kernel services reached from the class library (kernel natives). */
public final class Kernel {
    private Kernel() {
    }

    // Stores the stream that java.lang.System.out answers.
    public static native void setSystemOut(PrintStream stream);

    // Stores the stream that java.lang.System.err answers.
    public static native void setSystemErr(PrintStream stream);

    // Copies count bytes upwards from the lowest address; safe for overlaps only when destination < source.
    public static native void copyBytes(int source, int destination, int count);

    // Copies count bytes downwards from the end of both ranges.
    public static native void copyBytesBackward(int source, int destination, int count);

    // Calls the code at address with one argument and answers its result.
    public static native int callCode(int address, Object argument);

    // Stores the object asked for properties after the host and ROM tables; answers the one it replaces.
    public static native Object setPropertyProvider(Object provider);

    // The exit code: -1 from the kernel's start until the virtual machine exits.
    public static native int exitCode();

    // True when the n bytes at addresses a and b are equal; n <= 0 compares nothing.
    public static native boolean bytesEqual(int a, int b, int n);

    // A copy of the object for the target task: strings, arrays, boxed numbers, Vector,
    // Hashtable, Throwable and Copyable objects are copied through every reference; ROM
    // objects and tasks are answered as they are. Anything else raises Error.
    public static native Object deepCopy(Object o, MainTask target);

    // The instance size of an object; 16 + (length << log2 element size) for an array.
    public static native int objectSize(Object o);

    public static native boolean isArrayObject(Object o);

    // Writes the message to the debug output and stops the virtual machine for good.
    public static native void fatalError(String message, Object detail);
}
