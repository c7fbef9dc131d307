// java.lang.System and Runtime: PrintStream's print and println of every type, properties that
// are absent, the clock, identity hashes (compared, never printed), garbage collection, and
// System.exit(0) ending the program while another thread still sleeps.
public class SystemServices {
    static void printing() {
        System.out.print("print:");
        System.out.print(' ');
        System.out.print(true);
        System.out.print(' ');
        System.out.print('c');
        System.out.print(' ');
        System.out.print(-42);
        System.out.print(' ');
        System.out.print(1L << 40);
        System.out.print(' ');
        System.out.print(0.5f);
        System.out.print(' ');
        System.out.print(-2.5);
        System.out.print(' ');
        System.out.print(new char[] {'a', 'r', 'r'});
        System.out.print(' ');
        System.out.print("string");
        System.out.print(' ');
        System.out.print((Object) null);
        System.out.print(' ');
        System.out.print((String) null);
        System.out.print(' ');
        System.out.print(new Integer(7));
        System.out.println();
        System.out.println(false);
        System.out.println('z');
        System.out.println(Integer.MIN_VALUE);
        System.out.println(Long.MAX_VALUE);
        System.out.println(-0.0f);
        System.out.println(1e-5);
        System.out.println(new char[] {'c', 'h', 'a', 'r', 's'});
        System.out.println((Object) null);
        System.out.println((String) null);
        System.out.println(new StringBuffer("buffer"));
        System.out.println("");
        System.out.println("line with \t tab");
        System.out.flush();
    }

    static void properties() {
        System.out.println("absent property " + System.getProperty("zarn.test.no.such.property"));
        try {
            System.getProperty("");
            System.out.println("empty key: no exception");
        } catch (IllegalArgumentException e) {
            System.out.println("empty key: IllegalArgumentException");
        }
        try {
            System.getProperty(null);
            System.out.println("null key: no exception");
        } catch (NullPointerException e) {
            System.out.println("null key: NullPointerException");
        }
    }

    static void clockAndIdentity() throws InterruptedException {
        long t1 = System.currentTimeMillis();
        Thread.sleep(30);
        long t2 = System.currentTimeMillis();
        System.out.println("clock after 2001 " + (t1 > 978307200000L) + ", advances over a sleep " + (t2 - t1 >= 20));
        Object o = new Object();
        String s = "text";
        System.out.println("identityHashCode(null) " + System.identityHashCode(null) + ", stable "
            + (System.identityHashCode(o) == System.identityHashCode(o)) + ", Object.hashCode is identity "
            + (o.hashCode() == System.identityHashCode(o)) + ", String keeps its own hash "
            + (s.hashCode() == "text".hashCode()));
        Runtime rt = Runtime.getRuntime();
        System.gc();
        rt.gc();
        System.out.println("memory figures sane " + (rt.totalMemory() > 0) + " " + (rt.freeMemory() >= 0));
    }

    public static void main(String[] args) throws InterruptedException {
        printing();
        properties();
        clockAndIdentity();
        Thread sleeper = new Thread(new Runnable() {
            public void run() {
                try {
                    Thread.sleep(600000);
                } catch (InterruptedException e) {
                    System.out.println("sleeper interrupted");
                }
            }
        });
        sleeper.start();
        System.out.println("exiting with a thread still asleep");
        System.exit(0);
    }
}
