import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

import zarn.nopkg.CopyProgress;
import zarn.nopkg.NativeFileConnection;
import zarn.nopkg.StorageFiles;

// File connections and their streams, and the application manager's file utilities:
// one input stream at a time, streams closed by deleting their file, reads at the end,
// truncation, unique names, path parts, output files written from empty, copies.
public class FileStreams {
    static final String DIR = "/zarntest/streams/";

    public static void main(String[] args) throws Exception {
        mkdirs(DIR);
        StorageFiles.deleteTree(DIR, false);
        oneInputStream();
        deletingClosesStreams();
        reading();
        truncating();
        uniqueNames();
        pathParts();
        outputFiles();
        copies();
    }

    static void oneInputStream() throws Exception {
        System.out.println("-- one input stream at a time");
        String p = DIR + "data";
        write(p, "abcdef");
        NativeFileConnection c = NativeFileConnection.open(p, NativeFileConnection.READ, 0);
        InputStream first = c.openInputStream();
        System.out.println("second while the first is open: " + attempt(c));
        first.close();
        System.out.println("second after the first closed: " + attempt(c));
        c.close();
        NativeFileConnection w = NativeFileConnection.open(p, NativeFileConnection.WRITE, 0);
        System.out.println("input stream of a write-only connection: " + attempt(w));
        w.close();
    }

    static String attempt(NativeFileConnection c) {
        try {
            InputStream in = c.openInputStream();
            return "opened, reads " + (char) in.read();
        } catch (IOException e) {
            return "IOException " + e.getMessage().substring(DIR.length());
        }
    }

    static void deletingClosesStreams() throws Exception {
        System.out.println("-- deleting closes the streams");
        String p = DIR + "victim";
        write(p, "0123456789");
        NativeFileConnection c = NativeFileConnection.open(p, NativeFileConnection.READ_WRITE, 0);
        InputStream in = c.openInputStream();
        OutputStream out = c.openOutputStream();
        in.read();
        NativeFileConnection.delete(p);
        System.out.println("file exists " + NativeFileConnection.fileExists(p));
        try {
            in.read();
            System.out.println("read after delete: worked");
        } catch (IOException e) {
            System.out.println("read after delete: IOException " + e.getMessage().substring(DIR.length()));
        }
        try {
            out.write(1);
            System.out.println("write after delete: worked");
        } catch (IOException e) {
            System.out.println("write after delete: IOException " + e.getMessage().substring(DIR.length()));
        }
        System.out.println("file exists " + NativeFileConnection.fileExists(p));
        c.close();
    }

    static void reading() throws Exception {
        System.out.println("-- reading");
        String p = DIR + "short";
        write(p, "xy");
        NativeFileConnection.mkdir(DIR + "folder/");
        System.out.println("stream of a missing file: " + NativeFileConnection.openInputStream(DIR + "none"));
        System.out.println("stream of a directory: " + NativeFileConnection.openInputStream(DIR + "folder/"));
        NativeFileConnection c = NativeFileConnection.open(p, NativeFileConnection.READ, 0);
        byte[] b = new byte[8];
        System.out.println("read 0 bytes: " + c.readAt(0, b, 0, 0) + ", read 8 at 0: " + c.readAt(0, b, 0, 8)
            + ", at the end: " + c.readAt(2, b, 0, 8) + ", past the end: " + c.readAt(9, b, 0, 8) + ", size "
            + NativeFileConnection.sizeOf(p));
        try {
            c.readAt(0, b, 4, 8);
            System.out.println("range beyond the array: read");
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("range beyond the array: " + e.getClass().getName());
        }
        InputStream in = c.openInputStream();
        System.out.println("stream: available " + in.available() + ", skip 5 gives " + in.skip(5) + ", read "
            + in.read());
        in.close();
        c.close();
    }

