import java.io.IOException;

import javax.microedition.rms.RecordStore;
import javax.microedition.rms.RecordStoreFullException;

import zarn.nopkg.BinaryOutputStream;
import zarn.nopkg.NativeFileConnection;
import zarn.nopkg.StorageFiles;
import zarn.nopkg.SuiteStorage;

// The storage cap. Runs with the host property "File.maxStorageSize" set to "64K" on a
// volume with more free space: growth by writing and by seeking past the end counts
// against the cap, a write that would pass it fails and leaves the file as it was, and
// deleting gives the space back. A record store that reaches the cap refuses the change
// that does not fit and keeps every record it had.
public class FileCap {
    static final String DIR = "/zarntest/cap/";
    static final int CAP = 64 * 1024;

    public static void main(String[] args) throws Exception {
        mkdirs(DIR);
        StorageFiles.deleteTree(DIR, false);
        long start = NativeFileConnection.availableSize(DIR);
        System.out.println("available at start: " + (start == CAP ? "the cap" : String.valueOf(start)));
        if (start != CAP) {
            System.out.println("no cap of 64K: run with -DFile.maxStorageSize=64K");
            return;
        }
        String p = DIR + "capped";
        BinaryOutputStream out = NativeFileConnection.openOutputStream(p);
        out.write(new byte[100], 0, 100);
        System.out.println("100 bytes written: available " + (start - NativeFileConnection.availableSize(DIR))
            + " less");
        out.seek(1100);
        System.out.println("seek 1000 past the end: size " + NativeFileConnection.sizeOf(p) + ", available "
            + (start - NativeFileConnection.availableSize(DIR)) + " less");
        int left = (int) NativeFileConnection.availableSize(DIR);
        byte[] tooMuch = new byte[left + 1];
        tooMuch[0] = 1;
        try {
            out.write(tooMuch, 0, tooMuch.length);
            System.out.println("one byte more than available: written");
        } catch (IOException e) {
            System.out.println("one byte more than available: IOException, size " + NativeFileConnection.sizeOf(p)
                + ", available " + (NativeFileConnection.availableSize(DIR) == left ? "unchanged" : "changed"));
        }
        try {
            out.seek(1100 + left + 1);
            System.out.println("seek one byte beyond: done");
        } catch (IOException e) {
            System.out.println("seek one byte beyond: IOException, size " + NativeFileConnection.sizeOf(p));
        }
        out.write(new byte[left], 0, left);
        System.out.println("exactly what is available: size " + NativeFileConnection.sizeOf(p) + ", available "
            + NativeFileConnection.availableSize(DIR));
        out.close();
        NativeFileConnection.delete(p);
        System.out.println("deleted: available " + (NativeFileConnection.availableSize(DIR) == start ? "as at start"
            : "not given back"));
        System.out.println("total size: " + (NativeFileConnection.totalSize(DIR) == CAP ? "the cap" : "not the cap"));
        recordStoreAtTheCap();
    }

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

    static void recordStoreAtTheCap() throws Exception {
        System.out.println("-- a record store at the cap");
        mkdirs(StorageFiles.baseDir());
        StorageFiles.setSuiteStorage(new Suites());
        RecordStore rs = RecordStore.openRecordStore("full", true);
        byte[] record = new byte[1000];
        int added = 0;
        try {
            for (;;) {
                record[0] = (byte) added;
                rs.addRecord(record, 0, record.length);
                added++;
            }
        } catch (RecordStoreFullException e) {
            System.out.println("full after " + (added > 50 ? "more than 50" : String.valueOf(added)) + " records");
        }
        int size = rs.getSize();
        try {
            rs.setRecord(1, new byte[60000], 0, 60000);
            System.out.println("grown past the cap");
        } catch (RecordStoreFullException e) {
            System.out.println("growing a record: RecordStoreFullException, size " + (rs.getSize() == size
                ? "unchanged" : "changed") + ", record 1 keeps " + rs.getRecordSize(1) + " bytes");
        }
        rs.deleteRecord(2);
        rs.closeRecordStore();
        rs = RecordStore.openRecordStore("full", false);
        boolean intact = rs.getNumRecords() == added - 1;
        for (int id = 3; id <= added; id++) {
            intact &= rs.getRecord(id)[0] == (byte) (id - 1);
        }
        System.out.println("reopened: " + (intact ? "every other record intact" : "records lost"));
        rs.closeRecordStore();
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
