import java.io.IOException;

import javax.microedition.rms.InvalidRecordIDException;
import javax.microedition.rms.RecordComparator;
import javax.microedition.rms.RecordEnumeration;
import javax.microedition.rms.RecordFilter;
import javax.microedition.rms.RecordStore;

import zarn.nopkg.NativeFileConnection;
import zarn.nopkg.StorageFiles;
import zarn.nopkg.SuiteStorage;

// Record enumerations: order, filters and comparators, the cursor in both directions,
// keeping up to date with the store, and application callbacks that throw.
public class RecordEnumerations {
    static final String DIR = "/zarntest/rmsenum/";

    static final class Suites implements SuiteStorage {
        int dropped;

        public String currentStoragePath() {
            return DIR + "e";
        }

        public String storagePathOf(String vendor, String suiteName) {
            return null;
        }

        public void callbackFailed(Throwable t) {
            dropped++;
        }
    }

    // Records are one byte each; these order and select by it.
    static final RecordComparator ASCENDING = new RecordComparator() {
        public int compare(byte[] a, byte[] b) {
            return a[0] < b[0] ? PRECEDES : a[0] > b[0] ? FOLLOWS : EQUIVALENT;
        }
    };
    static final RecordComparator THROWING = new RecordComparator() {
        public int compare(byte[] a, byte[] b) {
            throw new RuntimeException();
        }
    };
    static final RecordFilter EVEN = new RecordFilter() {
        public boolean matches(byte[] r) {
            return r[0] % 2 == 0;
        }
    };

    static final Suites suites = new Suites();
    static RecordStore rs;

    public static void main(String[] args) throws Exception {
        prepare();
        StorageFiles.setSuiteStorage(suites);
        rs = RecordStore.openRecordStore("enum", true);
        int[] values = {30, 11, 20};
        for (int i = 0; i < values.length; i++) {
            rs.addRecord(new byte[] {(byte) values[i]}, 0, 1);
        }
        orders();
        cursor();
        keptUpdated();
        filteredChanges();
        closedAndDestroyed();
    }

    static void orders() throws Exception {
        System.out.println("-- orders");
        Object[][] cases = {
            {"store order", null, null},
            {"ascending", null, ASCENDING},
            {"even only", EVEN, null},
            {"comparator throws", null, THROWING},
        };
        for (int i = 0; i < cases.length; i++) {
            RecordEnumeration e = rs.enumerateRecords((RecordFilter) cases[i][1], (RecordComparator) cases[i][2], false);
            System.out.println(cases[i][0] + ": " + walk(e));
            e.destroy();
        }
        System.out.println("dropped " + suites.dropped);
    }

    static void cursor() throws Exception {
        System.out.println("-- cursor");
        RecordEnumeration e = rs.enumerateRecords(null, ASCENDING, false);
        System.out.println("fresh: previous " + e.previousRecordId() + ", " + state(e));
        e.reset();
        System.out.println("fresh: next " + e.nextRecordId() + ", " + state(e));
        System.out.println("then previous: " + step(e, false));
        e.reset();
        e.nextRecordId();
        e.nextRecordId();
        e.nextRecordId();
        System.out.println("past the end: " + step(e, true) + ", " + state(e));
        System.out.println("back: " + step(e, false) + " " + step(e, false) + " " + step(e, false));
        e.destroy();
    }

    // Added records take their sorted place; the cursor stays on the same ids.
    static void keptUpdated() throws Exception {
        System.out.println("-- kept updated");
        RecordEnumeration e = rs.enumerateRecords(null, ASCENDING, true);
        int first = e.nextRecordId();
        int second = e.nextRecordId();
        int id = rs.addRecord(new byte[] {5}, 0, 1);
        System.out.println("after " + first + ", " + second + " added " + id + ": " + e.numRecords() + " ids, next "
            + e.nextRecordId() + ", then back " + e.previousRecordId() + " " + e.previousRecordId() + " "
            + e.previousRecordId());
        rs.deleteRecord(id);
        e.reset();
        System.out.println("deleted " + id + ": " + walk(e));
        e.keepUpdated(false);
        rs.addRecord(new byte[] {15}, 0, 1);
        System.out.println("no longer kept: " + e.numRecords() + " ids, " + e.isKeptUpdated());
        e.rebuild();
        System.out.println("rebuilt: " + walk(e));
        e.destroy();
    }

    // A record the filter refused is not taken back by a change that would match; a
    // rebuild finds it.
    static void filteredChanges() throws Exception {
        System.out.println("-- filtered changes");
        RecordEnumeration e = rs.enumerateRecords(EVEN, ASCENDING, true);
        System.out.println("even: " + walk(e));
        int[] ids = rs.getRecordIDs();
        int odd = -1;
        for (int i = 0; i < ids.length; i++) {
            if (rs.getRecord(ids[i])[0] % 2 != 0) {
                odd = ids[i];
            }
        }
        rs.setRecord(odd, new byte[] {16}, 0, 1);
        e.reset();
        System.out.println("odd record made even: " + walk(e));
        e.rebuild();
        System.out.println("rebuilt: " + walk(e));
        rs.setRecord(odd, new byte[] {17}, 0, 1);
        e.reset();
        System.out.println("made odd again: " + walk(e));
        e.destroy();
    }

    static void closedAndDestroyed() throws Exception {
        System.out.println("-- closed, destroyed");
        RecordEnumeration e = rs.enumerateRecords(null, null, false);
        rs.closeRecordStore();
        System.out.println("store closed: has next " + e.hasNextElement() + ", has previous "
            + e.hasPreviousElement() + ", ids " + e.numRecords());
        e.destroy();
        try {
            e.numRecords();
            System.out.println("destroyed: still works");
        } catch (IllegalStateException x) {
            System.out.println("destroyed: IllegalStateException");
        }
    }

    // The records' bytes, walking forward from the start.
    static String walk(RecordEnumeration e) throws Exception {
        StringBuffer s = new StringBuffer("[");
        while (e.hasNextElement()) {
            s.append(e.nextRecord()[0]);
            if (e.hasNextElement()) {
                s.append(' ');
            }
        }
        return s.append(']').toString();
    }

    static String step(RecordEnumeration e, boolean forward) {
        try {
            return String.valueOf(forward ? e.nextRecordId() : e.previousRecordId());
        } catch (InvalidRecordIDException x) {
            return "InvalidRecordIDException";
        }
    }

    static String state(RecordEnumeration e) {
        return "has next " + e.hasNextElement() + ", has previous " + e.hasPreviousElement();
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
