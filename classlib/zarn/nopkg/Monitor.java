package zarn.nopkg;

/**
 * The inflated lock of an object: owner, recursion and the two queues of waiting threads.
 * The kernel steps that block or yield make the switch in their native entry; the wait is
 * three steps, run here in order.
 */
public final class Monitor {
    public byte flags;
    public short recursion;
    public VMThread owner;
    public VMThread waitQueue;
    public VMThread entryQueue;
    public Monitor nextHeld;

    // Owns the monitor (once more when the running thread owns it already), waiting while another
    // thread owns it.
    public static native void enter(Monitor monitor);

    // IllegalMonitorStateException unless the running thread owns the monitor; the last exit
    // releases it and is a reschedule point.
    public static native void exit(Monitor monitor);

    // Wakes the first thread of the wait queue.
    public static native void notifyOne(Monitor monitor);

    // Wakes every thread of the wait queue.
    public static native void notifyAll(Monitor monitor);

    // Releases the monitor, waits (micros 0: no time limit) and owns it again afterwards with
    // the same recursion. An interruptible wait returns at once, still owning the monitor, when
    // the interrupted flag is set; the caller reports the interrupt.
    public static void wait(Monitor monitor, long micros, boolean interruptible) {
        int recursion = beginWait(monitor, micros, interruptible);
        if (recursion >= 0) {
            VMThread.switchIfRequested();
            endWait(monitor, micros);
            monitor.recursion = (short) recursion;
        }
    }

    // Checks the ownership, queues the running thread as a waiter and releases the monitor;
    // answers the recursion to restore, or -1 when the thread does not wait.
    private static native int beginWait(Monitor monitor, long micros, boolean interruptible);

    // After the wait: leaves the wait queue and owns the monitor again, waiting while another
    // thread owns it.
    private static native void endWait(Monitor monitor, long micros);
}
