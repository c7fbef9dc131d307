package zarn.nopkg;

/**
 * The kernel's table of listener registrations, keyed by int event id: a hash table of
 * doubly linked bucket chains whose length is a power of two, grown to four times its
 * length once the registrations average 5 per bucket. Posting to an id queues one
 * CallEvent, with its own deep copy of the payload, for every registration of the id;
 * a call goes to the first registration of its id only and carries the caller's reply
 * slot. Upcall events drained from the native queues between slices enter through
 * postUpcall.
 */
public final class EventRegistry {
    static EventRegistration[] table;
    static int mask;
    static int count;
    // Raised by every registration and every removal; cursors compare it.
    static int changeCounter;

    // The only kind of registration: a listener of the call dispatcher.
    public static final int KIND_LISTENER = 1;

    private static final int INITIAL_BUCKETS = 16;
    private static final int AVERAGE_CHAIN_LIMIT = 5;
    // The call dispatcher's ring doubles up to this length; it holds one event fewer.
    static final int LARGEST_RING = 2048;

    // The answers of postUpcall.
    public static final int UPCALL_DELIVERED = 0;
    public static final int UPCALL_NO_ROOM = 1;
    public static final int UPCALL_FAILED = 2;

    // MainTask.state of a task that has ended.
    private static final int TASK_ENDED = 4;

    private EventRegistry() {
    }

    // A new listener registration of the id, linked into the table.
    public static EventRegistration register(int id, int listenerIndex) {
        return new EventRegistration(id, id, listenerIndex, KIND_LISTENER);
    }

    // Unlinks the first listener registration of the id owned by the active task; answers
    // its listener index, or -1 when none matched.
    public static int unregister(int id) {
        EventRegistration r = new EventRegistryCursor(id, KIND_LISTENER, MainTask.getActive()).next();
        if (r == null) {
            return -1;
        }
        unlink(r);
        return r.listenerIndex;
    }

    // Unlinks every registration the task owns.
    public static void unregisterAllOf(MainTask task) {
        if (task == null) {
            return;
        }
        EventRegistryCursor cursor = new EventRegistryCursor(-1, -1, task);
        for (EventRegistration r = cursor.next(); r != null; r = cursor.next()) {
            unlink(r);
            cursor.restart();
        }
    }

    static void unlink(EventRegistration r) {
        changeCounter++;
        if (r.previous == null) {
            table[r.bucket] = r.next;
        } else {
            r.previous.next = r.next;
        }
        if (r.next != null) {
            r.next.previous = r.previous;
        }
        r.previous = null;
        r.next = null;
        count--;
    }

    // Run by every new registration after the count was raised, before it is linked.
    static void growTable() {
        EventRegistration[] old = table;
        if (old == null) {
            table = new EventRegistration[INITIAL_BUCKETS];
            mask = INITIAL_BUCKETS - 1;
            return;
        }
        int n = old.length;
        if (count / n < AVERAGE_CHAIN_LIMIT) {
            return;
        }
        int c = 4 * n;
        while (c < count) {
            c *= 2;
        }
        EventRegistration[] grown = new EventRegistration[c / 2];
        mask = grown.length - 1;
        for (int b = 0; b < n; b++) {
            EventRegistration r = old[b];
            while (r != null) {
                EventRegistration following = r.next;
                r.bucket = r.id & mask;
                r.previous = null;
                r.next = grown[r.bucket];
                if (r.next != null) {
                    r.next.previous = r;
                }
                grown[r.bucket] = r;
                r = following;
            }
        }
        table = grown;
    }

    // Links the registration at the head of its bucket's chain.
    static void pushHead(EventRegistration r) {
        EventRegistration head = table[r.bucket];
        r.previous = null;
        r.next = head;
        if (head != null) {
            head.previous = r;
        }
        table[r.bucket] = r;
    }

    // Queues an event for every registration of the id, each with its own copy of the
    // payload made for the registration's owner; true when at least one was queued.
    public static boolean postToAll(int id, int arg, Object payload) {
        EventRegistration[] t = table;
        if (t == null) {
            return false;
        }
        boolean queued = false;
        for (EventRegistration r = t[id & mask]; r != null; r = r.next) {
            if (r.key != id) {
                continue;
            }
            CallEvent event = new CallEvent(r, arg, Kernel.deepCopy(payload, r.owner), -1);
            if (queueEvent(r, event)) {
                queued = true;
            }
        }
        return queued;
    }

