import zarn.nopkg.EventQueue;
import zarn.nopkg.MainTask;
import zarn.nopkg.NativeEventDispatcher;
import zarn.nopkg.NativeEvents;

/**
 * Event words: the builders' encodings through the default queue, the 255-word ring,
 * the words the native-event dispatcher consumes, the stop word, and the dispatcher's
 * thread forwarding to the display's queue.
 */
public class NativeEventTest {
    static String hex(int word) {
        return Integer.toHexString(word).toUpperCase();
    }

    static String describe(int w) {
        int kind = w & 0xf;
        if (kind <= NativeEvents.PEN_UP) {
            return hex(w) + " pen x " + (w >>> 19) + " y " + ((w >> 6) & 0x1fff);
        }
        return hex(w) + " kind " + kind + " value " + (w >> 4);
    }

    public static void main(String[] args) throws InterruptedException {
        Object owner = new Object();
        NativeEventDispatcher d = NativeEventDispatcher.get(owner);
        EventQueue q = d.queue;
        System.out.println("the dispatcher knows the exit key: " + d.exitKeyCode);

        NativeEvents.keyPressed(-11);
        NativeEvents.keyReleased(-11);
        NativeEvents.penMoved(8191, 8191);
        NativeEvents.penMoved(8192, 1);
        NativeEvents.typed(9, 1);
        NativeEvents.typed(12, 'a');
        for (int w = q.take(); w != EventQueue.EMPTY; w = q.take()) {
            System.out.println("word " + describe(w));
        }

        for (int i = 0; i < 256; i++) {
            EventQueue.putLocal(q, 1000 + i);
        }
        int n = 0;
        boolean inOrder = true;
        for (int w = q.take(); w != EventQueue.EMPTY; w = q.take()) {
            inOrder = inOrder && w == 1000 + n;
            n++;
        }
        System.out.println(n + " of 256 words kept, in order " + inOrder);

        int exit = d.exitKeyCode;
        int[] words = {(exit << 4) | 3, (exit << 4) | 4, (-10 << 4) | 4, 0x69, 0x1069, 0x4069, 0x59,
                (1 << 28) | (2 << 24) | (3 << 4) | 8, 12 | ('a' << 4)};
        for (int i = 0; i < words.length; i++) {
            System.out.println("word " + hex(words[i]) + (d.handle(words[i]) ? " consumed" : " forwarded"));
        }

        // The stop word ends the thread's loop after the words before it; later ones stay.
        EventQueue.putLocal(q, (exit << 4) | 4);
        EventQueue.putLocal(q, 0x69);
        EventQueue.putLocal(q, NativeEvents.STOP);
        EventQueue.putLocal(q, 0x59);
        d.run();
        System.out.println("after the stop word: " + hex(q.take()) + ", then empty " + q.isEmpty());

        threadForwardsToTheDisplay(d, owner);
        System.exit(0);
    }

    // The dispatcher's own thread: words the kernel does not consume reach the queue that the
    // display registered with the task; the stop word ends the thread after the words before it.
    static void threadForwardsToTheDisplay(NativeEventDispatcher d, Object owner) throws InterruptedException {
        EventQueue display = new EventQueue();
        int index = MainTask.registerEventQueue(display);
        d.setTarget(MainTask.getActive(), index);
        NativeEventDispatcher.startFor(owner);
        int exit = d.exitKeyCode;
        NativeEvents.keyPressed(exit);
        NativeEvents.keyReleased(exit);
        NativeEvents.post(0x1069);
        NativeEvents.post(0x4069);
        NativeEvents.typed(12, 'b');
        NativeEventDispatcher.stopFor(owner);
        EventQueue.putLocal(d.queue, 0x59);
        StringBuffer forwarded = new StringBuffer();
        for (int n = 0; n < 3;) {
            int w = display.take();
            if (w == EventQueue.EMPTY) {
                display.waitForEvent(0L);
                continue;
            }
            forwarded.append(' ').append(hex(w));
            n++;
        }
        System.out.println("forwarded to the display:" + forwarded);
        Thread.sleep(200);
        System.out.println("the thread ended at the stop word: " + hex(d.queue.take()) + " still queued, display empty "
                + display.isEmpty());
        d.setTarget(null, 0);
    }
}
