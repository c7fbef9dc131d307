package zarn.nopkg;

import java.io.IOException;

import javax.microedition.rms.InvalidRecordIDException;
import javax.microedition.rms.RecordStoreException;
import javax.microedition.rms.RecordStoreFullException;
import javax.microedition.rms.RecordStoreNotFoundException;

/**
 * The engine behind one open record store. The data area of the store's file starts
 * with the information block (data positions 0 to 39):
 *   0 number of records, 4 access mode, 8 version, 12 next record id, 16 block list
 *   head (the last block), 20 free list head, 24 last-modified time (8 bytes),
 *   32 data start (40), 36 data end
 * and continues with blocks (RecordBlock) that tile the area from the data start to
 * the data end. New records take the first free block that fits, split when 32 bytes
 * or more would be left over, or a new block at the end; freed blocks join the free
 * list, and the area is compacted when the store is closed.
 *
 * Every change runs as one journaled change of the file (RecordStoreFile.begin and
 * commit): it happens entirely or, when it fails or the process ends half-way, not at
 * all. A failed change is undone at once and the engine reloads its state from the
 * file. Opening an existing store checks the whole area and refuses a damaged file
 * instead of guessing at it.
 *
 * Not synchronized: RecordStore calls every operation under its per-store lock.
 */
public final class RecordStoreImpl {
    public static final int DATA_START = 40;
    private static final int INFO_SIZE = 40;
    private static final int MIN_SPLIT = 32;
    private static final int COPY_BUFFER = 128;
    // Journal room taken when a store opens: the copies of a usual change.
    private static final int JOURNAL_ROOM = 1024;

    private static final int NUM_RECORDS = 0;
    private static final int MODE = 4;
    private static final int VERSION = 8;
    private static final int NEXT_ID = 12;
    private static final int LIST_HEAD = 16;
    private static final int FREE_HEAD = 20;
    private static final int LAST_MODIFIED = 24;
    private static final int DATA_START_FIELD = 32;
    private static final int DATA_END = 36;

    String name;
    String storePath;
    int openCount;
    RecordStoreFile file;
    RecordIdIndex index;
    int nextId;
    int version;
    int mode;
    int numRecords;
    long lastModified;
    int listHead;
    int savedListHead;
    int freeHead;
    int dataStart;
    int dataEnd;
    int savedDataEnd;
    byte[] infoBuffer;
    // A failed change could not be undone: the file is left to the next open, which
    // undoes it from the journal; until then every operation fails.
    private boolean broken;
    // Headers loaded while walking the free list, so that a walk makes no garbage.
    private final RecordBlock walk = new RecordBlock(this);
    private final RecordBlock walkOther = new RecordBlock(this);

    public boolean equals(Object other) {
        if (!(other instanceof RecordStoreImpl)) {
            return false;
        }
        RecordStoreImpl o = (RecordStoreImpl) other;
        return storePath.equals(o.storePath) && name.equals(o.name);
    }

    public int hashCode() {
        return storePath.hashCode() ^ name.hashCode();
    }

    public String toString() {
        return name;
    }

    // --- Opening and deleting ---

    /**
     * Opens the store name of the suite at storePath for the suite at callerPath, or with
     * create makes it with the mode. A private store of another suite is refused with
     * SecurityException.
     */
    public void init(String callerPath, String storePath, String name, boolean create, int mode)
            throws RecordStoreException {
        this.name = name;
        this.storePath = storePath;
        nextId = 1;
        dataStart = DATA_START;
        dataEnd = DATA_START;
        infoBuffer = new byte[INFO_SIZE];
        index = new RecordIdIndex();
        RecordStoreFile f = new RecordStoreFile();
        try {
            byte[] fresh = null;
            if (create) {
                this.mode = mode;
                encodeInfo();
                fresh = new byte[INFO_SIZE];
                System.arraycopy(infoBuffer, 0, fresh, 0, INFO_SIZE);
            }
            f.open(storePath, name, create, fresh);
            file = f;
            if (!f.found) {
                if (!create) {
                    f.close();
                    file = null;
                    throw new RecordStoreNotFoundException();
                }
            } else {
                f.recover();
                loadInfo();
                check();
            }
            if (this.mode == 0 && !storePath.equals(callerPath)) {
                f.close();
                file = null;
                index = null;
                throw new SecurityException();
            }
            f.openJournal(JOURNAL_ROOM);
            openCount = 1;
        } catch (IOException e) {
            f.close();
            file = null;
            throw new RecordStoreException();
        } catch (RecordStoreException e) {
            f.close();
            file = null;
            throw e;
        }
    }

