import java.io.ByteArrayOutputStream;

/**
 * ZIP archives of stored (uncompressed) entries, made in memory for the programs that give the
 * runtime archives of their own. tests/java/run adds this file to a program that names it.
 */
public final class StoredZip {
    private StoredZip() {
    }

    /** The archive of the entries; entry number damaged (-1: none) carries a wrong CRC-32. */
    public static byte[] of(String[] names, byte[][] contents, int damaged) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream dir = new ByteArrayOutputStream();
        for (int i = 0; i < names.length; i++) {
            byte[] name = names[i].getBytes();
            byte[] data = contents[i];
            int crc = crc32(data);
            if (i == damaged) {
                crc ^= 1;
            }
            int offset = out.size();
            put32(out, 0x04034b50);
            put16(out, 10);
            put16(out, 0);
            put16(out, 0);
            put32(out, 0);
            put32(out, crc);
            put32(out, data.length);
            put32(out, data.length);
            put16(out, name.length);
            put16(out, 0);
            out.write(name, 0, name.length);
            out.write(data, 0, data.length);
            put32(dir, 0x02014b50);
            put16(dir, 10);
            put16(dir, 10);
            put16(dir, 0);
            put16(dir, 0);
            put32(dir, 0);
            put32(dir, crc);
            put32(dir, data.length);
            put32(dir, data.length);
            put16(dir, name.length);
            put16(dir, 0);
            put16(dir, 0);
            put16(dir, 0);
            put16(dir, 0);
            put32(dir, 0);
            put32(dir, offset);
            dir.write(name, 0, name.length);
        }
        int dirOffset = out.size();
        byte[] d = dir.toByteArray();
        out.write(d, 0, d.length);
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, names.length);
        put16(out, names.length);
        put32(out, d.length);
        put32(out, dirOffset);
        put16(out, 0);
        return out.toByteArray();
    }

    /** The archive of the entries, all of them readable. */
    public static byte[] of(String[] names, byte[][] contents) {
        return of(names, contents, -1);
    }

    /** The archive of text entries. */
    public static byte[] ofTexts(String[] names, String[] texts) {
        byte[][] contents = new byte[texts.length][];
        for (int i = 0; i < texts.length; i++) {
            contents[i] = texts[i].getBytes();
        }
        return of(names, contents, -1);
    }

    static int crc32(byte[] data) {
        int crc = 0xffffffff;
        for (int i = 0; i < data.length; i++) {
            crc ^= data[i] & 0xff;
            for (int k = 0; k < 8; k++) {
                crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
            }
        }
        return ~crc;
    }

    static void put16(ByteArrayOutputStream out, int v) {
        out.write(v);
        out.write(v >> 8);
    }

    static void put32(ByteArrayOutputStream out, int v) {
        put16(out, v);
        put16(out, v >>> 16);
    }
}
