package java.util;

import zarn.nopkg.TimerThread;

/**
 * Runs TimerTasks on a background thread of its own, once after a delay or at a
 * date, or repeatedly with a fixed delay or at a fixed rate. A thread that ended
 * after 5000 ms without tasks is replaced by a new one at the next schedule.
 */
public class Timer {
    // How long an idle timer thread waits for a task before it ends.
    private static final long IDLE_MILLIS = 5000;

    private TimerThread thread;

    public Timer() {
        thread = new TimerThread();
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
                TimerThread replacement = t.idleEnded ? new TimerThread() : null;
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

    // Pushes the task on the thread's incoming list and wakes the thread.
    private static void handOver(TimerThread t, TimerTask task) {
        synchronized (t) {
            task.next = t.incoming;
            t.incoming = task;
            t.notify();
        }
    }

    /**
     * The body of a timer thread: sorts the tasks handed over into its queue, sleeps
     * until the first is due and runs it outside every lock. It returns when the
     * timer is cancelled or the thread has been idle for 5000 ms; an exception from
     * a task ends the thread like any uncaught exception.
     */
    public static void runTimerThread(TimerThread t) {
        while (true) {
            TimerTask taken;
            synchronized (t) {
                try {
                    if (t.queue != null) {
                        long delay = t.queue.nextTime - System.currentTimeMillis();
                        if (delay > 0 && t.incoming == null) {
                            t.wait(delay);
                        }
                    } else if (t.incoming == null) {
                        t.wait(IDLE_MILLIS);
                        if (t.incoming == null) {
                            t.idleEnded = true;
                        }
                    }
                } catch (InterruptedException e) {
                    // Only cuts the wait short.
                }
                if (t.cancelled || t.idleEnded) {
                    return;
                }
                taken = t.incoming;
                t.incoming = null;
            }
            while (taken != null) {
                TimerTask next = taken.next;
                insert(t, taken);
                taken = next;
            }
            TimerTask task = t.queue;
            long now = System.currentTimeMillis();
            if (task == null || task.nextTime > now) {
                continue;
            }
            t.queue = task.next;
            task.next = null;
            boolean runIt;
            synchronized (task.lock) {
                runIt = !task.cancelled;
                if (runIt) {
                    task.scheduledExecutionTime = task.nextTime;
                    if (task.period >= 0) {
                        task.nextTime = (task.fixedRate ? task.nextTime : now) + task.period;
                    } else {
                        // A one-time task's cancel() answers false from now on.
                        task.cancelled = true;
                    }
                }
            }
            if (runIt) {
                task.run();
            }
            boolean again;
            synchronized (task.lock) {
                again = !task.cancelled;
            }
            if (again) {
                insert(t, task);
            }
        }
    }

    // Inserts by next time; among tasks due at the same time the first keeps its place and the new
    // task goes in front of the others.
    private static void insert(TimerThread t, TimerTask task) {
        TimerTask first = t.queue;
        if (first == null || task.nextTime < first.nextTime) {
            task.next = first;
            t.queue = task;
            return;
        }
        TimerTask p = first;
        while (p.next != null && p.next.nextTime < task.nextTime) {
            p = p.next;
        }
        task.next = p.next;
        p.next = task;
    }
}
