// An exception escapes a thread's run(): only that thread ends, its trace goes to stderr, and
// main goes on and ends normally.
public class ThreadThrows {
    public static void main(String[] args) throws InterruptedException {
        Thread t = new Thread(new Runnable() {
            public void run() {
                System.out.println("thread starts");
                throw new IllegalArgumentException("escaping from a thread");
            }
        });
        t.start();
        t.join();
        System.out.println("main continues after the thread died, alive " + t.isAlive());
    }
}
