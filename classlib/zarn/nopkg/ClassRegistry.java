package zarn.nopkg;

/** Class keys, names and records (kernel natives); keyOfName and findClass use the global registry. */
public final class ClassRegistry {
    private ClassRegistry() {
    }

    // The key of a class name in slash form, 0 when it does not parse or, without create, a part is unknown.
    public static native int keyOfName(String name, boolean create);

    // The class record of a key, or null.
    public static native Class findClass(int key);

    // The dotted name of a key as the given registry names it.
    public static native String nameOfKey(Object registry, int key);
}
