import java.util.Date;
import java.util.Timer;
import java.util.TimerTask;

/**
 * Timer and TimerTask: fixed-rate catch-up against fixed delay, cancel inside a run, the
 * checks of scheduling, and the timer thread that ends after 5000 ms without tasks and is
 * replaced at the next schedule. Every timing check leaves seconds of margin, since the
 * emulator's clock runs at the host's pace but its threads may be slow.
 */
public class TimerRuns {
    static final Object done = new Object();

    // A task that records the due time, start and end of its runs and cancels itself after
    // the given number of runs; each run takes busy milliseconds.
    static class Recorder extends TimerTask {
        final int runs;
        final long busy;
        final long[] due;
        final long[] start;
        final long[] end;
        int count;
        boolean cancelAnswer;
        String thread;

        Recorder(int runs, long busy) {
            this.runs = runs;
            this.busy = busy;
            due = new long[runs + 1];
            start = new long[runs + 1];
            end = new long[runs + 1];
        }

        public void run() {
            if (count > runs) {
                count++;
                return;
            }
            start[count] = System.currentTimeMillis();
            due[count] = scheduledExecutionTime();
            thread = Thread.currentThread().getName();
            if (busy > 0) {
                try {
                    Thread.sleep(busy);
                } catch (InterruptedException e) {
                }
            }
            end[count] = System.currentTimeMillis();
            count++;
            if (count == runs) {
                cancelAnswer = cancel();
            }
            synchronized (done) {
                done.notifyAll();
            }
        }

        // Waits up to 20 s for the runs.
        void await(int n) {
            long limit = System.currentTimeMillis() + 20000;
            synchronized (done) {
                while (count < n && System.currentTimeMillis() < limit) {
                    try {
                        done.wait(200);
                    } catch (InterruptedException e) {
                    }
                }
            }
        }
    }

    static void idleThread() throws InterruptedException {
        int before = Thread.activeCount();
        Timer timer = new Timer();
        Recorder first = new Recorder(1, 0);
        timer.schedule(first, 0);
        first.await(1);
        int running = Thread.activeCount();
        Thread.sleep(2000);
        Recorder second = new Recorder(1, 0);
        timer.schedule(second, 0);
        second.await(1);
        System.out.println("2 s after a task: the same thread " + first.thread.equals(second.thread)
            + ", one more thread while the timer runs " + (running == before + 1));
        Thread.sleep(7000);
        int idle = Thread.activeCount();
        Recorder third = new Recorder(1, 0);
        timer.schedule(third, 0);
        third.await(1);
        System.out.println("7 s after a task: its thread ended " + (idle == before) + ", a new thread runs the next "
            + (third.count == 1 && !third.thread.equals(second.thread)));
        timer.cancel();
    }

    static void catchUp() throws InterruptedException {
        Timer timer = new Timer();
        long now = System.currentTimeMillis();
        Recorder rate = new Recorder(6, 0);
        timer.scheduleAtFixedRate(rate, new Date(now - 1000), 100);
        rate.await(6);
        StringBuffer steps = new StringBuffer();
        for (int i = 1; i < 6; i++) {
            steps.append(rate.due[i] - rate.due[i - 1]).append(' ');
        }
        System.out.println("fixed rate from 1 s ago: due steps " + steps + "first due " + (rate.due[0] == now - 1000)
            + ", late runs follow each other " + (rate.start[5] - rate.start[0] < 900) + ", cancel in its run "
            + rate.cancelAnswer);

        now = System.currentTimeMillis();
        Recorder delay = new Recorder(3, 0);
        timer.schedule(delay, new Date(now - 1000), 100);
        delay.await(3);
        System.out.println("fixed delay from 1 s ago: second due a period after the late first run "
            + (delay.due[1] - delay.due[0] >= 1100 && delay.due[1] <= delay.start[0] + 100) + ", third "
            + (delay.due[2] >= delay.due[1] + 100 && delay.due[2] <= delay.start[1] + 100));

        Recorder slow = new Recorder(3, 300);
        timer.schedule(slow, 0, 100);
        slow.await(3);
        System.out.println("fixed delay, runs of 300 ms every 100 ms: next due one period after the run began "
            + (slow.due[1] <= slow.start[0] + 100 && slow.due[1] >= slow.due[0] + 100) + ", runs back to back "
            + (slow.start[1] - slow.end[0] < 2000));
        Recorder slowRate = new Recorder(3, 300);
        timer.scheduleAtFixedRate(slowRate, 0, 100);
        slowRate.await(3);
        System.out.println("fixed rate, runs of 300 ms every 100 ms: due steps " + (slowRate.due[1] - slowRate.due[0])
            + " " + (slowRate.due[2] - slowRate.due[1]));
        timer.cancel();
    }

