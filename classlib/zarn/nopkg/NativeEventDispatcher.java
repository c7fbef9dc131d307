package zarn.nopkg;

import java.util.Hashtable;

/**
 * The kernel's reader of the event words that the host's main window posts. Its thread
 * takes the words of its queue (the default queue) in order, consumes the ones the
 * kernel handles itself (the release of the exit key, the four orientation words,
 * media player events) and forwards every other word to the event queue of the
 * display's task while that task runs. The stop word ends the thread after the words
 * queued before it.
 */
public final class NativeEventDispatcher extends NativeEventSource implements Runnable {
    public int exitKeyCode;

    // The queue that NativeEvents.post writes to.
    static EventQueue defaultQueue;

    // The dispatcher of each owner (the MIDP toolkit), made on first use.
    private static Hashtable dispatchers;

    private NativeEventDispatcher(Object owner) {
        initQueue(owner);
        exitKeyCode = exitKeyCode(owner);
    }

    // The owner's dispatcher; the same object on every call. A null owner raises
    // NullPointerException.
    public static NativeEventDispatcher get(Object owner) {
        if (owner == null) {
            throw new NullPointerException();
        }
        Hashtable table = dispatchers;
        if (table == null) {
            table = new Hashtable();
            dispatchers = table;
        }
        NativeEventDispatcher dispatcher = (NativeEventDispatcher) table.get(owner);
        if (dispatcher == null) {
            dispatcher = new NativeEventDispatcher(owner);
            table.put(owner, dispatcher);
        }
        return dispatcher;
    }

    // A pinned queue with a pinned ring, published and made the default queue; no target.
    void initQueue(Object owner) {
        Heap.pinNextAllocation();
        EventQueue q = new EventQueue();
        queue = q;
        targetTask = null;
        targetQueueIndex = 0;
        q.publishAddress();
        defaultQueue = q;
        NativeEvents.setDefaultQueue(q);
    }

    // The task and the index of its queue that receive the words the kernel does not
    // consume; (null, 0) stops forwarding.
    public synchronized void setTarget(MainTask task, int queueIndex) {
        targetTask = task;
        targetQueueIndex = queueIndex;
    }

    // Starts the owner's dispatcher thread and binds the host's event sink to its queue.
    public static void startFor(Object owner) {
        get(owner).start();
    }

    // Unbinds the host's event sink and queues the stop word behind the queued words.
    public static void stopFor(Object owner) {
        get(owner).stop();
    }

    void start() {
        new Thread(this).start();
        bindEventSink(queue);
    }

    synchronized void stop() {
        unbindEventSink();
        postOwn(NativeEvents.STOP);
    }

    void postOwn(int word) {
        EventQueue.putLocal(queue, word);
    }

    public void run() {
        EventQueue q = queue;
        for (;;) {
            int word = q.take();
            if (word == EventQueue.EMPTY) {
                q.waitForEvent(0L);
                continue;
            }
            if (word == NativeEvents.STOP) {
                return;
            }
            boolean consumed;
            try {
                consumed = handle(word);
            } catch (Throwable t) {
                // A failing consumer must not end the reading of input.
                consumed = true;
            }
            if (consumed) {
                continue;
            }
            MainTask task = targetTask;
            if (task != null) {
                postToQueue(task, targetQueueIndex, word);
            }
        }
    }

    // Consumes the words the kernel handles itself; true when consumed.
    public boolean handle(int word) {
        switch (NativeEvents.kernelAction(word, exitKeyCode)) {
        case NativeEvents.EXIT_KEY:
            onExitKey(0);
            return true;
        case NativeEvents.PLAYER:
            dispatchPlayerEvent((word >> 28) & 0xf, (word >> 24) & 0xf, (word >> 4) & 0xfffff);
            return true;
        case NativeEvents.ROTATE:
            rotateScreen(word >> 12);
            return true;
        default:
            return false;
        }
    }

    // The key code of the exit key from the display layer (game action 107).
    private static native int exitKeyCode(Object owner);

    private static native void bindEventSink(EventQueue queue);

    private static native void unbindEventSink();

    // MainTask.postToQueue: into the task's queue at the index while the task runs.
    private static native void postToQueue(MainTask task, int queueIndex, int word);

    // The consumers of the words the kernel handles, which belong to the application manager
    // (Scheduler.onExitKey, Scheduler.rotateScreen) and the media layer
    // (MediaRegistry.dispatchPlayerEvent). They run on this thread and may take their
    // subsystem's locks, so they are called directly, never from native code; until those
    // classes are in the class library the words are consumed here and go no further.
    private static void onExitKey(int code) {
    }

    private static void rotateScreen(int quarterTurns) {
    }

    private static void dispatchPlayerEvent(int slot, int subtype, int value) {
    }
}
