package zarn.nopkg;

/**
 * A small cache of record blocks by id (slot id & 255), so that repeated access to the
 * same records does not walk the block list. A cached block is the very object later
 * lookups return, so changes made to it are seen by all.
 */
final class RecordIdIndex {
    static final int SIZE = 256;

    private final RecordBlock[] blocks = new RecordBlock[SIZE];

    RecordBlock get(int id) {
        RecordBlock b = blocks[id & (SIZE - 1)];
        return b != null && b.id == id ? b : null;
    }

    void put(RecordBlock b) {
        blocks[b.id & (SIZE - 1)] = b;
    }

    void remove(int id) {
        int slot = id & (SIZE - 1);
        if (blocks[slot] != null && blocks[slot].id == id) {
            blocks[slot] = null;
        }
    }
}