    static void truncating() throws Exception {
        System.out.println("-- truncating");
        String p = DIR + "cut";
        write(p, "0123456789");
        NativeFileConnection c = NativeFileConnection.open(p, NativeFileConnection.READ_WRITE, 0);
        int[] lengths = {20, 10, 4};
        for (int i = 0; i < lengths.length; i++) {
            c.truncate(lengths[i]);
            System.out.println("truncate to " + lengths[i] + ": size " + NativeFileConnection.sizeOf(p));
        }
        c.close();
        NativeFileConnection r = NativeFileConnection.open(p, NativeFileConnection.READ, 0);
        try {
            r.truncate(1);
            System.out.println("read-only truncate: done");
        } catch (IOException e) {
            System.out.println("read-only truncate: IOException");
        }
        r.close();
    }

    static void uniqueNames() throws Exception {
        System.out.println("-- unique names");
        NativeFileConnection.mkdir(DIR + "a.d/");
        String[] existing = {"icon.png", "icon(1).png", "readme", "a.d/icon"};
        for (int i = 0; i < existing.length; i++) {
            write(DIR + existing[i], "");
        }
        String[] asked = {"icon.png", "readme", "a.d/icon", "fresh.txt"};
        for (int i = 0; i < asked.length; i++) {
            System.out.println(asked[i] + " -> " + StorageFiles.uniqueName(DIR + asked[i]).substring(DIR.length()));
        }
    }

    static void pathParts() {
        System.out.println("-- path parts");
        String[] paths = {"/a/b/c.txt", "c.txt", "/a/b/", "archive.tar.gz"};
        for (int i = 0; i < paths.length; i++) {
            String p = paths[i];
            System.out.println(p + ": directory '" + StorageFiles.directoryPart(p) + "', leaf '"
                + StorageFiles.leafName(p) + "', stem '" + StorageFiles.stripExtension(p) + "', extension '"
                + StorageFiles.extension(p) + "'");
        }
    }

    static void outputFiles() throws Exception {
        System.out.println("-- output files start empty");
        String p = DIR + "out";
        write(p, "a long first content");
        OutputStream out = StorageFiles.openOutput(p);
        System.out.println("size before the first write: " + NativeFileConnection.sizeOf(p));
        out.write('z');
        out.close();
        System.out.println("content: " + read(p));
    }

    static void copies() throws Exception {
        System.out.println("-- copies");
        final StringBuffer reports = new StringBuffer();
        CopyProgress progress = new CopyProgress() {
            public void progress(int percent) {
                reports.append(" " + percent);
            }
        };
        write(DIR + "empty", "");
        StorageFiles.copyFile(DIR + "empty", DIR + "empty.copy", progress);
        System.out.println("empty: size " + NativeFileConnection.sizeOf(DIR + "empty.copy") + ", reports" + reports);
        StringBuffer big = new StringBuffer();
        for (int i = 0; i < 3000; i++) {
            big.append((char) ('a' + i % 26));
        }
        write(DIR + "big", big.toString());
        write(DIR + "big.copy", "old");
        reports.setLength(0);
        StorageFiles.copyFile(DIR + "big", DIR + "big.copy", progress);
        System.out.println("3000 bytes: same " + read(DIR + "big.copy").equals(big.toString()) + ", reports" + reports);
        try {
            StorageFiles.copyFile(DIR + "none", DIR + "none.copy", progress);
            System.out.println("missing source: copied");
        } catch (IOException e) {
            System.out.println("missing source: IOException, target made " + StorageFiles.exists(DIR + "none.copy"));
        }
    }

    // --- Helpers ---

    static void write(String path, String text) throws IOException {
        OutputStream out = StorageFiles.openOutput(path);
        byte[] b = text.getBytes();
        out.write(b, 0, b.length);
        out.close();
    }

    static String read(String path) throws IOException {
        InputStream in = StorageFiles.openInput(path);
        StringBuffer s = new StringBuffer();
        for (int c; (c = in.read()) != -1;) {
            s.append((char) c);
        }
        in.close();
        return s.toString();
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
