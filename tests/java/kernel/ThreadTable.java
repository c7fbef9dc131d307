// The kernel's table of 64 threads: a thread is registered when it is constructed, so the
// construction that finds the table full throws java.lang.Error and the program goes on; once a
// registered thread ends, a construction succeeds again. Names count constructions from the
// start of the kernel (the main thread is the first), and a failed construction uses no number.
public class ThreadTable {
    public static void main(String[] args) throws InterruptedException {
        Thread[] made = new Thread[100];
        int n = 0;
        String failure = "none";
        try {
            while (n < made.length) {
                made[n] = new Thread();
                n++;
            }
        } catch (Error e) {
            failure = e.getClass().getName() + " message " + e.getMessage();
        }
        System.out.println("constructed " + n + " threads, then " + failure);
        System.out.println("first " + made[0] + ", last " + made[n - 1].getName());
        System.out.println("active count " + Thread.activeCount());
        try {
            new Thread("again");
            System.out.println("table still full: no error");
        } catch (Error e) {
            System.out.println("table still full: " + e.getClass().getName());
        }

        // One registered thread ends; its slot takes the next construction.
        made[10].start();
        made[10].join();
        Thread next = new Thread("next");
        System.out.println("after one ended: constructed " + next.getName() + ", alive " + next.isAlive());
        try {
            new Thread();
            System.out.println("full again: no error");
        } catch (Error e) {
            System.out.println("full again: " + e.getClass().getName());
        }
        Thread unnamed = null;
        made[20].start();
        made[21].start();
        made[20].join();
        made[21].join();
        unnamed = new Thread();
        System.out.println("two more ended: constructed " + unnamed.getName());

        // The threads of the table still run: start all of them and wait for each.
        final int[] ran = new int[1];
        Runnable count = new Runnable() {
            public void run() {
                synchronized (this) {
                    ran[0]++;
                }
            }
        };
        made[30].start();
        made[30].join();
        Thread counting = new Thread(count);
        counting.start();
        counting.join();
        System.out.println("a constructed thread still runs: " + ran[0]);
    }
}
