import java.io.IOException;
import java.util.Vector;

import javax.microedition.rms.RecordStore;
import javax.microedition.rms.RecordStoreException;

import zarn.nopkg.NativeFileConnection;
import zarn.nopkg.RecordStoreFile;
import zarn.nopkg.StorageFiles;
import zarn.nopkg.SuiteStorage;

// Record store files byte by byte: where records land, how blocks split and the area
// shrinks, names, reservations and placeholders, store numbering, compaction, and the
// refusal of damaged files.
public class RecordStoreBytes {
    static final String DIR = "/zarntest/rmsbytes/";

    static final class Suites implements SuiteStorage {
        String current;

        public String currentStoragePath() {
            return current;
        }

        public String storagePathOf(String vendor, String suiteName) {
            return DIR + suiteName;
        }

        public void callbackFailed(Throwable t) {
        }
    }

    static final Suites suites = new Suites();

    public static void main(String[] args) throws Exception {
        prepare();
        StorageFiles.setSuiteStorage(suites);
        firstRecordAndBlockSizes();
        freeBlocksAndShrinking();
        splitOnReplace();
        longName();
        reservations();
        compaction();
        numbering();
        badSignature();
        damagedFiles();
    }

    static void firstRecordAndBlockSizes() throws Exception {
        System.out.println("-- first record, block sizes");
        suites.current = DIR + "a";
        RecordStore rs = RecordStore.openRecordStore("first", true);
        System.out.println("empty size " + rs.getSize());
        int id = rs.addRecord(new byte[10], 0, 10);
        rs.closeRecordStore();
        byte[] f = bytes(fileOf("a", "first"));
        System.out.println("id " + id + " block at " + findBlock(f, id) + " " + block(f, 40) + " " + info(f));
        rs = RecordStore.openRecordStore("first", false);
        int[] lengths = {0, 1, 16, 17, 100};
        for (int i = 0; i < lengths.length; i++) {
            int before = rs.getSize();
            rs.addRecord(new byte[lengths[i]], 0, lengths[i]);
            System.out.println("length " + lengths[i] + " takes " + (rs.getSize() - before));
        }
        System.out.println("empty record " + (rs.getRecord(2) == null) + " size " + rs.getRecordSize(2));
        rs.closeRecordStore();
    }

    static void freeBlocksAndShrinking() throws Exception {
        System.out.println("-- free blocks, shrinking");
        RecordStore rs = RecordStore.openRecordStore("free", true);
        rs.addRecord(new byte[20], 0, 20);
        int b = rs.addRecord(new byte[40], 0, 40);
        rs.addRecord(new byte[20], 0, 20);
        int e = rs.addRecord(new byte[20], 0, 20);
        int size = rs.getSize();
        rs.deleteRecord(e);
        System.out.println("last deleted: size " + size + " -> " + rs.getSize());
        rs.deleteRecord(b);
        System.out.println("inner deleted: size " + rs.getSize() + " " + info(bytes(fileOf("a", "free"))));
        int d = rs.addRecord(new byte[30], 0, 30);
        byte[] f = bytes(fileOf("a", "free"));
        System.out.println("reused: id " + d + " at " + findBlock(f, d) + " " + block(f, 88) + " " + info(f));
        rs.closeRecordStore();
    }

    static void splitOnReplace() throws Exception {
        System.out.println("-- split on replace");
        RecordStore rs = RecordStore.openRecordStore("split", true);
        int a = rs.addRecord(new byte[100], 0, 100);
        int b = rs.addRecord(new byte[100], 0, 100);
        rs.setRecord(a, new byte[10], 0, 10);
        byte[] f = bytes(fileOf("a", "split"));
        System.out.println("inner: " + block(f, 40) + " " + block(f, 72) + " " + block(f, 168) + " " + info(f));
        int size = rs.getSize();
        rs.setRecord(b, new byte[10], 0, 10);
        System.out.println("last: size " + size + " -> " + rs.getSize() + " " + block(bytes(fileOf("a", "split")), 168));
        rs.closeRecordStore();
    }

    static void longName() throws Exception {
        System.out.println("-- 32-character name");
        String name = "abcdefghijklmnopqrstuvwxyz012345";
        RecordStore rs = RecordStore.openRecordStore(name, true);
        rs.addRecord(new byte[] {7}, 0, 1);
        rs.closeRecordStore();
        byte[] f = bytes(fileOf("a", name));
        System.out.println("unit 31 " + (char) ((f[70] & 0xFF) << 8 | (f[71] & 0xFF)) + ", then data start "
            + RecordStoreFile.getInt(f, 72 + 32));
        rs = RecordStore.openRecordStore(name, false);
        System.out.println("reopened " + rs.getName().equals(name) + " " + rs.getRecord(1)[0]);
        rs.closeRecordStore();
        System.out.println("listed " + contains(RecordStore.listRecordStores(), name));
    }

