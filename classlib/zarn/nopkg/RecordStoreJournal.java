package zarn.nopkg;

import java.io.IOException;

/**
 * The undo journal that makes every change of a record store file all or nothing.
 *
 * A change (adding, replacing or deleting a record, a mode change, compaction) writes
 * block headers, record data and the information block at several places of the
 * file, and a process may die between any two of those writes. Before a byte that the
 * store's current state can reach is overwritten, its old content goes to the journal;
 * the change ends by invalidating the journal. Bytes past the data end at the start of
 * the change are unreachable until the information block says otherwise, so they need
 * no copy, and the file is cut back to its old length instead. When a store is opened
 * and finds a valid journal, the interrupted change is undone from it before anything
 * else reads the file.
 *
 * The journal is a file of its own beside the store (its name has "_j" where the
 * store's has "_d", so listings of the suite's stores never see it):
 *   0   magic "RMSJ"
 *   4   length of the store file when the change began
 *   8   change serial: the seed of every entry's checksum, so entries left over from an
 *       earlier change never pass for entries of this one
 *   12  entries: store offset, byte count, the bytes, checksum
 * Entries are written at increasing offsets, each with one write; reading stops at the
 * first entry that is incomplete or fails its checksum.
 */
final class RecordStoreJournal {
    static final int MAGIC = 0x524D534A;
    private static final int HEADER_SIZE = 12;
    private static final int ENTRY_HEAD = 8;
    private static final int ENTRY_TAIL = 4;
    private static final int CHUNK = 1024;

    private static int serials;

    private final String path;
    // The journal file, open from the first change that needs it until close.
    private NativeFileConnection journal;
    private NativeFileConnection store;
    private boolean active;
    private int serial;
    private int originalLength;
    // Offsets below this may be reachable; only they are copied.
    private int limit;
    // Journal bytes written by this change (0: not even the header yet).
    private int end;
    // Store ranges already copied in this change, as start/end pairs.
    private int[] covered = new int[16];
    private int coveredCount;
    private boolean outOfRoom;
    // Entries are put together here, grown when an entry needs more: a change makes no garbage.
    private byte[] entryBuffer = new byte[HEADER_SIZE + ENTRY_HEAD + 64 + ENTRY_TAIL];

    RecordStoreJournal(String path) {
        this.path = path;
    }

    String path() {
        return path;
    }

    /**
     * Opens the journal file and, as far as the storage allows, gives it room for the
     * copies of a usual change up front: a store at the storage cap can still delete its
     * records, since a journal never shrinks while its store is open.
     */
    void open(int room) {
        try {
            journal = NativeFileConnection.open(path, NativeFileConnection.READ_WRITE, 0);
            if (journal.fileLength() < room) {
                journal.seek(room);
            }
        } catch (IOException e) {
            // The journal grows when a change needs it, if it can.
        }
    }

    /** Whether the last change failed because the journal could not take a copy. */
    boolean outOfRoom() {
        return outOfRoom;
    }

    /** Starts a change of the store; offsets from visibleEnd on are unreachable until it ends. */
    void begin(NativeFileConnection store, int visibleEnd) throws IOException {
        this.store = store;
        originalLength = store.fileLength();
        limit = Math.min(visibleEnd, originalLength);
        end = 0;
        coveredCount = 0;
        serial = (int) System.currentTimeMillis() ^ (++serials << 20);
        outOfRoom = false;
        active = true;
    }

    boolean isActive() {
        return active;
    }

    /** Copies the old content of [offset, offset + count) that the current state can reach, unless already copied. */
    void preserve(int offset, int count) throws IOException {
        if (!active) {
            return;
        }
        int from = Math.max(offset, 0);
        int to = Math.min(offset + count, limit);
        if (from >= to || isCovered(from, to)) {
            return;
        }
        for (int at = from; at < to; at += CHUNK) {
            writeEntry(at, Math.min(CHUNK, to - at));
        }
        addCovered(from, to);
    }

    /** Ends the change: from here on its writes stand. */
    void commit() throws IOException {
        if (active && end > 0) {
            invalidate();
        }
        active = false;
    }

    /** Undoes the writes of the current change and cuts the store back to its old length. */
    void rollback() throws IOException {
        if (!active) {
            return;
        }
        if (end > 0) {
            undo(journal, store, HEADER_SIZE, end, serial);
            invalidate();
        }
        store.truncate(originalLength);
        active = false;
    }

    /** Closes the journal file; deletes it unless a change is left to undo at the next open. */
    void close() {
        if (journal != null) {
            try {
                journal.close();
            } catch (IOException e) {
                // The file is deleted or left for the next open either way.
            }
            journal = null;
        }
        if (!active) {
            try {
                if (NativeFileConnection.fileExists(path)) {
                    NativeFileConnection.delete(path);
                }
            } catch (IOException e) {
                // An invalid journal left behind is deleted by the next open.
            }
        }
    }

    /** Undoes a change that an ended process left unfinished, then deletes the journal. */
    static void recover(NativeFileConnection store, String path) throws IOException {
        if (!NativeFileConnection.fileExists(path)) {
            return;
        }
        NativeFileConnection journal = NativeFileConnection.open(path, NativeFileConnection.READ_WRITE, 0);
        try {
            byte[] header = new byte[HEADER_SIZE];
            if (readFully(journal, 0, header, 0, HEADER_SIZE) && RecordStoreFile.getInt(header, 0) == MAGIC) {
                int length = RecordStoreFile.getInt(header, 4);
                undo(journal, store, HEADER_SIZE, journal.fileLength(), RecordStoreFile.getInt(header, 8));
                store.truncate(length);
            }
        } finally {
            journal.close();
        }
        NativeFileConnection.delete(path);
    }

