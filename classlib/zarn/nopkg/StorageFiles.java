package zarn.nopkg;

import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.util.Vector;

/**
 * The application manager's file utilities: paths below the base directory, the
 * pending-install directory, copies, quiet clean-up and unique names, over the statics
 * of NativeFileConnection. The operations that test and change the file system are
 * synchronized on the class, so the manager's threads never interleave a test and a
 * change.
 */
public final class StorageFiles {
    private static final String BASE_DIR_PROPERTY = "File.basedir";
    private static final String PENDING_INSTALL_PROPERTY = "Ams.pending-install-dir";
    // Only its directory counts when the free space is asked.
    private static final String SPACE_PROBE = "foo.jar";
    private static final int STREAM_BLOCK = 512;
    private static final int COPY_BLOCK = 1024;

    // The base directory, read on first use and kept.
    private static String baseDirCache;

    // The application manager's answers about suites; null until it installs them.
    private static SuiteStorage suiteStorage;

    private StorageFiles() {
    }

    // --- The running suite ---

    public static void setSuiteStorage(SuiteStorage storage) {
        suiteStorage = storage;
    }

    /** The calling suite's storage path, null when there is none. */
    public static String currentStoragePath() {
        SuiteStorage s = suiteStorage;
        return s == null ? null : s.currentStoragePath();
    }

    /** The storage path of an installed suite, null when none is installed. */
    public static String storagePathOf(String vendor, String suiteName) {
        SuiteStorage s = suiteStorage;
        return s == null ? null : s.storagePathOf(vendor, suiteName);
    }

    /** Drops a Throwable of an application callback. */
    public static void callbackFailed(Throwable t) {
        SuiteStorage s = suiteStorage;
        if (s != null) {
            s.callbackFailed(t);
        }
    }

    // --- Paths ---

    public static String baseDir() {
        return System.getProperty(BASE_DIR_PROPERTY);
    }

    /** The base directory followed by the name; the property must be set. */
    public static String inBaseDir(String name) {
        if (baseDirCache == null) {
            baseDirCache = baseDir();
        }
        return baseDirCache.concat(name);
    }

    public static String inBaseDirOf(Object ignored, String name) {
        return inBaseDir(name);
    }

    /** The property "Ams.pending-install-dir", "" when it is not set. */
    static String pendingInstallDir() {
        String dir = System.getProperty(PENDING_INSTALL_PROPERTY);
        return dir == null ? "" : dir;
    }

    public static String getPendingInstallDir() {
        return pendingInstallDir();
    }

    /** Free bytes of the storage that holds the base directory; 0 when it cannot be asked. */
    public static long availableSpace(Object ignored) {
        try {
            return NativeFileConnection.availableSize(inBaseDir(SPACE_PROBE));
        } catch (IOException e) {
            return 0;
        }
    }

    public static long availableSpace() {
        return availableSpace(null);
    }

    /** The part before the last '/', "" when there is none. */
    public static String directoryPart(String path) {
        int slash = path.lastIndexOf('/');
        return slash < 0 ? "" : path.substring(0, slash);
    }

    /** The part after the last '/', the whole path when there is none. */
    public static String leafName(String path) {
        return path.substring(path.lastIndexOf('/') + 1);
    }

    /** The part before the last '.', the whole name when there is none. */
    public static String stripExtension(String name) {
        int dot = name.lastIndexOf('.');
        return dot < 0 ? name : name.substring(0, dot);
    }

    /** The part from the last '.' on, "" when there is none. */
    public static String extension(String name) {
        int dot = name.lastIndexOf('.');
        return dot < 0 ? "" : name.substring(dot);
    }

    /**
     * The path itself when no regular file has it, else the first of name(1).ext,
     * name(2).ext, ... that is free. The extension is the leaf name's, so a dot in a
     * directory name is never taken for one.
     */
    public static String uniqueName(String path) {
        if (!exists(path)) {
            return path;
        }
        String ext = extension(leafName(path));
        String stem = path.substring(0, path.length() - ext.length());
        for (int n = 1;; n++) {
            VMThread.checkPreemption();
            String candidate = stem + "(" + n + ")" + ext;
            if (!exists(candidate)) {
                return candidate;
            }
        }
    }

    // --- Tests and changes, under the class lock ---

    /** True for an existing regular file. */
    public static synchronized boolean exists(String path) {
        return NativeFileConnection.fileExists(path);
    }