    // An upcall event drained by the host between slices (the target is not used):
    // UPCALL_DELIVERED once it is queued for every registration of its code (or there is
    // none); UPCALL_NO_ROOM, queuing nothing, while the dispatcher's ring cannot take an
    // event for each of them, so the event waits in its native queue for a later slice;
    // UPCALL_FAILED when the posting threw, and the event is dropped. Nothing is thrown to
    // the host.
    public static int postUpcall(int target, int code, int param, Object payload) {
        try {
            int wanted = registrationsOf(code);
            if (wanted < LARGEST_RING && CallDispatcher.getInstance().pendingEvents() + wanted >= LARGEST_RING) {
                return UPCALL_NO_ROOM;
            }
            postToAll(code, param, payload);
            return UPCALL_DELIVERED;
        } catch (Throwable t) {
            return UPCALL_FAILED;
        }
    }

    private static int registrationsOf(int id) {
        EventRegistration[] t = table;
        int n = 0;
        if (t != null) {
            for (EventRegistration r = t[id & mask]; r != null; r = r.next) {
                if (r.key == id) {
                    n++;
                }
            }
        }
        return n;
    }

    // Queues a call for the first registration of the id only; false when there is none.
    public static boolean postCall(int id, int arg, Object payload, int replySlot) {
        EventRegistration[] t = table;
        if (t == null) {
            return false;
        }
        for (EventRegistration r = t[id & mask]; r != null; r = r.next) {
            if (r.key == id) {
                return queueEvent(r, new CallEvent(r, arg, Kernel.deepCopy(payload, r.owner), replySlot));
            }
        }
        return false;
    }

    // A call's reply; dropped when the calling task has ended.
    public static void replyToCall(MainTask sender, int slot, int value) {
        if (sender.state < TASK_ENDED) {
            CallDispatcher.completeCall(slot, value, null);
        }
    }

    // A call's exception, copied for the calling task; dropped when that task has ended.
    public static void replyExceptionToCall(MainTask sender, int slot, Throwable t) {
        if (sender.state < TASK_ENDED) {
            Throwable copy = (Throwable) Kernel.deepCopy(t, sender);
            CallDispatcher.completeCall(slot, 0, copy);
        }
    }

    public static int changeCount() {
        return changeCounter;
    }

    public static EventRegistration[] table() {
        return table;
    }

    public static int mask() {
        return mask;
    }

    // Queues the event in the call dispatcher's ring, doubling the ring when it is full;
    // java.lang.Error once more than LARGEST_RING - 1 events would wait.
    public static boolean queueEvent(EventRegistration registration, CallEvent event) {
        int needed = enqueue(event, null);
        if (needed == 0) {
            return true;
        }
        if (needed > LARGEST_RING) {
            throw new Error();
        }
        return enqueue(event, new CallEvent[needed]) == 0;
    }

    // Stores the event in the dispatcher's ring (first moving the pending events into the
    // larger ring when one is given): 0 when stored, else the ring length needed. The
    // write index is advanced before the waiting flag is read, and the dispatcher sets the
    // flag before it looks at the index, so an event never waits for a sleeping reader.
    public static int enqueue(CallEvent event, CallEvent[] larger) {
        CallDispatcher d = CallDispatcher.getInstance();
        CallEvent[] ring = d.ring;
        if (larger != null) {
            int n = ring.length;
            if (d.read <= d.write) {
                for (int i = d.read; i < d.write; i++) {
                    larger[i] = ring[i];
                }
            } else {
                for (int i = d.read; i < n; i++) {
                    larger[i] = ring[i];
                }
                for (int i = 0; i < d.write; i++) {
                    larger[n + i] = ring[i];
                }
                d.write += n;
            }
            d.ring = larger;
            ring = larger;
        }
        int at = d.write;
        int next = (at + 1) & (ring.length - 1);
        if (next == d.read) {
            return 2 * ring.length;
        }
        ring[at] = event;
        d.write = next;
        if (d.waiting) {
            Signal.signal(d.signal);
        }
        return 0;
    }
}
