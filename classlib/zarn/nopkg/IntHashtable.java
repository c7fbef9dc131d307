package zarn.nopkg;

import java.util.Enumeration;

/**
 * The unsynchronized map from int keys to objects. The bucket array has a
 * power-of-two length and a key's bucket is (key * 0x6ac593a3) >>> shift, shift
 * being 32 - log2(length). Entries leave only through clear.
 */
public class IntHashtable {
    private static final int MULTIPLIER = 0x6ac593a3;
    // The largest bucket array doubling can reach before the allocation itself fails.
    private static final int MAX_BUCKETS = 1 << 30;

    private IntHashtableEntry[] table;
    private int count;
    // The entry count at which the next insertion first doubles the table.
    private int threshold;
    private int shift;

    public IntHashtable(int initialCapacity) {
        if (initialCapacity < 0) {
            throw new IllegalArgumentException();
        }
        threshold = (3 * initialCapacity) >> 2;
        int length = 2;
        int s = 31;
        while (length < initialCapacity && length < MAX_BUCKETS) {
            length <<= 1;
            s--;
        }
        table = new IntHashtableEntry[length];
        shift = s;
    }

    public Object get(int key) {
        for (IntHashtableEntry e = table[(key * MULTIPLIER) >>> shift]; e != null; e = e.next) {
            if (e.key == key) {
                return e.value;
            }
        }
        return null;
    }

    /** Stores value under key and answers the previous value or null; a null value is refused. */
    public Object put(int key, Object value) {
        if (value == null) {
            throw new NullPointerException();
        }
        int index = (key * MULTIPLIER) >>> shift;
        for (IntHashtableEntry e = table[index]; e != null; e = e.next) {
            if (e.key == key) {
                Object old = e.value;
                e.value = value;
                return old;
            }
        }
        if (count >= threshold) {
            rehash();
            return put(key, value);
        }
        table[index] = new IntHashtableEntry(key, value, table[index]);
        count++;
        return null;
    }

    public void clear() {
        IntHashtableEntry[] tab = table;
        for (int i = tab.length - 1; i >= 0; i--) {
            tab[i] = null;
        }
        count = 0;
    }

    /** The values, from the last bucket down. */
    public Enumeration elements() {
        return new IntHashtableEnumerator(table);
    }

    public String toString() {
        StringBuffer b = new StringBuffer();
        b.append('{');
        boolean first = true;
        IntHashtableEntry[] tab = table;
        for (int i = tab.length - 1; i >= 0; i--) {
            for (IntHashtableEntry e = tab[i]; e != null; e = e.next) {
                if (!first) {
                    b.append(", ");
                }
                first = false;
                b.append(e.key).append('=').append(String.valueOf(e.value));
            }
        }
        return b.append('}').toString();
    }

    // Doubles the bucket array, relinking every entry at the head of its new bucket.
    private void rehash() {
        IntHashtableEntry[] old = table;
        int length = old.length * 2;
        IntHashtableEntry[] tab = new IntHashtableEntry[length];
        threshold = (3 * length) >> 2;
        shift--;
        table = tab;
        for (int i = old.length - 1; i >= 0; i--) {
            IntHashtableEntry e = old[i];
            while (e != null) {
                IntHashtableEntry next = e.next;
                int index = (e.key * MULTIPLIER) >>> shift;
                e.next = tab[index];
                tab[index] = e;
                e = next;
            }
        }
    }
}
