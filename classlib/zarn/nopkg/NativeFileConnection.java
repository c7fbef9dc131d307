package zarn.nopkg;

import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.util.Vector;

import javax.microedition.io.ContentConnection;
import javax.microedition.io.StreamConnection;

/**
 * An open file of the device, and the file-system utilities as statics. Every file
 * the system reads or writes goes through here: record stores, the application
 * manager's files, file connections, the compiler's swap file. Paths use '/' as the
 * separator; failures are IOExceptions whose message is the path concerned.
 *
 * A connection owns one native handle, opened on demand by ensureOpen and closed when
 * the connection and all its streams are closed, when another caller deletes or
 * renames the path, or at finalization. Reads and writes keep their own positions;
 * the native handle's position follows them with a seek when they differ.
 */
public class NativeFileConnection implements StreamConnection, ContentConnection {
    public static final int READ = 1;
    public static final int WRITE = 2;
    public static final int READ_WRITE = 3;

    // Results of the kind native.
    public static final int KIND_FILE = 1;
    public static final int KIND_DIRECTORY = 2;
    public static final int KIND_MISSING = -1;

    // The list-filter mode of checkName, the only one that admits '*'.
    public static final int NAME_FILTER = 3;

    private static final int END_OF_FILE = -3;
    private static final int LIST_BUFFER_CHARS = 1024;

    // Open input streams over this connection (each stream construction adds one).
    int inputUsers;
    // The stream handed out by openInputStream, null when none.
    NativeFileInputStream inputStream;
    // The stream handed out by openOutputStream, null when none or closed.
    NativeFileOutputStream outputStream;
    // True from initialisation until close.
    boolean connectionOpen;
    protected int nativePosition;
    protected int readPosition;
    protected int writePosition;
    // The cached file length, -1 until read.
    protected int length;
    protected String encoding;
    protected String type;
    // The native handle is open.
    protected boolean nativeOpen;
    protected int mode;
    protected String path;
    protected int handle;

    // Every connection whose native handle is open.
    static Vector openConnections = new Vector(8);

    /** A connection on the path with the access mode; nothing is opened yet. */
    public NativeFileConnection(String path, int mode) {
        initialize(path, mode);
    }

    /** For subclasses that learn their path later and call initialize. */
    protected NativeFileConnection() {
    }

    protected void initialize(String path, int mode) {
        this.path = path;
        this.mode = mode;
        nativePosition = 0;
        readPosition = 0;
        writePosition = 0;
        length = -1;
        connectionOpen = true;
    }

    // --- The native entries (they answer the back end's codes and never wait) ---

    private static native int open(String path, int flags, int[] handleOut);

    private static native int read(int handle, byte[] b, int off, int count);

    private static native int write(int handle, byte[] b, int off, int count);

    private static native int close(int handle);

    private static native int seek(int handle, int position);

    private static native int truncate(int handle, int length);

    private static native int flush(int handle);

    private static native int size(String path);

    private static native int kind(String path);

    private static native int remove(String path);

    private static native int move(String path, String newPath);

    private static native int makeDirectory(String path);

    private static native int listOpen(String prefix, int[] listing);

    private static native int listNext(String prefix, int[] listing, char[] names);

    private static native int listClose(int[] listing);

    private static native int totalSize(String path, long[] result);

    private static native int availableSize(String path, long[] result);

    private static native int directorySize(String path, boolean includeSubDirs, long[] result);

    private static native int lastModified(String path, long[] result);

    public static native int setHidden(String path, boolean hidden);

    public static native int setReadable(String path, boolean readable);

    public static native int setWritable(String path, boolean writable);

    private static native int testHidden(String path);

    private static native int testReadable(String path);

    private static native int testWritable(String path);

    private static native int testName(String name, int mode);

    private static native int accessMode(String path);

    // --- Opening and closing ---

    /** Opens the native handle when it is not open; the cached length is read afresh. */
    protected void ensureOpen() throws IOException {
        if (nativeOpen) {
            return;
        }
        int[] handleOut = new int[1];
        int result = -1;
        while (NativeCall.step() != 0) {
            result = open(path, mode & 0xFF, handleOut);
        }
        if (result != 0) {
            throw new IOException(path);
        }
        handle = handleOut[0];
        nativeOpen = true;
        nativePosition = 0;
        openConnections.addElement(this);
        length = -1;
        try {
            fileLength();
        } catch (IOException e) {
            closeNative();
            throw e;
        }
    }

    public InputStream openInputStream() throws IOException {
        if ((mode & READ) == 0 || inputStream != null) {
            throw new IOException(path);
        }
        readPosition = 0;
        ensureOpen();
        NativeFileInputStream stream = new NativeFileInputStream(this, 0, 0);
        stream.end = -1;
        inputStream = stream;
        return stream;
    }

