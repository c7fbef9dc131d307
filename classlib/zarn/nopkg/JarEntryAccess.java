package zarn.nopkg;

import com.zarn.util.ZipEntry;
import java.io.IOException;
import java.io.InputStream;

/** Finds the entries of a ZipReader by name; deleted marks are not consulted. */
public final class JarEntryAccess {
    private JarEntryAccess() {
    }

    // The first entry in directory order with that name (ASCII letters folded with ignoreCase), or null.
    public static ZipEntry findEntry(ZipReader reader, String name, boolean ignoreCase) {
        ZipEntry[] entries = reader.getEntries();
        if (entries == null) {
            return null;
        }
        for (int i = 0; i < entries.length; i++) {
            ZipEntry e = entries[i];
            if (ignoreCase ? StringUtil.equalsIgnoreCaseAscii(e.name, name) : e.name.equals(name)) {
                return e;
            }
        }
        return null;
    }

    public static InputStream openEntryStream(ZipReader reader, String name, boolean ignoreCase) throws IOException {
        ZipEntry e = findEntry(reader, name, ignoreCase);
        return e == null ? null : reader.getInputStream(e);
    }

    // The entry's data with their CRC checked; range as for ZipReader.getEntryBytes.
    public static byte[] getEntryBytes(ZipReader reader, String name, boolean ignoreCase, int[] range)
        throws IOException {
        ZipEntry e = findEntry(reader, name, ignoreCase);
        return e == null ? null : reader.getEntryBytes(e, range, true);
    }

    // The entry's data as an array of exactly their length, or null.
    public static byte[] readEntryBytes(ZipReader reader, String name, boolean ignoreCase) throws IOException {
        int[] range = new int[2];
        byte[] bytes = getEntryBytes(reader, name, ignoreCase, range);
        if (bytes == null || (range[0] == 0 && range[1] == bytes.length)) {
            return bytes;
        }
        byte[] exact = new byte[range[1]];
        System.arraycopy(bytes, range[0], exact, 0, range[1]);
        return exact;
    }
}
