package zarn.nopkg;

import java.io.IOException;
import java.util.Enumeration;
import java.util.Hashtable;
import java.util.Vector;

import javax.microedition.rms.RecordStoreFullException;

/**
 * The file of one record store: prefix + "_d" + n + ".db" beside the other files of
 * the owning suite (prefix is the suite's storage path). It starts with a 72-byte
 * header, followed by the store's data area:
 *
 *   0   magic "RMS0"
 *   4   reserved size: the file is never cut below it (0: none)
 *   8   the store's name, up to 32 UTF-16 units big-endian, ended by a 0 unit when
 *       shorter; an empty name marks a placeholder that reserves space for a suite
 *   72  data position 0: the information block, then the record blocks
 *
 * Data positions count from offset 72. Changes of the data area run inside begin and
 * commit, which journal them (RecordStoreJournal), so that an interrupted change is
 * undone when the store is next opened. A new file appears under its name only when
 * its header is complete, and a placeholder is taken over by one write of header and
 * information block, so no scan ever meets a half-made file.
 */
public final class RecordStoreFile {
    public static final int MAGIC = 0x524D5330;
    public static final int HEADER_SIZE = 72;
    public static final int MAX_NAME_LENGTH = 32;
    private static final int NAME_OFFSET = 8;
    private static final int RESERVED_OFFSET = 4;
    private static final int MIN_FREE_SPACE = 256;
    private static final String BAD_SIGNATURE = "bad signature";
    private static final String FILE_INFIX = "_d";
    private static final String JOURNAL_INFIX = "_j";
    private static final String FILE_SUFFIX = ".db";

    // The store's name, null until read.
    String storeName;
    String fileName;
    // The open file, null when closed.
    NativeFileConnection connection;
    // Set when open found an existing store.
    boolean found;
    String prefix;
    int reservedSize;
    private RecordStoreJournal journal;

    // prefix + "_d" + store name -> {file name, store name} of every store file whose
    // header has been read.
    static Hashtable knownStores = new Hashtable(4);

    // --- Opening ---

    /**
     * Finds the store's file or, with create, makes one whose information block is
     * newInfo. Afterwards found tells an existing store from a new one; the file is open
     * unless nothing was found and nothing made.
     */
    void open(String prefix, String name, boolean create, byte[] newInfo) throws IOException, RecordStoreFullException {
        this.prefix = prefix;
        found = true;
        String key = prefix + FILE_INFIX + name;
        String[] known = (String[]) knownStores.get(key);
        if (known != null) {
            fileName = known[0];
            try {
                if (name.equals(readHeader())) {
                    return;
                }
            } catch (IOException e) {
                // The file is gone or spoilt: scan afresh.
            }
            // The file holds another store now (readHeader entered it under that name).
            knownStores.remove(key);
            close();
        }

        Vector files = storeFiles(prefix, StorageFiles.list(prefix + FILE_INFIX));
        String placeholder = null;
        for (int i = files.size() - 1; i >= 0; i--) {
            String file = (String) files.elementAt(i);
            if (knownName(file) != null) {
                continue;
            }
            fileName = file;
            String stored = readHeader();
            if (stored == null) {
                placeholder = file;
            } else if (stored.equals(name)) {
                return;
            }
            close();
        }

        found = false;
        if (!create) {
            return;
        }
        if (placeholder != null) {
            fileName = placeholder;
        } else {
            if (StorageFiles.availableSpace() < MIN_FREE_SPACE) {
                throw new RecordStoreFullException();
            }
            int n = files.size();
            while (StorageFiles.exists(prefix + FILE_INFIX + n + FILE_SUFFIX)) {
                n++;
            }
            fileName = prefix + FILE_INFIX + n + FILE_SUFFIX;
        }
        deleteJournal();
        writeHeader(name, 0, newInfo);
        knownStores.put(key, new String[] {fileName, name});
    }

    /** Opens the file read/write and reads its header: the name, or null for a placeholder. */
    String readHeader() throws IOException {
        openConnection();
        byte[] header = new byte[HEADER_SIZE];
        try {
            if (readRaw(0, header, HEADER_SIZE) < HEADER_SIZE || getInt(header, 0) != MAGIC) {
                throw new IOException(BAD_SIGNATURE);
            }
        } catch (IOException e) {
            close();
            throw e;
        }
        reservedSize = getInt(header, RESERVED_OFFSET);
        String name = decodeName(header);
        storeName = name;
        if (name.length() == 0) {
            return null;
        }
        knownStores.put(prefix + FILE_INFIX + name, new String[] {fileName, name});
        return name;
    }