    static void reservations() throws Exception {
        System.out.println("-- reservations and placeholders");
        String prefix = DIR + "b";
        RecordStoreFile.reserveSpace(prefix, 10000);
        String d0 = prefix + "_d0.db";
        byte[] f = bytes(d0);
        System.out.println("placeholder " + f.length + " reserved " + RecordStoreFile.getInt(f, 4) + " name unit "
            + (f[8] | f[9]));
        suites.current = prefix;
        System.out.println("listed " + (RecordStore.listRecordStores() == null ? "none" : "some"));
        RecordStore rs = RecordStore.openRecordStore("taker", true);
        rs.addRecord(new byte[5], 0, 5);
        rs.closeRecordStore();
        f = bytes(d0);
        System.out.println("taken: " + leaf(fileOf("b", "taker")) + " " + f.length + " reserved "
            + RecordStoreFile.getInt(f, 4));
        RecordStoreFile.reserveSpace(prefix, 20000);
        f = bytes(d0);
        System.out.println("reserved again: " + f.length + " reserved " + RecordStoreFile.getInt(f, 4) + " still "
            + contains(RecordStore.listRecordStores(), "taker"));
        RecordStore.deleteRecordStore("taker");
        f = bytes(d0);
        System.out.println("deleted: " + f.length + " name unit " + (f[8] | f[9]) + " listed "
            + (RecordStore.listRecordStores() == null ? "none" : "some"));
        rs = RecordStore.openRecordStore("second", true);
        rs.closeRecordStore();
        System.out.println("reused: " + leaf(fileOf("b", "second")) + " files " + files(prefix).size());
    }

    static void compaction() throws Exception {
        System.out.println("-- compaction at close");
        for (int reserve = 0; reserve <= 1; reserve++) {
            String suite = "c" + reserve;
            suites.current = DIR + suite;
            String name = "compact" + reserve;
            RecordStore rs = RecordStore.openRecordStore(name, true);
            int[] ids = new int[6];
            for (int i = 0; i < ids.length; i++) {
                byte[] data = new byte[50];
                data[0] = (byte) i;
                ids[i] = rs.addRecord(data, 0, data.length);
            }
            rs.closeRecordStore();
            String file = fileOf(suite, name);
            if (reserve == 1) {
                RecordStoreFile.reserveSpace(DIR + suite, 1000);
            }
            rs = RecordStore.openRecordStore(name, false);
            rs.deleteRecord(ids[1]);
            rs.deleteRecord(ids[3]);
            int before = bytes(file).length;
            rs.closeRecordStore();
            byte[] f = bytes(file);
            rs = RecordStore.openRecordStore(name, false);
            System.out.println(name + ": file " + before + " -> " + f.length + " " + info(f) + " records "
                + rs.getNumRecords() + " first bytes " + rs.getRecord(ids[4])[0] + rs.getRecord(ids[5])[0]);
            rs.closeRecordStore();
        }
    }

    static void numbering() throws Exception {
        System.out.println("-- store numbering");
        suites.current = DIR + "n";
        RecordStore.openRecordStore("s0", true).closeRecordStore();
        RecordStore.openRecordStore("s1", true).closeRecordStore();
        RecordStore.openRecordStore("s2", true).closeRecordStore();
        RecordStore.deleteRecordStore("s1");
        RecordStore.openRecordStore("s3", true).closeRecordStore();
        System.out.println("s0 " + leaf(fileOf("n", "s0")) + " s2 " + leaf(fileOf("n", "s2")) + " s3 "
            + leaf(fileOf("n", "s3")));
    }

    static void badSignature() throws Exception {
        System.out.println("-- a file with a bad signature");
        suites.current = DIR + "s";
        RecordStore rs = RecordStore.openRecordStore("known", true);
        rs.closeRecordStore();
        write(DIR + "s_d7.db", new byte[100]);
        String[] tries = {"known", "unknown"};
        for (int i = 0; i < tries.length; i++) {
            try {
                RecordStore.openRecordStore(tries[i], true).closeRecordStore();
                System.out.println(tries[i] + " opens");
            } catch (RecordStoreException e) {
                System.out.println(tries[i] + " " + e.getClass().getName());
            }
        }
        System.out.println("files " + files(DIR + "s").size());
    }

