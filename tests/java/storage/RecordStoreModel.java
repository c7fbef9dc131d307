import java.io.IOException;
import java.util.Enumeration;
import java.util.Hashtable;
import java.util.Random;
import java.util.Vector;

import javax.microedition.rms.RecordStore;

import zarn.nopkg.NativeFileConnection;
import zarn.nopkg.StorageFiles;
import zarn.nopkg.SuiteStorage;

// Thousands of random adds, replacements, deletions, closes and reopens of one store,
// checked against a table in memory: after every reopen the store holds exactly the
// table's records, ids and next id.
public class RecordStoreModel {
    static final String DIR = "/zarntest/rmsmodel/";
    static final int STEPS = 3000;

    static final class Suites implements SuiteStorage {
        public String currentStoragePath() {
            return DIR + "m";
        }

        public String storagePathOf(String vendor, String suiteName) {
            return null;
        }

        public void callbackFailed(Throwable t) {
        }
    }

    static Hashtable model = new Hashtable();
    static Vector ids = new Vector();
    static int nextId = 1;
    static int failures;

    public static void main(String[] args) throws Exception {
        prepare();
        StorageFiles.setSuiteStorage(new Suites());
        Random random = new Random(20240611L);
        RecordStore rs = RecordStore.openRecordStore("model", true);
        int[] counts = new int[4];
        for (int step = 0; step < STEPS; step++) {
            int op = pick(random, 100);
            if (op < 34 || ids.size() == 0) {
                byte[] data = data(random);
                int id = rs.addRecord(data, 0, data.length);
                check(id == nextId, "id", id, step);
                nextId++;
                model.put(new Integer(id), data);
                ids.addElement(new Integer(id));
                counts[0]++;
            } else if (op < 60) {
                Integer id = (Integer) ids.elementAt(pick(random, ids.size()));
                byte[] data = data(random);
                rs.setRecord(id.intValue(), data, 0, data.length);
                model.put(id, data);
                counts[1]++;
            } else if (op < 92) {
                Integer id = (Integer) ids.elementAt(pick(random, ids.size()));
                rs.deleteRecord(id.intValue());
                model.remove(id);
                ids.removeElement(id);
                counts[2]++;
            } else {
                rs.closeRecordStore();
                rs = RecordStore.openRecordStore("model", false);
                verify(rs, step);
                counts[3]++;
            }
        }
        rs.closeRecordStore();
        rs = RecordStore.openRecordStore("model", false);
        verify(rs, STEPS);
        System.out.println("adds " + counts[0] + ", sets " + counts[1] + ", deletes " + counts[2] + ", reopens "
            + counts[3]);
        System.out.println("records " + rs.getNumRecords() + ", next id " + rs.getNextRecordID() + ", size "
            + rs.getSize());
        rs.closeRecordStore();
        System.out.println(failures == 0 ? "store matches the model" : failures + " mismatches");
    }

    // Records are read into one buffer, so that checking makes little garbage.
    static final byte[] buffer = new byte[700];

    static void verify(RecordStore rs, int step) throws Exception {
        check(rs.getNumRecords() == model.size(), "count", model.size(), step);
        check(rs.getNextRecordID() == nextId, "next id", nextId, step);
        int[] stored = rs.getRecordIDs();
        check(stored.length == model.size(), "ids", stored.length, step);
        for (int i = 0; i < stored.length; i++) {
            check(model.containsKey(new Integer(stored[i])), "unknown id", stored[i], step);
        }
        for (Enumeration e = model.keys(); e.hasMoreElements();) {
            Integer id = (Integer) e.nextElement();
            byte[] expected = (byte[]) model.get(id);
            int length = rs.getRecordSize(id.intValue());
            check(length == expected.length && same(expected, rs.getRecord(id.intValue(), buffer, 0)), "record",
                id.intValue(), step);
        }
    }

    static void check(boolean ok, String what, int value, int step) {
        if (!ok && failures++ < 10) {
            System.out.println("mismatch: " + what + " " + value + " at step " + step);
        }
    }

    // Mostly small records, some of a few hundred bytes, some empty.
    static byte[] data(Random random) {
        int kind = pick(random, 10);
        int length = kind == 0 ? 0 : kind < 8 ? pick(random, 48) : pick(random, 700);
        byte[] b = new byte[length];
        for (int i = 0; i < length; i++) {
            b[i] = (byte) random.nextInt();
        }
        return b;
    }

    static int pick(Random random, int n) {
        return (random.nextInt() >>> 1) % n;
    }

    // The first length bytes of the buffer are the expected record.
    static boolean same(byte[] expected, int length) {
        for (int i = 0; i < length; i++) {
            if (expected[i] != buffer[i]) {
                return false;
            }
        }
        return true;
    }

    static void prepare() {
        mkdirs(DIR);
        mkdirs(StorageFiles.baseDir());
        StorageFiles.deleteTree(DIR, false);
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
