package zarn.nopkg;

/**
 * The kernel's listener table and the thread that delivers events to listeners, one at
 * a time in the order they were queued. Events wait in a ring of a power-of-two length
 * (16 at first, doubled when full up to 2048, holding one event fewer). A call is an
 * event whose sender waits for an int reply: its reply slot carries the listener's
 * answer, or an exception, back to the waiting thread.
 */
public final class CallDispatcher implements Runnable {
    public EventListener[] listeners;
    // Parallel to listeners: the registration made for each slot.
    public EventRegistration[] registrations;
    public int listenerCount;
    public CallEvent[] ring;
    public int write;
    public int read;
    // The dispatcher thread's own signal, taken when the thread starts.
    public Signal signal;
    // Set while the dispatcher thread waits for an event.
    public boolean waiting;
    public Thread thread;

    private static CallDispatcher instance;

    // The reply slots: the signal of the thread waiting in each (null marks a free slot),
    // the throwable it is to throw, and whether the reply has arrived.
    private static Signal[] replySignals;
    private static Object[] replyResults;
    private static boolean[] replyDone;
    private static int slotsInUse;

    // The foreground display's hook for two-int events, or null.
    private static Object amsHandler;

    private static final int INITIAL_RING = 16;
    private static final int INITIAL_LISTENER_SLOTS = 16;
    private static final int INITIAL_REPLY_SLOTS = 8;

    private CallDispatcher() {
        ring = new CallEvent[INITIAL_RING];
    }

    public static CallDispatcher getInstance() {
        CallDispatcher d = instance;
        if (d == null) {
            d = new CallDispatcher();
            instance = d;
        }
        return d;
    }

    // Registers the listener under the id in the first free slot (both slot arrays double
    // when every slot is taken).
    public static void addListener(int id, EventListener listener) {
        CallDispatcher d = getInstance();
        if (d.listeners == null) {
            d.listeners = new EventListener[INITIAL_LISTENER_SLOTS];
            d.registrations = new EventRegistration[INITIAL_LISTENER_SLOTS];
        }
        int slot = 0;
        while (slot < d.listeners.length && d.listeners[slot] != null) {
            slot++;
        }
        if (slot == d.listeners.length) {
            EventListener[] listeners = new EventListener[2 * slot];
            EventRegistration[] registrations = new EventRegistration[2 * slot];
            System.arraycopy(d.listeners, 0, listeners, 0, slot);
            System.arraycopy(d.registrations, 0, registrations, 0, slot);
            d.listeners = listeners;
            d.registrations = registrations;
        }
        d.listeners[slot] = listener;
        d.registrations[slot] = EventRegistry.register(id, slot);
        d.listenerCount++;
    }

    // Removes the active task's first registration of the id; its slot becomes free.
    public static void removeListener(int id) {
        int slot = EventRegistry.unregister(id);
        if (slot >= 0) {
            CallDispatcher d = getInstance();
            d.listeners[slot] = null;
            d.listenerCount--;
        }
    }

    // Starts the dispatcher thread when it has not been started, and sets its priority.
    public static void setThreadPriority(int priority) {
        ensureThread().setPriority(priority);
    }

    private static Thread ensureThread() {
        CallDispatcher d = getInstance();
        if (d.thread == null) {
            d.thread = new Thread(d);
            d.thread.start();
        }
        return d.thread;
    }

    public static boolean post(int id, int arg, Object payload) {
        return EventRegistry.postToAll(id, arg, payload);
    }

    // Queues a call and answers its reply slot. Without a registration of the id the slot
    // is freed again and java.lang.Error is thrown.
    public static int call(int id, int arg, Object payload, int initial) {
        int slot = allocateReplySlot(initial);
        boolean posted = false;
        try {
            posted = EventRegistry.postCall(id, arg, payload, slot);
        } finally {
            if (!posted) {
                freeReplySlot(slot);
            }
        }
        if (!posted) {
            throw new Error("Call event not delivered (source id: " + slot + ", target id: " + id
                    + "). No listener?");
        }
        return slot;
    }

    public static int callAndWait(int id, int arg, Object payload, int initial) {
        return awaitIntReply(call(id, arg, payload, initial));
    }

    public static int callAndWaitOrZero(int id, int arg, Object payload, int initial) {
        try {
            return callAndWait(id, arg, payload, initial);
        } catch (Throwable t) {
            return 0;
        }
    }