    /** The regular files whose names start with the prefix; empty when the listing fails. */
    public static synchronized Vector list(String prefix) {
        try {
            return NativeFileConnection.list(prefix);
        } catch (IOException e) {
            return new Vector(10);
        }
    }

    public static synchronized void delete(String path) {
        try {
            NativeFileConnection.delete(path);
        } catch (IOException e) {
            // Nothing to delete, or nothing the manager can do about it.
        }
    }

    /**
     * Deletes the entries that start with the prefix, with filesOnly false the
     * directories too (their content first). A prefix ending in '/' empties that
     * directory and keeps it. Failures of single entries are passed over.
     */
    public static synchronized void deleteTree(String prefix, boolean filesOnly) {
        Vector names;
        try {
            names = NativeFileConnection.listFiles(prefix, filesOnly);
        } catch (IOException e) {
            return;
        }
        for (int i = 0; i < names.size(); i++) {
            VMThread.checkPreemption();
            String name = (String) names.elementAt(i);
            try {
                if (!filesOnly && NativeFileConnection.kindOf(name) == NativeFileConnection.KIND_DIRECTORY) {
                    deleteTree(name, false);
                }
                NativeFileConnection.delete(name);
            } catch (IOException e) {
                // The next entry.
            }
        }
    }

    /** Renames, replacing an existing target; nothing when the names are equal. */
    public static synchronized void rename(String from, String to) throws IOException {
        if (from.equals(to)) {
            return;
        }
        if (exists(to)) {
            delete(to);
        }
        NativeFileConnection.rename(from, to);
    }

    // --- Streams ---

    public static InputStream openInput(String path) throws IOException {
        InputStream in;
        try {
            in = NativeFileConnection.openInputStream(path, NativeFileConnection.READ, 0);
        } catch (IllegalArgumentException e) {
            throw new IOException();
        }
        if (in == null) {
            throw new IOException();
        }
        return in;
    }

    /** A stream writing a new file: an existing one is deleted first. */
    public static OutputStream openOutput(String path) throws IOException {
        try {
            if (exists(path)) {
                delete(path);
            }
            return NativeFileConnection.openOutputStream(path, NativeFileConnection.WRITE, 0);
        } catch (IllegalArgumentException e) {
            throw new IOException("illegal argument: " + path);
        }
    }

    public static DataInputStream openDataInput(String path) throws IOException {
        return new DataInputStream(openInput(path));
    }

    public static DataOutputStream openDataOutput(String path) throws IOException {
        return new DataOutputStream(openOutput(path));
    }

    /** A stream on a file of the base directory, null when it is missing. */
    public static InputStream openInBaseDir(String name) throws IOException {
        return NativeFileConnection.openInputStream(inBaseDir(name), NativeFileConnection.READ, 0);
    }

    public static void copyStream(InputStream in, OutputStream out) throws IOException {
        byte[] block = new byte[STREAM_BLOCK];
        for (;;) {
            int n = in.read(block, 0, block.length);
            VMThread.checkPreemption();
            if (n == -1) {
                return;
            }
            out.write(block, 0, n);
        }
    }

    /** Copies a file (an existing target is replaced), reporting the percentage copied after each block. */
    public static void copyFile(String from, String to, CopyProgress progress) throws IOException {
        byte[] block = new byte[COPY_BLOCK];
        InputStream in = null;
        OutputStream out = null;
        try {
            in = openInput(from);
            out = openOutput(to);
            long size = NativeFileConnection.sizeOf(from);
            long total = 0;
            for (;;) {
                int n = in.read(block, 0, block.length);
                VMThread.checkPreemption();
                if (n == -1) {
                    break;
                }
                out.write(block, 0, n);
                total += n;
                if (progress != null) {
                    // A file that grew after its size was taken reports 100.
                    progress.progress(size > total ? (int) (total * 100 / size) : 100);
                }
            }
        } finally {
            closeQuietly(in);
            closeQuietly(out);
        }
    }

    public static void closeQuietly(InputStream in) {
        if (in != null) {
            try {
                in.close();
            } catch (IOException e) {
                // Nothing left to do with it.
            }
        }
    }

    public static void closeQuietly(OutputStream out) {
        if (out != null) {
            try {
                out.close();
            } catch (IOException e) {
                // Nothing left to do with it.
            }
        }
    }
}
