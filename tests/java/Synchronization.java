// Monitors: synchronized methods (instance and static) and blocks under contention, re-entry,
// exceptions thrown through synchronized code releasing the lock, wait and notify, timed
// waits, interrupted waits, and the monitor-state failures. Output comes only from points where
// the threads' order is fixed, so it does not depend on scheduling.
public class Synchronization {
    static final int THREADS = 4;
    static final int ROUNDS = 20000;

    static class Counter {
        int value;
        long wide;

        synchronized void increment() {
            value++;
            wide += 0x100000001L;
        }

        synchronized int nested(int depth) {
            if (depth == 0) {
                return value;
            }
            return nested(depth - 1) + 1;
        }
    }

    static int staticCount;

    static synchronized void staticIncrement() {
        staticCount++;
    }

    static int blockCount;
    static final Object blockLock = new Object();

    static void runAll(Runnable task) throws InterruptedException {
        Thread[] threads = new Thread[THREADS];
        for (int i = 0; i < threads.length; i++) {
            threads[i] = new Thread(task);
        }
        for (int i = 0; i < threads.length; i++) {
            threads[i].start();
        }
        for (int i = 0; i < threads.length; i++) {
            threads[i].join();
        }
    }

    static void contention() throws InterruptedException {
        final Counter counter = new Counter();
        runAll(new Runnable() {
            public void run() {
                for (int i = 0; i < ROUNDS; i++) {
                    counter.increment();
                    staticIncrement();
                    synchronized (blockLock) {
                        blockCount++;
                    }
                    if (i % 1000 == 0) {
                        Thread.yield();
                    }
                }
            }
        });
        System.out.println("synchronized method count " + counter.value + " wide " + counter.wide);
        System.out.println("static synchronized count " + staticCount);
        System.out.println("synchronized block count " + blockCount);
        System.out.println("re-entrant recursion " + counter.nested(50));
    }

    static void reentry() {
        Object lock = new Object();
        int depth = 0;
        synchronized (lock) {
            depth++;
            synchronized (lock) {
                depth++;
                synchronized (lock) {
                    depth++;
                    lock.notify();
                }
                lock.notifyAll();
            }
        }
        System.out.println("nested blocks on one lock " + depth);
        String r;
        try {
            lock.notify();
            r = "no exception";
        } catch (IllegalMonitorStateException e) {
            r = "IllegalMonitorStateException";
        }
        System.out.println("notify after leaving all blocks: " + r);
    }

    static class Guarded {
        int entries;

        synchronized void failInside(int n) {
            entries++;
            if (n > 0) {
                failInside(n - 1);
            }
            throw new IllegalArgumentException("from synchronized method at " + n);
        }
    }

    static boolean released(Object lock) {
        try {
            lock.notify();
            return false;
        } catch (IllegalMonitorStateException e) {
            return true;
        }
    }

    static void exceptionsThroughLocks() throws InterruptedException {
        final Guarded g = new Guarded();
        try {
            g.failInside(3);
        } catch (IllegalArgumentException e) {
            System.out.println("escaped synchronized methods: " + e.getMessage() + ", entries " + g.entries
                + ", lock released " + released(g));
        }
        final Object lock = new Object();
        try {
            synchronized (lock) {
                synchronized (g) {
                    throw new RuntimeException("from nested blocks");
                }
            }
        } catch (RuntimeException e) {
            System.out.println("escaped synchronized blocks: " + e.getMessage() + ", locks released " + released(lock)
                + " " + released(g));
        }
        try {
            synchronized (lock) {
                int[] a = new int[1];
                a[2] = 1;
            }
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("machine exception in block, lock released " + released(lock));
        }
        final int[] got = new int[1];
        Thread other = new Thread(new Runnable() {
            public void run() {
                synchronized (lock) {
                    synchronized (g) {
                        got[0] = 1;
                    }
                }
            }
        });
        other.start();
        other.join();
        System.out.println("another thread took both locks: " + got[0]);
    }

    static class Slot {
        int value;
        boolean full;
        boolean done;

        synchronized void put(int v) throws InterruptedException {
            while (full) {
                wait();
            }
            value = v;
            full = true;
            notifyAll();
        }

        synchronized int take() throws InterruptedException {
            while (!full) {
                wait();
            }
            full = false;
            notifyAll();
            return value;
        }
    }

    static void producerConsumer() throws InterruptedException {
        final Slot slot = new Slot();
        final long[] result = new long[2];
        Thread consumer = new Thread(new Runnable() {
            public void run() {
                try {
                    long sum = 0;
                    long order = 0;
                    for (int i = 0; i < 300; i++) {
                        int v = slot.take();
                        sum += v;
                        order = order * 31 + v;
                    }
                    result[0] = sum;
                    result[1] = order;
                } catch (InterruptedException e) {
                    result[0] = -1;
                }
            }
        });
        Thread producer = new Thread(new Runnable() {
            public void run() {
                try {
                    for (int i = 1; i <= 300; i++) {
                        slot.put(i);
                    }
                } catch (InterruptedException e) {
                    result[0] = -2;
                }
            }
        });
        consumer.start();
        producer.start();
        producer.join();
        consumer.join();
        System.out.println("producer/consumer sum " + result[0] + " order checksum " + result[1]);
    }

    static void waits() throws InterruptedException {
        Object lock = new Object();
        synchronized (lock) {
            lock.wait(20);
            lock.wait(1, 500000);
        }
        System.out.println("timed waits returned without notify");
        String[] results = new String[3];
        try {
            lock.wait();
            results[0] = "returned";
        } catch (IllegalMonitorStateException e) {
            results[0] = "IllegalMonitorStateException";
        }
        try {
            lock.notifyAll();
            results[1] = "returned";
        } catch (IllegalMonitorStateException e) {
            results[1] = "IllegalMonitorStateException";
        }
        try {
            synchronized (lock) {
                lock.wait(-1);
            }
            results[2] = "returned";
        } catch (IllegalArgumentException e) {
            results[2] = "IllegalArgumentException";
        }
        System.out.println("wait without lock: " + results[0] + ", notifyAll without lock: " + results[1]
            + ", wait(-1): " + results[2]);
    }

    static void interruptedWait() throws InterruptedException {
        final Object lock = new Object();
        final boolean[] waiting = new boolean[1];
        final String[] outcome = new String[2];
        Thread waiter = new Thread(new Runnable() {
            public void run() {
                synchronized (lock) {
                    waiting[0] = true;
                    try {
                        lock.wait();
                        outcome[0] = "notified";
                    } catch (InterruptedException e) {
                        outcome[0] = "interrupted";
                    }
                    try {
                        lock.wait(5);
                        outcome[1] = "flag was cleared";
                    } catch (InterruptedException e) {
                        outcome[1] = "flag still set";
                    }
                }
            }
        });
        waiter.start();
        while (true) {
            synchronized (lock) {
                if (waiting[0]) {
                    break;
                }
            }
            Thread.sleep(1);
        }
        // The waiter set the flag while holding the lock and gives it up only inside wait().
        waiter.interrupt();
        waiter.join();
        System.out.println("interrupted wait: " + outcome[0] + ", then " + outcome[1]);
        Thread.currentThread().interrupt();
        synchronized (lock) {
            try {
                lock.wait();
                System.out.println("wait with flag already set: returned");
            } catch (InterruptedException e) {
                System.out.println("wait with flag already set: InterruptedException, lock held " + !released(lock));
            }
        }
    }

    public static void main(String[] args) throws InterruptedException {
        contention();
        reentry();
        exceptionsThroughLocks();
        producerConsumer();
        waits();
        interruptedWait();
    }
}
