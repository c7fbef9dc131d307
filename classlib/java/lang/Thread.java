package java.lang;

import zarn.nopkg.VMThread;

/**
 * The managed face of a kernel thread. The priority a thread is scheduled with is
 * fixed at creation; setPriority changes only the priority getPriority reports.
 */
public class Thread implements Runnable {
    public static final int MIN_PRIORITY = 1;
    public static final int NORM_PRIORITY = 5;
    public static final int MAX_PRIORITY = 10;

    // The longest sleep in milliseconds whose microsecond count still fits a long.
    private static final long MAX_SLEEP_MILLIS = 9223372036854775L;

    // The first field: the kernel relies on its position.
    VMThread vmThread;
    private Runnable target;

    public Thread() {
        this(null, null);
    }

    public Thread(Runnable target) {
        this(target, null);
    }

    public Thread(String name) {
        this(null, name);
    }

    // Registers the thread in the kernel's thread table at once; a full table throws java.lang.Error.
    public Thread(Runnable target, String name) {
        Thread current = VMThread.currentJavaThread();
        int priority = current != null ? current.vmThread.effectivePriority : 0;
        if (priority < MIN_PRIORITY || priority > MAX_PRIORITY) {
            priority = NORM_PRIORITY;
        }
        this.target = target;
        VMThread vm = new VMThread();
        VMThread.init(vm, this, target != null ? target : this);
        vmThread = vm;
        VMThread.setPriorityFields(vm, priority);
        VMThread.checkRunnable(vm);
        if (name != null) {
            vm.name = name;
        }
    }

    public static Thread currentThread() {
        return VMThread.currentJavaThread();
    }

    public void run() {
        if (target != null) {
            target.run();
        }
    }

    // Makes the thread ready; the caller reaches a reschedule point at once.
    public synchronized void start() {
        VMThread.start(vmThread, true);
    }

    public void interrupt() {
        VMThread.interrupt(vmThread);
    }

    public final boolean isAlive() {
        return VMThread.isAlive(vmThread);
    }

    // Waits until the thread has ended; a thread never started or already ended returns at once.
    public final void join() throws InterruptedException {
        VMThread.join(vmThread, 0L, 0);
        if (VMThread.interrupted()) {
            throw new InterruptedException();
        }
    }

    // Started threads that have not ended, the host thread not counted.
    public static int activeCount() {
        return VMThread.activeCount();
    }

    public static void sleep(long millis) throws InterruptedException {
        if (millis < 0) {
            throw new IllegalArgumentException();
        }
        if (millis > MAX_SLEEP_MILLIS) {
            millis = MAX_SLEEP_MILLIS;
        }
        VMThread.sleep(millis * 1000);
        if (VMThread.interrupted()) {
            throw new InterruptedException();
        }
    }

    public static void yield() {
        VMThread.yield();
    }

    public final void setPriority(int newPriority) {
        if (newPriority < MIN_PRIORITY || newPriority > MAX_PRIORITY) {
            throw new IllegalArgumentException();
        }
        vmThread.reportedPriority = newPriority;
    }

    public final int getPriority() {
        return vmThread.reportedPriority;
    }

    public final String getName() {
        VMThread vm = vmThread;
        if (vm.name == null) {
            vm.name = "Thread-" + Integer.toString(vm.number, 10);
        }
        return vm.name;
    }

    public String toString() {
        return "Thread[" + getName() + "," + getPriority() + ",]";
    }
}
