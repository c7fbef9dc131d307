package zarn.nopkg;

import java.io.IOException;

/**
 * One block of a record store's data area, as its 16-byte header describes it:
 *   0   record id; -1 for a free block
 *   4   data position of the block physically before this one (0 for the first)
 *   8   block size in bytes, header included, a multiple of 16
 *   12  record: data length; free block: data position of the next free block
 * followed by the record's data.
 */
public final class RecordBlock {
    public static final int HEADER_SIZE = 16;
    public static final int FREE = -1;

    int position;
    int id;
    int link;
    int size;
    // The data length, or for a free block the position of the next free one.
    int length;
    private final byte[] scratch = new byte[HEADER_SIZE];
    private final RecordStoreImpl store;

    RecordBlock(RecordStoreImpl store) {
        this.store = store;
    }

    RecordBlock(RecordStoreImpl store, int position, int id, int link, int size, int length) {
        this.store = store;
        this.position = position;
        this.id = id;
        this.link = link;
        this.size = size;
        this.length = length;
    }

    /** Reads the header at the position; a header cut short by the end of the file is an IOException. */
    void load(int at) throws IOException {
        if (store.file.read(at, scratch) < HEADER_SIZE) {
            throw new IOException();
        }
        position = at;
        id = RecordStoreFile.getInt(scratch, 0);
        link = RecordStoreFile.getInt(scratch, 4);
        size = RecordStoreFile.getInt(scratch, 8);
        length = RecordStoreFile.getInt(scratch, 12);
    }

    void store() throws IOException {
        RecordStoreFile.putInt(scratch, 0, id);
        RecordStoreFile.putInt(scratch, 4, link);
        RecordStoreFile.putInt(scratch, 8, size);
        RecordStoreFile.putInt(scratch, 12, length);
        store.file.write(position, scratch);
    }

    /** Reads the record's data into the array at the offset; data cut short is an IOException. */
    void readData(byte[] b, int offset) throws IOException {
        if (store.file.read(position + HEADER_SIZE, b, offset, length) < length) {
            throw new IOException();
        }
    }

    void writeData(byte[] b, int offset) throws IOException {
        store.file.write(position + HEADER_SIZE, b, offset, length);
    }

    /** writeData for a block that was free or past the data end when the change began. */
    void writeFreshData(byte[] b, int offset) throws IOException {
        store.file.writeUnjournaled(position + HEADER_SIZE, b, offset, length);
    }
}
