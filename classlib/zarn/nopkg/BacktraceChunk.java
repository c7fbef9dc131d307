package zarn.nopkg;

/** Four code addresses of a Throwable's backtrace, recorded when the Throwable is allocated; 0 ends it. */
public final class BacktraceChunk implements Copyable {
    public BacktraceChunk next;
    public int entry0;
    public int entry1;
    public int entry2;
    public int entry3;
}