    public OutputStream openOutputStream() throws IOException {
        if ((mode & WRITE) == 0 || outputStream != null) {
            throw new IOException(path);
        }
        writePosition = 0;
        ensureOpen();
        outputStream = new NativeFileOutputStream(this);
        return outputStream;
    }

    public DataInputStream openDataInputStream() throws IOException {
        return new DataInputStream(openInputStream());
    }

    public DataOutputStream openDataOutputStream() throws IOException {
        return new DataOutputStream(openOutputStream());
    }

    public String getType() {
        return type;
    }

    public String getEncoding() {
        return encoding;
    }

    public long getLength() {
        try {
            return fileLength();
        } catch (IOException e) {
            return -1;
        }
    }

    /** Closes the connection; the handle stays open while one of its streams is. */
    public void close() throws IOException {
        if (connectionOpen) {
            connectionOpen = false;
            if (inputUsers == 0 && outputStream == null) {
                closeNative();
            }
        }
    }

    public boolean isConnectionOpen() {
        return connectionOpen;
    }

    /** Flushes and closes the native handle; a failed flush or close is an IOException. */
    protected void closeNative() throws IOException {
        if (!nativeOpen) {
            return;
        }
        IOException failure = null;
        try {
            flushNative();
        } catch (IOException e) {
            failure = e;
        }
        int result = -1;
        while (NativeCall.step() != 0) {
            result = close(handle);
        }
        nativeOpen = false;
        if (result == 0) {
            openConnections.removeElement(this);
            nativePosition = 0;
        }
        if (failure != null) {
            throw failure;
        }
        if (result != 0) {
            throw new IOException(path);
        }
    }

    void inputStreamClosed(NativeFileInputStream stream) throws IOException {
        if (inputStream == stream) {
            inputStream = null;
        }
        if (inputUsers > 0) {
            inputUsers--;
            if (inputUsers == 0 && outputStream == null) {
                closeNative();
            }
        }
    }

    void outputStreamClosed() throws IOException {
        try {
            if (outputStream != null) {
                flushNative();
            }
        } finally {
            outputStream = null;
        }
        if (inputUsers == 0) {
            closeNative();
        }
    }

    // The handle may be used: a handle closed under the connection is never used again,
    // since the system may have given its number to another file by now.
    private void checkHandle() throws IOException {
        if (!nativeOpen) {
            throw new IOException(path);
        }
    }

    // --- Positions, reading and writing ---

    protected int fileLength() throws IOException {
        if (length == -1) {
            length = sizeOf(path);
        }
        return length;
    }

    /**
     * Moves the write position; a position past the end grows the file at once. When
     * the file cannot grow there, the position stays where it was.
     */
    public void seek(int position) throws IOException {
        if (position > fileLength()) {
            seekNative(position);
        }
        writePosition = position;
    }

    protected void seekNative(int position) throws IOException {
        if ((position > length && mode == READ) || position < 0) {
            throw new IOException(path);
        }
        checkHandle();
        int result = -1;
        while (NativeCall.step() != 0) {
            result = seek(handle, position);
        }
        if (result != 0) {
            throw new IOException(path);
        }
        nativePosition = position;
        if (length < position) {
            length = position;
        }
    }

    public synchronized int readAt(int position, byte[] b, int off, int count) throws IOException {
        readPosition = position;
        return read(b, off, count);
    }

    /**
     * Reads up to count bytes at the read position: the bytes read, 0 for a count of 0, -1
     * at or past the end. A read never changes the file: a position past the end reads
     * nothing instead of growing it.
     */
    public synchronized int read(byte[] b, int off, int count) throws IOException {
        if (off < 0 || count < 0 || off + count < 0 || off + count > b.length) {
            throw new ArrayIndexOutOfBoundsException(path);
        }
        if (count == 0) {
            return 0;
        }
        if (readPosition >= fileLength()) {
            return -1;
        }
        if (readPosition != nativePosition) {
            seekNative(readPosition);
        }
        checkHandle();
        int n = Math.min(count, length - nativePosition);
        int result;
        do {
            result = -1;
            while (NativeCall.step() != 0) {
                result = read(handle, b, off, n);
            }
        } while (result == 0);
        if (result == END_OF_FILE) {
            return -1;
        }
        if (result < 0) {
            throw new IOException(path);
        }
        nativePosition += result;
        readPosition += result;
        return result;
    }

    /** Writes count bytes at the write position, growing the file when needed. */
    public synchronized void writeAt(byte[] b, int off, int count) throws IOException {
        if (count == 0) {
            return;
        }
        if (off < 0 || count < 0 || off + count < 0 || off + count > b.length) {
            throw new ArrayIndexOutOfBoundsException(path);
        }
        if (writePosition != nativePosition) {
            seekNative(writePosition);
        }
        writeFully(b, off, count);
    }

