package zarn.nopkg;

import java.util.TimerTask;

/**
 * The background thread of a java.util.Timer. It sleeps until the earliest task
 * is due and ends by itself after 5000 ms without any task. The incoming list and
 * the flags are shared with the scheduling threads under this thread's lock; the
 * queue belongs to this thread alone. Its body is the timer loop of java.util,
 * which alone reaches the tasks' state.
 */
public final class TimerThread extends Thread {
    // The tasks waiting to run, sorted by their next time.
    public TimerTask queue;
    // Tasks handed over and not yet sorted, most recent first.
    public TimerTask incoming;
    public boolean cancelled;
    public boolean idleEnded;

    public TimerThread(Runnable loop) {
        super(loop);
    }
}
