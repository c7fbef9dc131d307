package zarn.nopkg;

/**
 * The kernel's record behind a java.lang.Thread. The kernel allocates and walks
 * these objects from C++, so the fields keep their order; "address" fields hold
 * 32-bit machine addresses.
 */
public final class VMThread {
    public int stackTop;
    public int savedStackPointer;
    public int stackLimit;
    public byte[] stackStorage;
    public Thread thread;
    public Monitor joinMonitor;
    public String name;
    public int basePriority;
    public int effectivePriority;
    public int reportedPriority;
    public int number;
    public int state;
    public long wakeUpTime;
    public boolean inReadyQueue;
    public boolean inTimerQueue;
    public boolean interrupted;
    public boolean interruptibleWait;
    public int sliceCount;
    public int tableIndex;
    public VMThread timerNext;
    public VMThread timerPrevious;
    public VMThread readyNext;
    public VMThread readyPrevious;
    public VMThread waitNext;
    public VMThread entryNext;
    public Monitor enteringMonitor;
    public Monitor waitingMonitor;
    public Monitor heldMonitors;
    public Object executionContext;
    public int nativeStubFrame;
    public Signal asyncNativeState;

    // States 1, 2, 3 and 5.
    private static final int ALIVE_STATES = 0x6E;

    // The longest time-out in milliseconds whose microsecond count still fits a long.
    private static final long MAX_WAIT_MILLIS = 9223372036854775L;

    // Fills a new record for javaThread: join monitor, inherited execution context, no table slot.
    public static native void init(VMThread thread, Thread javaThread, Runnable runTarget);

    // Base, effective and reported priority all become priority.
    public static native void setPriorityFields(VMThread thread, int priority);

    // Registers a record that has a java.lang.Thread in the thread table; java.lang.Error when it is full.
    public static native void checkRunnable(VMThread thread);

    // The java.lang.Thread of the running thread.
    public static native Thread currentJavaThread();

    // The running thread's interrupted flag, which is cleared.
    public static native boolean interrupted();

    // The body of every managed thread, its first call: runs the thread and hands an exception
    // that escapes run() to the main task; an exception of that handling is dropped. The kernel
    // ends the thread when this returns.
    static void run(VMThread thread) {
        try {
            thread.thread.run();
        } catch (Throwable uncaught) {
            try {
                MainTask.reportUncaught(uncaught);
            } catch (Throwable ignored) {
            }
        }
    }

    // java.lang.IllegalThreadStateException unless the thread was never started; otherwise it gets
    // a stack and becomes ready, and with reschedule the running thread reaches a reschedule point.
    public static native void start(VMThread thread, boolean reschedule);

    // Started and not ended.
    public static boolean isAlive(VMThread thread) {
        int state = thread.state;
        return state >= 0 && state < 32 && ((ALIVE_STATES >> state) & 1) != 0;
    }

    // Waits once for the thread to end (millis and nanos 0: without time limit); an interrupt or
    // the time-out ends the wait as well. The caller reports the interrupt.
    public static void join(VMThread thread, long millis, int nanos) {
        if (millis < 0 || nanos < 0 || nanos > 999999) {
            throw new IllegalArgumentException();
        }
        if (!isAlive(thread)) {
            return;
        }
        if (millis > MAX_WAIT_MILLIS) {
            millis = MAX_WAIT_MILLIS;
            nanos = 0;
        }
        Monitor monitor = thread.joinMonitor;
        Monitor.enter(monitor);
        if (isAlive(thread)) {
            Monitor.wait(monitor, millis * 1000 + nanos / 1000, true);
        }
        Monitor.exit(monitor);
    }

    // Sets the interrupted flag; a thread that sleeps or waits interruptibly becomes ready.
    public static native void interrupt(VMThread thread);

    // The running thread sleeps for the time (microseconds), unless its interrupted flag is set.
    public static native void sleep(long micros);

    // The running thread goes behind the ready threads of its priority.
    public static native void yield();

    // Base, effective and reported priority; a ready thread is requeued.
    public static native void setPriority(VMThread thread, int priority);

    // Registered threads that are started and not ended.
    public static native int activeCount();

    // The execution context of the running thread, which the threads it creates inherit.
    public static native Object getThreadContext();

    public static native void setThreadContext(Object context);

    // The thread's AsyncNativeState, made pinned on first use.
    public static native Signal getAsyncNativeState(VMThread thread);

    // Gives up the processor when the kernel step just called asked for it.
    public static native void switchIfRequested();

    // The pre-emption poll of long-running operations.
    public static native void checkPreemption();
}