    /** Deletes the store of the suite; RecordStoreNotFoundException when there is none. */
    public static void deleteStore(String storePath, String name) throws RecordStoreException {
        RecordStoreFile f = new RecordStoreFile();
        try {
            f.open(storePath, name, false, null);
        } catch (IOException e) {
            f.close();
            throw new RecordStoreException();
        }
        if (!f.found) {
            f.close();
            throw new RecordStoreNotFoundException();
        }
        if (!f.delete()) {
            throw new RecordStoreException();
        }
    }

    // --- Records ---

    /** A new record with the bytes (none for a null array); answers its id. */
    public int addRecord(byte[] data, int offset, int length) throws RecordStoreException {
        begin();
        int id = nextId;
        savedListHead = listHead;
        savedDataEnd = dataEnd;
        boolean growing = true;
        RecordBlock b;
        try {
            b = allocate(id, length);
            if (data != null) {
                b.writeFreshData(data, offset);
            }
            growing = false;
            nextId++;
            numRecords++;
            version++;
            writeInfo();
            commit();
        } catch (IOException e) {
            throw failed(growing);
        } catch (RecordStoreException e) {
            abort();
            throw e;
        } catch (RuntimeException e) {
            abort();
            throw e;
        }
        index.put(b);
        return id;
    }

    /** Replaces the record's data. */
    public void setRecord(int id, byte[] data, int offset, int length) throws RecordStoreException {
        checkUsable();
        RecordBlock b = find(id, false);
        begin();
        boolean growing = false;
        try {
            if (length <= b.size - RecordBlock.HEADER_SIZE) {
                int needed = blockSize(length);
                if (b.size - needed >= MIN_SPLIT) {
                    split(b, needed);
                }
                b.length = length;
                b.store();
                index.put(b);
                if (data != null) {
                    b.writeData(data, offset);
                }
            } else {
                growing = true;
                savedListHead = listHead;
                savedDataEnd = dataEnd;
                RecordBlock moved = allocate(id, length);
                // Splitting the block before the old one put a free remainder between them.
                if (b.link == moved.position && moved.position + moved.size != b.position) {
                    b.link = moved.position + moved.size;
                }
                if (data != null) {
                    moved.writeFreshData(data, offset);
                }
                growing = false;
                index.put(moved);
                free(b);
            }
            version++;
            writeInfo();
            commit();
        } catch (IOException e) {
            throw failed(growing);
        } catch (RecordStoreException e) {
            abort();
            throw e;
        } catch (RuntimeException e) {
            abort();
            throw e;
        }
    }

    public void deleteRecord(int id) throws RecordStoreException {
        checkUsable();
        RecordBlock b = find(id, false);
        begin();
        try {
            free(b);
            index.remove(id);
            numRecords--;
            version++;
            writeInfo();
            commit();
        } catch (IOException e) {
            throw failed(false);
        } catch (RuntimeException e) {
            abort();
            throw e;
        }
    }

    public int getRecordSize(int id) throws RecordStoreException {
        checkUsable();
        return find(id, true).length;
    }

    /** Copies the data into the array at the offset; answers its length. */
    public int getRecord(int id, byte[] buffer, int offset) throws RecordStoreException {
        checkUsable();
        RecordBlock b = find(id, true);
        try {
            b.readData(buffer, offset);
        } catch (IOException e) {
            throw new RecordStoreException();
        }
        return b.length;
    }

