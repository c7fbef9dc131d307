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
}
