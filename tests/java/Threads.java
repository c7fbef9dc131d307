// java.lang.Thread: start, run, join and isAlive, Runnable targets and Thread subclasses,
// priorities, explicit names, sleep and interrupt, and many threads sharing work. Threads
// report through fields that main prints after joining them.
public class Threads {
    static class Worker extends Thread {
        long from;
        long to;
        long sum;
        Thread seenAsCurrent;

        Worker(long from, long to, String name) {
            super(name);
            this.from = from;
            this.to = to;
        }

        public void run() {
            seenAsCurrent = Thread.currentThread();
            for (long i = from; i < to; i++) {
                sum += i * i;
            }
        }
    }

    static class Flag implements Runnable {
        boolean ran;
        int priorityInside;

        public void run() {
            ran = true;
            priorityInside = Thread.currentThread().getPriority();
        }
    }

    static void basics() throws InterruptedException {
        Flag flag = new Flag();
        Thread t = new Thread(flag);
        System.out.println("before start: alive " + t.isAlive() + " ran " + flag.ran);
        t.join();
        System.out.println("join before start returns at once: alive " + t.isAlive());
        t.start();
        t.join();
        System.out.println("after join: alive " + t.isAlive() + " ran " + flag.ran + " priority inside "
            + flag.priorityInside);
        try {
            t.start();
            System.out.println("second start: no exception");
        } catch (IllegalThreadStateException e) {
            System.out.println("second start: IllegalThreadStateException");
        }
        Thread plain = new Thread();
        plain.start();
        plain.join();
        plain.run();
        System.out.println("thread without target ran and ended: alive " + plain.isAlive());
        Worker w = new Worker(0, 1000, "worker-a");
        w.start();
        w.join();
        System.out.println("subclass: name " + w.getName() + " sum " + w.sum + " current was itself "
            + (w.seenAsCurrent == w));
        Thread named = new Thread(flag, "named-runnable");
        System.out.println("named " + named.getName());
        System.out.println("main is current " + (Thread.currentThread() == Thread.currentThread()));
    }

    static void priorities() throws InterruptedException {
        Thread main = Thread.currentThread();
        System.out.println("constants " + Thread.MIN_PRIORITY + " " + Thread.NORM_PRIORITY + " " + Thread.MAX_PRIORITY
            + ", main priority " + main.getPriority());
        Flag flag = new Flag();
        Thread t = new Thread(flag);
        System.out.println("new thread priority " + t.getPriority());
        t.setPriority(Thread.MAX_PRIORITY);
        System.out.println("after setPriority(10) " + t.getPriority());
        t.setPriority(Thread.MIN_PRIORITY);
        System.out.println("after setPriority(1) " + t.getPriority());
        int[] bad = {0, 11, -1};
        for (int i = 0; i < bad.length; i++) {
            try {
                t.setPriority(bad[i]);
                System.out.println("setPriority(" + bad[i] + "): accepted");
            } catch (IllegalArgumentException e) {
                System.out.println("setPriority(" + bad[i] + "): IllegalArgumentException");
            }
        }
        t.start();
        t.join();
        System.out.println("ran " + flag.ran);
    }

    static void sleeping() throws InterruptedException {
        Thread.sleep(0);
        Thread.sleep(5);
        Thread.yield();
        System.out.println("sleep(0), sleep(5) and yield returned");
        try {
            Thread.sleep(-1);
            System.out.println("sleep(-1): returned");
        } catch (IllegalArgumentException e) {
            System.out.println("sleep(-1): IllegalArgumentException");
        }
        Thread.currentThread().interrupt();
        try {
            Thread.sleep(10000);
            System.out.println("sleep while interrupted: returned");
        } catch (InterruptedException e) {
            System.out.println("sleep while interrupted: InterruptedException at once");
        }
        Thread.sleep(1);
        System.out.println("the flag was cleared: a later sleep returns");
        final String[] outcome = new String[1];
        Thread sleeper = new Thread(new Runnable() {
            public void run() {
                try {
                    Thread.sleep(60000);
                    outcome[0] = "slept fully";
                } catch (InterruptedException e) {
                    outcome[0] = "interrupted";
                }
            }
        });
        sleeper.start();
        sleeper.interrupt();
        sleeper.join();
        System.out.println("sleeping thread: " + outcome[0]);
    }

    static void manyThreads() throws InterruptedException {
        Worker[] workers = new Worker[16];
        long chunk = 5000;
        for (int i = 0; i < workers.length; i++) {
            workers[i] = new Worker(i * chunk, (i + 1) * chunk, "w" + i);
        }
        for (int i = 0; i < workers.length; i++) {
            workers[i].start();
        }
        long total = 0;
        StringBuffer names = new StringBuffer();
        for (int i = 0; i < workers.length; i++) {
            workers[i].join();
            total += workers[i].sum;
            names.append(workers[i].getName()).append(' ');
        }
        long expected = 0;
        for (long i = 0; i < workers.length * chunk; i++) {
            expected += i * i;
        }
        System.out.println("16 workers total " + total + " matches " + (total == expected) + " names " + names);
        int rounds = 0;
        for (int r = 0; r < 10; r++) {
            Thread[] batch = new Thread[4];
            for (int i = 0; i < batch.length; i++) {
                batch[i] = new Thread(new Flag());
                batch[i].start();
            }
            for (int i = 0; i < batch.length; i++) {
                batch[i].join();
            }
            rounds++;
        }
        System.out.println("ten batches of short threads done: " + rounds);
    }

    static void chain() throws InterruptedException {
        // Each thread starts the next and waits for it, so the order of results is fixed.
        final StringBuffer order = new StringBuffer();
        Runnable link = new Runnable() {
            int depth;

            public void run() {
                int mine;
                synchronized (this) {
                    mine = ++depth;
                }
                if (mine < 8) {
                    Thread next = new Thread(this);
                    next.start();
                    try {
                        next.join();
                    } catch (InterruptedException e) {
                        order.append("interrupted ");
                    }
                }
                synchronized (order) {
                    order.append(mine).append(' ');
                }
            }
        };
        Thread first = new Thread(link);
        first.start();
        first.join();
        System.out.println("nested thread chain unwound " + order);
    }

    public static void main(String[] args) throws InterruptedException {
        basics();
        priorities();
        sleeping();
        manyThreads();
        chain();
    }
}
