package zarn.nopkg;

import java.util.Enumeration;
import java.util.NoSuchElementException;

/** Enumerates the keys or values of a hashtable's bucket array from the last bucket down. */
public final class HashtableEnumerator implements Enumeration {
    private boolean keys;
    // The next bucket to look at, counting down.
    private int index;
    private HashtableEntry[] table;
    private HashtableEntry current;

    public HashtableEnumerator(HashtableEntry[] table, boolean keys) {
        this.keys = keys;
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
        HashtableEntry entry = current;
        current = entry.next;
        return keys ? entry.key : entry.value;
    }

    // Makes current the next entry when there is one.
    private boolean advance() {
        while (current == null && index > 0) {
            current = table[--index];
        }
        return current != null;
    }
}