    static String attempt(Timer timer, TimerTask task, int form) {
        try {
            switch (form) {
            case 0: timer.schedule(task, 10); break;
            case 1: timer.schedule(task, -1); break;
            case 2: timer.schedule(task, 10, 0); break;
            case 3: timer.scheduleAtFixedRate(task, 10, -5); break;
            case 4: timer.schedule(task, new Date(-1)); break;
            case 5: timer.schedule(task, (Date) null); break;
            case 6: timer.scheduleAtFixedRate(task, -1, 10); break;
            default: timer.schedule(task, new Date(0), 0); break;
            }
            return "scheduled";
        } catch (RuntimeException e) {
            String n = e.getClass().getName();
            return n.substring(n.lastIndexOf('.') + 1);
        }
    }

    static void cancelling() throws InterruptedException {
        Timer timer = new Timer();
        Recorder once = new Recorder(1, 0);
        System.out.println("before scheduling: cancel " + new Recorder(1, 0).cancel() + ", scheduledExecutionTime "
            + once.scheduledExecutionTime());
        timer.schedule(once, new Date(System.currentTimeMillis() - 5000));
        once.await(1);
        System.out.println("one-time task in the past ran " + once.count + ", cancel in its run " + once.cancelAnswer
            + ", cancel after " + once.cancel());

        Recorder repeating = new Recorder(1, 0);
        timer.schedule(repeating, 0, 50);
        repeating.await(1);
        Thread.sleep(500);
        System.out.println("repeating task cancelled in its run: cancel " + repeating.cancelAnswer + ", runs "
            + repeating.count + ", cancel again " + repeating.cancel());

        Recorder queued = new Recorder(1, 0);
        timer.schedule(queued, 60000);
        System.out.println("cancel of a queued task " + queued.cancel() + ", again " + queued.cancel());

        String[] forms = {"schedule(task, 10)", "delay -1", "period 0", "fixed rate period -5", "Date(-1)", "null Date",
            "fixed rate delay -1", "Date(0) period 0"};
        for (int i = 0; i < forms.length; i++) {
            System.out.println(forms[i] + ": " + attempt(timer, new Recorder(1, 0), i));
        }
        System.out.println("null task: " + attempt(timer, null, 0));
        Recorder twice = new Recorder(1, 0);
        timer.schedule(twice, 60000);
        System.out.println("scheduled twice: " + attempt(timer, twice, 0));
        Recorder cancelled = new Recorder(1, 0);
        cancelled.cancel();
        System.out.println("cancelled task: " + attempt(timer, cancelled, 0));

        Recorder dropped = new Recorder(1, 0);
        timer.schedule(dropped, 300);
        timer.cancel();
        Thread.sleep(1000);
        System.out.println("cancelled timer: queued task ran " + dropped.count + ", schedule " + attempt(timer,
            new Recorder(1, 0), 0));
        timer.cancel();
    }

    public static void main(String[] args) throws InterruptedException {
        idleThread();
        catchUp();
        cancelling();
        System.out.println("done");
    }
}
