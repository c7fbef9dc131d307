package zarn.nopkg;

import com.zarn.util.ZipEntry;
import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

/**
 * Reads JAR files, which are ZIP archives, from a seekable stream of known length: one disk,
 * no ZIP64 records, stored and deflated entries, sizes and offsets from the central
 * directory. Entry data are always read whole into memory. It also writes a repacked copy of
 * the archive without the entries its users marked deleted.
 *
 * Operations on the archive hold the source stream's monitor for their whole work, so their
 * seeks never interleave.
 */
public class ZipReader extends ArchiveReader {
    private static final int END_SIGNATURE = 0x06054b50;
    private static final int DIRECTORY_SIGNATURE = 0x02014b50;
    private static final int LOCAL_SIGNATURE = 0x04034b50;
    private static final int END_RECORD_SIZE = 22;
    private static final int DIRECTORY_RECORD_SIZE = 46;
    private static final int LOCAL_HEADER_SIZE = 30;
    // The end record lies within the last 22 bytes plus the longest comment.
    private static final int END_SCAN_BLOCK = 1024;
    private static final int END_SCAN_REACH = 65536;
    private static final int STORED = 0;
    private static final int DEFLATED = 8;
    private static final int BUFFER_SIZE = 4096;
    // Deflated entries of this size or more always stay deflated in a repacked archive.
    private static final int STORE_LIMIT = 0x100000;
    // No deflate data inflate to more than 1032 bytes per compressed byte (a 258-byte match
    // coded in two bits), so a larger size in the directory is false.
    private static final long MAX_INFLATE_RATIO = 1032;

    // The archive; null after close.
    protected BinaryInputStream source;
    // The entries of the central directory in its order; null until read, or after a failed read.
    protected ZipEntry[] entries;

    public ZipReader(BinaryInputStream source) throws IOException {
        setSource(source);
    }

    /**
     * Reads from another archive: a different source set before is closed. The entries of
     * the new source are read at once.
     */
    public synchronized void setSource(BinaryInputStream source) throws IOException {
        BinaryInputStream previous = this.source;
        this.source = source;
        entries = null;
        if (previous != null && previous != source) {
            previous.close();
        }
        getEntries();
    }

    // Closes the source and forgets the entries.
    public synchronized void close() throws IOException {
        setSource(null);
    }

    /**
     * The entries, shared with the caller, who may mark them deleted; null when there is no
     * source or the directory cannot be read (the failure is printed and tried again next time).
     */
    public ZipEntry[] getEntries() {
        BinaryInputStream in = source;
        if (entries == null && in != null) {
            synchronized (in) {
                try {
                    readDirectory();
                } catch (IOException e) {
                    System.out.println(getClass().getName() + ": got exception: " + e);
                    e.printStackTrace();
                    return null;
                }
            }
        }
        return entries;
    }

    // A stream over the entry's uncompressed data, without a CRC check.
    public InputStream getInputStream(ZipEntry entry) throws IOException {
        BinaryInputStream in = source;
        if (in == null) {
            return null;
        }
        synchronized (in) {
            if (entry == null) {
                return null;
            }
            ZipFileEntry e = (ZipFileEntry) entry;
            int data = dataOffset(in, e);
            if (e.method == STORED) {
                checkData(in, e, data);
                return in.subStream(data, e.compressedSize);
            }
            if (e.method == DEFLATED) {
                return new FastByteArrayInputStream(inflateEntry(in, data, e));
            }
            throw unknownMethod(e);
        }
    }

    /**
     * The entry's uncompressed data; range[0] receives the index of the first data byte in the
     * answer and range[1] their count. With check set, their CRC-32 must match the entry's.
     */
    public byte[] getEntryBytes(ZipEntry entry, int[] range, boolean check) throws IOException {
        BinaryInputStream in = source;
        if (in == null) {
            return null;
        }
        synchronized (in) {
            if (entry == null) {
                return null;
            }
            ZipFileEntry e = (ZipFileEntry) entry;
            int data = dataOffset(in, e);
            byte[] bytes;
            if (e.method == STORED) {
                checkData(in, e, data);
                range[1] = e.compressedSize;
                bytes = in.readBlock(data, e.compressedSize, range);
            } else if (e.method == DEFLATED) {
                bytes = inflateEntry(in, data, e);
                range[0] = 0;
                range[1] = e.size;
            } else {
                throw unknownMethod(e);
            }
            if (check && crc32(bytes, range[0], range[1]) != e.crc) {
                throw new IOException("Bad File CRC");
            }
            return bytes;
        }
    }

