import zarn.nopkg.CallDispatcher;

/**
 * Managed code that C++ called (here the application manager's handler, which
 * CallDispatcher.forwardToAms reaches through a native) blocks like any other code: it waits
 * for a monitor another thread holds, sleeps, waits and is notified, while other threads run,
 * allocate and collect. Two threads are suspended inside such calls at the same time. Each
 * caller then finds its own locals intact and catches its own exceptions as before.
 */
public class BlockInUpcall {
    static final Object lock = new Object();
    static final Object meeting = new Object();
    static int inside;
    static int holderRounds;
    static volatile boolean churning = true;
    static volatile int churned;

    public static class Hook {
        public void handleEvent(int a, int b) {
            if (a == 1) {
                // The monitor is held by a thread that sleeps with it.
                synchronized (lock) {
                    report("handler " + b + " entered after the holder's round: " + (holderRounds == b));
                }
                try {
                    Thread.sleep(20);
                } catch (InterruptedException e) {
                    report("interrupted");
                }
                try {
                    throw new IllegalStateException("inside " + b);
                } catch (IllegalStateException e) {
                    report("handler caught " + e.getMessage());
                }
            } else {
                // Two callers meet inside their handlers: both are suspended there at once.
                synchronized (meeting) {
                    inside++;
                    if (inside == 2) {
                        meeting.notifyAll();
                    }
                    while (inside < 2) {
                        try {
                            meeting.wait();
                        } catch (InterruptedException e) {
                            report("interrupted");
                        }
                    }
                }
                Object[] garbage = new Object[64];
                for (int i = 0; i < 2000; i++) {
                    garbage[i % 64] = new int[i % 50 + 1];
                }
            }
        }
    }

    static synchronized void report(String line) {
        System.out.println(line);
    }

    static String describe(Object[] kept) {
        return kept[0] + "/" + ((int[]) kept[1])[0] + "/" + ((StringBuffer) kept[2]).toString();
    }

    public static void main(String[] args) throws Exception {
        CallDispatcher.setAmsHandler(new Hook());
        Thread churner = new Thread() {
            public void run() {
                Object[] ring = new Object[32];
                int i = 0;
                while (churning) {
                    ring[i % 32] = new StringBuffer("churn ").append(i);
                    i++;
                    churned = i;
                    if (i % 100 == 0) {
                        Thread.yield();
                    }
                }
            }
        };
        churner.start();

        for (int round = 1; round <= 3; round++) {
            final int r = round;
            final Object[] held = new Object[1];
            Thread holder = new Thread() {
                public void run() {
                    synchronized (lock) {
                        synchronized (held) {
                            held[0] = "yes";
                            held.notifyAll();
                        }
                        try {
                            Thread.sleep(30);
                        } catch (InterruptedException e) {
                            report("interrupted");
                        }
                        holderRounds = r;
                    }
                }
            };
            synchronized (held) {
                holder.start();
                while (held[0] == null) {
                    held.wait();
                }
            }
            Object[] kept = {"round " + round, new int[] {round * 7}, new StringBuffer("sb").append(round)};
            CallDispatcher.forwardToAms(1, round);
            report("after handler " + round + ": " + describe(kept));
            try {
                throw new RuntimeException("outside " + round);
            } catch (RuntimeException e) {
                report("main caught " + e.getMessage());
            }
            holder.join();
        }

        Thread[] callers = new Thread[2];
        final String[] results = new String[2];
        for (int k = 0; k < 2; k++) {
            final int n = k;
            callers[k] = new Thread() {
                public void run() {
                    Object[] kept = {"caller " + n, new int[] {n + 40}, new StringBuffer("c").append(n)};
                    CallDispatcher.forwardToAms(2, n);
                    String line = describe(kept);
                    try {
                        throw new RuntimeException("caller " + n);
                    } catch (RuntimeException e) {
                        line += " caught " + e.getMessage();
                    }
                    results[n] = line;
                }
            };
            callers[k].start();
        }
        for (int k = 0; k < 2; k++) {
            callers[k].join();
            report(results[k]);
        }
        churning = false;
        churner.join();
        report("churner ran meanwhile: " + (churned > 0));
        System.exit(0);
    }
}
