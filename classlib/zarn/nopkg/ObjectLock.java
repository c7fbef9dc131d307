package zarn.nopkg;

/** Lock words and identity hashes of objects (kernel natives). */
public final class ObjectLock {
    private ObjectLock() {
    }

    // The identity hash kept in the object header, assigned on first use.
    public static native int identityHash(Object object);

    // True when the running thread owns the object's lock.
    public static native boolean holdsLock(Object object);

    // The object's monitor; when it has none, a new one if create is set, else null.
    public static native Monitor getMonitor(Object object, boolean create);
}
