package zarn.nopkg;

import com.zarn.util.ZipEntry;
import java.io.EOFException;
import java.io.IOException;

/**
 * Turns the classes of a MIDlet suite into compiled code: into the suite's compiled image
 * file when it is installed (compileToFile), and into code memory when it is launched, from
 * that image (loadImage) or straight from the archives when there is no usable image
 * (compileInMemory). The class entries the compile takes care of are marked deleted, so that
 * the repacked archive leaves them out.
 *
 * One compile runs at a time; the class object is the compile lock, which a load takes as well.
 * The compile runs on a worker thread of the runtime while the calling thread waits in a loop
 * of short native calls: each answers a progress step, which goes to the caller's listener
 * (whose answer false cancels the compile), or the compile's end. Other threads run between
 * the steps.
 */
public final class SuiteCompiler {
    private static final String CLASS_SUFFIX = ".class";

    // The failures the natives answer: kind << 8 | code.
    private static final int SUITE_COMPILE = 1;
    private static final int IMAGE_FORMAT = 2;
    private static final int CODE_MEMORY = 3;
    private static final int IO = 4;
    private static final int END_OF_FILE = 5;
    private static final int ERROR = 6;

    // SuiteCompileException codes of a load that a launch answers by compiling again.
    private static final int MISSING_IMAGE = 2;
    private static final int OTHER_BUILD = 3;

    private SuiteCompiler() {
    }

    /**
     * Compiles every class of the archives into the image file at the path; a failure leaves no
     * file. The listener, when not null, is told the progress in percent.
     */
    public static synchronized void compileToFile(ZipReader[] jars, String imagePath, CompileProgress listener)
            throws SuiteCompileException, IOException {
        ZipEntry[] entries = classEntries(jars);
        String[] names = new String[entries.length];
        byte[][] bytes = new byte[entries.length][];
        int[] jarEnds = new int[jars.length];
        readClasses(jars, entries, names, bytes, jarEnds);
        boolean[] handled = new boolean[entries.length];
        int status = untilFinished(compileToFile0(names, bytes, jarEnds, handled, imagePath), listener);
        markDeleted(entries, handled);
        check(status);
    }

    /**
     * Loads the compiled image file into code memory; the archives become the source of the
     * suite's resources, so they stay open while the suite runs.
     */
    public static synchronized void loadImage(ZipReader[] jars, String imagePath) throws SuiteCompileException, IOException {
        check(loadImage0(imagePath));
        ResourceFinder.install(new JarResourceFinder(jars));
    }

    /**
     * A launch: loads the compiled image file; when there is none, the file is no compiled
     * image, or the image was compiled by another build, compiles the archives into the file
     * again and loads that.
     */
    public static void loadOrCompile(ZipReader[] jars, String imagePath) throws SuiteCompileException, IOException {
        try {
            loadImage(jars, imagePath);
            return;
        } catch (SuiteCompileException e) {
            if (e.code != MISSING_IMAGE && e.code != OTHER_BUILD) {
                throw e;
            }
        }
        compileToFile(jars, imagePath, null);
        loadImage(jars, imagePath);
    }

    /**
     * Compiles every class of the archives straight into code memory; the archives become the
     * source of the suite's resources, so they stay open while the suite runs. The listener,
     * when not null, is told the progress in percent.
     */
    public static synchronized void compileInMemory(ZipReader[] jars, CompileProgress listener, int flags)
            throws SuiteCompileException {
        ZipEntry[] entries = classEntries(jars);
        String[] names = new String[entries.length];
        byte[][] bytes = new byte[entries.length][];
        int[] jarEnds = new int[jars.length];
        readClasses(jars, entries, names, bytes, jarEnds);
        boolean[] handled = new boolean[entries.length];
        int status = untilFinished(compileInMemory0(names, bytes, jarEnds, handled, flags), listener);
        markDeleted(entries, handled);
        try {
            check(status);
        } catch (IOException e) {
            throw new Error(e.getMessage());
        }
        ResourceFinder.install(new JarResourceFinder(jars));
    }

