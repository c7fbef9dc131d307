// Threads that spin without making any call: the runtime must take the processor away from
// them so that the other threads keep making progress. Two spinners of equal priority each
// watch the other's counter move, and main, which sleeps between looks, still gets to run,
// stops them and joins them.
public class Preemption {
    static volatile boolean stop;
    static volatile int countA;
    static volatile int countB;
    static volatile int changesSeenByA;
    static volatile int changesSeenByB;
    static volatile long spun;

    static final int CHANGES = 5;

    public static void main(String[] args) throws InterruptedException {
        // One spinner: main sleeps, and wakes only if the spinner is pre-empted.
        Thread spinner = new Thread(new Runnable() {
            public void run() {
                long n = 0;
                while (!stop) {
                    n++;
                }
                spun = n;
            }
        });
        spinner.start();
        for (int i = 0; i < 3; i++) {
            Thread.sleep(5);
        }
        stop = true;
        spinner.join();
        System.out.println("spinner stopped by main: alive " + spinner.isAlive() + ", spun " + (spun > 0));

        // Two spinners of equal priority: each sees the other's counter change several times.
        stop = false;
        Thread a = new Thread(new Runnable() {
            public void run() {
                int last = countB;
                while (!stop) {
                    countA++;
                    int now = countB;
                    if (now != last) {
                        last = now;
                        if (changesSeenByA < CHANGES) {
                            changesSeenByA++;
                        }
                    }
                }
            }
        });
        Thread b = new Thread(new Runnable() {
            public void run() {
                int last = countA;
                while (!stop) {
                    countB++;
                    int now = countA;
                    if (now != last) {
                        last = now;
                        if (changesSeenByB < CHANGES) {
                            changesSeenByB++;
                        }
                    }
                }
            }
        });
        a.start();
        b.start();
        while (changesSeenByA < CHANGES || changesSeenByB < CHANGES) {
            Thread.sleep(2);
        }
        stop = true;
        a.join();
        b.join();
        System.out.println("a saw b progress " + changesSeenByA + " times, b saw a progress " + changesSeenByB
            + " times");
    }
}
