package javax.microedition.rms;

import zarn.nopkg.FastVector;
import zarn.nopkg.RecordEnumerationImpl;
import zarn.nopkg.RecordStoreFile;
import zarn.nopkg.RecordStoreImpl;
import zarn.nopkg.StorageFiles;

/**
 * A record store. One object exists per open store in the whole system; every opener
 * of the same store, from any suite, gets that object and adds one to its open count.
 * Access is decided per call: writing needs the store's mode to allow any suite or the
 * calling suite to own the store, whichever suite opened the object first.
 */
public class RecordStore {
    public static final int AUTHMODE_PRIVATE = 0;
    public static final int AUTHMODE_ANY = 1;

    // Stored modes: 2 is AUTHMODE_ANY without write access for other suites.
    private static final int MODE_PRIVATE = 0;
    private static final int MODE_WRITABLE = 1;
    private static final int MODE_READABLE = 2;
    private static final int MAX_NAME_LENGTH = 32;

    // Change kinds of notifyListeners.
    private static final int RECORD_ADDED = 18;
    private static final int RECORD_CHANGED = 19;
    private static final int RECORD_DELETED = 20;

    private RecordStoreImpl impl;
    // Every record operation holds it; record enumerations take it before their own monitor.
    private Object lock;
    // The suite that opened this object first, and the suite that owns the store.
    private String callerPath;
    private String storePath;
    private String name;
    private int openCount;
    private int mode;
    private FastVector listeners;

    // Every open store.
    private static FastVector openStores = new FastVector(4, 4);

    private RecordStore(String callerPath, String storePath, String name, RecordStoreImpl impl) {
        this.impl = impl;
        lock = new Object();
        this.callerPath = callerPath;
        this.storePath = storePath;
        this.name = name;
        openCount = 1;
        mode = impl.getMode();
        listeners = new FastVector(3, 0);
    }

    // --- Opening, deleting, listing ---

    public static synchronized RecordStore openRecordStore(String recordStoreName, boolean createIfNecessary)
            throws RecordStoreException, RecordStoreFullException, RecordStoreNotFoundException {
        return open(null, recordStoreName, createIfNecessary, MODE_PRIVATE);
    }

    public static synchronized RecordStore openRecordStore(String recordStoreName, boolean createIfNecessary,
            int authmode, boolean writable)
            throws RecordStoreException, RecordStoreFullException, RecordStoreNotFoundException {
        checkAuthmode(authmode);
        int m = authmode == AUTHMODE_ANY && !writable ? MODE_READABLE : authmode;
        return open(null, recordStoreName, createIfNecessary, m);
    }

    public static synchronized RecordStore openRecordStore(String recordStoreName, String vendorName,
            String suiteName) throws RecordStoreException, RecordStoreNotFoundException {
        if (vendorName == null || suiteName == null) {
            throw new IllegalArgumentException();
        }
        String path = StorageFiles.storagePathOf(vendorName, suiteName);
        if (path == null) {
            throw new RecordStoreNotFoundException();
        }
        return open(path, recordStoreName, false, MODE_PRIVATE);
    }

    // The name is checked before any file is touched. An open store is shared, but a
    // private one only with its owner.
    private static RecordStore open(String path, String storeName, boolean create, int mode)
            throws RecordStoreException {
        if (storeName.length() < 1 || storeName.length() > MAX_NAME_LENGTH) {
            throw new IllegalArgumentException();
        }
        String caller = StorageFiles.currentStoragePath();
        String owner = path != null ? path : caller;
        if (owner == null) {
            throw new RecordStoreException();
        }
        synchronized (openStores) {
            RecordStore s = find(owner, storeName);
            if (s != null) {
                if (s.mode == MODE_PRIVATE && !owner.equals(caller)) {
                    throw new SecurityException();
                }
                s.openCount++;
                return s;
            }
        }
        RecordStoreImpl impl = new RecordStoreImpl();
        impl.init(caller, owner, storeName, create, mode);
        RecordStore s = new RecordStore(caller, owner, storeName, impl);
        synchronized (openStores) {
            openStores.addToFreeSlot(s);
        }
        return s;
    }

    // The open store, under the monitor of openStores.
    private static RecordStore find(String owner, String storeName) {
        Object[] stores = openStores.elements;
        for (int i = 0; i < openStores.count; i++) {
            RecordStore s = (RecordStore) stores[i];
            if (s != null && s.storePath.equals(owner) && s.name.equals(storeName)) {
                return s;
            }
        }
        return null;
    }

    public static synchronized void deleteRecordStore(String recordStoreName)
            throws RecordStoreException, RecordStoreNotFoundException {
        String caller = StorageFiles.currentStoragePath();
        if (caller == null) {
            throw new RecordStoreNotFoundException();
        }
        synchronized (openStores) {
            if (find(caller, recordStoreName) != null) {
                throw new RecordStoreException();
            }
        }
        RecordStoreImpl.deleteStore(caller, recordStoreName);
    }

    public static synchronized String[] listRecordStores() {
        String caller = StorageFiles.currentStoragePath();
        return caller == null ? null : RecordStoreFile.listStores(caller);
    }

    private static void checkAuthmode(int authmode) {
        if (authmode != AUTHMODE_PRIVATE && authmode != AUTHMODE_ANY) {
            throw new IllegalArgumentException();
        }
    }

    // --- Access ---

    private void ensureOpen() throws RecordStoreNotOpenException {
        if (openCount == 0) {
            throw new RecordStoreNotOpenException();
        }
    }

    // Ownership is the calling suite's, not that of whoever opened the object first.
    private void checkOwner() {
        String caller = StorageFiles.currentStoragePath();
        if (caller == null || !caller.equals(storePath)) {
            throw new SecurityException();
        }
    }