    /*
     * The turns of a compile the worker has begun, answer after answer: below 0 a progress
     * step (-1 - percent), told to the listener, whose answer goes with the next turn; else the
     * compile's final status. Between the turns other threads run. When the listener throws
     * (or anything else ends the loop early), the compile is cancelled and run to its end
     * before the throwable goes on, so that the worker and the compile lock are released.
     */
    private static int untilFinished(int status, CompileProgress listener) {
        boolean finished = false;
        try {
            while (status < 0) {
                boolean goOn = listener == null || listener.report(-1 - status);
                status = resumeCompile0(goOn);
            }
            finished = true;
        } finally {
            if (!finished) {
                abandonCompile0();
            }
        }
        return status;
    }

    // The class entries of the archives, archive after archive, in entry order.
    private static ZipEntry[] classEntries(ZipReader[] jars) {
        int count = 0;
        for (int j = 0; j < jars.length; j++) {
            ZipEntry[] entries = jars[j].getEntries();
            for (int i = 0; entries != null && i < entries.length; i++) {
                if (entries[i].name.endsWith(CLASS_SUFFIX)) {
                    count++;
                }
            }
        }
        ZipEntry[] classes = new ZipEntry[count];
        count = 0;
        for (int j = 0; j < jars.length; j++) {
            ZipEntry[] entries = jars[j].getEntries();
            for (int i = 0; entries != null && i < entries.length; i++) {
                if (entries[i].name.endsWith(CLASS_SUFFIX)) {
                    classes[count++] = entries[i];
                }
            }
        }
        return classes;
    }

    // Names and bytes (CRC-checked; null when unreadable) of the class entries, and where each
    // archive's entries end.
    private static void readClasses(ZipReader[] jars, ZipEntry[] entries, String[] names, byte[][] bytes,
            int[] jarEnds) {
        int[] range = new int[2];
        int k = 0;
        for (int j = 0; j < jars.length; j++) {
            ZipEntry[] all = jars[j].getEntries();
            for (int i = 0; all != null && i < all.length; i++) {
                if (!all[i].name.endsWith(CLASS_SUFFIX)) {
                    continue;
                }
                names[k] = entries[k].name;
                try {
                    byte[] data = jars[j].getEntryBytes(entries[k], range, true);
                    if (data != null && (range[0] != 0 || range[1] != data.length)) {
                        byte[] exact = new byte[range[1]];
                        System.arraycopy(data, range[0], exact, 0, range[1]);
                        data = exact;
                    }
                    bytes[k] = data;
                } catch (IOException e) {
                    bytes[k] = null;
                }
                k++;
            }
            jarEnds[j] = k;
        }
    }

    private static void markDeleted(ZipEntry[] entries, boolean[] handled) {
        for (int i = 0; i < entries.length; i++) {
            if (handled[i]) {
                entries[i].deleted = true;
            }
        }
    }

    private static void check(int status) throws SuiteCompileException, IOException {
        if (status == 0) {
            return;
        }
        int code = status & 0xff;
        String message = failureMessage();
        switch (status >> 8) {
        case SUITE_COMPILE:
            throw new SuiteCompileException(code);
        case IMAGE_FORMAT:
            throw new ImageFormatException(code);
        case CODE_MEMORY:
            throw new CodeMemoryError();
        case IO:
            throw new IOException(message);
        case END_OF_FILE:
            throw new EOFException();
        case ERROR:
            throw new Error(message);
        default:
            throw new OutOfMemoryError();
        }
    }

    private static native int compileToFile0(String[] names, byte[][] bytes, int[] jarEnds, boolean[] handled,
            String imagePath);

    private static native int loadImage0(String imagePath);

    private static native int compileInMemory0(String[] names, byte[][] bytes, int[] jarEnds, boolean[] handled,
            int flags);

    // The next turn of the running compile, the listener having answered goOn.
    private static native int resumeCompile0(boolean goOn);

    // Cancels the running compile, if any, and waits for its end.
    private static native void abandonCompile0();

    // The message of the last failure, or null.
    private static native String failureMessage();
}
