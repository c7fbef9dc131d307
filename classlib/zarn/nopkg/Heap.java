package zarn.nopkg;

/** The heap's allocation and collection services (kernel natives). */
public final class Heap {
    private Heap() {
    }

    // A new instance of the class, every field zero.
    public static native Object newObject(Class cls);

    // Shortens an array of primitive elements in place; the freed tail becomes a filler object.
    public static native Object shrinkArray(Object array, int newLength);

    // Places the next allocation in a pinned area, where it never moves.
    public static native void pinNextAllocation();

    // True for ROM objects and pinned objects.
    public static native boolean isImmovable(Object object);

    // A full collection by the registered collector.
    public static native void collect();

    // The heap limit minus the bytes allocated.
    public static native int freeBytes();

    // The heap limit.
    public static native int totalBytes();
}
