package zarn.nopkg;

import java.io.PrintStream;
import zarn.vm.Intrinsic;

/**
 * The kernel object of a running system: exit code, main thread and the virtual-machine
 * state protocol. The kernel makes the one instance at its start; its run() is the main
 * thread's body: the static initialisers of the ROM image in list order, then the
 * application manager's entry.
 */
public final class MainTask implements Runnable {
    // state: 0 new, 2 running, 3 exiting, 4 ended.
    public int state;
    // Set while the kernel runs inside a host slice (and during the boot).
    public byte active;
    public String[] args;
    // 1: the task reports virtual-machine state changes to the host.
    public byte notifyHost;
    public Object codeContext;
    public Object copiedReferences;
    // The host's state listener; the application manager waits on it.
    public Signal stateSignal;
    public int hostMaximumState;
    // Address of the host's run-state word, 0 when detached.
    public int hostStateWord;
    // VM states: 0 stopped, 1 paused, 3 running.
    public int currentVmState;
    public int requestedVmState;

    // The argument that turns on the exception trace; it stays in the array.
    private static final String EXCEPTION_TRACE_ARGUMENT = "-Xexcept";

    // Made by the kernel only.
    private MainTask() {
    }

    public void run() {
        try {
            // Before any managed code interns or converts text.
            String.initStatics();
            runStaticInitializers(0);
        } catch (Throwable t) {
            // The run continues, but the exit request ends the kernel at the end of the slice.
            // The exit is requested even when printing the trace fails.
            try {
                // An initialiser that fails before the console's own has run would leave
                // System.err discarding the trace: the console becomes System.err first.
                Kernel.setSystemErr(new PrintStream(new ConsoleOutputStream()));
                t.printStackTrace();
            } finally {
                exit(-1, false);
            }
        }
        String[] arguments = args;
        if (arguments == null) {
            arguments = new String[0];
            args = arguments;
        }
        for (int i = 0; i < arguments.length; i++) {
            if (EXCEPTION_TRACE_ARGUMENT.equals(arguments[i])) {
                setExceptionTrace();
            }
        }
        callManagerMain(arguments);
    }

    // Calls every entry of an image's static-initialiser list with argument 0, in list order,
    // up to the terminating 0.
    static void runStaticInitializers(int image) {
        int list = staticInitializerList(image);
        if (list == 0) {
            return;
        }
        for (int at = list;; at += 4) {
            int code = Intrinsic.getInt(null, at);
            if (code == 0) {
                return;
            }
            Kernel.callCode(code, null);
        }
    }

    // The application manager's entry with the arguments.
    static void callManagerMain(String[] arguments) {
        Kernel.callCode(managerEntry(), arguments);
    }

    // Called by the thread entry when an exception escapes a thread's run: a registered
    // receiver takes it (the application manager's report only enters and leaves the
    // receiver's monitor, so the exception is dropped); otherwise it is printed.
    public static void reportUncaught(Throwable t) {
        Object receiver = uncaughtReceiver();
        if (receiver != null) {
            synchronized (receiver) {
            }
            return;
        }
        t.printStackTrace();
    }

    // The kernel's task while it is active, else null.
    public static native MainTask getActive();

    // The active task's state signal; NullPointerException without an active task.
    public static native Signal getStateSignal();

    // Records the exit code, marks the active task exiting and asks the kernel to end at the
    // end of the current slice.
    public static native void exit(int code, boolean direct);

    // Sets the exit request and ends the running slice.
    public static native void requestExit();

    // The task has not ended.
    public static native boolean isLive(MainTask task);

    // 0 while the task lives, else the exit code.
    public static native int exitCodeOf(MainTask task);

    // 0 accepted, 1 already current, 2 refused (above what the host allows).
    public static native int requestVmState(int state, int arg);

    // The requested state becomes current and the host is told.
    public static native void commitVmState(int state, int arg);

    // Stores the receiver of exceptions that escape a thread's run.
    public static native void setUncaughtReceiver(Object receiver);

    // Replaces the ROM lock table by one n slots longer.
    public static native void growLockTable(int n);

    // Adds the queue to the kernel's table of event queues and answers its index there.
    public static native int registerEventQueue(EventQueue queue);

    // Puts the word into the queue registered at the index while the task is running;
    // otherwise, and for an index without a queue, the word is dropped.
    public static native void postToQueue(MainTask task, int index, int word);

    private static native Object uncaughtReceiver();

    // The address of an image's static-initialiser list, or 0.
    private static native int staticInitializerList(int image);

    // The code of the application manager's main(String[]); NoClassDefFoundError without one.
    private static native int managerEntry();

    // Turns on the exception trace.
    private static native void setExceptionTrace();
}
