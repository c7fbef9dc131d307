package zarn.nopkg;

import javax.microedition.rms.InvalidRecordIDException;
import javax.microedition.rms.RecordComparator;
import javax.microedition.rms.RecordEnumeration;
import javax.microedition.rms.RecordFilter;
import javax.microedition.rms.RecordListener;
import javax.microedition.rms.RecordStore;
import javax.microedition.rms.RecordStoreException;
import javax.microedition.rms.RecordStoreNotOpenException;

/**
 * A snapshot of a store's record ids, filtered and ordered, walked in both directions
 * by a cursor: nextIndex is the index the next forward step returns (-1 before the
 * start), previousIndex the one the next backward step returns. Kept up to date as a
 * listener of the store when asked.
 *
 * Lock order: the store's lock before the enumeration's monitor, everywhere. Record
 * changes arrive holding the store's lock, and the cursor operations that read
 * records take the store's lock before their own monitor, so the two never wait for
 * each other crosswise. Exceptions of the application's filter and comparator never
 * escape: they are handed to the application manager and dropped.
 */
public final class RecordEnumerationImpl implements RecordEnumeration, RecordListener {
    // What compareOrThrow answers when the comparator threw.
    private static final int THREW = Integer.MIN_VALUE;

    private RecordStore store;
    private RecordFilter filter;
    private RecordComparator comparator;
    private boolean keptUpdated;
    private int nextIndex;
    private int previousIndex;
    private int[] ids;
    // The store's lock.
    private final Object lock;

    public RecordEnumerationImpl(RecordStore store, RecordFilter filter, RecordComparator comparator,
            boolean keepUpdated, Object lock) {
        this.store = store;
        this.filter = filter;
        this.comparator = comparator;
        this.lock = lock;
        ids = new int[0];
        nextIndex = -1;
        previousIndex = -1;
        keepUpdated(keepUpdated);
        if (!keepUpdated) {
            rebuild();
        }
    }

    private void checkLive() {
        if (store == null) {
            throw new IllegalStateException();
        }
    }

    public synchronized int numRecords() {
        checkLive();
        return ids.length;
    }

    public byte[] nextRecord() throws InvalidRecordIDException, RecordStoreNotOpenException, RecordStoreException {
        checkLive();
        synchronized (lock) {
            synchronized (this) {
                checkLive();
                return store.getRecord(nextRecordId());
            }
        }
    }

    public synchronized int nextRecordId() throws InvalidRecordIDException {
        checkLive();
        int i = Math.max(nextIndex, 0);
        if (i >= ids.length) {
            throw new InvalidRecordIDException();
        }
        nextIndex = i + 1;
        previousIndex = i - 1;
        return ids[i];
    }

    public byte[] previousRecord() throws InvalidRecordIDException, RecordStoreNotOpenException, RecordStoreException {
        checkLive();
        synchronized (lock) {
            synchronized (this) {
                checkLive();
                return store.getRecord(previousRecordId());
            }
        }
    }

    public synchronized int previousRecordId() throws InvalidRecordIDException {
        checkLive();
        int j = nextIndex < 0 ? ids.length - 1 : previousIndex;
        if (j < 0) {
            throw new InvalidRecordIDException();
        }
        previousIndex = j - 1;
        nextIndex = j + 1;
        return ids[j];
    }

    public synchronized boolean hasNextElement() {
        checkLive();
        if (!store.isOpen()) {
            return false;
        }
        return ids.length > 0 && nextIndex < ids.length;
    }

    public synchronized boolean hasPreviousElement() {
        checkLive();
        if (!store.isOpen()) {
            return false;
        }
        return ids.length > 0 && (nextIndex < 0 || previousIndex >= 0);
    }

    public synchronized void reset() {
        checkLive();
        nextIndex = -1;
        previousIndex = -1;
    }

    /** Takes the store's ids afresh (none when the store is closed), filters and orders them, and resets. */
    public void rebuild() {
        checkLive();
        synchronized (lock) {
            synchronized (this) {
                checkLive();
                int[] all = store.getRecordIDs();
                ids = all == null ? new int[0] : all;
                if (filter != null) {
                    applyFilter();
                }
                if (comparator != null) {
                    try {
                        sort(0, ids.length - 1);
                    } catch (RecordStoreException e) {
                        // The order reached so far stays.
                    }
                }
                nextIndex = -1;
                previousIndex = -1;
            }
        }
    }

    public void keepUpdated(boolean keepUpdated) {
        checkLive();
        if (keepUpdated == keptUpdated) {
            return;
        }
        keptUpdated = keepUpdated;
        if (keepUpdated) {
            store.addRecordListener(this);
            rebuild();
        } else {
            store.removeRecordListener(this);
        }
    }

    public boolean isKeptUpdated() {
        checkLive();
        return keptUpdated;
    }

