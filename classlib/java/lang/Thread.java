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
