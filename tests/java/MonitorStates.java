// Monitors through their states: a lock taken recursively, a lock inflated by contention and one
// inflated by wait, each still working afterwards; identity hashes that are never 0 and stay the
// same across locking, inflation and waiting; the identity hash of an object whose class
// overrides hashCode; wait and notify by a thread that does not hold the lock.
public class MonitorStates {
    static class Named {
        public int hashCode() {
            return 7;
        }
    }

    static int depth(Object lock, int n) {
        synchronized (lock) {
            return n == 0 ? 0 : depth(lock, n - 1) + 1;
        }
    }

    static String imse(Object lock, int kind) {
        try {
            switch (kind) {
                case 0:
                    lock.notify();
                    break;
                case 1:
                    lock.notifyAll();
                    break;
                case 2:
                    lock.wait();
                    break;
                default:
                    lock.wait(10);
                    break;
            }
            return "no exception";
        } catch (IllegalMonitorStateException e) {
            return "IllegalMonitorStateException";
        } catch (InterruptedException e) {
            return "InterruptedException";
        }
    }

    public static void main(String[] args) throws InterruptedException {
        final Object contended = new Object();
        final Object waited = new Object();
        Object plain = new Object();
        int hContended = contended.hashCode();
        int hWaited = waited.hashCode();

        System.out.println("recursive lock depth " + depth(plain, 100));

        // Contention: a second thread blocks on the lock main holds.
        final int[] got = new int[1];
        Thread t;
        synchronized (contended) {
            t = new Thread(new Runnable() {
                public void run() {
                    synchronized (contended) {
                        got[0]++;
                    }
                }
            });
            t.start();
            Thread.sleep(20);
            System.out.println("while main holds the lock the other thread has it " + got[0] + " times");
        }
        t.join();
        System.out.println("after main released it: " + got[0] + "; lock still works, depth "
            + depth(contended, 10));

        // Wait: a timed wait on a lock held once and then recursively.
        String afterWaits;
        synchronized (waited) {
            waited.wait(5);
            synchronized (waited) {
                waited.wait(5);
                waited.notify();
            }
            waited.notifyAll();
            afterWaits = imse(waited, 0);
        }
        System.out.println("waits returned owning the lock: notify " + afterWaits);

        System.out.println("hashes kept across locking and inflation: " + (contended.hashCode() == hContended) + " "
            + (waited.hashCode() == hWaited) + " " + (System.identityHashCode(contended) == hContended));
        Named named = new Named();
        int hNamed = System.identityHashCode(named);
        synchronized (named) {
            System.out.println("override " + named.hashCode() + ", identity hash kept under lock "
                + (System.identityHashCode(named) == hNamed));
        }
        int zeros = 0;
        int same = 0;
        Object[] many = new Object[2000];
        for (int i = 0; i < many.length; i++) {
            many[i] = new Object();
            if (many[i].hashCode() == 0) {
                zeros++;
            }
        }
        for (int i = 0; i < many.length; i++) {
            if (System.identityHashCode(many[i]) == many[i].hashCode()) {
                same++;
            }
        }
        System.out.println("identity hashes of " + many.length + " objects: zero " + zeros + ", stable " + same
            + ", null " + System.identityHashCode(null));

        // A thread that does not hold the lock, including one another thread holds.
        final String[] results = new String[4];
        synchronized (contended) {
            Thread outsider = new Thread(new Runnable() {
                public void run() {
                    for (int k = 0; k < 4; k++) {
                        results[k] = imse(contended, k);
                    }
                }
            });
            outsider.start();
            outsider.join();
        }
        System.out.println("outsider: notify " + results[0] + ", notifyAll " + results[1] + ", wait " + results[2]
            + ", timed wait " + results[3]);
        System.out.println("owner after leaving: notify " + imse(waited, 0) + ", wait " + imse(waited, 2));
    }
}
