package zarn.nopkg;

/**
 * The loop of every blocking native call:
 *
 *     int result = -1;
 *     while (NativeCall.step() != 0) {
 *         result = theNative(...);
 *     }
 *
 * A native that cannot finish asks its thread's native wait record to wait (state 1,
 * with a time-out in milliseconds) or to be called again (state 5) and returns; the
 * step then waits on the thread's own AsyncNativeState signal, so only this thread
 * sleeps, and calls the native again with state 3 (woken) or 4 (timed out).
 */
public final class NativeCall {
    // What advance tells the step to do.
    private static final int FINAL = 0;
    private static final int CALL_NATIVE = 1;
    private static final int WAIT = 2;
    private static final int RETRY = 3;

    static {
        initStatics();
    }

    private NativeCall() {
    }

    // 1: call the native (again); 0: its last answer is final.
    public static int step() {
        Signal state = currentState();
        switch (advance(state)) {
        case CALL_NATIVE:
            return 1;
        case WAIT:
            endWait(state, Signal.waitFor(state, waitMicros(state)));
            return 1;
        case RETRY:
            VMThread.checkPreemption();
            return 1;
        default:
            VMThread.checkPreemption();
            return 0;
        }
    }

    // The work-buffer size of the native wait records.
    static native void initStatics();

    // The running thread's AsyncNativeState with its work buffer, made when missing.
    private static native Signal currentState();

    // Takes the record's step: FINAL, CALL_NATIVE, WAIT or RETRY.
    private static native int advance(Signal state);

    // The wait of state 1 in microseconds (0: until woken).
    private static native long waitMicros(Signal state);

    // State 3 when the wait was signalled, 4 when it timed out.
    private static native void endWait(Signal state, boolean signalled);
}