    // --- Entries ---

    private void writeEntry(int offset, int count) throws IOException {
        boolean first = end == 0;
        int head = first ? HEADER_SIZE : 0;
        int size = head + ENTRY_HEAD + count + ENTRY_TAIL;
        if (entryBuffer.length < size) {
            entryBuffer = new byte[Math.max(size, HEADER_SIZE + ENTRY_HEAD + CHUNK + ENTRY_TAIL)];
        }
        byte[] buffer = entryBuffer;
        if (first) {
            RecordStoreFile.putInt(buffer, 0, MAGIC);
            RecordStoreFile.putInt(buffer, 4, originalLength);
            RecordStoreFile.putInt(buffer, 8, serial);
        }
        RecordStoreFile.putInt(buffer, head, offset);
        RecordStoreFile.putInt(buffer, head + 4, count);
        if (!readFully(store, offset, buffer, head + ENTRY_HEAD, count)) {
            throw new IOException(store.getPath());
        }
        RecordStoreFile.putInt(buffer, head + ENTRY_HEAD + count, checksum(serial, buffer, head, ENTRY_HEAD + count));
        try {
            if (journal == null) {
                journal = NativeFileConnection.open(path, NativeFileConnection.READ_WRITE, 0);
            }
            journal.seek(end);
            journal.writeAt(buffer, 0, size);
        } catch (IOException e) {
            outOfRoom = true;
            throw e;
        }
        end += size;
    }

    // Overwrites the magic: the journal no longer describes a change.
    private void invalidate() throws IOException {
        RecordStoreFile.putInt(entryBuffer, 0, 0);
        journal.seek(0);
        journal.writeAt(entryBuffer, 0, 4);
    }

    // Writes the old contents back, the latest entry first, so that the oldest copy of a
    // byte copied twice is the one that stays.
    private static void undo(NativeFileConnection journal, NativeFileConnection store, int from, int to, int serial)
            throws IOException {
        int[] entries = new int[16];
        int count = 0;
        byte[] head = new byte[ENTRY_HEAD];
        byte[] tail = new byte[ENTRY_TAIL];
        for (int at = from; at + ENTRY_HEAD + ENTRY_TAIL <= to;) {
            if (!readFully(journal, at, head, 0, ENTRY_HEAD)) {
                break;
            }
            int bytes = RecordStoreFile.getInt(head, 4);
            if (bytes < 0 || bytes > to - at - ENTRY_HEAD - ENTRY_TAIL) {
                break;
            }
            byte[] entry = new byte[ENTRY_HEAD + bytes];
            if (!readFully(journal, at, entry, 0, entry.length)
                    || !readFully(journal, at + entry.length, tail, 0, ENTRY_TAIL)
                    || RecordStoreFile.getInt(tail, 0) != checksum(serial, entry, 0, entry.length)) {
                break;
            }
            if (count == entries.length) {
                int[] grown = new int[count * 2];
                System.arraycopy(entries, 0, grown, 0, count);
                entries = grown;
            }
            entries[count++] = at;
            at += entry.length + ENTRY_TAIL;
        }
        while (count > 0) {
            int at = entries[--count];
            readFully(journal, at, head, 0, ENTRY_HEAD);
            int offset = RecordStoreFile.getInt(head, 0);
            byte[] bytes = new byte[RecordStoreFile.getInt(head, 4)];
            if (!readFully(journal, at + ENTRY_HEAD, bytes, 0, bytes.length)) {
                throw new IOException(journal.getPath());
            }
            store.seek(offset);
            store.writeAt(bytes, 0, bytes.length);
        }
    }

    private static boolean readFully(NativeFileConnection c, int position, byte[] b, int off, int count)
            throws IOException {
        int done = 0;
        while (done < count) {
            int n = c.readAt(position + done, b, off + done, count - done);
            if (n <= 0) {
                return false;
            }
            done += n;
        }
        return true;
    }

    private static int checksum(int seed, byte[] b, int off, int count) {
        int h = seed ^ 0x811C9DC5;
        for (int i = off; i < off + count; i++) {
            h = (h ^ (b[i] & 0xFF)) * 16777619;
        }
        return h;
    }

    // --- Ranges already copied ---

    private boolean isCovered(int from, int to) {
        for (int i = 0; i < coveredCount; i += 2) {
            if (covered[i] <= from && to <= covered[i + 1]) {
                return true;
            }
        }
        return false;
    }

    // Keeps the pairs disjoint by merging the new range with every pair it touches.
    private void addCovered(int from, int to) {
        int kept = 0;
        for (int i = 0; i < coveredCount; i += 2) {
            int s = covered[i];
            int e = covered[i + 1];
            if (e < from || s > to) {
                covered[kept++] = s;
                covered[kept++] = e;
            } else {
                from = Math.min(from, s);
                to = Math.max(to, e);
            }
        }
        if (kept + 2 > covered.length) {
            int[] grown = new int[covered.length * 2];
            System.arraycopy(covered, 0, grown, 0, kept);
            covered = grown;
        }
        covered[kept++] = from;
        covered[kept++] = to;
        coveredCount = kept;
    }
}
