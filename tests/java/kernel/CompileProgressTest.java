import java.io.IOException;
import zarn.nopkg.CompileProgress;
import zarn.nopkg.FastByteArrayInputStream;
import zarn.nopkg.Finalizable;
import zarn.nopkg.NativeFileConnection;
import zarn.nopkg.SuiteCompileException;
import zarn.nopkg.SuiteCompiler;
import zarn.nopkg.ZipReader;

// A suite compile runs on the compiler's worker thread while its caller reports the progress:
// another managed thread keeps running meanwhile, the listener sees the percents rise to 100, a
// listener that refuses a step cancels the compile at once (SuiteCompileException 0, no image
// file left), a listener that throws has its exception come through, and neither leaves the
// compiler blocked: the next compile succeeds. A compile still waiting for its caller when the
// virtual machine stops is cancelled and ended by the shutdown.
public class CompileProgressTest {
    static final String DIR = "/compileprogress/";
    static final int CLASSES = 200;

    // Counts while it runs; only pre-emption lets it run while the main thread compiles.
    static class Counter extends Thread {
        volatile int count;
        volatile boolean stop;

        public void run() {
            while (!stop) {
                count++;
            }
        }
    }

    // Records the percents and the counter at the first and the last report; refuses the step
    // numbered refuseAt (1-based, 0: never) and throws at the step numbered throwAt.
    static class Listener implements CompileProgress {
        final Counter counter;
        final int refuseAt;
        final int throwAt;
        int reports;
        int last = -1;
        boolean rising = true;
        int afterRefusal;
        int stepsAfterRefusal;
        int counterAtFirst;
        int counterAtLast;

        Listener(Counter counter, int refuseAt, int throwAt) {
            this.counter = counter;
            this.refuseAt = refuseAt;
            this.throwAt = throwAt;
        }

        public boolean report(int percent) {
            reports++;
            if (refuseAt != 0 && reports > refuseAt) {
                afterRefusal++;
                // The end of every compile reports 100; anything else is a step after the refusal.
                if (percent != 100) {
                    stepsAfterRefusal++;
                }
            }
            if (percent < last || percent < 0 || percent > 100) {
                rising = false;
            }
            last = percent;
            if (counter != null) {
                if (reports == 1) {
                    counterAtFirst = counter.count;
                }
                counterAtLast = counter.count;
            }
            if (reports % 64 == 0) {
                // Found by the next collection, which may be one of the worker's.
                new Garbage();
            }
            if (reports == throwAt) {
                throw new RuntimeException("listener gave up at step " + reports);
            }
            return reports != refuseAt;
        }
    }

    // Garbage whose finalizers recurse: when a collection on the compiler's worker finds them,
    // the compiled code of the finalizer runs on the worker's stack and must find room there.
    static class Garbage implements Finalizable {
        static int overflows;
        // The heap's link word for the finalizable list: the last word of the layout.
        private int finalizerLink;

        static int depth(int n) {
            return n == 0 ? 0 : 1 + depth(n - 1);
        }

        public void finalize() {
            try {
                depth(100);
            } catch (VirtualMachineError e) {
                // The stack overflowed.
                overflows++;
            }
        }
    }

    // A suite of count classes prefix0 .. prefix(count - 1) in one archive.
    static ZipReader[] suite(String prefix, int count) throws IOException {
        String[] names = new String[count];
        byte[][] contents = new byte[count][];
        for (int i = 0; i < count; i++) {
            names[i] = prefix + i + ".class";
            contents[i] = TinyClass.of(prefix + i, null, "value", i);
        }
        return new ZipReader[] {new ZipReader(new FastByteArrayInputStream(StoredZip.of(names, contents)))};
    }

    // Whether the class is there and an instance of it can be made.
    static boolean made(String className) throws Exception {
        Class c = Class.forName(className);
        return c.newInstance().getClass() == c;
    }

    static void makeGarbage(int count) {
        for (int i = 0; i < count; i++) {
            new Garbage();
        }
    }

    public static void main(String[] args) throws Throwable {
        try {
            NativeFileConnection.mkdir(DIR);
        } catch (IOException e) {
            // Already there.
        }

        // 1. A suite of 200 classes into code memory while another thread counts.
        Counter counter = new Counter();
        counter.start();
        while (counter.count == 0) {
            Thread.yield();
        }
        makeGarbage(50);
        Listener watched = new Listener(counter, 0, 0);
        SuiteCompiler.compileInMemory(suite("p/A", CLASSES), watched, 0);
        counter.stop = true;
        counter.join();
        System.out.println("compiled " + CLASSES + " classes, the last one made: " + made("p.A" + (CLASSES - 1)));
        System.out.println("counter advanced during the compile: " + (watched.counterAtLast > watched.counterAtFirst));
        System.out.println("more than one report: " + (watched.reports > 1));
        System.out.println("percents rising: " + watched.rising + ", last " + watched.last);

        // 2. A listener that refuses its third step cancels the compile.
        String image = DIR + "cancelled.obj";
        Listener refusing = new Listener(null, 3, 0);
        try {
            SuiteCompiler.compileToFile(suite("p/B", CLASSES), image, refusing);
            System.out.println("cancelled compile: no exception");
        } catch (SuiteCompileException e) {
            System.out.println("cancelled compile: SuiteCompileException " + e.code);
        }
        System.out.println("steps after the refusal: " + refusing.stepsAfterRefusal + ", reports after it: "
            + refusing.afterRefusal + ", last " + refusing.last);
        System.out.println("image file left: " + NativeFileConnection.fileExists(image));

        // 3. A listener that throws: its exception comes through, the compile is ended.
        makeGarbage(50);
        try {
            SuiteCompiler.compileInMemory(suite("p/C", CLASSES), new Listener(null, 0, 5), 0);
            System.out.println("throwing listener: no exception");
        } catch (RuntimeException e) {
            System.out.println("throwing listener: " + e.getMessage());
        }
        try {
            Class.forName("p.C0");
            System.out.println("class of the abandoned compile found");
        } catch (ClassNotFoundException e) {
            System.out.println("class of the abandoned compile not found");
        }

        // 4. The compiler is free again: a compile without a listener, into an image and loaded.
        String next = DIR + "next.obj";
        ZipReader[] d = suite("p/D", 3);
        SuiteCompiler.compileToFile(d, next, null);
        SuiteCompiler.loadImage(d, next);
        System.out.println("next compile: " + made("p.D2"));
        System.gc();
        System.out.println("finalizers that overflowed: " + Garbage.overflows);

        // 5. The virtual machine stops while a compile waits for its caller, whose listener
        // never returns: the shutdown cancels the compile and runs it to its end (its failure
        // line is printed) instead of leaving the worker blocked.
        SuiteCompiler.compileInMemory(suite("p/E", CLASSES), new CompileProgress() {
            int reports;

            public boolean report(int percent) {
                if (++reports < 3) {
                    return true;
                }
                System.out.println("exit requested during a compile");
                System.exit(0);
                for (;;) {
                    try {
                        Thread.sleep(1000);
                    } catch (InterruptedException e) {
                        // Sleeps on.
                    }
                }
            }
        }, 0);
        System.out.println("the compile returned");
    }
}