    /**
     * Writes the name (null: keep the stored one) and the reserved size, and with info
     * the information block after them, in one write. A file that does not exist yet is
     * made complete under a temporary name and then renamed, so it never appears
     * without its header. A positive reservation grows the file to its size at once.
     */
    void writeHeader(String name, int reserved, byte[] info) throws IOException {
        if (name != null && name.length() > MAX_NAME_LENGTH) {
            throw new ArrayIndexOutOfBoundsException();
        }
        byte[] buffer = new byte[HEADER_SIZE + (info != null ? info.length : 0)];
        if (!NativeFileConnection.fileExists(fileName)) {
            createFile(buffer, name, reserved, info);
            return;
        }
        openConnection();
        try {
            if (readRaw(0, buffer, HEADER_SIZE) < HEADER_SIZE || getInt(buffer, 0) != MAGIC) {
                throw new IOException(BAD_SIGNATURE);
            }
            String current = decodeName(buffer);
            if (name == null) {
                name = current;
            }
            if (reserved != getInt(buffer, RESERVED_OFFSET)) {
                putInt(buffer, RESERVED_OFFSET, reserved);
                if (reserved > 0) {
                    connection.seek(reserved);
                }
            }
            if (!name.equals(current)) {
                encodeName(buffer, name);
            }
            if (info != null) {
                System.arraycopy(info, 0, buffer, HEADER_SIZE, info.length);
            }
            connection.seek(0);
            connection.writeAt(buffer, 0, buffer.length);
        } catch (IOException e) {
            close();
            throw e;
        }
        storeName = name;
        reservedSize = reserved;
    }

    private void createFile(byte[] buffer, String name, int reserved, byte[] info) throws IOException {
        if (name == null) {
            name = "";
        }
        putInt(buffer, 0, MAGIC);
        putInt(buffer, RESERVED_OFFSET, reserved);
        encodeName(buffer, name);
        if (info != null) {
            System.arraycopy(info, 0, buffer, HEADER_SIZE, info.length);
        }
        String temporary = journalPath();
        deleteIfPresent(temporary);
        NativeFileConnection file = null;
        try {
            file = NativeFileConnection.open(temporary, NativeFileConnection.READ_WRITE, 0);
            file.writeAt(buffer, 0, buffer.length);
            if (reserved > buffer.length) {
                file.seek(reserved);
            }
            file.close();
            file = null;
            NativeFileConnection.rename(temporary, fileName);
        } catch (IOException e) {
            try {
                if (file != null) {
                    file.close();
                }
                deleteIfPresent(temporary);
            } catch (IOException ignored) {
                // The half-made file has a name no scan looks at; the next creation removes it.
            }
            throw e;
        }
        storeName = name;
        reservedSize = reserved;
        openConnection();
    }

    private void openConnection() throws IOException {
        if (connection == null) {
            // Opening for writing would create a missing file, and an empty file in the
            // suite's directory would spoil every later scan with a bad signature.
            if (!NativeFileConnection.fileExists(fileName)) {
                throw new IOException(fileName);
            }
            connection = NativeFileConnection.open(fileName, NativeFileConnection.READ_WRITE, 0);
        }
    }

    // --- Data access ---

    /** Reads up to count bytes at the data position; answers the bytes read. */
    int read(int position, byte[] b, int off, int count) throws IOException {
        return readRaw(HEADER_SIZE + position, b, off, count);
    }

    int read(int position, byte[] b) throws IOException {
        return read(position, b, 0, b.length);
    }

    private int readRaw(int offset, byte[] b, int count) throws IOException {
        return readRaw(offset, b, 0, count);
    }

    private int readRaw(int offset, byte[] b, int off, int count) throws IOException {
        int done = 0;
        while (done < count) {
            int n = connection.readAt(offset + done, b, off + done, count - done);
            if (n <= 0) {
                break;
            }
            done += n;
        }
        return done;
    }

    /** Writes count bytes at the data position (the file grows when it lies past the end). */
    void write(int position, byte[] b, int off, int count) throws IOException {
        if (count == 0) {
            return;
        }
        if (journal != null) {
            journal.preserve(HEADER_SIZE + position, count);
        }
        connection.seek(HEADER_SIZE + position);
        connection.writeAt(b, off, count);
    }

    void write(int position, byte[] b) throws IOException {
        write(position, b, 0, b.length);
    }

    /**
     * Writes without copying the old bytes: only for bytes that the state before the
     * change does not use (the data area of a block that was free).
     */
    void writeUnjournaled(int position, byte[] b, int off, int count) throws IOException {
        if (count == 0) {
            return;
        }
        connection.seek(HEADER_SIZE + position);
        connection.writeAt(b, off, count);
    }