    /**
     * Writes the archive without its deleted entries to out. Local headers carry only the
     * method (readers take names, CRCs and sizes from the central directory). A deflated entry
     * under 1 MiB on which deflating saved less than percent of its compressed size is stored
     * inflated; percent -1 keeps every method. progress (may be null) hears the percentage done
     * and may cancel: the answer is then false and out holds an incomplete archive.
     */
    public boolean writeRepacked(OutputStream out, int percent, RepackProgress progress) throws IOException {
        BinaryInputStream in = source;
        synchronized (in) {
            ZipEntry[] list = entries;
            int n = list.length;
            FixedByteArrayOutputStream buffer = new FixedByteArrayOutputStream(BUFFER_SIZE);

            // Local headers and data.
            int position = 0;
            for (int i = 0; i < n; i++) {
                ZipFileEntry e = (ZipFileEntry) list[i];
                if (!e.deleted) {
                    // The entry's data are located and checked before anything of it is written.
                    int data = dataOffset(in, e);
                    checkData(in, e, data);
                    if (e.method == DEFLATED) {
                        checkDeflatedSizes(e);
                    }
                    e.newOffset = position;
                    // The saving is measured against the compressed size (in 64 bits: the sizes
                    // may lie far apart).
                    e.storeUncompressed = e.method == DEFLATED && percent >= 0 && e.size < STORE_LIMIT
                        && 100L * (e.size - e.compressedSize) / e.compressedSize < percent;
                    buffer.position = 0;
                    buffer.writeIntLE(LOCAL_SIGNATURE);
                    buffer.writeIntLE(0);
                    buffer.writeShortLE(methodWritten(e));
                    buffer.writeIntLE(0);
                    buffer.writeIntLE(0);
                    buffer.writeIntLE(0);
                    buffer.writeIntLE(0);
                    buffer.writeIntLE(0);
                    buffer.writeTo(out, true);
                    int copied;
                    if (e.storeUncompressed) {
                        InputStream inflated = getInputStream(e);
                        try {
                            copy(inflated, out, e.size, buffer.buffer);
                        } finally {
                            inflated.close();
                        }
                        copied = e.size;
                    } else {
                        in.seek(data);
                        copy(in, out, e.compressedSize, buffer.buffer);
                        copied = e.compressedSize;
                    }
                    position += LOCAL_HEADER_SIZE + copied;
                }
                if (progress != null && !progress.progress(90 * i / n)) {
                    return false;
                }
            }

            // The central directory, with the names copied from the source's local headers.
            int directoryOffset = position;
            int directorySize = 0;
            int kept = 0;
            for (int j = 0; j < n; j++) {
                ZipFileEntry e = (ZipFileEntry) list[j];
                if (!e.deleted) {
                    in.seek(e.offset + 26);
                    int nameLength = in.readUnsignedShortLE();
                    FixedByteArrayOutputStream record = buffer;
                    if (DIRECTORY_RECORD_SIZE + nameLength > BUFFER_SIZE) {
                        record = new FixedByteArrayOutputStream(DIRECTORY_RECORD_SIZE + nameLength);
                    }
                    record.position = 0;
                    record.writeIntLE(DIRECTORY_SIGNATURE);
                    record.writeIntLE(0);
                    record.writeShortLE(0);
                    record.writeShortLE(methodWritten(e));
                    record.writeIntLE(0);
                    record.writeIntLE(e.crc);
                    record.writeIntLE(e.storeUncompressed ? e.size : e.compressedSize);
                    record.writeIntLE(e.size);
                    record.writeShortLE(nameLength);
                    record.writeShortLE(0);
                    record.writeShortLE(0);
                    record.writeShortLE(0);
                    record.writeShortLE(0);
                    record.writeIntLE(0);
                    record.writeIntLE(e.newOffset);
                    in.seek(e.offset + LOCAL_HEADER_SIZE);
                    in.readFully(record.buffer, DIRECTORY_RECORD_SIZE, nameLength);
                    record.position = DIRECTORY_RECORD_SIZE + nameLength;
                    record.writeTo(out, true);
                    directorySize += DIRECTORY_RECORD_SIZE + nameLength;
                    kept++;
                }
                if (progress != null && !progress.progress(90 + 10 * j / n)) {
                    return false;
                }
            }

            buffer.position = 0;
            buffer.writeIntLE(END_SIGNATURE);
            buffer.writeIntLE(0);
            buffer.writeShortLE(kept);
            buffer.writeShortLE(kept);
            buffer.writeIntLE(directorySize);
            buffer.writeIntLE(directoryOffset);
            buffer.writeShortLE(0);
            buffer.writeTo(out, true);
            return true;
        }
    }

    // The CRC-32 of b[off, off + len), as zlib's crc32 from 0; a range outside b throws
    // IndexOutOfBoundsException.
    public static native int crc32(byte[] b, int off, int len);

