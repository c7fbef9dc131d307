package java.util;

import zarn.nopkg.TimerThread;

/**
 * Runs TimerTasks on a background thread of its own, once after a delay or at a
 * date, or repeatedly with a fixed delay or at a fixed rate. A thread that ended
 * after 5000 ms without tasks is replaced by a new one at the next schedule.
 */
public class Timer {
    private TimerThread thread;

    public Timer() {
        thread = newThread();
        thread.start();
    }

    /** Ends the timer thread; tasks still queued are dropped without running. */
    public void cancel() {
        TimerThread t = thread;
        synchronized (t) {
            t.cancelled = true;
            t.notify();
        }
    }

    public void schedule(TimerTask task, Date time) {
        schedule(task, time.getTime(), -1, false, false);
    }

    public void schedule(TimerTask task, Date firstTime, long period) {
        schedule(task, firstTime.getTime(), period, true, false);
    }

    public void schedule(TimerTask task, long delay) {
        if (delay < 0) {
            throw new IllegalArgumentException();
        }
        schedule(task, System.currentTimeMillis() + delay, -1, false, false);
    }

    public void schedule(TimerTask task, long delay, long period) {
        if (delay < 0) {
            throw new IllegalArgumentException();
        }
        schedule(task, System.currentTimeMillis() + delay, period, true, false);
    }

    public void scheduleAtFixedRate(TimerTask task, Date firstTime, long period) {
        schedule(task, firstTime.getTime(), period, true, true);
    }

    public void scheduleAtFixedRate(TimerTask task, long delay, long period) {
        if (delay < 0) {
            throw new IllegalArgumentException();
        }
        schedule(task, System.currentTimeMillis() + delay, period, true, true);
    }

    // Where every scheduling form ends.
    private void schedule(TimerTask task, long time, long period, boolean repeating, boolean fixedRate) {
        if (time < 0) {
            throw new IllegalArgumentException();
        }
        if (repeating && period < 1) {
            throw new IllegalArgumentException();
        }
        if (task == null) {
            throw new NullPointerException();
        }
        synchronized (task.lock) {
            if (task.cancelled || task.scheduled) {
                throw new IllegalStateException();
            }
            TimerThread t = thread;
            // Under the thread's lock a thread that has not ended idle is sure to take the task.
            synchronized (t) {
                if (!t.idleEnded && !t.isAlive() || t.cancelled) {
                    throw new IllegalStateException();
                }
                TimerThread replacement = t.idleEnded ? newThread() : null;
                task.scheduled = true;
                task.nextTime = time;
                task.period = period;
                task.fixedRate = fixedRate;
                if (replacement != null) {
                    thread = replacement;
                    handOver(replacement, task);
                    replacement.start();
                } else {
                    handOver(t, task);
                }
            }
        }
    }

    // A timer thread whose body is the loop of this package, which alone reaches the tasks' state.
    private static TimerThread newThread() {
        TimerLoop loop = new TimerLoop();
        TimerThread t = new TimerThread(loop);
        loop.thread = t;
        return t;
    }

    // Pushes the task on the thread's incoming list and wakes the thread.
    private static void handOver(TimerThread t, TimerTask task) {
        synchronized (t) {
            task.next = t.incoming;
            t.incoming = task;
            t.notify();
        }
    }
}