    /** Cuts the file to the data end, never below the reservation. */
    void truncate(int dataEnd) throws IOException {
        connection.truncate(Math.max(HEADER_SIZE + dataEnd, reservedSize));
    }

    /** The length of the file. */
    int length() throws IOException {
        return connection.fileLength();
    }

    /** Bytes the data area could hold: the volume's free space plus the file's own, at most 2^31 - 1. */
    int sizeAvailable() {
        try {
            long size = NativeFileConnection.availableSize(fileName) + connection.fileLength() - HEADER_SIZE;
            return (int) Math.min(size, Integer.MAX_VALUE);
        } catch (IOException e) {
            return 0;
        }
    }

    // --- Changes ---

    /** Opens the journal of the store's changes with room for a usual change. */
    void openJournal(int room) {
        if (journal == null) {
            journal = new RecordStoreJournal(journalPath());
            journal.open(room);
        }
    }

    /** Starts a change; data positions from dataEnd on are not reachable before it commits. */
    void begin(int dataEnd) throws IOException {
        openJournal(0);
        journal.begin(connection, HEADER_SIZE + dataEnd);
    }

    /** Whether the last change failed for want of room for its journal. */
    boolean journalOutOfRoom() {
        return journal != null && journal.outOfRoom();
    }

    /** Copies the old content of the data range now, so that later writes inside it need no copy. */
    void preserve(int position, int count) throws IOException {
        if (journal != null) {
            journal.preserve(HEADER_SIZE + position, count);
        }
    }

    void commit() throws IOException {
        journal.commit();
    }

    /** Undoes the current change. */
    void rollback() throws IOException {
        if (journal != null) {
            journal.rollback();
        }
    }

    /** Undoes a change that was under way when the process ended. */
    void recover() throws IOException {
        RecordStoreJournal.recover(connection, journalPath());
    }

    // --- Closing and deleting ---

    /** Closes the file; an IOException is ignored. */
    void close() {
        if (journal != null) {
            journal.close();
            journal = null;
        }
        if (connection != null) {
            try {
                connection.close();
            } catch (IOException e) {
                // Closed as far as it goes.
            }
            connection = null;
        }
    }

    /**
     * Deletes the store: a file that carries a reservation becomes a placeholder of that
     * length again, any other is deleted. False when an IOException occurred.
     */
    boolean delete() {
        if (storeName != null) {
            knownStores.remove(prefix + FILE_INFIX + storeName);
        }
        close();
        try {
            if (reservedSize > 0) {
                writeHeader("", reservedSize, null);
                truncate(0);
                close();
            } else {
                NativeFileConnection.delete(fileName);
            }
            deleteJournal();
            return true;
        } catch (IOException e) {
            close();
            return false;
        }
    }

    // --- Suites ---

    /** The names of the suite's stores, null when it has none. */
    public static String[] listStores(String prefix) {
        Vector files;
        try {
            files = storeFiles(prefix, NativeFileConnection.list(prefix + FILE_INFIX));
        } catch (IOException e) {
            return null;
        }
        Vector names = new Vector(files.size());
        for (int i = 0; i < files.size(); i++) {
            String file = (String) files.elementAt(i);
            String name = knownName(file);
            if (name == null) {
                RecordStoreFile f = new RecordStoreFile();
                f.prefix = prefix;
                f.fileName = file;
                try {
                    name = f.readHeader();
                } catch (IOException e) {
                    name = null;
                }
                f.close();
            }
            if (name != null && name.length() > 0) {
                names.addElement(name);
            }
        }
        if (names.size() == 0) {
            return null;
        }
        String[] result = new String[names.size()];
        names.copyInto(result);
        return result;
    }

    /**
     * Makes or updates the placeholder prefix + "_d0.db" so that it holds dataSize + 72
     * bytes; an existing store in that file keeps its name and gets the reservation.
     */
    public static void reserveSpace(String prefix, int dataSize) throws IOException {
        RecordStoreFile f = new RecordStoreFile();
        f.prefix = prefix;
        f.fileName = prefix + FILE_INFIX + "0" + FILE_SUFFIX;
        try {
            f.writeHeader(null, dataSize + HEADER_SIZE, null);
        } finally {
            f.close();
        }
    }

