package zarn.harness;

import java.io.IOException;
import java.util.Vector;
import zarn.nopkg.BinaryInputStream;
import zarn.nopkg.ImageFormatException;
import zarn.nopkg.NativeFileConnection;
import zarn.nopkg.SuiteCompileException;
import zarn.nopkg.SuiteCompiler;
import zarn.nopkg.ZipReader;

/**
 * The entry of the test build: loads a program's classes from a JAR at run time, as a launch
 * of an installed suite does (class loader, verifier and compiler into code memory), and runs
 * its main class's public static void main(String[]).
 *
 *   RunProgram [-compile] [-image IMAGE] JAR MAIN [PROGRAM ARGUMENT...]
 *
 * JAR and IMAGE are paths of the device's file system; MAIN is the main class's dotted name.
 * The runtime's own options (arguments that begin with "-X", such as -Xexcept, which the
 * runtime leaves in the argument list) may stand anywhere and are skipped; the arguments after
 * MAIN are the program's. Without -image the classes are compiled straight into code memory.
 * With it they are compiled into the image file IMAGE when there is no such file yet, as an
 * install does, and the image is loaded into code memory, as a launch does; with -compile as
 * well the run ends (exit code 0) once the image is written, so that another process loads it.
 * Either way the JAR stays open while the program runs: it is the source of the program's
 * resources (Class.getResourceAsStream).
 *
 * Loaded classes keep no member tables, so main is not looked up by name: the JAR holds beside
 * the main class its launcher MAIN + "$RunProgram", a Runnable with a public constructor whose
 * run() calls MAIN.main, and the entry makes one and runs it, as the application manager makes
 * and starts a MIDlet. A launcher that is a java.util.Vector receives the program's arguments
 * as its elements first and passes them to main; another one passes an empty array. The call
 * initialises the main class, and every other class is initialised on its first active use,
 * as on the JVM. An exception out of main leaves through this entry, whose caller prints its
 * trace.
 *
 * A program that cannot be loaded ends with exit code 3 and a line on System.err.
 */
public final class RunProgram {
    private static final String IMAGE_OPTION = "-image";
    private static final String COMPILE_OPTION = "-compile";
    private static final String RUNTIME_OPTION_PREFIX = "-X";
    private static final String LAUNCHER_SUFFIX = "$RunProgram";
    private static final String USAGE = "usage: RunProgram [-compile] [-image IMAGE] JAR MAIN [PROGRAM ARGUMENT...]";
    // Exit codes 1, 2 and 5 make the host start the virtual machine again.
    private static final int LOAD_FAILED = 3;

    private RunProgram() {
    }

    public static void main(String[] runtimeArgs) {
        String[] args = withoutRuntimeOptions(runtimeArgs);
        int at = 0;
        boolean compileOnly = false;
        String image = null;
        if (args.length > at && COMPILE_OPTION.equals(args[at])) {
            compileOnly = true;
            at++;
        }
        if (args.length > at + 1 && IMAGE_OPTION.equals(args[at])) {
            image = args[at + 1];
            at += 2;
        }
        if (args.length - at < 2 || (compileOnly && image == null)) {
            fail(USAGE);
            return;
        }
        String jarPath = args[at];
        String mainClass = args[at + 1];
        if (!load(jarPath, image, compileOnly)) {
            return;
        }
        if (compileOnly) {
            System.exit(0);
            return;
        }
        Object launcher;
        try {
            launcher = Class.forName(mainClass + LAUNCHER_SUFFIX).newInstance();
        } catch (ClassNotFoundException e) {
            fail("RunProgram: " + jarPath + " holds no launcher of " + mainClass);
            return;
        } catch (InstantiationException e) {
            fail("RunProgram: the launcher of " + mainClass + " cannot be made");
            return;
        } catch (IllegalAccessException e) {
            fail("RunProgram: the launcher of " + mainClass + " cannot be made");
            return;
        }
        if (!(launcher instanceof Runnable)) {
            fail("RunProgram: the launcher of " + mainClass + " is no Runnable");
            return;
        }
        if (launcher instanceof Vector) {
            for (int i = at + 2; i < args.length; i++) {
                ((Vector) launcher).addElement(args[i]);
            }
        }
        ((Runnable) launcher).run();
    }

    // The arguments without the runtime's own options, in their order.
    private static String[] withoutRuntimeOptions(String[] args) {
        int count = 0;
        for (int i = 0; i < args.length; i++) {
            if (!args[i].startsWith(RUNTIME_OPTION_PREFIX)) {
                count++;
            }
        }
        String[] kept = new String[count];
        count = 0;
        for (int i = 0; i < args.length; i++) {
            if (!args[i].startsWith(RUNTIME_OPTION_PREFIX)) {
                kept[count++] = args[i];
            }
        }
        return kept;
    }

    // Compiles the classes of the JAR into code memory, directly or through the image file
    // (compiled unless it exists; only compiled with compileOnly); false when that failed (the
    // exit requested). The loaded JAR stays open as the source of the program's resources.
    private static boolean load(String jarPath, String image, boolean compileOnly) {
        ZipReader[] jars = new ZipReader[1];
        boolean loaded = false;
        try {
            BinaryInputStream in = NativeFileConnection.openInputStream(jarPath);
            if (in == null) {
                fail("RunProgram: no file " + jarPath);
                return false;
            }
            jars[0] = new ZipReader(in);
            if (image == null) {
                SuiteCompiler.compileInMemory(jars, null, 0);
            } else {
                if (!NativeFileConnection.fileExists(image)) {
                    SuiteCompiler.compileToFile(jars, image, null);
                }
                if (!compileOnly) {
                    SuiteCompiler.loadImage(jars, image);
                }
            }
            loaded = !compileOnly;
            return true;
        } catch (SuiteCompileException e) {
            fail("RunProgram: loading " + jarPath + " failed with SuiteCompileException " + e.code);
        } catch (ImageFormatException e) {
            fail("RunProgram: the image " + image + " was refused with code " + e.code);
        } catch (IOException e) {
            fail("RunProgram: loading " + jarPath + " failed: " + e);
        } finally {
            if (!loaded && jars[0] != null) {
                close(jars[0]);
            }
        }
        return false;
    }

    private static void close(ZipReader jar) {
        try {
            jar.close();
        } catch (IOException e) {
            // Nothing more is read from it.
        }
    }

    // Prints the message on System.err and asks for the exit; the exit takes effect when the
    // running slice ends, so the caller returns at once.
    private static void fail(String message) {
        System.err.println(message);
        System.exit(LOAD_FAILED);
    }
}
