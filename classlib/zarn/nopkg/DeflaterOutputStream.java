package zarn.nopkg;

import java.io.IOException;
import java.io.OutputStream;

/**
 * Deflates the bytes written to it into raw deflate data (no zlib or gzip wrapper) at level
 * 3 with a 16 KB window, and writes them to another stream as zlib produces them. flush makes
 * everything written so far decodable; close finishes the data. The target is neither flushed
 * nor closed.
 *
 * The natives write consumed and produced and the finalizer reads zstream at fixed offsets,
 * so the fields keep this order.
 */
public class DeflaterOutputStream extends BinaryOutputStream implements Finalizable {
    private static final int BUFFER_SIZE = 256;
    private static final int NO_FLUSH = 0;
    private static final int FULL_FLUSH = 3;
    private static final int FINISH = 4;

    // Two words that nothing reads.
    private int unused1;
    private int unused2;
    // Compressed output on its way to target.
    private byte[] buffer;
    private OutputStream target;
    // Address of the native zlib record; 0 once released.
    private int zstream;
    // Written by the deflate native: input bytes used and bytes produced by the last step.
    private int consumed;
    private int produced;
    // Compressed bytes handed to target so far.
    private int written;
    // The heap's link in its list of finalizable objects: the last word of the layout.
    private int finalizerLink;

    public DeflaterOutputStream(OutputStream target) throws IOException {
        this.target = target;
        buffer = new byte[BUFFER_SIZE];
        zstream = deflateInit();
        if (zstream == 0) {
            throw new IOException();
        }
        written = 0;
    }

    public void write(byte[] b, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > b.length - len) {
            throw new ArrayIndexOutOfBoundsException();
        }
        ensureOpen();
        do {
            int used = deflateStep(NO_FLUSH, b, off, len);
            if (used == 0 && len > 0) {
                // zlib takes no input although it has room to write: it cannot go on.
                throw new IOException("deflate failed");
            }
            off += used;
            len -= used;
        } while (len > 0);
    }

    public void flush() throws IOException {
        ensureOpen();
        deflateStep(FULL_FLUSH, null, 0, 0);
    }

    public void close() throws IOException {
        if (zstream != 0) {
            try {
                deflateStep(FINISH, null, 0, 0);
            } finally {
                deflateEnd(zstream);
                zstream = 0;
            }
        }
    }

    // The compressed bytes handed to the target so far.
    public int getPosition() {
        return written;
    }

    // A closed stream has released its zlib record: nothing more can be written to it.
    private void ensureOpen() throws IOException {
        if (zstream == 0) {
            throw new IOException("Stream closed");
        }
    }

    // Releases the native record of a stream that was dropped without close.
    public native void finalize();

    // Deflates b[off, off + len) with the flush mode and writes what zlib produces to target,
    // stepping again while a step fills the buffer; answers the input bytes used.
    private int deflateStep(int flush, byte[] b, int off, int len) throws IOException {
        int total = 0;
        do {
            int result = deflate(zstream, b, off, len, buffer, 0, BUFFER_SIZE, flush);
            if (result != 0 && result != 1) {
                throw new IOException("deflate failed");
            }
            off += consumed;
            len -= consumed;
            total += consumed;
            if (produced > 0) {
                target.write(buffer, 0, produced);
                written += produced;
            }
        } while (produced == BUFFER_SIZE);
        return total;
    }

    private static native int deflateInit();

    // One deflate step; 1 once the data are finished, 0 otherwise, -1 on an error or a
    // released handle.
    private native int deflate(int handle, byte[] in, int inOff, int inLen, byte[] out, int outOff, int outLen,
        int flush);

    private static native void deflateEnd(int handle);
}
