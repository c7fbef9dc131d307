package zarn.nopkg;

import java.io.IOException;

/**
 * An input stream over the range [start, end) of a file connection (end -1: up to the
 * current end of the file, read afresh each time). Reads go through the connection at
 * the stream's own absolute position, so several streams over one connection do not
 * disturb each other.
 */
public class NativeFileInputStream extends BinaryInputStream {
    NativeFileConnection connection;
    int start;
    int end;
    // The absolute file offset of the next byte; -1 once closed.
    int position;

    NativeFileInputStream(NativeFileConnection connection, int start, int end) throws IOException {
        if (start < 0 || end < start || end > connection.fileLength()) {
            throw new IOException();
        }
        this.connection = connection;
        this.start = start;
        this.end = end;
        position = start;
        connection.inputUsers++;
    }

    private void checkOpen() throws IOException {
        if (position == -1) {
            throw new IOException(connection.path);
        }
    }

    private int limit() throws IOException {
        return end == -1 ? connection.fileLength() : end;
    }

    public int read(byte[] b, int off, int count) throws IOException {
        checkOpen();
        int limit = limit();
        if (position >= limit) {
            return -1;
        }
        int n = connection.readAt(position, b, off, Math.min(count, limit - position));
        if (n > 0) {
            position += n;
        }
        return n;
    }

    public long skip(long n) throws IOException {
        checkOpen();
        if (n < 0) {
            return 0;
        }
        int limit = limit();
        int from = position;
        position = n >= limit - from ? limit : from + (int) n;
        return position - from;
    }

    public int available() throws IOException {
        return position == -1 ? 0 : limit() - position;
    }

    public void close() throws IOException {
        if (position != -1) {
            position = -1;
            connection.inputStreamClosed(this);
        }
    }

    /** The file length for a stream to the end of the file, else the range's length; -1 once closed or on failure. */
    public int length() {
        if (position == -1) {
            return -1;
        }
        if (end != -1) {
            return end - start;
        }
        try {
            return connection.fileLength();
        } catch (IOException e) {
            return -1;
        }
    }

    /** Moves to start + p; outside [start, limit] is an IOException. */
    public void seek(int p) throws IOException {
        checkOpen();
        int target = start + p;
        if (p < 0 || target < start || target > limit()) {
            throw new IOException();
        }
        position = target;
    }

    /** A new stream on the same connection over the absolute range [offset, offset + length). */
    public NativeFileInputStream openSubStream(int offset, int length) throws IOException {
        return new NativeFileInputStream(connection, offset, offset + length);
    }

    public boolean isSeekable() {
        return true;
    }

    /** The absolute file offset of the next byte (seek counts from start). */
    public int getPosition() {
        return position;
    }
}
