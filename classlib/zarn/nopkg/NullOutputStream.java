package zarn.nopkg;

import java.io.OutputStream;

/** An output stream that discards every byte. */
public final class NullOutputStream extends OutputStream {
    public void write(int b) {
    }
}