    /** A copy of the data; null for an empty record. */
    public byte[] getRecord(int id) throws RecordStoreException {
        checkUsable();
        RecordBlock b = find(id, true);
        if (b.length == 0) {
            return null;
        }
        byte[] data = new byte[b.length];
        try {
            b.readData(data, 0);
        } catch (IOException e) {
            throw new RecordStoreException();
        }
        return data;
    }

    /** The live ids from the end of the area backwards; null when closed or unreadable. */
    public int[] getRecordIDs() {
        if (file == null || broken) {
            return null;
        }
        int[] ids = new int[numRecords];
        int n = 0;
        RecordBlock b = new RecordBlock(this);
        try {
            for (int p = listHead; p != 0; p = b.link) {
                b.load(p);
                if (b.link >= p) {
                    return null;
                }
                if (b.id != RecordBlock.FREE) {
                    if (n == ids.length) {
                        return null;
                    }
                    ids[n++] = b.id;
                }
            }
        } catch (IOException e) {
            return null;
        }
        return n == ids.length ? ids : null;
    }

    /** Bytes left for records: below 32 counts as none. */
    public int getSizeAvailable() {
        int available = file.sizeAvailable() - dataEnd;
        return available < MIN_SPLIT ? 0 : available;
    }

    public void setMode(int mode) throws RecordStoreException {
        checkUsable();
        begin();
        try {
            this.mode = mode;
            writeInfo();
            commit();
        } catch (IOException e) {
            throw failed(false);
        } catch (RuntimeException e) {
            abort();
            throw e;
        }
    }

    public int getVersion() {
        return version;
    }

    public int getNumRecords() {
        return numRecords;
    }

    public int getSize() {
        return dataEnd;
    }

    public long getLastModified() {
        return lastModified;
    }

    public int getNextRecordID() {
        return nextId;
    }

    public int getMode() {
        return mode;
    }

    /**
     * Counts one close; the last compacts the area when it has free blocks and closes the
     * file. Compaction that cannot finish (for want of room for its journal, say) is
     * undone and left to a later close: the store stays as it was, which loses nothing.
     */
    public void close() throws RecordStoreException {
        if (--openCount > 0) {
            return;
        }
        try {
            if (!broken && freeHead != 0) {
                begin();
                compact();
                commit();
                file.truncate(dataEnd);
            }
        } catch (IOException e) {
            abort();
        } catch (RecordStoreException e) {
            abort();
        } finally {
            file.close();
            file = null;
            index = null;
        }
        if (broken) {
            throw new RecordStoreException();
        }
    }

    // --- Blocks ---

    static int blockSize(int length) {
        return (length + RecordBlock.HEADER_SIZE + 15) & ~15;
    }

    /** The live block of the id; InvalidRecordIDException when no record has it. */
    private RecordBlock find(int id, boolean cache) throws RecordStoreException {
        if (id < 1) {
            throw new InvalidRecordIDException();
        }
        RecordBlock b = index.get(id);
        if (b != null) {
            return b;
        }
        try {
            for (int p = listHead; p != 0;) {
                b = new RecordBlock(this);
                b.load(p);
                if (b.id == id) {
                    if (cache) {
                        index.put(b);
                    }
                    return b;
                }
                // Records passed on the way are likely asked for next.
                if (b.id != RecordBlock.FREE) {
                    index.put(b);
                }
                // Links point backwards; anything else is damage.
                if (b.link >= p) {
                    throw new RecordStoreException();
                }
                p = b.link;
            }
        } catch (IOException e) {
            throw new RecordStoreException();
        }
        throw new InvalidRecordIDException();
    }