    // A write that reports no progress counts as failed, so the loop always ends.
    protected void writeFully(byte[] b, int off, int count) throws IOException {
        checkHandle();
        while (count > 0) {
            int result = -1;
            while (NativeCall.step() != 0) {
                result = write(handle, b, off, count);
            }
            if (result <= 0 || result > count) {
                throw new IOException(path);
            }
            nativePosition += result;
            writePosition += result;
            off += result;
            count -= result;
            if (length < nativePosition) {
                length = nativePosition;
            }
        }
    }

    protected void flushNative() throws IOException {
        if ((mode & WRITE) == 0 || !nativeOpen) {
            return;
        }
        int result = -1;
        while (NativeCall.step() != 0) {
            result = flush(handle);
        }
        if (result != 0) {
            throw new IOException(path);
        }
    }

    /** Cuts the file to the length; nothing when it is not shorter than the file. */
    public void truncate(int newLength) throws IOException {
        if (mode == READ) {
            throw new IOException(path);
        }
        if (newLength >= fileLength()) {
            return;
        }
        flushNative();
        checkHandle();
        int result = -1;
        while (NativeCall.step() != 0) {
            result = truncate(handle, newLength);
        }
        if (result != 0) {
            throw new IOException(path);
        }
        length = newLength;
        if (nativePosition > newLength) {
            nativePosition = newLength;
        }
        if (readPosition > newLength) {
            readPosition = newLength;
        }
        if (writePosition > newLength) {
            writePosition = newLength;
        }
    }

    public String getPath() {
        return path;
    }

    public int getMode() {
        return mode;
    }

    // Closes the handle of a connection that nobody closed.
    protected void finalize() {
        if (nativeOpen) {
            nativeOpen = false;
            while (NativeCall.step() != 0) {
                close(handle);
            }
        }
    }

    // --- File-system utilities ---

    /** A new connection on the path with its handle open; the flag is not used. */
    public static NativeFileConnection open(String path, int mode, int flag) throws IOException {
        NativeFileConnection connection = new NativeFileConnection(path, mode);
        connection.ensureOpen();
        return connection;
    }

    /**
     * An input stream over the whole file, null when the path is not an existing regular
     * file. The handle stays open until the stream is closed.
     */
    public static BinaryInputStream openInputStream(String path, int mode, int flag) throws IOException {
        if (!fileExists(path)) {
            return null;
        }
        NativeFileConnection connection = open(path, mode, flag);
        try {
            InputStream stream = connection.openInputStream();
            connection.close();
            return (BinaryInputStream) stream;
        } catch (IOException e) {
            connection.close();
            throw e;
        }
    }

    public static BinaryInputStream openInputStream(String path) throws IOException {
        return openInputStream(path, READ, 0);
    }

    /** An output stream writing the file from its start (created when missing). */
    public static BinaryOutputStream openOutputStream(String path, int mode, int flag) throws IOException {
        NativeFileConnection connection = open(path, mode, flag);
        try {
            OutputStream stream = connection.openOutputStream();
            connection.close();
            return (BinaryOutputStream) stream;
        } catch (IOException e) {
            connection.close();
            throw e;
        }
    }

    public static BinaryOutputStream openOutputStream(String path) throws IOException {
        return openOutputStream(path, WRITE, 0);
    }

    /** Closes the streams and handles of every connection on the path; the first failure is thrown at the end. */
    public static void closeAllOnPath(String path) throws IOException {
        Object[] connections;
        synchronized (openConnections) {
            connections = new Object[openConnections.size()];
            openConnections.copyInto(connections);
        }
        IOException failure = null;
        for (int i = 0; i < connections.length; i++) {
            NativeFileConnection c = (NativeFileConnection) connections[i];
            if (!path.equals(c.path)) {
                continue;
            }
            try {
                if (c.inputStream != null) {
                    c.inputStream.close();
                }
                if (c.outputStream != null) {
                    c.outputStream.close();
                }
                c.closeNative();
            } catch (IOException e) {
                if (failure == null) {
                    failure = e;
                }
            }
        }
        if (failure != null) {
            throw failure;
        }
    }

    /** Deletes a file or an empty directory after closing every connection on it. */
    public static void delete(String path) throws IOException {
        IOException remembered = null;
        try {
            closeAllOnPath(path);
        } catch (IOException e) {
            remembered = e;
        }
        int result = -1;
        while (NativeCall.step() != 0) {
            result = remove(path);
        }
        if (result != 0) {
            throw remembered != null ? remembered : new IOException(path);
        }
    }

    /** Renames; fails, touching neither, when the new path exists. */
    public static void rename(String path, String newPath) throws IOException {
        closeAllOnPath(path);
        int result = -1;
        while (NativeCall.step() != 0) {
            result = move(path, newPath);
        }
        if (result != 0) {
            throw new IOException(path);
        }
    }

