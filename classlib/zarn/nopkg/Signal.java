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
    public int workBuffer;
}
