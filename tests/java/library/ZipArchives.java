import com.zarn.util.ZipEntry;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.util.Random;
import zarn.nopkg.DeflaterOutputStream;
import zarn.nopkg.FastByteArrayInputStream;
import zarn.nopkg.JarEntryAccess;
import zarn.nopkg.RepackProgress;
import zarn.nopkg.ZipFileEntry;
import zarn.nopkg.ZipReader;

/**
 * The ZIP reader over archives that the program writes itself: the end record behind
 * comments, the central directory, entry data stored and deflated with their CRCs checked,
 * every named failure, lookups by name, and the repacked copy read back.
 */
public class ZipArchives {
    // ---- Writing archives -------------------------------------------------------------

    static int[] crcTable = new int[256];

    static {
        for (int n = 0; n < 256; n++) {
            int c = n;
            for (int k = 0; k < 8; k++) {
                c = (c & 1) != 0 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
            }
            crcTable[n] = c;
        }
    }

    // The CRC-32 of ZIP files, bit by bit from its definition.
    static int crc(byte[] b, int off, int len) {
        int c = -1;
        for (int i = off; i < off + len; i++) {
            c = crcTable[(c ^ b[i]) & 0xff] ^ (c >>> 8);
        }
        return ~c;
    }

    static byte[] deflate(byte[] data) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        DeflaterOutputStream out = new DeflaterOutputStream(bytes);
        out.write(data, 0, data.length);
        out.close();
        return bytes.toByteArray();
    }

    static byte[] utf8(String s) {
        try {
            return s.getBytes("UTF-8");
        } catch (IOException e) {
            throw new RuntimeException(e.toString());
        }
    }

    // One entry as the archive will hold it; the directory values may be set apart from the data.
    static class Item {
        byte[] name;
        int method;
        byte[] data;
        int crc;
        int size;
        int compressedSize;
        int localMethod;
        byte[] extra = new byte[0];
        byte[] comment = new byte[0];
        int offset;

        Item(String name, int method, byte[] content) throws IOException {
            this.name = utf8(name);
            this.method = method;
            localMethod = method;
            data = method == 8 ? deflate(content) : content;
            crc = crc(content, 0, content.length);
            size = content.length;
            compressedSize = data.length;
        }
    }

    static void le16(ByteArrayOutputStream out, int v) {
        out.write(v);
        out.write(v >> 8);
    }

    static void le32(ByteArrayOutputStream out, int v) {
        le16(out, v);
        le16(out, v >> 16);
    }

    static byte[] archive(Item[] items, byte[] comment, int junk) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (int i = 0; i < items.length; i++) {
            Item e = items[i];
            e.offset = out.size();
            le32(out, 0x04034b50);
            le16(out, 20);
            le16(out, 0);
            le16(out, e.localMethod);
            le32(out, 0);
            le32(out, e.crc);
            le32(out, e.compressedSize);
            le32(out, e.size);
            le16(out, e.name.length);
            le16(out, e.extra.length);
            out.write(e.name, 0, e.name.length);
            out.write(e.extra, 0, e.extra.length);
            out.write(e.data, 0, e.data.length);
        }
        int directory = out.size();
        for (int i = 0; i < items.length; i++) {
            Item e = items[i];
            le32(out, 0x02014b50);
            le32(out, 0x00140014);
            le16(out, 0);
            le16(out, e.method);
            le32(out, 0);
            le32(out, e.crc);
            le32(out, e.compressedSize);
            le32(out, e.size);
            le16(out, e.name.length);
            le16(out, e.extra.length);
            le16(out, e.comment.length);
            le32(out, 0);
            le32(out, 0);
            le32(out, e.offset);
            out.write(e.name, 0, e.name.length);
            out.write(e.extra, 0, e.extra.length);
            out.write(e.comment, 0, e.comment.length);
        }
        int directorySize = out.size() - directory;
        le32(out, 0x06054b50);
        le32(out, 0);
        le16(out, items.length);
        le16(out, items.length);
        le32(out, directorySize);
        le32(out, directory);
        le16(out, comment.length);
        out.write(comment, 0, comment.length);
        for (int i = 0; i < junk; i++) {
            out.write(i * 7);
        }
        return out.toByteArray();
    }

    // ---- Reading them -------------------------------------------------------------------

    static String hex(int v) {
        return Integer.toHexString(v);
    }

    static String describe(ZipEntry entry) {
        ZipFileEntry e = (ZipFileEntry) entry;
        return e.name + " method " + e.method + " size " + e.size + " compressed " + e.compressedSize + " crc "
            + hex(e.crc) + " offset " + e.offset;
    }

    static void list(String label, ZipReader reader) {
        ZipEntry[] entries = reader.getEntries();
        if (entries == null) {
            System.out.println(label + ": no entries");
            return;
        }
        System.out.println(label + ": " + entries.length + " entries");
        for (int i = 0; i < entries.length; i++) {
            System.out.println("  " + describe(entries[i]));
        }
    }

    static String attempt(ZipReader reader, ZipEntry e, boolean check) {
        try {
            int[] range = new int[2];
            byte[] b = reader.getEntryBytes(e, range, check);
            if (b == null) {
                return "null";
            }
            return range[1] + " bytes from " + range[0] + ", crc " + hex(crc(b, range[0], range[1]));
        } catch (IOException x) {
            return x.getClass().getName() + ": " + x.getMessage();
        }
    }

    static String readAll(InputStream in) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        byte[] buffer = new byte[300];
        int n;
        while ((n = in.read(buffer, 0, buffer.length)) > 0) {
            out.write(buffer, 0, n);
        }
        byte[] b = out.toByteArray();
        return b.length + " bytes, crc " + hex(crc(b, 0, b.length));
    }

    static byte[] text(int lines) {
        StringBuffer sb = new StringBuffer();
        for (int i = 0; i < lines; i++) {
            sb.append("line ").append(i).append(" of a text that deflates well\n");
        }
        return utf8(sb.toString());
    }

    static byte[] noise(int n, long seed) {
        byte[] b = new byte[n];
        Random r = new Random(seed);
        for (int i = 0; i < n; i++) {
            b[i] = (byte) r.nextInt();
        }
        return b;
    }

    static ZipReader reader(byte[] archive) throws IOException {
        return new ZipReader(new FastByteArrayInputStream(archive));
    }

    static Item[] sample() throws IOException {
        return new Item[] {
            new Item("a.txt", 0, utf8("stored text\n")),
            new Item("dir/lines.txt", 8, text(60)),
            new Item("empty", 0, new byte[0]),
            new Item("META-INF/MANIFEST.MF", 8, utf8("Manifest-Version: 1.0\n")),
        };
    }

    static void reading() throws IOException {
        ZipReader reader = reader(archive(sample(), new byte[0], 0));
        list("sample", reader);
        ZipEntry[] entries = reader.getEntries();
        System.out.println("entries cached: " + (reader.getEntries() == entries));
        for (int i = 0; i < entries.length; i++) {
            System.out.println("  " + entries[i].name + ": bytes " + attempt(reader, entries[i], true) + "; stream "
                + readAll(reader.getInputStream(entries[i])));
        }
        System.out.println("null entry: " + reader.getEntryBytes(null, new int[2], true) + " "
            + reader.getInputStream(null));

        // The stored entry's stream and bytes are copies of the archive's bytes.
        byte[] bytes = archive(sample(), new byte[0], 0);
        ZipReader r = reader(bytes);
        ZipEntry a = r.getEntries()[0];
        InputStream in = r.getInputStream(a);
        byte[] copy = r.getEntryBytes(a, new int[2], false);
        for (int i = 0; i < bytes.length; i++) {
            bytes[i] = 0;
        }
        System.out.println("after the archive was cleared: " + readAll(in) + ", bytes " + copy.length + " "
            + (char) copy[0]);

        // Comments of every length up to the longest; 'P' bytes inside one are passed over.
        int[] lengths = {0, 1, 21, 22, 1000, 1025, 65535};
        for (int i = 0; i < lengths.length; i++) {
            byte[] comment = new byte[lengths[i]];
            for (int j = 0; j < comment.length; j++) {
                comment[j] = (byte) (j % 5 == 0 ? 'P' : j % 5 == 1 ? 'K' : 'c');
            }
            ZipReader c = reader(archive(sample(), comment, 0));
            ZipEntry[] found = c.getEntries();
            System.out.println("comment of " + lengths[i] + ": " + (found == null ? "no entries"
                : found.length + " entries, last " + found[found.length - 1].name));
        }

        Item[] names = {
            new Item("caf\u00e9/\u20ac.txt", 0, utf8("euro")),
            new Item("long/" + repeat("0123456789", 20) + ".txt", 8, utf8("long name")),
            new Item("a.txt", 0, utf8("first")),
            new Item("A.TXT", 0, utf8("second")),
            new Item("a.txt", 0, utf8("third")),
        };
        names[0].extra = new byte[] {1, 2, 3};
        names[1].comment = utf8("a comment of the entry");
        ZipReader n = reader(archive(names, new byte[0], 0));
        ZipEntry[] ne = n.getEntries();
        System.out.println("names: " + ne[0].name.length() + " chars, first " + hex(ne[0].name.charAt(3)) + " "
            + hex(ne[0].name.charAt(5)) + "; long name of " + ne[1].name.length() + " chars ends "
            + ne[1].name.substring(205));
        System.out.println("find a.txt " + new String(JarEntryAccess.readEntryBytes(n, "a.txt", false))
            + ", ignoring case A.txt " + new String(JarEntryAccess.readEntryBytes(n, "A.txt", true))
            + ", exact A.TXT " + new String(JarEntryAccess.readEntryBytes(n, "A.TXT", false)) + ", absent "
            + JarEntryAccess.findEntry(n, "b.txt", true) + " " + JarEntryAccess.openEntryStream(n, "b.txt", false)
            + " " + JarEntryAccess.readEntryBytes(n, "b.txt", false));
        ZipReader s = reader(archive(sample(), new byte[0], 0));
        ZipEntry manifest = JarEntryAccess.findEntry(s, "meta-inf/manifest.mf", true);
        System.out.println("manifest ignoring case: " + (manifest == null ? "none" : manifest.name) + ", exact "
            + JarEntryAccess.findEntry(s, "meta-inf/manifest.mf", false) + ", text "
            + new String(JarEntryAccess.readEntryBytes(s, "META-INF/MANIFEST.MF", false)).trim() + ", stream "
            + readAll(JarEntryAccess.openEntryStream(s, "meta-inf/MANIFEST.mf", true)));
        int[] range = new int[2];
        byte[] b = JarEntryAccess.getEntryBytes(s, "dir/lines.txt", false, range);
        System.out.println("getEntryBytes: " + range[0] + " " + range[1] + " of " + b.length);
        manifest.deleted = true;
        System.out.println("deleted entries are still found: " + (JarEntryAccess.findEntry(s, "META-INF/MANIFEST.MF",
            false) == manifest));

        Item[] empty = {};
        ZipReader none = reader(archive(empty, new byte[0], 0));
        System.out.println("archive without entries: " + none.getEntries().length + " entries");
    }

    static String repeat(String s, int n) {
        StringBuffer sb = new StringBuffer();
        for (int i = 0; i < n; i++) {
            sb.append(s);
        }
        return sb.toString();
    }

    // An archive stream that does not know its length.
    static class Unknown extends FastByteArrayInputStream {
        Unknown(byte[] b) {
            super(b);
        }

        public int length() {
            return -1;
        }
    }

    // A reader over an archive whose directory cannot be read: the failure is printed when the
    // reader is made.
    static ZipReader bad(String label, byte[] archive) throws IOException {
        System.out.println(label + ":");
        return reader(archive);
    }

    static void put32(byte[] b, int at, int v) {
        b[at] = (byte) v;
        b[at + 1] = (byte) (v >> 8);
        b[at + 2] = (byte) (v >> 16);
        b[at + 3] = (byte) (v >> 24);
    }

    static byte[] copy(byte[] b) {
        byte[] c = new byte[b.length];
        System.arraycopy(b, 0, c, 0, b.length);
        return c;
    }

    static void badArchives() throws IOException {
        byte[] good = archive(sample(), new byte[0], 0);
        System.out.println("-- archives that cannot be listed");
        // The reader prints each failure with its stack trace and keeps no entries.
        ZipReader notZip = bad("not a ZIP file", text(3));
        System.out.println("tried again: " + (notZip.getEntries() == null));
        bad("21 bytes", new byte[21]);
        bad("end record 65,559 bytes before the end", archive(sample(), new byte[0], 65537));
        System.out.println("unknown length:");
        System.out.println("  entries " + new ZipReader(new Unknown(good)).getEntries());
        // Where the first directory record starts, from the end record.
        int first = (good[good.length - 6] & 0xff) | (good[good.length - 5] & 0xff) << 8;
        byte[] badDirectory = copy(good);
        badDirectory[first] = 'Q';
        bad("bad directory signature", badDirectory);
        byte[] tooMany = copy(good);
        tooMany[good.length - 12] = (byte) 200;
        tooMany[good.length - 14] = (byte) 200;
        bad("end record claims 200 entries", tooMany);
        byte[] longName = copy(good);
        longName[first + 28] = (byte) 0xff;
        longName[first + 29] = (byte) 0xff;
        bad("name of 65,535 bytes", longName);
        Item[] negative = sample();
        negative[1].size = -5;
        bad("negative size", archive(negative, new byte[0], 0));
        list("still readable", reader(good));

        System.out.println("-- entries that cannot be read");
        Item[] items = sample();
        items[0].localMethod = 8;
        items[3].method = 12;
        items[3].localMethod = 12;
        byte[] bytes = archive(items, new byte[0], 0);
        put32(bytes, items[2].offset, 0x04034b51);
        ZipReader r = reader(bytes);
        ZipEntry[] e = r.getEntries();
        for (int i = 0; i < e.length; i++) {
            System.out.println("  " + e[i].name + ": " + attempt(r, e[i], true));
        }
        try {
            r.getInputStream(e[3]);
        } catch (IOException x) {
            System.out.println("  stream of method 12: " + x.getMessage());
        }

        Item[] corrupt = sample();
        byte[] c = archive(corrupt, new byte[0], 0);
        c[corrupt[0].offset + 30 + 5 + 3] ^= 0x20;
        ZipReader cr = reader(c);
        ZipEntry[] ce = cr.getEntries();
        System.out.println("  changed stored byte, checked: " + attempt(cr, ce[0], true) + "; unchecked: "
            + attempt(cr, ce[0], false));
        System.out.println("  still usable: " + attempt(cr, ce[1], true));

        Item[] lies = sample();
        lies[1].size += 10;
        lies[3].crc ^= 1;
        lies[0].compressedSize = 100000;
        ZipReader lr = reader(archive(lies, new byte[0], 0));
        ZipEntry[] le = lr.getEntries();
        System.out.println("  deflated size 10 too large: " + attempt(lr, le[1], true));
        System.out.println("  wrong crc: " + attempt(lr, le[3], true) + "; unchecked " + attempt(lr, le[3], false));
        System.out.println("  stored size beyond the archive: " + attempt(lr, le[0], true));

        Item[] sizes = sample();
        sizes[1].compressedSize = 0;
        sizes[3].size = 1032 * sizes[3].compressedSize + 1;
        ZipReader sr = reader(archive(sizes, new byte[0], 0));
        ZipEntry[] se = sr.getEntries();
        System.out.println("  deflated with compressed size 0: " + attempt(sr, se[1], true));
        System.out.println("  deflated beyond the largest ratio: " + attempt(sr, se[3], true));

        Item[] garbage = {new Item("g", 8, new byte[40])};
        garbage[0].data = new byte[] {(byte) 0xff, (byte) 0xff, (byte) 0xff, 0, 0, 0};
        garbage[0].compressedSize = 6;
        ZipReader gr = reader(archive(garbage, new byte[0], 0));
        System.out.println("  corrupt deflate data: " + attempt(gr, gr.getEntries()[0], true));
    }

    // ---- Repacking ----------------------------------------------------------------------

    static class Progress implements RepackProgress {
        final StringBuffer seen = new StringBuffer();
        final int cancelAt;

        Progress(int cancelAt) {
            this.cancelAt = cancelAt;
        }

        public boolean progress(int percent) {
            seen.append(percent).append(' ');
            return percent != cancelAt;
        }
    }

    static byte[] repack(ZipReader reader, int percent, Progress progress) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        boolean done = reader.writeRepacked(out, percent, progress);
        System.out.println("  repacked " + done + ", " + out.size() + " bytes"
            + (progress == null ? "" : ", progress " + progress.seen));
        return out.toByteArray();
    }

    static void compare(ZipReader original, byte[] repacked) throws IOException {
        ZipReader r = reader(repacked);
        ZipEntry[] out = r.getEntries();
        ZipEntry[] in = original.getEntries();
        int j = 0;
        for (int i = 0; i < in.length; i++) {
            ZipFileEntry a = (ZipFileEntry) in[i];
            if (a.deleted) {
                continue;
            }
            ZipFileEntry b = (ZipFileEntry) out[j++];
            boolean same = a.name.equals(b.name) && a.crc == b.crc && a.size == b.size
                && (a.method == b.method || a.method == 8 && b.method == 0 && b.compressedSize == a.size)
                && (b.method == 0 || a.compressedSize == b.compressedSize);
            // Local headers carry the method only.
            FastByteArrayInputStream local = new FastByteArrayInputStream(repacked);
            local.seek(b.offset + 4);
            int versionAndFlags = local.readIntLE();
            int method = local.readUnsignedShortLE();
            local.seek(b.offset + 10);
            int[] rest = new int[5];
            local.readInts(rest, 0, 4, false);
            int lengths = local.readIntLE();
            System.out.println("  " + b.name + ": method " + a.method + " -> " + b.method + ", "
                + (same ? "same name, crc and size" : "DIFFERENT: " + describe(a) + " / " + describe(b))
                + ", data " + attempt(r, b, true) + ", local header " + hex(versionAndFlags) + " " + method + " "
                + hex(rest[0] | rest[1] | rest[2] | rest[3]) + " " + hex(lengths) + " at " + b.offset);
        }
        System.out.println("  " + j + " of " + out.length + " entries compared");
    }

    static void repacking() throws IOException {
        System.out.println("-- repacking");
        // Noise does not deflate (it is stored inflated); text does (it stays deflated); a saving
        // of 4 % is below 5 % but not below 4 %.
        byte[] almost = noise(20000, 7);
        for (int i = 0; i < 950; i++) {
            almost[i] = 0;
        }
        Item[] items = {
            new Item("noise.bin", 8, noise(3000, 1)),
            new Item("Main.class", 8, text(30)),
            new Item("lines.txt", 8, text(40)),
            new Item("stored.txt", 0, utf8("kept as it is")),
            new Item("Other.class", 0, utf8("compiled")),
            new Item("almost.bin", 8, almost),
        };
        ZipFileEntry saving = null;
        ZipReader reader = reader(archive(items, utf8("comment"), 0));
        ZipEntry[] entries = reader.getEntries();
        saving = (ZipFileEntry) entries[5];
        System.out.println("almost.bin saves " + 100 * (saving.size - saving.compressedSize) / saving.compressedSize
            + " % of " + saving.compressedSize);
        entries[1].deleted = true;
        entries[4].deleted = true;
        byte[] five = repack(reader, 5, new Progress(-1));
        compare(reader, five);
        System.out.println("percent 4:");
        compare(reader, repack(reader, 4, null));
        System.out.println("percent -1:");
        compare(reader, repack(reader, -1, null));
        System.out.println("cancelled at 45:");
        repack(reader, 5, new Progress(45));
        System.out.println("cancelled at 96:");
        repack(reader, 5, new Progress(96));

        System.out.println("every entry deleted:");
        for (int i = 0; i < entries.length; i++) {
            entries[i].deleted = true;
        }
        byte[] nothing = repack(reader, 5, new Progress(-1));
        System.out.println("  " + Bytes.hex(nothing, 0, nothing.length));
        System.out.println("archive without entries:");
        Item[] empty = {};
        byte[] none = repack(reader(archive(empty, new byte[0], 0)), 5, new Progress(-1));
        System.out.println("  " + Bytes.hex(none, 0, none.length));

        System.out.println("sizes the archive cannot hold:");
        Item[] zero = {new Item("zero", 8, utf8("abcde")), new Item("ok", 0, utf8("ok"))};
        zero[0].compressedSize = 0;
        tryRepack("deflated, compressed size 0", zero);
        Item[] huge = {new Item("huge", 8, utf8("abcde"))};
        huge[0].size = 0x7ffffff0;
        tryRepack("deflated, size 0x7ffffff0", huge);
        Item[] beyond = {new Item("beyond", 0, utf8("abcde"))};
        beyond[0].compressedSize = 0x7ffffff0;
        beyond[0].size = 0x7ffffff0;
        tryRepack("stored, size 0x7ffffff0", beyond);
        Item[] negative = {new Item("negative", 8, utf8("abcde"))};
        negative[0].compressedSize = -1;
        tryRepack("deflated, compressed size -1", negative);

        System.out.println("closed reader:");
        ZipReader closed = reader(archive(sample(), new byte[0], 0));
        ZipEntry kept = closed.getEntries()[0];
        closed.close();
        System.out.println("  entries " + closed.getEntries() + ", stream " + closed.getInputStream(kept) + ", bytes "
            + closed.getEntryBytes(kept, new int[2], true));
        try {
            closed.writeRepacked(new ByteArrayOutputStream(), 5, null);
        } catch (NullPointerException e) {
            System.out.println("  writeRepacked NullPointerException");
        }
        FastByteArrayInputStream source = new FastByteArrayInputStream(archive(sample(), new byte[0], 0));
        ZipReader again = new ZipReader(source);
        ZipEntry[] before = again.getEntries();
        again.setSource(source);
        System.out.println("  same source again: entries read anew " + (again.getEntries() != before) + ", "
            + again.getEntries().length + " entries");
    }

    static void tryRepack(String label, Item[] items) {
        try {
            ZipReader reader = reader(archive(items, new byte[0], 0));
            if (reader.getEntries() == null) {
                System.out.println("  " + label + ": not listed");
                return;
            }
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            boolean done = reader.writeRepacked(out, 5, null);
            System.out.println("  " + label + ": " + done + ", " + out.size() + " bytes");
        } catch (IOException e) {
            System.out.println("  " + label + ": " + e.getClass().getName() + ": " + e.getMessage());
        }
    }

    // The native CRC-32 against the definition, and its refusals: a null array and ranges
    // outside the array throw at the call itself, and the program goes on.
    static void crc32Native() {
        byte[] b = utf8("The quick brown fox jumps over the lazy dog");
        System.out.println("crc32: " + hex(ZipReader.crc32(b, 0, b.length)) + " = " + hex(crc(b, 0, b.length))
            + ", middle " + (ZipReader.crc32(b, 4, 5) == crc(b, 4, 5)) + ", empty " + hex(ZipReader.crc32(b, 3, 0)));
        byte[][] arrays = {null, b, b, b, b};
        int[][] ranges = {{0, 0}, {-1, 2}, {0, -1}, {40, 4}, {b.length + 1, 0}};
        for (int i = 0; i < arrays.length; i++) {
            String outcome = crc32Outcome(arrays[i], ranges[i][0], ranges[i][1]);
            System.out.println("  crc32 of " + (arrays[i] == null ? "null" : "length " + b.length) + " from "
                + ranges[i][0] + " count " + ranges[i][1] + ": " + outcome);
        }
    }

    // Nothing between the call and the end of the try block could throw in its place.
    static String crc32Outcome(byte[] b, int off, int len) {
        try {
            ZipReader.crc32(b, off, len);
            return "no exception";
        } catch (NullPointerException e) {
            return "NullPointerException";
        } catch (IndexOutOfBoundsException e) {
            return "IndexOutOfBoundsException";
        }
    }

    public static void main(String[] args) throws IOException {
        reading();
        badArchives();
        repacking();
        crc32Native();
    }
}