    /** KIND_FILE, KIND_DIRECTORY or KIND_MISSING. */
    public static int kindOf(String path) {
        int result = KIND_MISSING;
        while (NativeCall.step() != 0) {
            result = kind(path);
        }
        return result;
    }

    /** True only for an existing regular file. */
    public static boolean fileExists(String path) {
        return kindOf(path) == KIND_FILE;
    }

    public static int sizeOf(String path) throws IOException {
        int result = -1;
        while (NativeCall.step() != 0) {
            result = size(path);
        }
        if (result < 0) {
            throw new IOException(path);
        }
        return result;
    }

    /**
     * The full names of the entries of one directory that start with the prefix; a
     * directory carries a trailing '/'. With filesOnly the directories are left out.
     */
    public static Vector listFiles(String prefix, boolean filesOnly) throws IOException {
        int[] listing = new int[2];
        char[] names = new char[LIST_BUFFER_CHARS];
        Vector result = new Vector(10);
        int status = -1;
        while (NativeCall.step() != 0) {
            status = listOpen(prefix, listing);
        }
        if (status != 0) {
            throw new IOException(prefix);
        }
        boolean ended = false;
        try {
            for (;;) {
                int n = -1;
                while (NativeCall.step() != 0) {
                    n = listNext(prefix, listing, names);
                }
                if (n < 0) {
                    throw new IOException(prefix);
                }
                if (n == 0) {
                    break;
                }
                String name = new String(names, 0, n);
                if (!name.startsWith(prefix)) {
                    continue;
                }
                if (filesOnly && name.indexOf('/', prefix.length()) >= 0) {
                    continue;
                }
                result.addElement(name);
            }
            ended = true;
        } finally {
            status = -1;
            while (NativeCall.step() != 0) {
                status = listClose(listing);
            }
        }
        if (ended && status != 0) {
            throw new IOException(prefix);
        }
        return result;
    }

    /** The regular files whose names start with the prefix. */
    public static Vector list(String prefix) throws IOException {
        return listFiles(prefix, true);
    }

    public static long totalSize(String path) throws IOException {
        long[] result = {-1};
        while (NativeCall.step() != 0) {
            totalSize(path, result);
        }
        if (result[0] < 0) {
            throw new IOException(path);
        }
        return result[0];
    }

    public static long availableSize(String path) throws IOException {
        long[] result = {-1};
        while (NativeCall.step() != 0) {
            availableSize(path, result);
        }
        if (result[0] < 0) {
            throw new IOException(path);
        }
        return result[0];
    }

    public static long usedSize(String path) throws IOException {
        return totalSize(path) - availableSize(path);
    }

    /** The sum of the sizes of the directory's files, -1 on failure. */
    public static long directorySize(String path, boolean includeSubDirs) {
        long[] result = {-1};
        while (NativeCall.step() != 0) {
            directorySize(path, includeSubDirs, result);
        }
        return result[0];
    }

    public static long lastModified(String path) {
        long[] result = {-1};
        while (NativeCall.step() != 0) {
            lastModified(path, result);
        }
        return Math.max(result[0], 0);
    }

    public static void mkdir(String path) throws IOException {
        int result = -1;
        while (NativeCall.step() != 0) {
            result = makeDirectory(path);
        }
        if (result < 0) {
            throw new IOException();
        }
    }

    public static boolean canRead(String path) {
        if (kindOf(path) == KIND_MISSING) {
            return false;
        }
        int result = -1;
        while (NativeCall.step() != 0) {
            result = testReadable(path);
        }
        return result == 0;
    }

    public static boolean canWrite(String path) {
        int kind = kindOf(path);
        if (kind != KIND_FILE && kind != KIND_DIRECTORY) {
            return false;
        }
        int result = -1;
        while (NativeCall.step() != 0) {
            result = testWritable(path);
        }
        return result == 0;
    }

    public static boolean isHidden(String path) {
        int kind = kindOf(path);
        if (kind != KIND_FILE && kind != KIND_DIRECTORY) {
            return false;
        }
        int result = -1;
        while (NativeCall.step() != 0) {
            result = testHidden(path);
        }
        return result == 0;
    }

    /** Whether a native path, list filter or new name is acceptable (mode: the kind, or NAME_FILTER). */
    public static boolean checkName(String name, int mode) {
        int result = -1;
        while (NativeCall.step() != 0) {
            result = testName(name, mode);
        }
        return result == 0;
    }

    /** The access a file connection gets on the path: 0 or READ_WRITE. */
    public static int accessModeOf(String path) {
        int result = 0;
        while (NativeCall.step() != 0) {
            result = accessMode(path);
        }
        return result;
    }
}
