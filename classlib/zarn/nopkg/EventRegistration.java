package zarn.nopkg;

/**
 * One listener registration of the event registry, linked at the head of the bucket
 * chain of its id.
 */
public final class EventRegistration {
    public int id;
    // id & mask when linked (kept up to date by rehashing).
    public int bucket;
    // The id matched when posting and reported to listeners.
    public int key;
    // 1: a listener of the call dispatcher.
    public int kind;
    // The task active when the registration was made, or null.
    public MainTask owner;
    // The listener's slot in the call dispatcher.
    public int listenerIndex;
    public EventRegistration previous;
    public EventRegistration next;

    EventRegistration(int id, int key, int listenerIndex, int kind) {
        this.id = id;
        this.key = key;
        this.listenerIndex = listenerIndex;
        this.kind = kind;
        EventRegistry.count++;
        boolean grown = false;
        try {
            EventRegistry.growTable();
            grown = true;
        } finally {
            if (!grown) {
                EventRegistry.count--;
            }
        }
        owner = MainTask.getActive();
        bucket = id & EventRegistry.mask;
        EventRegistry.pushHead(this);
        EventRegistry.changeCounter++;
    }
}