    public synchronized void destroy() {
        checkLive();
        if (keptUpdated) {
            store.removeRecordListener(this);
        }
        store = null;
        filter = null;
        comparator = null;
        ids = null;
    }

    // --- As a listener of the store ---

    public void recordAdded(RecordStore recordStore, int recordId) {
        synchronized (lock) {
            synchronized (this) {
                checkLive();
                insert(recordId);
            }
        }
    }

    // The record is ordered and filtered anew; one that is not enumerated stays out.
    public void recordChanged(RecordStore recordStore, int recordId) {
        synchronized (lock) {
            synchronized (this) {
                checkLive();
                int i = indexOf(recordId);
                if (i >= 0) {
                    remove(i);
                    insert(recordId);
                }
            }
        }
    }

    public synchronized void recordDeleted(RecordStore recordStore, int recordId) {
        checkLive();
        int i = indexOf(recordId);
        if (i >= 0) {
            remove(i);
        }
    }

    // --- Filtering, ordering, inserting, removing ---

    // Keeps the ids whose records the filter matches; unreadable records and records whose
    // filter call throws are left out.
    private void applyFilter() {
        int kept = 0;
        for (int i = 0; i < ids.length; i++) {
            byte[] data;
            try {
                data = store.getRecord(ids[i]);
            } catch (RecordStoreException e) {
                continue;
            }
            try {
                if (filter.matches(data)) {
                    ids[kept++] = ids[i];
                }
            } catch (Throwable t) {
                StorageFiles.callbackFailed(t);
            }
        }
        int[] result = new int[kept];
        System.arraycopy(ids, 0, result, 0, kept);
        ids = result;
    }

    // The comparator's answer, or THREW.
    private int compareOrThrow(byte[] a, byte[] b) {
        try {
            return comparator.compare(a, b);
        } catch (Throwable t) {
            StorageFiles.callbackFailed(t);
            return THREW;
        }
    }

    // Quicksort of ids[lo..hi] that reads the records for every comparison; a comparison
    // that throws counts as a step of the scan it belongs to.
    private void sort(int lo, int hi) throws RecordStoreException {
        if (hi <= lo) {
            return;
        }
        byte[] pivot = store.getRecord(ids[(lo + hi) / 2]);
        int i = lo;
        int j = hi;
        while (i <= j) {
            while (i < hi) {
                int r = compareOrThrow(store.getRecord(ids[i]), pivot);
                if (r != RecordComparator.PRECEDES && r != THREW) {
                    break;
                }
                i++;
            }
            while (j > lo) {
                int r = compareOrThrow(store.getRecord(ids[j]), pivot);
                if (r != RecordComparator.FOLLOWS && r != THREW) {
                    break;
                }
                j--;
            }
            if (i <= j) {
                int t = ids[i];
                ids[i] = ids[j];
                ids[j] = t;
                i++;
                j--;
            }
        }
        if (lo < j) {
            sort(lo, j);
        }
        if (i < hi) {
            sort(i, hi);
        }
    }

    // Puts the id in front, lets one forward pass of the comparator carry it to its
    // place, and keeps the cursor on the same ids.
    private void insert(int id) {
        if (filter != null) {
            byte[] data;
            try {
                data = store.getRecord(id);
            } catch (RecordStoreException e) {
                return;
            }
            try {
                if (!filter.matches(data)) {
                    return;
                }
            } catch (Throwable t) {
                StorageFiles.callbackFailed(t);
            }
        }
        int[] grown = new int[ids.length + 1];
        grown[0] = id;
        System.arraycopy(ids, 0, grown, 1, ids.length);
        ids = grown;
        int p = 0;
        if (comparator != null) {
            while (p < ids.length - 1) {
                int r;
                try {
                    r = compareOrThrow(store.getRecord(ids[p]), store.getRecord(ids[p + 1]));
                } catch (RecordStoreException e) {
                    p = 0;
                    break;
                }
                if (r == THREW) {
                    p++;
                    continue;
                }
                if (r != RecordComparator.FOLLOWS) {
                    break;
                }
                int t = ids[p];
                ids[p] = ids[p + 1];
                ids[p + 1] = t;
                p++;
            }
        }
        if (p <= previousIndex) {
            previousIndex++;
            nextIndex++;
        }
    }

    private void remove(int i) {
        int[] shrunk = new int[ids.length - 1];
        System.arraycopy(ids, 0, shrunk, 0, i);
        System.arraycopy(ids, i + 1, shrunk, i, ids.length - i - 1);
        ids = shrunk;
        if (i <= nextIndex) {
            nextIndex--;
        }
        if (i <= previousIndex) {
            previousIndex--;
        }
    }

    // The index of the id, searched from the end; -1 when it is not enumerated.
    private int indexOf(int id) {
        for (int i = ids.length - 1; i >= 0; i--) {
            if (ids[i] == id) {
                return i;
            }
        }
        return -1;
    }
}
