package zarn.nopkg;

/** The kernel object of a running system: exit code, main thread and the virtual-machine state protocol. */
public final class MainTask {
    public int state;
    public byte active;
    public String[] args;
    public byte notifyHost;
    public Object codeContext;
    public Object copiedReferences;
    public Signal stateSignal;
    public int hostMaximumState;
    public int hostStateWord;
    public int currentVmState;
    public int requestedVmState;

    // Records the exit code and asks the kernel to end at the end of the current slice.
    public static native void exit(int code, boolean direct);
}
