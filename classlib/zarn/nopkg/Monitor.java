package zarn.nopkg;

/** The inflated lock of an object: owner, recursion and the two queues of waiting threads. */
public final class Monitor {
    public byte flags;
    public short recursion;
    public VMThread owner;
    public VMThread waitQueue;
    public VMThread entryQueue;
    public Monitor nextHeld;

    // Wakes the first thread of the wait queue.
    public static native void notifyOne(Monitor monitor);

    // Wakes every thread of the wait queue.
    public static native void notifyAll(Monitor monitor);

    // Releases the monitor, waits (micros 0: no time limit) and owns it again afterwards.
    public static native void wait(Monitor monitor, long micros, boolean interruptible);
}
