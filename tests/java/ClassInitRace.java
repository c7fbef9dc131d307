// Two threads race to initialise one class whose initialiser gives up the processor half way:
// the initialiser runs once, the loser waits for it to finish and both see the finished
// values; a superclass is initialised before its subclass even when a thread reaches the
// subclass first. When the initialiser fails instead, it still runs once: one thread gets its
// failure as an Error, the other a NoClassDefFoundError.
public class ClassInitRace {
    static int runs;
    static int baseRuns;
    // Positions of the two initialisers in the order they started (1 = first).
    static int started;
    static int baseAt;
    static int slowAt;

    static class Base {
        static int baseValue = initBase();

        static int initBase() {
            baseRuns++;
            baseAt = ++started;
            return 10;
        }
    }

    static class Slow extends Base {
        static int first;
        static int second;

        static {
            runs++;
            slowAt = ++started;
            first = baseValue + 1;
            for (int i = 0; i < 20; i++) {
                Thread.yield();
                try {
                    Thread.sleep(1);
                } catch (InterruptedException e) {
                }
            }
            second = first + 1;
        }
    }

    static int failingRuns;
    static int read;

    static class FailingSlow {
        static int value = fail();

        static int fail() {
            failingRuns++;
            for (int i = 0; i < 10; i++) {
                Thread.yield();
                try {
                    Thread.sleep(1);
                } catch (InterruptedException e) {
                }
            }
            throw new IllegalStateException("initialiser fails");
        }
    }

    // 1: the failure as an Error other than NoClassDefFoundError; 2: NoClassDefFoundError; 3: the
    // class's value was read.
    static int useFailing() {
        try {
            read = FailingSlow.value;
            return 3;
        } catch (NoClassDefFoundError e) {
            return 2;
        } catch (Error e) {
            return 1;
        }
    }

    static void failingRace() throws InterruptedException {
        final int[] outcome = new int[2];
        Thread a = new Thread(new Runnable() {
            public void run() {
                outcome[0] = useFailing();
            }
        });
        Thread b = new Thread(new Runnable() {
            public void run() {
                outcome[1] = useFailing();
            }
        });
        a.start();
        b.start();
        a.join();
        b.join();
        int[] counts = new int[4];
        counts[outcome[0]]++;
        counts[outcome[1]]++;
        System.out.println("failing initialiser runs " + failingRuns + "; threads that got its failure " + counts[1]
            + ", NoClassDefFoundError " + counts[2] + ", a value " + counts[3] + "; a later use gets "
            + (useFailing() == 2 ? "NoClassDefFoundError" : "something else"));
    }

    public static void main(String[] args) throws InterruptedException {
        final int[] seen = new int[4];
        Thread a = new Thread(new Runnable() {
            public void run() {
                seen[0] = Slow.first;
                seen[1] = Slow.second;
            }
        });
        Thread b = new Thread(new Runnable() {
            public void run() {
                seen[2] = Slow.second;
                seen[3] = Slow.first;
            }
        });
        a.start();
        b.start();
        a.join();
        b.join();
        System.out.println("initialiser runs " + runs + ", superclass initialiser runs " + baseRuns);
        System.out.println("thread a saw " + seen[0] + " " + seen[1] + ", thread b saw " + seen[3] + " " + seen[2]);
        System.out.println("Base initialised at " + baseAt + ", Slow at " + slowAt);
        failingRace();
    }
}
