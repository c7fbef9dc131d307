import zarn.nopkg.CallDispatcher;
import zarn.nopkg.CallEvent;
import zarn.nopkg.EventListener;
import zarn.nopkg.EventRegistration;
import zarn.nopkg.EventRegistry;
import zarn.nopkg.EventRegistryCursor;
import zarn.nopkg.MainTask;

/**
 * The event registry: table growth, one copy of the payload per registration, calls to
 * the head of the chain with their replies and exceptions, unregistration per task and
 * cursors invalidated by changes. Prints one line per case.
 */
public class EventRegistryTest {
    static final int SHARED_ID = 4242;
    static final int LONELY_ID = 777;

    // Records the payloads it receives; answers calls with 7 or by throwing.
    static class Recorder implements EventListener {
        final String name;
        Object lastPayload;
        int events;
        // 1: onCall throws IllegalStateException; 2: an exception that cannot be copied.
        int throwOnCall;

        Recorder(String name) {
            this.name = name;
        }

        public void onEvent(int id, int arg, Object payload, Object sender) {
            events++;
            lastPayload = payload;
        }

        public void onCall(CallEvent event) {
            System.out.println("call " + event.getCallId() + " reached " + name);
            if (throwOnCall == 1) {
                throw new IllegalStateException("listener " + name + " failed");
            }
            if (throwOnCall == 2) {
                throw new Uncopyable();
            }
            event.reply(7);
        }
    }

    // Its StringBuffer field may not be copied for the caller.
    static class Uncopyable extends RuntimeException {
        StringBuffer state = new StringBuffer("mutable");
    }

    public static void main(String[] args) {
        growth();
        delivery();
        unregistration();
        System.exit(0);
    }

    // The 80th registration grows the table from 16 to 64 buckets, the 320th to 256.
    static void growth() {
        int before = 0;
        for (int i = 1; i <= 320; i++) {
            before = EventRegistry.table() == null ? 0 : EventRegistry.table().length;
            EventRegistry.register(100000 + i, -1);
            int after = EventRegistry.table().length;
            if (after != before) {
                System.out.println("registration " + i + ": " + before + " -> " + after + " buckets");
            }
        }
        EventRegistryCursor all = new EventRegistryCursor(-1, -1, null);
        int found = 0;
        for (EventRegistration r = all.next(); r != null; r = all.next()) {
            if (r.id > 100000 && r.bucket == (r.id & EventRegistry.mask())) {
                found++;
            }
        }
        System.out.println("after rehashing " + found + " registrations sit in their buckets");
    }

    static void delivery() {
        Recorder first = new Recorder("first");
        Recorder second = new Recorder("second");
        CallDispatcher.addListener(SHARED_ID, first);
        CallDispatcher.addListener(SHARED_ID, second);
        CallDispatcher.setThreadPriority(10);

        System.out.println("post to an id without listeners: " + CallDispatcher.post(LONELY_ID, 0, null));
        int[] payload = new int[] {5};
        System.out.println("post to the shared id: " + CallDispatcher.post(SHARED_ID, 1, payload));
        // The call waits for the dispatcher thread, which handles the events in order first.
        int reply = CallDispatcher.callAndWait(SHARED_ID, 2, null, -1);
        System.out.println("reply " + reply);
        System.out.println("events seen: " + first.events + " and " + second.events);
        int[] a = (int[]) first.lastPayload;
        int[] b = (int[]) second.lastPayload;
        System.out.println("distinct copies: " + (a != b && a != payload && b != payload) + ", values " + a[0] + " "
                + b[0]);

        second.throwOnCall = 1;
        try {
            CallDispatcher.callAndWait(SHARED_ID, 3, null, -1);
            System.out.println("no exception");
        } catch (IllegalStateException e) {
            System.out.println("caller caught " + e.getMessage());
        }
        System.out.println("callAndWaitOrZero: " + CallDispatcher.callAndWaitOrZero(SHARED_ID, 4, null, -1));
        // An exception that cannot be copied back still ends the caller's wait.
        second.throwOnCall = 2;
        try {
            CallDispatcher.callAndWait(SHARED_ID, 7, null, -1);
            System.out.println("no exception");
        } catch (Error e) {
            System.out.println("caller caught " + e.getMessage());
        }
        second.throwOnCall = 0;
        try {
            CallDispatcher.callAndWait(LONELY_ID, 5, null, -1);
        } catch (Error e) {
            System.out.println(e.getMessage());
        }
        System.out.println("callAndWaitOrZero without listener: " + CallDispatcher.callAndWaitOrZero(LONELY_ID, 6, null, 9));
    }

    static void unregistration() {
        EventRegistration foreign = EventRegistry.register(LONELY_ID, -1);
        // A registration no task owns stands for one of another task.
        foreign.owner = null;
        System.out.println("active task: " + (MainTask.getActive() != null));
        System.out.println("unregister another task's id: " + EventRegistry.unregister(LONELY_ID));
        EventRegistry.register(LONELY_ID, 55);
        System.out.println("unregister own id: " + EventRegistry.unregister(LONELY_ID));

        EventRegistryCursor cursor = new EventRegistryCursor(SHARED_ID, -1, null);
        System.out.println("cursor finds a registration: " + (cursor.next() != null));
        EventRegistry.register(SHARED_ID + 1, -1);
        System.out.println("after a change the cursor answers " + cursor.next());
        cursor.restart();
        int n = 0;
        while (cursor.next() != null) {
            n++;
        }
        System.out.println("restarted, it finds " + n + " registrations of the shared id");
    }
}
