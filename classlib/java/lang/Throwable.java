package java.lang;

import java.io.PrintStream;
import zarn.nopkg.BacktraceChunk;
import zarn.nopkg.ClassRuntime;

/**
 * A detail message and the backtrace the kernel records when the object is
 * allocated (not when it is thrown), so the first frame printed is the place of
 * allocation.
 */
public class Throwable {
    private BacktraceChunk backtrace;
    private String detailMessage;

    public Throwable() {
    }

    public Throwable(String message) {
        detailMessage = message;
    }

    public String getMessage() {
        return detailMessage;
    }

    public String toString() {
        String name = getClass().getName();
        if (detailMessage == null) {
            return name;
        }
        return new StringBuffer(16).append(name).append(": ").append(detailMessage).toString();
    }

    public void printStackTrace() {
        PrintStream s = System.err;
        synchronized (s) {
            s.println(toString());
            for (BacktraceChunk chunk = backtrace; chunk != null; chunk = chunk.next) {
                for (int i = 0; i < 4; i++) {
                    int address = entry(chunk, i);
                    if (address == 0) {
                        return;
                    }
                    s.print("\tat ");
                    String method = ClassRuntime.methodNameAt(address);
                    s.print(method != null ? method : "unknown");
                    s.println();
                }
            }
        }
    }

    private static int entry(BacktraceChunk chunk, int i) {
        switch (i) {
        case 0:
            return chunk.entry0;
        case 1:
            return chunk.entry1;
        case 2:
            return chunk.entry2;
        default:
            return chunk.entry3;
        }
    }
}
