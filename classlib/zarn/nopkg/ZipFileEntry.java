package zarn.nopkg;

import com.zarn.util.ZipEntry;

/** An entry read from an archive's central directory, with what the reader and rewriter need. */
public class ZipFileEntry extends ZipEntry {
    // Compression method: 0 stored, 8 deflated; other values fail when the entry is opened.
    public int method;
    // CRC-32 of the uncompressed data.
    public int crc;
    public int compressedSize;
    // Local-header position of the entry in the archive that ZipReader.writeRepacked writes.
    public int newOffset;
    // Decided by ZipReader.writeRepacked: this deflated entry is written inflated, as method 0.
    public boolean storeUncompressed;

    public ZipFileEntry(String name, int offset, int method, int crc, int compressedSize, int size) {
        this.name = name;
        this.offset = offset;
        this.method = method;
        this.crc = crc;
        this.compressedSize = compressedSize;
        this.size = size;
    }

    // The default text of an object: class name, '@' and the identity hash in hexadecimal.
    public String toString() {
        return super.toString();
    }
}
