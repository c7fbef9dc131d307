package zarn.nopkg;

/** One key of an IntHashtable, chained with the other entries of its bucket. */
final class IntHashtableEntry {
    int key;
    Object value;
    IntHashtableEntry next;

    IntHashtableEntry(int key, Object value, IntHashtableEntry next) {
        this.key = key;
        this.value = value;
        this.next = next;
    }
}