    /** The first free block that fits, else a new block at the end; its header is written. */
    private RecordBlock allocate(int id, int length) throws IOException, RecordStoreException {
        int needed = blockSize(length);
        int steps = 0;
        RecordBlock w = walk;
        for (int p = freeHead; p != 0;) {
            w.load(p);
            if (w.id != RecordBlock.FREE || ++steps > maxBlocks()) {
                throw new RecordStoreException();
            }
            if (w.size >= needed) {
                RecordBlock f = new RecordBlock(this, w.position, w.id, w.link, w.size, w.length);
                unlink(f);
                f.id = id;
                if (f.size - needed >= MIN_SPLIT) {
                    split(f, needed);
                }
                f.length = length;
                f.store();
                return f;
            }
            p = w.length;
        }
        RecordBlock b = new RecordBlock(this, dataEnd, id, listHead, needed, length);
        b.store();
        listHead = dataEnd;
        dataEnd += needed;
        return b;
    }

    /** Cuts the block to newSize; the rest leaves the area (last block) or becomes a free block. */
    private void split(RecordBlock b, int newSize) throws IOException, RecordStoreException {
        int oldSize = b.size;
        b.size = newSize;
        if (b.position == listHead) {
            dataEnd = b.position + newSize;
            return;
        }
        RecordBlock rest = new RecordBlock(this, b.position + newSize, RecordBlock.FREE, b.position, oldSize - newSize, 0);
        free(rest);
        RecordBlock next = new RecordBlock(this);
        next.load(b.position + oldSize);
        next.link = rest.position;
        next.store();
        index.remove(next.id);
        writeInfo();
    }

    /** The last block leaves the area; any other joins the free list (neighbours are not merged). */
    private void free(RecordBlock b) throws IOException {
        if (b.position == listHead) {
            listHead = b.link;
            dataEnd = b.position;
            return;
        }
        b.id = RecordBlock.FREE;
        b.length = freeHead;
        freeHead = b.position;
        b.store();
    }

    /** Takes the block off the free list. */
    private void unlink(RecordBlock b) throws IOException, RecordStoreException {
        RecordBlock previous = null;
        RecordBlock f = walk;
        int steps = 0;
        for (int p = freeHead; p != 0;) {
            f.load(p);
            if (f.id != RecordBlock.FREE || ++steps > maxBlocks()) {
                throw new RecordStoreException();
            }
            if (p == b.position) {
                if (previous == null) {
                    freeHead = f.length;
                } else {
                    previous.length = f.length;
                    previous.store();
                }
                return;
            }
            p = f.length;
            RecordBlock spare = previous != null ? previous : walkOther;
            previous = f;
            f = spare;
        }
        throw new RecordStoreException();
    }

    // The most blocks the area can hold: a bound for walks of the free list.
    private int maxBlocks() {
        return (dataEnd - dataStart) / RecordBlock.HEADER_SIZE;
    }

    /**
     * Moves every live block down over the free space before it, in area order, and
     * shortens the area by the free space.
     */
    private void compact() throws IOException, RecordStoreException {
        int gap = 0;
        int previous = 0;
        byte[] copy = new byte[COPY_BUFFER];
        RecordBlock b = new RecordBlock(this);
        for (int p = dataStart; p < dataEnd;) {
            b.load(p);
            int size = b.size;
            if (size < RecordBlock.HEADER_SIZE || size > dataEnd - p) {
                throw new RecordStoreException();
            }
            if (b.id == RecordBlock.FREE) {
                if (gap == 0) {
                    gap = p;
                    file.preserve(gap, dataEnd - gap);
                }
            } else if (gap == 0) {
                previous = p;
            } else {
                b.position = gap;
                b.link = previous;
                b.store();
                for (int done = 0; done < size - RecordBlock.HEADER_SIZE;) {
                    int n = Math.min(COPY_BUFFER, size - RecordBlock.HEADER_SIZE - done);
                    n = file.read(p + RecordBlock.HEADER_SIZE + done, copy, 0, n);
                    if (n <= 0) {
                        break;  // the file ends inside the padding of the last block
                    }
                    file.write(gap + RecordBlock.HEADER_SIZE + done, copy, 0, n);
                    done += n;
                }
                previous = gap;
                gap += size;
            }
            p += size;
        }
        if (gap == 0) {
            return;
        }
        listHead = previous;
        dataEnd = gap;
        freeHead = 0;
        writeInfo();
    }

