package zarn.nopkg;

/**
 * A ring of 256 event words on a Signal: at most 255 words wait, and a word put into
 * a full queue is dropped. Writers store a word and then publish it by advancing the
 * write index; the one reader takes words and advances the read index. Native code
 * (the host's UI thread) writes through the ring's raw address, so the ring of a queue
 * that cannot move is pinned as well. A put that makes the reader's next word
 * available sets the queue's signal, waking a reader in waitForEvent.
 */
public class EventQueue extends Signal {
    public int[] ring;
    // Raw address of ring element 0, for writers that store through it; 0 until published.
    public int ringAddress;
    public int write;
    public int read;

    public static final int RING_LENGTH = 256;
    // What take answers for an empty queue; never queued.
    public static final int EMPTY = -1;

    public EventQueue() {
        super();
        if (Heap.isImmovable(this)) {
            Heap.pinNextAllocation();
        }
        ring = new int[RING_LENGTH];
    }

    // Stores the raw address of ring element 0; answers the queue.
    public EventQueue publishAddress() {
        return publishAddressOf(this);
    }

    // Puts the word through the raw ring address; a null or full queue drops it. Takes no
    // lock that managed code could hold, so native code calls the same entry from any thread.
    public static native void put(EventQueue queue, int word);

    // The same, storing through the ring array (for queues whose ring may move).
    public static native void putLocal(EventQueue queue, int word);

    // The oldest word, or EMPTY.
    public int take() {
        return takeFrom(this);
    }

    public boolean isEmpty() {
        return isEmptyQueue(this);
    }

    // True at once when a word is queued; otherwise waits on the queue (timeout in
    // microseconds, 0 without limit) and answers whether it was signalled.
    public boolean waitForEvent(long timeout) {
        if (!isEmpty()) {
            return true;
        }
        return Signal.waitFor(this, timeout);
    }

    private static native EventQueue publishAddressOf(EventQueue queue);

    private static native int takeFrom(EventQueue queue);

    private static native boolean isEmptyQueue(EventQueue queue);
}
