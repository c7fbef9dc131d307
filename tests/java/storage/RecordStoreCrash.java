import java.io.IOException;
import java.util.Hashtable;
import java.util.Random;
import java.util.Vector;

import javax.microedition.rms.RecordStore;
import javax.microedition.rms.RecordStoreException;

import zarn.nopkg.NativeFileConnection;
import zarn.nopkg.StorageFiles;
import zarn.nopkg.SuiteStorage;

// Run by crash_test.sh, which kills it (SIGKILL) in the middle of a long series of
// record changes and starts it again. Each change is a step of a fixed pseudo-random
// series over three stores; after every step that returned, the number of that step is
// written to a progress file. A run that finds a progress file first checks the stores:
// each must open and hold exactly the records the series has after the last recorded
// step, or after the step following it (the one that may have been under way, or done
// but not yet recorded). Then it starts the series afresh and says "series started",
// unless the file "check-only" exists.
public class RecordStoreCrash {
    static final String DIR = "/zarntest/rmscrash/";
    static final String PROGRESS = DIR + "progress";
    static final String CHECK_ONLY = DIR + "check-only";
    static final int STORES = 3;
    static final int STEPS = 200000;
    static final long SEED = 77L;

    static final class Suites implements SuiteStorage {
        public String currentStoragePath() {
            return DIR + "suite";
        }

        public String storagePathOf(String vendor, String suiteName) {
            return null;
        }

        public void callbackFailed(Throwable t) {
        }
    }

    // The series: its state after each step, replayed in memory.
    static final class Series {
        final Random random = new Random(SEED);
        final Hashtable[] records = new Hashtable[STORES];
        final Vector[] ids = new Vector[STORES];
        final int[] nextId = new int[STORES];
        int steps;
        // What the last step did: its store, and whether it reopened instead of changing.
        int store;
        boolean reopen;

        Series() {
            for (int s = 0; s < STORES; s++) {
                records[s] = new Hashtable();
                ids[s] = new Vector();
                nextId[s] = 1;
            }
        }

        // Takes the next step in memory and, with stores, on them too.
        void step(RecordStore[] stores) throws Exception {
            store = pick(STORES);
            int op = pick(100);
            reopen = op >= 97;
            Vector v = ids[store];
            if (reopen) {
                if (stores != null) {
                    stores[store].closeRecordStore();
                    stores[store] = RecordStore.openRecordStore("store" + store, false);
                }
            } else if (op < 45 || v.size() == 0) {
                byte[] data = data();
                if (stores != null) {
                    stores[store].addRecord(data, 0, data.length);
                }
                Integer id = new Integer(nextId[store]++);
                records[store].put(id, data);
                v.addElement(id);
            } else if (op < 80) {
                Integer id = (Integer) v.elementAt(pick(v.size()));
                byte[] data = data();
                if (stores != null) {
                    stores[store].setRecord(id.intValue(), data, 0, data.length);
                }
                records[store].put(id, data);
            } else {
                Integer id = (Integer) v.elementAt(pick(v.size()));
                if (stores != null) {
                    stores[store].deleteRecord(id.intValue());
                }
                records[store].remove(id);
                v.removeElement(id);
            }
            steps++;
        }

        byte[] data() {
            int length = pick(4) == 0 ? pick(2000) : pick(60);
            byte[] b = new byte[length];
            for (int i = 0; i < length; i++) {
                b[i] = (byte) random.nextInt();
            }
            return b;
        }

        int pick(int n) {
            return (random.nextInt() >>> 1) % n;
        }

        // The store holds exactly these records.
        boolean matches(int s, RecordStore rs) throws RecordStoreException {
            if (rs.getNumRecords() != records[s].size() || rs.getNextRecordID() != nextId[s]) {
                return false;
            }
            for (int i = 0; i < ids[s].size(); i++) {
                Integer id = (Integer) ids[s].elementAt(i);
                if (!same((byte[]) records[s].get(id), rs.getRecord(id.intValue()))) {
                    return false;
                }
            }
            return true;
        }
    }