    // --- The information block ---

    private void encodeInfo() {
        byte[] b = infoBuffer;
        RecordStoreFile.putInt(b, NUM_RECORDS, numRecords);
        RecordStoreFile.putInt(b, MODE, mode);
        RecordStoreFile.putInt(b, VERSION, version);
        RecordStoreFile.putInt(b, NEXT_ID, nextId);
        RecordStoreFile.putInt(b, LIST_HEAD, listHead);
        RecordStoreFile.putInt(b, FREE_HEAD, freeHead);
        lastModified = System.currentTimeMillis();
        RecordStoreFile.putLong(b, LAST_MODIFIED, lastModified);
        RecordStoreFile.putInt(b, DATA_START_FIELD, dataStart);
        RecordStoreFile.putInt(b, DATA_END, dataEnd);
    }

    private void writeInfo() throws IOException {
        encodeInfo();
        file.write(0, infoBuffer);
    }

    private void loadInfo() throws IOException {
        byte[] b = infoBuffer;
        if (file.read(0, b) < INFO_SIZE) {
            throw new IOException();
        }
        numRecords = RecordStoreFile.getInt(b, NUM_RECORDS);
        mode = RecordStoreFile.getInt(b, MODE);
        version = RecordStoreFile.getInt(b, VERSION);
        nextId = RecordStoreFile.getInt(b, NEXT_ID);
        listHead = RecordStoreFile.getInt(b, LIST_HEAD);
        freeHead = RecordStoreFile.getInt(b, FREE_HEAD);
        lastModified = RecordStoreFile.getLong(b, LAST_MODIFIED);
        dataStart = RecordStoreFile.getInt(b, DATA_START_FIELD);
        dataEnd = RecordStoreFile.getInt(b, DATA_END);
    }

    /**
     * Refuses a store whose area is not what the engine writes: the blocks must tile the
     * area with sizes that are multiples of 16 and links to the block before; every
     * header and every record's data must lie inside the file; ids must be distinct,
     * positive and below the next id, and their number the record count; the list head
     * must be the last block and the free list must run through free blocks only.
     */
    private void check() throws IOException, RecordStoreException {
        if (dataStart != DATA_START || dataEnd < dataStart || (dataEnd - dataStart) % 16 != 0 || mode < 0 || mode > 2
                || numRecords < 0 || numRecords > (dataEnd - dataStart) / RecordBlock.HEADER_SIZE || nextId < 1) {
            throw new RecordStoreException();
        }
        long fileData = (long) file.length() - RecordStoreFile.HEADER_SIZE;
        BlockReader reader = new BlockReader(file);
        int[] ids = new int[Math.max(numRecords, 1)];
        int live = 0;
        int[] free = new int[8];
        int[] nextFree = new int[8];
        int freeCount = 0;
        int previous = 0;
        for (int p = dataStart; p < dataEnd;) {
            if (p + RecordBlock.HEADER_SIZE > fileData) {
                throw new RecordStoreException();
            }
            byte[] h = reader.header(p);
            int id = RecordStoreFile.getInt(h, 0);
            int link = RecordStoreFile.getInt(h, 4);
            int size = RecordStoreFile.getInt(h, 8);
            int length = RecordStoreFile.getInt(h, 12);
            if (size < RecordBlock.HEADER_SIZE || size % 16 != 0 || size > dataEnd - p || link != previous) {
                throw new RecordStoreException();
            }
            if (id == RecordBlock.FREE) {
                if (freeCount == free.length) {
                    free = grow(free);
                    nextFree = grow(nextFree);
                }
                free[freeCount] = p;
                nextFree[freeCount++] = length;
            } else {
                if (id < 1 || id >= nextId || length < 0 || length > size - RecordBlock.HEADER_SIZE
                        || (long) p + RecordBlock.HEADER_SIZE + length > fileData || live == numRecords) {
                    throw new RecordStoreException();
                }
                ids[live++] = id;
                // The check reads every header anyway: it fills the cache.
                index.put(new RecordBlock(this, p, id, link, size, length));
            }
            previous = p;
            p += size;
        }
        if (listHead != previous || live != numRecords) {
            throw new RecordStoreException();
        }
        sort(ids, live);
        for (int i = 1; i < live; i++) {
            if (ids[i] == ids[i - 1]) {
                throw new RecordStoreException();
            }
        }
        // free[] is in area order, so positions are found by binary search.
        int steps = 0;
        for (int p = freeHead; p != 0;) {
            int i = search(free, freeCount, p);
            if (i < 0 || ++steps > freeCount) {
                throw new RecordStoreException();
            }
            p = nextFree[i];
        }
    }