    // Copies of a good store with one kind of damage each, each the only file of a suite:
    // every open is refused and the file is left exactly as it was.
    static void damagedFiles() throws Exception {
        System.out.println("-- damaged files");
        suites.current = DIR + "g";
        RecordStore rs = RecordStore.openRecordStore("good", true);
        int a = rs.addRecord(new byte[10], 0, 10);
        rs.addRecord(new byte[10], 0, 10);
        rs.addRecord(new byte[10], 0, 10);
        rs.deleteRecord(a);
        byte[] good = bytes(fileOf("g", "good"));
        rs.closeRecordStore();
        // Blocks at 40 (free), 72 and 104, each 32 bytes; the area ends at 136.
        Object[][] damage = {
            {"intact copy", new int[] {-1, good.length}},
            {"magic", new int[] {0, 0x524D5331}},
            {"truncated header", new int[] {-1, 72 + 104 + 8}},
            {"truncated data", new int[] {-1, 72 + 104 + 16 + 5}},
            {"link", new int[] {72 + 104 + 4, 40}},
            {"size", new int[] {72 + 72 + 8, 48}},
            {"size not a multiple of 16", new int[] {72 + 72 + 8, 24}},
            {"list head", new int[] {72 + 16, 72}},
            {"free head on a record", new int[] {72 + 20, 72}},
            {"free list loop", new int[] {72 + 40 + 12, 40}},
            {"record count", new int[] {72, 3}},
            {"id at next id", new int[] {72 + 104, 4}},
            {"duplicate id", new int[] {72 + 104, 2}},
            {"data end", new int[] {72 + 36, 152}},
            {"data start", new int[] {72 + 32, 56}},
            {"mode", new int[] {72 + 4, 3}},
        };
        for (int i = 0; i < damage.length; i++) {
            int[] change = (int[]) damage[i][1];
            byte[] f;
            if (change[0] < 0) {
                f = new byte[change[1]];
                System.arraycopy(good, 0, f, 0, f.length);
            } else {
                f = copy(good);
                RecordStoreFile.putInt(f, change[0], change[1]);
            }
            String path = DIR + "bad" + i + "_d0.db";
            write(path, f);
            suites.current = DIR + "bad" + i;
            String result;
            try {
                RecordStore.openRecordStore("good", false).closeRecordStore();
                result = "opened";
            } catch (RecordStoreException e) {
                result = e.getClass().getName() + (Bytes.same(f, bytes(path)) ? ", unchanged" : ", CHANGED");
            }
            System.out.println(damage[i][0] + ": " + result);
        }
    }

    // --- Helpers ---

    static String block(byte[] f, int position) {
        int at = 72 + position;
        return "[" + position + ": id " + RecordStoreFile.getInt(f, at) + " link " + RecordStoreFile.getInt(f, at + 4)
            + " size " + RecordStoreFile.getInt(f, at + 8) + " len " + RecordStoreFile.getInt(f, at + 12) + "]";
    }

    static String info(byte[] f) {
        return "{records " + RecordStoreFile.getInt(f, 72) + " next " + RecordStoreFile.getInt(f, 84) + " head "
            + RecordStoreFile.getInt(f, 88) + " free " + RecordStoreFile.getInt(f, 92) + " end "
            + RecordStoreFile.getInt(f, 108) + "}";
    }

    // The data position of the live block with the id, by walking the area.
    static int findBlock(byte[] f, int id) {
        int end = RecordStoreFile.getInt(f, 108);
        for (int p = 40; p < end; p += RecordStoreFile.getInt(f, 72 + p + 8)) {
            if (RecordStoreFile.getInt(f, 72 + p) == id) {
                return p;
            }
        }
        return -1;
    }

    // The file of the suite's store with that name.
    static String fileOf(String suite, String name) throws IOException {
        Vector v = files(DIR + suite);
        for (int i = 0; i < v.size(); i++) {
            String path = (String) v.elementAt(i);
            byte[] f = bytes(path);
            if (f.length < 72) {
                continue;
            }
            StringBuffer s = new StringBuffer();
            for (int k = 0; k < 32; k++) {
                char c = (char) ((f[8 + 2 * k] & 0xFF) << 8 | (f[9 + 2 * k] & 0xFF));
                if (c == 0) {
                    break;
                }
                s.append(c);
            }
            if (s.toString().equals(name)) {
                return path;
            }
        }
        throw new IOException("no file for " + name);
    }

    static Vector files(String prefix) throws IOException {
        return NativeFileConnection.list(prefix + "_d");
    }

    static String leaf(String path) {
        return path.substring(path.lastIndexOf('/') + 1);
    }

    static boolean contains(String[] names, String name) {
        for (int i = 0; names != null && i < names.length; i++) {
            if (names[i].equals(name)) {
                return true;
            }
        }
        return false;
    }

    static byte[] bytes(String path) throws IOException {
        NativeFileConnection c = NativeFileConnection.open(path, NativeFileConnection.READ, 0);
        try {
            byte[] b = new byte[(int) c.getLength()];
            int done = 0;
            while (done < b.length) {
                int n = c.readAt(done, b, done, b.length - done);
                if (n <= 0) {
                    break;
                }
                done += n;
            }
            return b;
        } finally {
            c.close();
        }
    }

    static void write(String path, byte[] b) throws IOException {
        java.io.OutputStream out = StorageFiles.openOutput(path);
        out.write(b, 0, b.length);
        out.close();
    }

    static byte[] copy(byte[] b) {
        byte[] c = new byte[b.length];
        System.arraycopy(b, 0, c, 0, b.length);
        return c;
    }

    // The test directory, empty, and the base directory (its volume answers for free space).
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
