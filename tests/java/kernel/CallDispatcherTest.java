import zarn.nopkg.CallDispatcher;
import zarn.nopkg.CallEvent;
import zarn.nopkg.EventListener;
import zarn.nopkg.UpcallDispatcher;

/**
 * The call dispatcher: its listener slots and event ring grow by doubling, events wait
 * in order until the thread starts, a removed listener's slot is reused, and concurrent
 * callers each get their own reply.
 */
public class CallDispatcherTest {
    static final int COUNTED_ID = 3000;
    static final int CALLED_ID = 3001;
    static final int CALLERS = 9;

    static class Counter implements EventListener {
        int events;
        int lastArg = -1;
        boolean inOrder = true;

        public void onEvent(int id, int arg, Object payload, Object sender) {
            if (arg != lastArg + 1) {
                inOrder = false;
            }
            lastArg = arg;
            events++;
        }

        public void onCall(CallEvent event) {
            event.reply(events);
        }
    }

    // Holds the calls until all callers wait, then answers them in the reverse order.
    static class Collector implements EventListener {
        CallEvent[] held = new CallEvent[CALLERS];
        int count;

        public void onEvent(int id, int arg, Object payload, Object sender) {
        }

        public void onCall(CallEvent event) {
            held[count++] = event;
            if (count == CALLERS) {
                for (int i = CALLERS - 1; i >= 0; i--) {
                    held[i].reply(held[i].arg * 10);
                }
            }
        }
    }

    static class Caller extends Thread {
        final int arg;
        int reply;

        Caller(int arg) {
            this.arg = arg;
        }

        public void run() {
            reply = CallDispatcher.callAndWait(CALLED_ID, arg, null, -1);
        }
    }

    static class Idle implements EventListener {
        public void onEvent(int id, int arg, Object payload, Object sender) {
        }

        public void onCall(CallEvent event) {
        }
    }

    public static void main(String[] args) throws InterruptedException {
        CallDispatcher d = CallDispatcher.getInstance();
        for (int i = 0; i < 17; i++) {
            CallDispatcher.addListener(10000 + i, new Idle());
            if (i == 15 || i == 16) {
                System.out.println((i + 1) + " listeners: " + d.listeners.length + " slots");
            }
        }
        CallDispatcher.removeListener(10003);
        CallDispatcher.addListener(10099, new Idle());
        System.out.println("the freed slot is reused: " + (d.registrations[3].id == 10099) + ", count "
                + d.listenerCount);

        Counter counter = new Counter();
        CallDispatcher.addListener(COUNTED_ID, counter);
        for (int i = 0; i < 16; i++) {
            CallDispatcher.post(COUNTED_ID, i, null);
            if (i == 14 || i == 15) {
                System.out.println((i + 1) + " events waiting: ring of " + d.ring.length);
            }
        }
        CallDispatcher.setThreadPriority(10);
        int seen = CallDispatcher.callAndWait(COUNTED_ID, 99, null, -1);
        System.out.println("events delivered before the call: " + seen + ", in order " + counter.inOrder);

        CallDispatcher.addListener(CALLED_ID, new Collector());
        Caller[] callers = new Caller[CALLERS];
        for (int i = 0; i < CALLERS; i++) {
            callers[i] = new Caller(i + 1);
            callers[i].start();
        }
        boolean own = true;
        for (int i = 0; i < CALLERS; i++) {
            callers[i].join();
            own = own && callers[i].reply == (i + 1) * 10;
        }
        System.out.println(CALLERS + " concurrent callers got their own replies: " + own);

        CallDispatcher.forwardToAms(1, 2);
        System.out.println("forwardToAms without a handler does nothing");

        UpcallDispatcher upcalls = new UpcallDispatcher();
        System.out.println("toolkit ids: " + upcalls.register("first") + " " + upcalls.register("second"));
        System.exit(0);
    }
}
