package java.util;

/** A task that a Timer runs once or repeatedly. Its state changes under its own lock. */
public abstract class TimerTask implements Runnable {
    final Object lock = new Object();
    // Set when the task is given to a timer.
    boolean scheduled;
    // Set by cancel(), and by the timer thread before a one-time task runs.
    boolean cancelled;
    // Milliseconds since 1970 at which the task is due next.
    long nextTime;
    // Milliseconds between runs; -1 for a one-time task.
    long period;
    // The due time of the most recent run; 0 before the first.
    long scheduledExecutionTime;
    boolean fixedRate;
    // The link in a timer thread's lists.
    TimerTask next;

    protected TimerTask() {
    }

    /** True when the task was scheduled and not yet cancelled; the task is cancelled in every case. */
    public boolean cancel() {
        synchronized (lock) {
            boolean result = scheduled && !cancelled;
            cancelled = true;
            return result;
        }
    }

    public long scheduledExecutionTime() {
        return scheduledExecutionTime;
    }

    public abstract void run();
}
