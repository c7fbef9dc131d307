package zarn.nopkg;

import java.io.OutputStream;
import java.io.PrintStream;

/**
 * The console behind System.out and System.err: every byte becomes one character
 * of the host's debug console line. Its class initialiser installs the console
 * as both streams.
 */
final class ConsoleOutputStream extends OutputStream {
    static {
        PrintStream console = new PrintStream(new ConsoleOutputStream());
        Kernel.setSystemOut(console);
        Kernel.setSystemErr(console);
    }

    // Hands the value to the host console, which keeps its low 16 bits.
    public native void write(int b);
}