    public static void main(String[] args) throws Exception {
        mkdirs(DIR);
        mkdirs(StorageFiles.baseDir());
        StorageFiles.setSuiteStorage(new Suites());
        if (NativeFileConnection.fileExists(PROGRESS)) {
            check();
        }
        if (NativeFileConnection.fileExists(CHECK_ONLY)) {
            return;
        }
        write();
    }

    static void check() throws Exception {
        int done = readProgress();
        Series before = new Series();
        for (int k = 0; k < done; k++) {
            before.step(null);
        }
        Series after = new Series();
        for (int k = 0; k <= done; k++) {
            after.step(null);
        }
        int bad = 0;
        for (int s = 0; s < STORES; s++) {
            RecordStore rs;
            try {
                rs = RecordStore.openRecordStore("store" + s, false);
            } catch (RecordStoreException e) {
                // Only a store that the first step was creating may be missing.
                if (done > 0 || !(e instanceof javax.microedition.rms.RecordStoreNotFoundException)) {
                    System.out.println("store " + s + " does not open: " + e.getClass().getName());
                    bad++;
                }
                continue;
            }
            if (!before.matches(s, rs) && !(after.store == s && after.matches(s, rs))) {
                System.out.println("store " + s + " differs from the series after step " + done);
                bad++;
            }
            rs.closeRecordStore();
        }
        System.out.println(bad == 0 ? "check: every store opens and holds every returned change" : "check failed");
    }

    static void write() throws Exception {
        // Without a progress file a killed run leaves nothing to check, so it goes first.
        StorageFiles.delete(PROGRESS);
        StorageFiles.deleteTree(DIR + "suite", true);
        NativeFileConnection progress = NativeFileConnection.open(PROGRESS, NativeFileConnection.READ_WRITE, 0);
        writeProgress(progress, 0);
        RecordStore[] stores = new RecordStore[STORES];
        for (int s = 0; s < STORES; s++) {
            stores[s] = RecordStore.openRecordStore("store" + s, true);
        }
        Series series = new Series();
        System.out.println("series started");
        for (int k = 1; k <= STEPS; k++) {
            series.step(stores);
            writeProgress(progress, k);
        }
        for (int s = 0; s < STORES; s++) {
            stores[s].closeRecordStore();
        }
        progress.close();
        System.out.println("series finished");
    }

    // The number of the last step that returned: one 4-byte write, so never half there.
    static void writeProgress(NativeFileConnection progress, int step) throws IOException {
        byte[] b = {(byte) (step >> 24), (byte) (step >> 16), (byte) (step >> 8), (byte) step};
        progress.seek(0);
        progress.writeAt(b, 0, 4);
    }

    static int readProgress() throws IOException {
        NativeFileConnection progress = NativeFileConnection.open(PROGRESS, NativeFileConnection.READ, 0);
        byte[] b = new byte[4];
        int n = progress.readAt(0, b, 0, 4);
        progress.close();
        return n < 4 ? 0 : (b[0] & 0xFF) << 24 | (b[1] & 0xFF) << 16 | (b[2] & 0xFF) << 8 | (b[3] & 0xFF);
    }

    // getRecord answers null for an empty record.
    static boolean same(byte[] expected, byte[] actual) {
        if (actual == null) {
            return expected.length == 0;
        }
        if (expected.length != actual.length) {
            return false;
        }
        for (int i = 0; i < actual.length; i++) {
            if (expected[i] != actual[i]) {
                return false;
            }
        }
        return true;
    }

    static void mkdirs(String path) {
        for (int i = path.indexOf('/', 1); i > 0; i = path.indexOf('/', i + 1)) {
            try {
                NativeFileConnection.mkdir(path.substring(0, i + 1));
            } catch (IOException e) {
                // Already there.
            }
        }
    }
}
