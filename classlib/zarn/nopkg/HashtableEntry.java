package zarn.nopkg;

/** One key of a java.util.Hashtable, chained with the other entries of its bucket. */
public final class HashtableEntry implements Copyable {
    public int hash;
    public Object key;
    public Object value;
    public HashtableEntry next;

    public HashtableEntry(int hash, Object key, Object value, HashtableEntry next) {
        this.hash = hash;
        this.key = key;
        this.value = value;
        this.next = next;
    }
}