    private void checkWritable() {
        if (mode != MODE_WRITABLE) {
            checkOwner();
        }
    }

    // --- Listeners ---

    public void addRecordListener(RecordListener listener) {
        synchronized (listeners) {
            if (!listeners.contains(listener)) {
                listeners.addElement(listener);
            }
        }
    }

    public void removeRecordListener(RecordListener listener) {
        synchronized (listeners) {
            listeners.removeElement(listener);
        }
    }

    /**
     * Tells every listener, in registration order, of a change: 18 added, 19 changed, 20
     * deleted. A listener that throws is passed over; the others are still told.
     */
    public void notifyListeners(int kind, int recordId) {
        Object[] snapshot;
        synchronized (listeners) {
            snapshot = new Object[listeners.count];
            System.arraycopy(listeners.elements, 0, snapshot, 0, snapshot.length);
        }
        for (int i = 0; i < snapshot.length; i++) {
            RecordListener l = (RecordListener) snapshot[i];
            try {
                if (kind == RECORD_ADDED) {
                    l.recordAdded(this, recordId);
                } else if (kind == RECORD_CHANGED) {
                    l.recordChanged(this, recordId);
                } else if (kind == RECORD_DELETED) {
                    l.recordDeleted(this, recordId);
                }
            } catch (Throwable t) {
                StorageFiles.callbackFailed(t);
            }
        }
    }

    // --- The store ---

    public void setMode(int authmode, boolean writable) throws RecordStoreException {
        checkOwner();
        checkAuthmode(authmode);
        int m = authmode == AUTHMODE_ANY && !writable ? MODE_READABLE : authmode;
        synchronized (lock) {
            ensureOpen();
            impl.setMode(m);
            mode = m;
        }
    }

    public String getName() throws RecordStoreNotOpenException {
        ensureOpen();
        return name;
    }

    public int getVersion() throws RecordStoreNotOpenException {
        ensureOpen();
        return impl.getVersion();
    }

    public int getNumRecords() throws RecordStoreNotOpenException {
        ensureOpen();
        return impl.getNumRecords();
    }

    public int getSize() throws RecordStoreNotOpenException {
        ensureOpen();
        return impl.getSize();
    }

    public int getSizeAvailable() throws RecordStoreNotOpenException {
        synchronized (lock) {
            ensureOpen();
            return impl.getSizeAvailable();
        }
    }

    public long getLastModified() throws RecordStoreNotOpenException {
        ensureOpen();
        return impl.getLastModified();
    }

    public int getNextRecordID() throws RecordStoreNotOpenException, RecordStoreException {
        ensureOpen();
        return impl.getNextRecordID();
    }

    // --- Records ---

    public int addRecord(byte[] data, int offset, int numBytes)
            throws RecordStoreNotOpenException, RecordStoreException, RecordStoreFullException {
        if (numBytes != 0 && (offset >= data.length || offset < 0 || numBytes < 0 || offset > data.length - numBytes)) {
            throw new ArrayIndexOutOfBoundsException();
        }
        synchronized (lock) {
            ensureOpen();
            checkWritable();
            int id = impl.addRecord(data, offset, numBytes);
            notifyListeners(RECORD_ADDED, id);
            return id;
        }
    }

    public void deleteRecord(int recordId)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        synchronized (lock) {
            ensureOpen();
            checkWritable();
            impl.deleteRecord(recordId);
            notifyListeners(RECORD_DELETED, recordId);
        }
    }

    public void closeRecordStore() throws RecordStoreNotOpenException, RecordStoreException {
        synchronized (lock) {
            ensureOpen();
            boolean last;
            synchronized (openStores) {
                last = --openCount == 0;
                if (last) {
                    int i = openStores.indexOfIdentical(this, 0);
                    if (i >= 0) {
                        openStores.setElementAt(null, i);
                    }
                }
            }
            if (last) {
                impl.close();
            }
        }
    }

    public int getRecordSize(int recordId)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        synchronized (lock) {
            ensureOpen();
            return impl.getRecordSize(recordId);
        }
    }

    public int getRecord(int recordId, byte[] buffer, int offset)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        synchronized (lock) {
            ensureOpen();
            return impl.getRecord(recordId, buffer, offset);
        }
    }

    public byte[] getRecord(int recordId)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException {
        synchronized (lock) {
            ensureOpen();
            return impl.getRecord(recordId);
        }
    }

    public void setRecord(int recordId, byte[] newData, int offset, int numBytes)
            throws RecordStoreNotOpenException, InvalidRecordIDException, RecordStoreException,
            RecordStoreFullException {
        synchronized (lock) {
            ensureOpen();
            checkWritable();
            if (newData == null) {
                if (numBytes > 0) {
                    throw new NullPointerException();
                }
                if (numBytes < 0) {
                    throw new ArrayIndexOutOfBoundsException();
                }
            } else if (numBytes != 0 && (offset < 0 || numBytes < 0 || offset > newData.length - numBytes)) {
                throw new ArrayIndexOutOfBoundsException();
            }
            impl.setRecord(recordId, newData, offset, numBytes);
            notifyListeners(RECORD_CHANGED, recordId);
        }
    }

    public RecordEnumeration enumerateRecords(RecordFilter filter, RecordComparator comparator, boolean keepUpdated)
            throws RecordStoreNotOpenException {
        ensureOpen();
        return new RecordEnumerationImpl(this, filter, comparator, keepUpdated, lock);
    }

    public boolean isOpen() {
        return openCount > 0;
    }

    /** The ids of the live records, newest block first; null when the store is closed. */
    public int[] getRecordIDs() {
        synchronized (lock) {
            return impl.getRecordIDs();
        }
    }
}
