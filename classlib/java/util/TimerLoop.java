package java.util;

import zarn.nopkg.TimerThread;

/**
 * The body of a timer thread: sorts the tasks handed over into its queue, sleeps
 * until the first is due and runs it outside every lock. It returns when the timer
 * is cancelled or the thread has been idle for 5000 ms; an exception from a task
 * ends the thread like any uncaught exception. It lives in this package because it
 * reads and updates the tasks' state, and is not public, so applications cannot
 * reach it.
 */
final class TimerLoop implements Runnable {
    // How long an idle timer thread waits for a task before it ends.
    private static final long IDLE_MILLIS = 5000;

    // The thread this loop is the body of.
    TimerThread thread;

    public void run() {
        TimerThread t = thread;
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
