// Unbounded recursion ends in a stack overflow error that a handler further up can catch, after
// which the thread goes on normally: again and again, inside synchronized code (whose locks
// must be released), through finally blocks, and on a second thread. The error is caught as
// VirtualMachineError, the common base of the stack-overflow errors of every runtime.
public class StackOverflow {
    static int calls;

    static int down(int n) {
        calls++;
        return down(n + 1) + 1;
    }

    static int finallyRuns;

    static int downWithFinally(int n) {
        try {
            return downWithFinally(n + 1) + 1;
        } finally {
            finallyRuns++;
        }
    }

    static synchronized int lockedDown(int n) {
        return lockedDown(n + 1) + 1;
    }

    static int downWide(int a, long b, double c, int d) {
        return downWide(a + 1, b * 3, c * 0.5, d ^ a) + a;
    }

    static int modest(int n) {
        return n == 0 ? 0 : modest(n - 1) + 1;
    }

    static String overflow(int kind) {
        try {
            switch (kind) {
                case 0:
                    down(0);
                    break;
                case 1:
                    downWithFinally(0);
                    break;
                case 2:
                    lockedDown(0);
                    break;
                default:
                    downWide(0, 1L, 1.0, 0);
                    break;
            }
            return "returned normally";
        } catch (VirtualMachineError e) {
            return "caught";
        }
    }

    static boolean classLockReleased() {
        try {
            StackOverflow.class.notify();
            return false;
        } catch (IllegalMonitorStateException e) {
            return true;
        }
    }

    public static void main(String[] args) throws InterruptedException {
        for (int round = 1; round <= 3; round++) {
            calls = 0;
            String r = overflow(0);
            System.out.println("round " + round + ": " + r + ", many calls made " + (calls > 500)
                + ", recursion works afterwards " + modest(200));
        }
        finallyRuns = 0;
        System.out.println("through finally blocks: " + overflow(1) + ", finally blocks ran " + (finallyRuns > 100));
        System.out.println("in synchronized methods: " + overflow(2) + ", class lock released " + classLockReleased());
        System.out.println("with wide frames: " + overflow(3));
        final String[] inThread = new String[2];
        Thread t = new Thread(new Runnable() {
            public void run() {
                inThread[0] = overflow(0);
                inThread[1] = "then " + modest(100);
            }
        });
        t.start();
        t.join();
        System.out.println("on another thread: " + inThread[0] + ", " + inThread[1]);
        final int[] lockedBy = new int[1];
        Thread locker = new Thread(new Runnable() {
            public void run() {
                synchronized (StackOverflow.class) {
                    lockedBy[0] = 1;
                }
            }
        });
        locker.start();
        locker.join();
        System.out.println("another thread could take the class lock: " + lockedBy[0]);
    }
}
