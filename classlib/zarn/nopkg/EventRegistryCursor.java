package zarn.nopkg;

/**
 * A walk over the registrations of the event registry that match an id (-1: any), a
 * kind (-1: any) and an owner (null: any). Any registration or removal after restart
 * ends the walk: next then answers null instead of following a changed chain.
 */
public final class EventRegistryCursor {
    public EventRegistration current;
    public MainTask ownerFilter;
    public int idFilter;
    // -1 when exhausted.
    public int bucket;
    public int changeCountSnapshot;
    public int kindFilter;
    public boolean allBuckets;

    public EventRegistryCursor(int id, int kind, MainTask owner) {
        reset(id, kind, owner);
    }

    public void reset(int id, int kind, MainTask owner) {
        idFilter = id;
        kindFilter = kind;
        ownerFilter = owner;
        restart();
    }

    public void restart() {
        changeCountSnapshot = EventRegistry.changeCount();
        current = null;
        allBuckets = idFilter == -1;
        if (EventRegistry.table() == null) {
            bucket = -1;
        } else {
            bucket = allBuckets ? 0 : idFilter & EventRegistry.mask();
        }
    }

    public EventRegistration next() {
        if (bucket < 0 || changeCountSnapshot != EventRegistry.changeCount()) {
            return null;
        }
        EventRegistration[] table = EventRegistry.table();
        for (;;) {
            EventRegistration r = current == null ? table[bucket] : current.next;
            while (r != null && !matches(r)) {
                r = r.next;
            }
            if (r != null) {
                current = r;
                return r;
            }
            current = null;
            if (!allBuckets || ++bucket >= table.length) {
                bucket = -1;
                return null;
            }
        }
    }

    private boolean matches(EventRegistration r) {
        return (ownerFilter == null || r.owner == ownerFilter) && (kindFilter == -1 || r.kind == kindFilter)
                && (idFilter == -1 || r.id == idFilter);
    }
}
