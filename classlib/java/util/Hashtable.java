package java.util;

import zarn.nopkg.HashtableEntry;
import zarn.nopkg.HashtableEnumerator;

/**
 * The synchronized map. The bucket array has a power-of-two length and a key's
 * bucket is (hashCode * 0x6ac593a3) >>> shift, shift being 32 - log2(length).
 */
public class Hashtable {
    private static final int MULTIPLIER = 0x6ac593a3;
    // The largest bucket array doubling can reach before the allocation itself fails.
    private static final int MAX_BUCKETS = 1 << 30;

    private HashtableEntry[] table;
    private int count;
    // The entry count at which the next insertion first doubles the table.
    private int threshold;
    private int shift;

    public Hashtable(int initialCapacity) {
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
        table = new HashtableEntry[length];
        shift = s;
    }

    public Hashtable() {
        this(16);
    }

    public int size() {
        return count;
    }

    public boolean isEmpty() {
        return count == 0;
    }

    public synchronized Enumeration keys() {
        return new HashtableEnumerator(table, true);
    }

    public synchronized Enumeration elements() {
        return new HashtableEnumerator(table, false);
    }

    public synchronized boolean contains(Object value) {
        if (value == null) {
            throw new NullPointerException();
        }
        HashtableEntry[] tab = table;
        for (int i = tab.length - 1; i >= 0; i--) {
            for (HashtableEntry e = tab[i]; e != null; e = e.next) {
                if (e.value.equals(value)) {
                    return true;
                }
            }
        }
        return false;
    }

    public synchronized boolean containsKey(Object key) {
        return find(key) != null;
    }

    public synchronized Object get(Object key) {
        HashtableEntry e = find(key);
        return e != null ? e.value : null;
    }

    protected synchronized void rehash() {
        HashtableEntry[] old = table;
        int length = old.length * 2;
        HashtableEntry[] tab = new HashtableEntry[length];
        threshold = (3 * length) >> 2;
        shift--;
        table = tab;
        for (int i = old.length - 1; i >= 0; i--) {
            HashtableEntry e = old[i];
            while (e != null) {
                HashtableEntry next = e.next;
                int index = (e.hash * MULTIPLIER) >>> shift;
                e.next = tab[index];
                tab[index] = e;
                e = next;
            }
        }
    }

    public synchronized Object put(Object key, Object value) {
        if (key == null || value == null) {
            throw new NullPointerException();
        }
        HashtableEntry e = find(key);
        if (e != null) {
            Object old = e.value;
            e.value = value;
            return old;
        }
        if (count >= threshold) {
            rehash();
            return put(key, value);
        }
        int hash = key.hashCode();
        int index = (hash * MULTIPLIER) >>> shift;
        table[index] = new HashtableEntry(hash, key, value, table[index]);
        count++;
        return null;
    }

    public synchronized Object remove(Object key) {
        int hash = key.hashCode();
        int index = (hash * MULTIPLIER) >>> shift;
        HashtableEntry previous = null;
        for (HashtableEntry e = table[index]; e != null; previous = e, e = e.next) {
            if (e.hash == hash && e.key.equals(key)) {
                if (previous == null) {
                    table[index] = e.next;
                } else {
                    previous.next = e.next;
                }
                count--;
                return e.value;
            }
        }
        return null;
    }

    public synchronized void clear() {
        HashtableEntry[] tab = table;
        for (int i = tab.length - 1; i >= 0; i--) {
            tab[i] = null;
        }
        count = 0;
    }

    public synchronized String toString() {
        StringBuffer b = new StringBuffer();
        b.append('{');
        boolean first = true;
        HashtableEntry[] tab = table;
        for (int i = 0; i < tab.length; i++) {
            for (HashtableEntry e = tab[i]; e != null; e = e.next) {
                if (!first) {
                    b.append(", ");
                }
                first = false;
                b.append(String.valueOf(e.key)).append('=').append(String.valueOf(e.value));
            }
        }
        return b.append('}').toString();
    }

    // The entry whose stored key's equals accepts key; NullPointerException for a null key.
    private HashtableEntry find(Object key) {
        int hash = key.hashCode();
        for (HashtableEntry e = table[(hash * MULTIPLIER) >>> shift]; e != null; e = e.next) {
            if (e.hash == hash && e.key.equals(key)) {
                return e;
            }
        }
        return null;
    }
}
