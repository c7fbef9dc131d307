package java.lang;

import zarn.nopkg.Heap;

/** The single runtime object: exit, collection and memory figures. */
public class Runtime {
    private static Runtime runtime;

    private Runtime() {
    }

    public static Runtime getRuntime() {
        if (runtime == null) {
            runtime = new Runtime();
        }
        return runtime;
    }

    public void exit(int status) {
        System.exit(status);
    }

    public long freeMemory() {
        return Heap.freeBytes();
    }

    public long totalMemory() {
        return Heap.totalBytes();
    }

    public void gc() {
        Heap.collect();
    }
}