    // Reads the central directory into entries, unless they are there already.
    private synchronized void readDirectory() throws IOException {
        if (entries != null) {
            return;
        }
        BinaryInputStream in = source;
        int length = in.length();
        if (length < 0) {
            throw new IOException("Stream must have a known length!");
        }
        if (!findEndRecord(in, length)) {
            throw invalidArchive();
        }
        in.skipFully(6);
        int count = in.readUnsignedShortLE();
        ZipEntry[] list = new ZipEntry[count];
        in.skipFully(4);
        int directoryOffset = in.readIntLE();
        if (directoryOffset < 0) {
            throw invalidArchive();
        }
        // The records the end record announces must fit in the archive before room is made for them.
        if (directoryOffset + (long) DIRECTORY_RECORD_SIZE * count > length) {
            throw new EOFException();
        }
        in.seek(directoryOffset);
        byte[] name = new byte[128];
        for (int i = 0; i < count; i++) {
            if (in.readIntLE() != DIRECTORY_SIGNATURE) {
                throw invalidArchive();
            }
            in.skipFully(6);
            int method = in.readUnsignedShortLE();
            in.skipFully(4);
            int crc = in.readIntLE();
            int compressedSize = in.readIntLE();
            int size = in.readIntLE();
            int nameLength = in.readUnsignedShortLE();
            int extraLength = in.readUnsignedShortLE();
            int commentLength = in.readUnsignedShortLE();
            in.skipFully(8);
            int offset = in.readIntLE();
            // Sizes and offsets beyond 2 GiB cannot be data of a readable archive.
            if (compressedSize < 0 || size < 0 || offset < 0) {
                throw invalidArchive();
            }
            if (nameLength > name.length) {
                name = new byte[nameLength];
            }
            in.readFully(name, 0, nameLength);
            list[i] = new ZipFileEntry(new String(name, 0, nameLength, "UTF8"), offset, method, crc, compressedSize,
                size);
            in.skipFully(extraLength + commentLength);
        }
        entries = list;
    }

    /**
     * Finds the end record among the last 65,558 bytes, nearest the end first, and leaves the
     * stream just after its signature. The usual place, the last 22 bytes, is probed first.
     */
    private static boolean findEndRecord(BinaryInputStream in, int length) throws IOException {
        if (length < END_RECORD_SIZE) {
            return false;
        }
        int p = length - END_RECORD_SIZE;
        in.seek(p);
        if (in.readIntLE() == END_SIGNATURE) {
            return true;
        }
        byte[] block = new byte[END_SCAN_BLOCK];
        do {
            int n = p < END_SCAN_BLOCK ? p : END_SCAN_BLOCK;
            p -= n;
            in.seek(p);
            in.readFully(block, 0, n);
            for (int i = n - 1; i >= 0; i--) {
                if (block[i] == 'P') {
                    in.seek(p + i);
                    if (in.readIntLE() == END_SIGNATURE) {
                        return true;
                    }
                }
            }
        } while (p > 0 && p > length - END_SCAN_REACH);
        return false;
    }

    // The position of the entry's data, after checking its local header.
    private static int dataOffset(BinaryInputStream in, ZipFileEntry e) throws IOException {
        in.seek(e.offset);
        if (in.readIntLE() != LOCAL_SIGNATURE) {
            throw new IOException("Invalid File Header");
        }
        in.skipFully(4);
        if (in.readUnsignedShortLE() != e.method) {
            throw new IOException("Compression methods don't match");
        }
        in.skipFully(16);
        int nameLength = in.readUnsignedShortLE();
        int extraLength = in.readUnsignedShortLE();
        return e.offset + nameLength + extraLength + LOCAL_HEADER_SIZE;
    }

    // The entry's deflated data inflated into a new array of its size.
    private static byte[] inflateEntry(BinaryInputStream in, int data, ZipFileEntry e) throws IOException {
        checkData(in, e, data);
        checkDeflatedSizes(e);
        InflaterInputStream inflater = new InflaterInputStream(in.subStream(data, e.compressedSize));
        byte[] bytes = new byte[e.size];
        try {
            inflater.readFully(bytes, 0, e.size);
        } finally {
            inflater.close();
        }
        return bytes;
    }

    // The entry's compressed data must lie inside the archive: a size the archive cannot hold is
    // never believed, nor room made for it.
    private static void checkData(BinaryInputStream in, ZipFileEntry e, int data) throws IOException {
        if ((long) data + e.compressedSize > in.length()) {
            throw new EOFException();
        }
    }

    // Deflated data take at least one byte and inflate to at most MAX_INFLATE_RATIO bytes per byte.
    private static void checkDeflatedSizes(ZipFileEntry e) throws IOException {
        if (e.compressedSize <= 0 || e.size > MAX_INFLATE_RATIO * e.compressedSize) {
            throw invalidArchive();
        }
    }

    private static int methodWritten(ZipFileEntry e) {
        return e.storeUncompressed ? STORED : e.method;
    }

    // Copies count bytes from in to out through the buffer, filling it completely each time.
    private static void copy(InputStream in, OutputStream out, int count, byte[] buffer) throws IOException {
        while (count > 0) {
            int chunk = count < buffer.length ? count : buffer.length;
            int done = 0;
            while (done < chunk) {
                int n = in.read(buffer, done, chunk - done);
                if (n <= 0) {
                    throw new EOFException();
                }
                done += n;
            }
            out.write(buffer, 0, chunk);
            count -= chunk;
        }
    }

    private static IOException invalidArchive() {
        return new IOException("Invalid ZIP header");
    }

    private static IOException unknownMethod(ZipFileEntry e) {
        return new IOException("Unknown compression method " + e.method);
    }
}