    private static int[] grow(int[] a) {
        int[] b = new int[a.length * 2];
        System.arraycopy(a, 0, b, 0, a.length);
        return b;
    }

    private static int search(int[] a, int n, int key) {
        int lo = 0;
        int hi = n - 1;
        while (lo <= hi) {
            int mid = (lo + hi) >>> 1;
            if (a[mid] < key) {
                lo = mid + 1;
            } else if (a[mid] > key) {
                hi = mid - 1;
            } else {
                return mid;
            }
        }
        return -1;
    }

    // Heap sort of a[0..n): no recursion, no extra space.
    private static void sort(int[] a, int n) {
        for (int i = n / 2 - 1; i >= 0; i--) {
            siftDown(a, i, n);
        }
        for (int end = n - 1; end > 0; end--) {
            int t = a[0];
            a[0] = a[end];
            a[end] = t;
            siftDown(a, 0, end);
        }
    }

    private static void siftDown(int[] a, int i, int n) {
        for (;;) {
            int child = 2 * i + 1;
            if (child >= n) {
                return;
            }
            if (child + 1 < n && a[child + 1] > a[child]) {
                child++;
            }
            if (a[i] >= a[child]) {
                return;
            }
            int t = a[i];
            a[i] = a[child];
            a[child] = t;
            i = child;
        }
    }

    // Block headers read through a window of the file, so that checking a store does
    // not cost one read per block.
    private static final class BlockReader {
        private static final int WINDOW = 1024;
        private final RecordStoreFile file;
        private final byte[] window = new byte[WINDOW];
        private final byte[] header = new byte[RecordBlock.HEADER_SIZE];
        private int start = -1;
        private int count;

        BlockReader(RecordStoreFile file) {
            this.file = file;
        }

        byte[] header(int position) throws IOException {
            if (start < 0 || position < start || position + RecordBlock.HEADER_SIZE > start + count) {
                start = position;
                count = file.read(position, window, 0, WINDOW);
                if (count < RecordBlock.HEADER_SIZE) {
                    throw new IOException();
                }
            }
            System.arraycopy(window, position - start, header, 0, RecordBlock.HEADER_SIZE);
            return header;
        }
    }

    // --- Changes ---

    private void checkUsable() throws RecordStoreException {
        if (broken || file == null) {
            throw new RecordStoreException();
        }
    }

    private void begin() throws RecordStoreException {
        checkUsable();
        try {
            file.begin(dataEnd);
        } catch (IOException e) {
            throw new RecordStoreException();
        }
    }

    private void commit() throws IOException {
        file.commit();
    }

    /** Undoes the current change and reloads the state it changed. */
    private void abort() {
        try {
            file.rollback();
            loadInfo();
        } catch (IOException e) {
            broken = true;
        }
        index = new RecordIdIndex();
    }

    // The exception of a change that failed with an IOException, after undoing it: a
    // failure while the area or its journal grew means the storage is full.
    private RecordStoreException failed(boolean growing) {
        boolean full = growing || file.journalOutOfRoom();
        abort();
        return full ? new RecordStoreFullException() : new RecordStoreException();
    }
}
