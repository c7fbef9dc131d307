package zarn.nopkg;

/**
 * A one-waiter wake-up object that native code sets without a lock. The last five
 * words are the native wait record of a thread's blocking natives (at object + 36).
 */
public class Signal {
    public Signal next;
    public Signal previous;
    public boolean waiting;
    public boolean signalled;
    public boolean listed;
    public Monitor monitor;
    public Object objectResult;
    public int result;
    public int waitState;
    public int wakeHook;
    public int releaseHook;
    public int timeout;
    public byte[] workBuffer;   // pinned: a blocking native's buffer, kept alive through this field

    // The monitor is an ordinary movable object even when the Signal is made in immovable mode.
    public Signal() {
        monitor = newMonitor();
    }

    // Waits without time limit until the signal is set.
    public static void wait(Signal signal) {
        waitFor(signal, 0L);
    }

    // Waits until the signal is set (true) or the time-out in microseconds ends (false; 0: no
    // limit), and consumes the signal. Interrupts do not end the wait. A second waiter gets
    // java.lang.Error.
    public static boolean waitFor(Signal signal, long micros) {
        Monitor monitor = signal.monitor;
        Monitor.enter(monitor);
        if (signal.waiting) {
            Monitor.exit(monitor);
            throw new Error();
        }
        signal.waiting = true;
        if (!signal.signalled) {
            listSignal(signal);
            Monitor.wait(monitor, micros, false);
        }
        unlistSignal(signal);
        signal.waiting = false;
        boolean result = signal.signalled;
        signal.signalled = false;
        Monitor.exit(monitor);
        return result;
    }

    // Sets the signal: no lock, no allocation; native code and other native threads do the same.
    public static native void signal(Signal signal);

    // Posts the value with the signal.
    public static native void signalWithValue(Signal signal, int value);

    // The scheduler's list of signals whose waiter is blocked.
    private static native void listSignal(Signal signal);

    private static native void unlistSignal(Signal signal);

    private static native Monitor newMonitor();
}