    /** Deletes every record store file of the suite, placeholders and open stores included, and their journals. */
    public static void deleteSuiteStores(String prefix) {
        try {
            Vector files = storeFiles(prefix, NativeFileConnection.list(prefix + FILE_INFIX));
            for (int i = 0; i < files.size(); i++) {
                String file = (String) files.elementAt(i);
                synchronized (knownStores) {
                    for (Enumeration e = knownStores.keys(); e.hasMoreElements();) {
                        Object key = e.nextElement();
                        String[] entry = (String[]) knownStores.get(key);
                        if (entry != null && entry[0].equals(file)) {
                            knownStores.remove(key);
                            break;
                        }
                    }
                }
                NativeFileConnection.delete(file);
            }
            Vector journals = storeFiles(prefix, NativeFileConnection.list(prefix + JOURNAL_INFIX), JOURNAL_INFIX);
            for (int i = 0; i < journals.size(); i++) {
                NativeFileConnection.delete((String) journals.elementAt(i));
            }
        } catch (IOException e) {
            // What is left stays.
        }
    }

    // --- Names ---

    // The listed files that are store files of this very suite: prefix + "_d" + a decimal
    // number + ".db". A suite whose storage name extends this one's (its files also start
    // with prefix + "_d") keeps its stores to itself.
    private static Vector storeFiles(String prefix, Vector listed) {
        return storeFiles(prefix, listed, FILE_INFIX);
    }

    private static Vector storeFiles(String prefix, Vector listed, String infix) {
        Vector files = new Vector(listed.size() + 1);
        int start = prefix.length() + infix.length();
        for (int i = 0; i < listed.size(); i++) {
            String file = (String) listed.elementAt(i);
            int stop = file.length() - FILE_SUFFIX.length();
            if (!file.startsWith(prefix + infix) || !file.endsWith(FILE_SUFFIX) || stop <= start) {
                continue;
            }
            boolean digits = true;
            for (int k = start; k < stop; k++) {
                char c = file.charAt(k);
                if (c < '0' || c > '9') {
                    digits = false;
                }
            }
            if (digits) {
                files.addElement(file);
            }
        }
        return files;
    }

    // The store name knownStores has for the file, or null.
    private static String knownName(String file) {
        synchronized (knownStores) {
            for (Enumeration e = knownStores.elements(); e.hasMoreElements();) {
                String[] entry = (String[]) e.nextElement();
                if (entry[0].equals(file)) {
                    return entry[1];
                }
            }
        }
        return null;
    }

    // The journal beside the store file (also the temporary name of a file being made).
    private String journalPath() {
        return prefix + JOURNAL_INFIX + fileName.substring(prefix.length() + FILE_INFIX.length());
    }

    private void deleteJournal() throws IOException {
        deleteIfPresent(journalPath());
    }

    private static void deleteIfPresent(String path) throws IOException {
        if (NativeFileConnection.kindOf(path) != NativeFileConnection.KIND_MISSING) {
            NativeFileConnection.delete(path);
        }
    }

    private static String decodeName(byte[] header) {
        char[] units = new char[MAX_NAME_LENGTH];
        int n = 0;
        while (n < MAX_NAME_LENGTH) {
            char c = (char) ((header[NAME_OFFSET + 2 * n] & 0xFF) << 8 | (header[NAME_OFFSET + 2 * n + 1] & 0xFF));
            if (c == 0) {
                break;
            }
            units[n++] = c;
        }
        return new String(units, 0, n);
    }

    // The units big-endian from offset 8, and a 0 unit after a name shorter than 32.
    private static void encodeName(byte[] header, String name) {
        int n = name.length();
        for (int i = 0; i < n; i++) {
            char c = name.charAt(i);
            header[NAME_OFFSET + 2 * i] = (byte) (c >> 8);
            header[NAME_OFFSET + 2 * i + 1] = (byte) c;
        }
        if (n < MAX_NAME_LENGTH) {
            header[NAME_OFFSET + 2 * n] = 0;
            header[NAME_OFFSET + 2 * n + 1] = 0;
        }
    }

    // --- Big-endian numbers ---

    public static int getInt(byte[] b, int off) {
        return (b[off] & 0xFF) << 24 | (b[off + 1] & 0xFF) << 16 | (b[off + 2] & 0xFF) << 8 | (b[off + 3] & 0xFF);
    }

    public static void putInt(byte[] b, int off, int v) {
        b[off] = (byte) (v >> 24);
        b[off + 1] = (byte) (v >> 16);
        b[off + 2] = (byte) (v >> 8);
        b[off + 3] = (byte) v;
    }

    public static long getLong(byte[] b, int off) {
        return (long) getInt(b, off) << 32 | (getInt(b, off + 4) & 0xFFFFFFFFL);
    }

    public static void putLong(byte[] b, int off, long v) {
        putInt(b, off, (int) (v >> 32));
        putInt(b, off + 4, (int) v);
    }
}
