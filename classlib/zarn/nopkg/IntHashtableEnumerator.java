package zarn.nopkg;

import java.util.Enumeration;
import java.util.NoSuchElementException;

/** Enumerates the values of an IntHashtable's bucket array from the last bucket down. */
final class IntHashtableEnumerator implements Enumeration {
    // The next bucket to look at, counting down.
    private int index;
    private IntHashtableEntry[] table;
    private IntHashtableEntry current;

    IntHashtableEnumerator(IntHashtableEntry[] table) {
        this.table = table;
        index = table.length;
    }

    public boolean hasMoreElements() {
        return advance();
    }

    public Object nextElement() {
        if (!advance()) {
            throw new NoSuchElementException();
        }
        IntHashtableEntry entry = current;
        current = entry.next;
        return entry.value;
    }

    // Makes current the next entry when there is one.
    private boolean advance() {
        while (current == null && index > 0) {
            current = table[--index];
        }
        return current != null;
    }
}
