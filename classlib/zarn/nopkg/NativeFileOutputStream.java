package zarn.nopkg;

import java.io.IOException;

/** The output stream of a file connection: writes at the connection's write position. */
public class NativeFileOutputStream extends BinaryOutputStream {
    NativeFileConnection connection;

    NativeFileOutputStream(NativeFileConnection connection) {
        this.connection = connection;
    }

    private void checkOpen() throws IOException {
        if (connection.outputStream != this) {
            throw new IOException(connection.path);
        }
    }

    public void write(byte[] b, int off, int len) throws IOException {
        checkOpen();
        connection.writeAt(b, off, len);
    }

    public void flush() throws IOException {
        checkOpen();
        connection.flushNative();
    }

    // Closing again does not touch a stream opened on the connection since.
    public void close() throws IOException {
        if (connection.outputStream == this || connection.outputStream == null) {
            connection.outputStreamClosed();
        }
    }

    /** The file's length; -1 once closed or on failure. */
    public int length() {
        if (connection.outputStream != this) {
            return -1;
        }
        try {
            return connection.fileLength();
        } catch (IOException e) {
            return -1;
        }
    }

    public int getPosition() {
        return connection.writePosition;
    }

    /** Moves the write position; a position past the end grows the file. */
    public void seek(int position) throws IOException {
        checkOpen();
        connection.seek(position);
    }

    /** Grows the file to n bytes or cuts it there. */
    public void setLength(int n) throws IOException {
        checkOpen();
        int current = connection.fileLength();
        if (n > current) {
            connection.seekNative(n);
        } else if (n < current) {
            connection.truncate(n);
        }
    }
}