    // The lowest free reply slot (all three arrays double when every slot is in use),
    // taken by the calling thread with the initial result.
    static int allocateReplySlot(int initial) {
        if (replySignals == null) {
            replySignals = new Signal[INITIAL_REPLY_SLOTS];
            replyResults = new Object[INITIAL_REPLY_SLOTS];
            replyDone = new boolean[INITIAL_REPLY_SLOTS];
        }
        int slot;
        int n = replySignals.length;
        if (slotsInUse == n) {
            Signal[] signals = new Signal[2 * n];
            Object[] results = new Object[2 * n];
            boolean[] done = new boolean[2 * n];
            System.arraycopy(replySignals, 0, signals, 0, n);
            System.arraycopy(replyResults, 0, results, 0, n);
            System.arraycopy(replyDone, 0, done, 0, n);
            replySignals = signals;
            replyResults = results;
            replyDone = done;
            slot = n;
        } else {
            slot = 0;
            while (replySignals[slot] != null) {
                slot++;
            }
        }
        Signal s = currentSignal();
        s.result = initial;
        replySignals[slot] = s;
        replyResults[slot] = null;
        replyDone[slot] = false;
        slotsInUse++;
        return slot;
    }

    private static void freeReplySlot(int slot) {
        replySignals[slot] = null;
        replyResults[slot] = null;
        replyDone[slot] = false;
        slotsInUse--;
    }

    // The reply of a call; nothing when the slot is free. A slot outside the arrays (a
    // reply to a plain event, slot -1) raises ArrayIndexOutOfBoundsException.
    static void completeCall(int slot, int value, Throwable t) {
        if (replySignals == null || slot < 0 || slot >= replySignals.length) {
            throw new ArrayIndexOutOfBoundsException();
        }
        Signal s = replySignals[slot];
        if (s == null) {
            return;
        }
        replyDone[slot] = true;
        replyResults[slot] = t;
        Signal.signalWithValue(s, value);
    }

    // Waits until the reply has arrived, frees the slot, and throws the reply's throwable
    // or answers the signal whose result holds the int reply.
    static Signal awaitReply(int slot) {
        Signal s = replySignals[slot];
        while (!replyDone[slot]) {
            Signal.waitFor(s, 0L);
        }
        Object result = replyResults[slot];
        freeReplySlot(slot);
        if (result instanceof Throwable) {
            rethrow((Throwable) result);
        }
        return s;
    }

    static int awaitIntReply(int slot) {
        return awaitReply(slot).result;
    }

    // Events waiting in the ring.
    int pendingEvents() {
        return (write - read) & (ring.length - 1);
    }

    // The next event, or null when the thread was woken for nothing.
    CallEvent take() {
        waiting = true;
        if (read == write) {
            Signal.waitFor(signal, 0L);
        }
        waiting = false;
        if (read == write) {
            return null;
        }
        CallEvent event = ring[read];
        ring[read] = null;
        read = (read + 1) & (ring.length - 1);
        return event;
    }

    public void run() {
        signal = currentSignal();
        for (;;) {
            CallEvent event = take();
            if (event == null) {
                continue;
            }
            EventRegistration registration = event.registration;
            int slot = registration.listenerIndex;
            EventRegistration[] slots = registrations;
            if (slots == null || slot < 0 || slot >= slots.length || slots[slot] != registration) {
                // The listener was removed and its slot reused, or the registration was not
                // made for a listener of this dispatcher.
                continue;
            }
            EventListener listener = listeners[slot];
            try {
                if (event.replyExpected) {
                    listener.onCall(event);
                } else {
                    listener.onEvent(registration.key, event.arg, event.payload, event.sender);
                }
            } catch (Throwable t) {
                if (event.replyExpected) {
                    replyFailure(event, t);
                }
            }
        }
    }

    // A call whose listener threw gets the throwable as its reply. When that reply fails
    // (the throwable cannot be copied for the caller), the caller gets the failure instead:
    // it never waits for a reply that cannot come.
    private static void replyFailure(CallEvent event, Throwable t) {
        try {
            event.replyException(t);
        } catch (Throwable failure) {
            try {
                completeCall(event.replySlot, 0, failure);
            } catch (Throwable ignored) {
            }
        }
    }

    public static void setAmsHandler(Object hook) {
        amsHandler = hook;
    }

    // The handler's handleEvent(a, b); nothing without a handler.
    public static void forwardToAms(int a, int b) {
        Object hook = amsHandler;
        if (hook != null) {
            handleEvent(hook, a, b);
        }
    }

    // The running thread's per-thread signal (its AsyncNativeState).
    private static native Signal currentSignal();

    private static native void handleEvent(Object hook, int a, int b);

    // Throws the throwable as it is (checked exceptions included).
    private static native void rethrow(Throwable t);
}
