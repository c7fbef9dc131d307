package zarn.nopkg;

import java.io.IOException;
import java.io.InputStream;

/**
 * Reads raw deflate data (no zlib or gzip wrapper) from another stream and yields the
 * inflated bytes. The zlib state lives in native memory behind a handle. Compressed bytes
 * pass through a 256-byte input buffer; small reads are served from a 256-byte output
 * buffer, reads of 256 bytes or more inflate straight into the caller's array. A read never
 * waits for the source once it has something to return.
 *
 * The natives write consumed and produced and the finalizer reads zstream at fixed offsets,
 * so the fields keep this order.
 */
public class InflaterInputStream extends BinaryInputStream implements Finalizable {
    private static final int BUFFER_SIZE = 256;

    // Compressed input: input[inputPosition, inputEnd) is still to be inflated.
    private byte[] input;
    private int inputPosition;
    private int inputEnd;
    // Inflated output of small reads: output[outputPosition, outputEnd) is still to be read.
    private byte[] output;
    private int outputPosition;
    private int outputEnd;
    // The compressed data have reached their end marker.
    private boolean finished;
    // Where compressed bytes come from; null once it has reported its end.
    private InputStream source;
    // Address of the native zlib record; 0 once released.
    private int zstream;
    // Written by the inflate native: compressed bytes used and bytes produced by the last step.
    private int consumed;
    private int produced;
    // The heap's link in its list of finalizable objects: the last word of the layout.
    private int finalizerLink;

    public InflaterInputStream(InputStream source) throws IOException {
        this.source = source;
        input = new byte[BUFFER_SIZE];
        output = new byte[BUFFER_SIZE];
        zstream = inflateInit();
        if (zstream == 0) {
            throw new IOException();
        }
    }

    public int read() throws IOException {
        ensureOpen();
        if (outputPosition == outputEnd) {
            fillOutput(true);
        }
        if (outputPosition < outputEnd) {
            return output[outputPosition++] & 0xff;
        }
        if (finished) {
            return -1;
        }
        // The compressed data ended before their end marker.
        throw new IOException();
    }

    public int read(byte[] b, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > b.length - len) {
            throw new ArrayIndexOutOfBoundsException();
        }
        ensureOpen();
        if (len == 0) {
            return 0;
        }
        int n = copyOutput(b, off, len);
        int rest = len - n;
        if (rest > 0) {
            if (rest < BUFFER_SIZE) {
                fillOutput(n == 0);
                n += copyOutput(b, off + n, rest);
            } else {
                n += inflateInto(b, off + n, rest, n == 0);
            }
        }
        return n == 0 ? -1 : n;
    }

    public void close() throws IOException {
        try {
            if (source != null) {
                source.close();
            }
        } finally {
            if (zstream != 0) {
                inflateEnd(zstream);
                zstream = 0;
            }
        }
    }

    // A closed stream has released its zlib record: nothing more can be read from it.
    private void ensureOpen() throws IOException {
        if (zstream == 0) {
            throw new IOException("Stream closed");
        }
    }

    // Releases the native record of a stream that was dropped without close.
    public native void finalize();

    private int copyOutput(byte[] b, int off, int len) {
        int n = outputEnd - outputPosition;
        if (n > len) {
            n = len;
        }
        System.arraycopy(output, outputPosition, b, off, n);
        outputPosition += n;
        return n;
    }

    // Refills input from the source: 256 bytes when blocking, else at most what the source
    // has available. A source that reports its end is closed and forgotten.
    private int fillInput(boolean block) throws IOException {
        inputPosition = 0;
        inputEnd = 0;
        if (source == null) {
            return 0;
        }
        int request = BUFFER_SIZE;
        if (!block) {
            int available = source.available();
            if (available < request) {
                request = available;
            }
        }
        if (request > 0) {
            int n = source.read(input, 0, request);
            if (n > 0) {
                inputEnd = n;
            } else {
                InputStream ended = source;
                source = null;
                ended.close();
            }
        }
        return inputEnd;
    }

    // Inflates into b[off, off + len) and answers the bytes produced. Blocking, it goes on
    // until something is produced, the data end, or no more compressed data can come.
    private int inflateInto(byte[] b, int off, int len, boolean block) throws IOException {
        produced = 0;
        if (finished) {
            return 0;
        }
        for (;;) {
            int result = inflate(zstream, input, inputPosition, inputEnd - inputPosition, b, off, len);
            if (result == 1) {
                finished = true;
            } else if (result != 0) {
                throw new IOException("inflate failed");
            }
            inputPosition += consumed;
            boolean inputUsed = inputPosition == inputEnd;
            if (!finished && produced == 0) {
                if (!inputUsed) {
                    // zlib took nothing although it had input and room: it cannot go on.
                    break;
                }
                fillInput(block);
            }
            if (!block || finished || produced != 0 || (source == null && inputPosition == inputEnd)) {
                break;
            }
        }
        return produced;
    }

    private void fillOutput(boolean block) throws IOException {
        outputPosition = 0;
        outputEnd = 0;
        outputEnd = inflateInto(output, 0, BUFFER_SIZE, block);
    }

    private static native int inflateInit();

    // One inflate step over input[inOff, inOff + inLen) into out[outOff, outOff + outLen);
    // 1 at the end of the data, 0 to go on, -1 for corrupt data or a released handle.
    private native int inflate(int handle, byte[] in, int inOff, int inLen, byte[] out, int outOff, int outLen);

    private static native void inflateEnd(int handle);
}
