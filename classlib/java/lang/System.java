package java.lang;

import java.io.PrintStream;
import zarn.nopkg.Heap;
import zarn.nopkg.Kernel;
import zarn.nopkg.MainTask;
import zarn.nopkg.NullOutputStream;
import zarn.nopkg.ObjectLock;
import zarn.nopkg.VMGlobals;
import zarn.vm.Intrinsic;

/**
 * Time, array copying, identity hashes, collection, properties and exit. out and
 * err discard everything until the console stream's class initialiser installs
 * the console (the kernel stores into these fields).
 */
public final class System {
    // Array elements start 16 bytes into the array object; the length is the word at 12.
    private static final int ARRAY_BASE = 16;
    private static final int ARRAY_LENGTH = 12;

    public static final PrintStream out;
    public static final PrintStream err;

    private static PrintStream nullStream;

    static {
        out = nullPrintStream();
        err = nullPrintStream();
    }

    private System() {
    }

    // The one stream that discards what it is given, made on the first call.
    private static PrintStream nullPrintStream() {
        if (nullStream == null) {
            nullStream = new PrintStream(new NullOutputStream());
        }
        return nullStream;
    }

    // The host clock in milliseconds since 1970.
    public static native long currentTimeMillis();

    public static void arraycopy(Object src, int srcPos, Object dst, int dstPos, int length) {
        if (src == null || dst == null) {
            throw new NullPointerException();
        }
        Class srcClass = Intrinsic.classOf(src);
        Class dstClass = Intrinsic.classOf(dst);
        if (!srcClass.isArray() || !dstClass.isArray()) {
            throw new ArrayStoreException();
        }
        Class srcElement = srcClass.superclassRecord();
        Class dstElement = dstClass.superclassRecord();
        if (srcElement != dstElement && (srcElement.isPrimitive() || dstElement.isPrimitive())) {
            throw new ArrayStoreException();
        }
        if (srcPos < 0 || dstPos < 0 || length < 0
            || srcPos > Intrinsic.getInt(src, ARRAY_LENGTH) - length
            || dstPos > Intrinsic.getInt(dst, ARRAY_LENGTH) - length) {
            throw new ArrayIndexOutOfBoundsException();
        }
        if (length == 0) {
            return;
        }
        int size = srcElement.isPrimitive() ? srcElement.instanceSize() : 4;
        // The addresses are taken and used with nothing in between that could move the arrays.
        if (src == dst && dstPos > srcPos) {
            Kernel.copyBytesBackward(Intrinsic.addressOf(src) + ARRAY_BASE + srcPos * size,
                Intrinsic.addressOf(dst) + ARRAY_BASE + dstPos * size, length * size);
        } else if (srcElement == dstElement || dstElement.isAssignableFrom(srcElement)) {
            Kernel.copyBytes(Intrinsic.addressOf(src) + ARRAY_BASE + srcPos * size,
                Intrinsic.addressOf(dst) + ARRAY_BASE + dstPos * size, length * size);
        } else {
            // Each store is type-checked; the elements before a failing one stay copied.
            Object[] from = (Object[]) src;
            Object[] to = (Object[]) dst;
            for (int i = 0; i < length; i++) {
                to[dstPos + i] = from[srcPos + i];
            }
        }
    }

    public static int identityHashCode(Object x) {
        return x == null ? 0 : ObjectLock.identityHash(x);
    }

    public static void gc() {
        Heap.collect();
    }

    public static String getProperty(String key) {
        if (key.length() == 0) {
            throw new IllegalArgumentException();
        }
        String value = getPropertyNative(key);
        if (value == null) {
            value = VMGlobals.romProperty(key);
        }
        return value;
    }

    // The host property list's value of a key, or null.
    private static native String getPropertyNative(String key);

    public static void exit(int status) {
        // Threads of a running MIDlet carry the application manager's MIDlet context.
        if (Thread.currentThread().vmThread.executionContext != null) {
            throw new SecurityException();
        }
        MainTask.exit(status, false);
    }
}
