import java.util.Vector;
import zarn.nopkg.CallDispatcher;
import zarn.nopkg.CallEvent;
import zarn.nopkg.EventListener;
import zarn.nopkg.EventRegistry;

/**
 * Upcall events as the host hands them to the registry between slices: each registration
 * gets its own copy of the decoded payload; an event the call dispatcher's ring cannot take
 * is refused (it stays in its native queue) instead of throwing, and one whose payload
 * cannot be copied is reported as failed (the host drops it). The ring holds 2047 events;
 * the 2048th posting raises Error.
 */
public class UpcallPostTest {
    static final int ID = 6100;
    static final int FILLER = 6101;
    static final int SYNC = 6102;

    static class Recorder implements EventListener {
        final String name;
        final Vector seen = new Vector();
        Object lastPayload;

        Recorder(String name) {
            this.name = name;
        }

        public void onEvent(int id, int arg, Object payload, Object sender) {
            seen.addElement(name + " " + id + "/" + arg + ":" + describe(payload));
            lastPayload = payload;
        }

        public void onCall(CallEvent event) {
            event.reply(seen.size());
        }
    }

    static String describe(Object o) {
        if (o == null) {
            return "null";
        }
        if (o instanceof int[]) {
            int[] a = (int[]) o;
            StringBuffer b = new StringBuffer("int[");
            for (int i = 0; i < a.length; i++) {
                b.append(i == 0 ? "" : ",").append(a[i]);
            }
            return b.append(']').toString();
        }
        if (o instanceof Object[]) {
            Object[] a = (Object[]) o;
            StringBuffer b = new StringBuffer("[");
            for (int i = 0; i < a.length; i++) {
                b.append(i == 0 ? "" : ",").append(describe(a[i]));
            }
            return b.append(']').toString();
        }
        return "\"" + o + "\"";
    }

    static int pending(CallDispatcher d) {
        return (d.write - d.read) & (d.ring.length - 1);
    }

    public static void main(String[] args) throws InterruptedException {
        CallDispatcher d = CallDispatcher.getInstance();
        Recorder a = new Recorder("a");
        Recorder b = new Recorder("b");
        Recorder filler = new Recorder("filler");
        CallDispatcher.addListener(ID, a);
        CallDispatcher.addListener(ID, b);
        CallDispatcher.addListener(FILLER, filler);
        CallDispatcher.addListener(SYNC, new Recorder("sync"));

        System.out.println("no registration: " + EventRegistry.postUpcall(-1, 6199, 0, null));
        Object[] payload = new Object[] {new int[] {20}, new StringBuffer("o").append('k').toString()};
        System.out.println("two registrations: " + EventRegistry.postUpcall(-1, ID, 7, payload));
        System.out.println("a payload that cannot be copied: "
                + EventRegistry.postUpcall(-1, ID, 8, new Object[] {new int[1], new StringBuffer("x")}));

        int n = 0;
        while (pending(d) < 2046) {
            CallDispatcher.post(FILLER, n++, null);
        }
        System.out.println("2046 events waiting in a ring of " + d.ring.length);
        System.out.println("no room for two: " + EventRegistry.postUpcall(-1, ID, 9, null));
        System.out.println("room for one: " + EventRegistry.postUpcall(-1, FILLER, n++, null) + ", waiting "
                + pending(d));
        try {
            CallDispatcher.post(FILLER, n, null);
            System.out.println("the 2048th event was queued");
        } catch (Error e) {
            System.out.println("the 2048th event raises " + e.getClass().getName() + ", waiting " + pending(d));
        }

        CallDispatcher.setThreadPriority(10);
        while (pending(d) > 0) {
            Thread.sleep(20);
        }
        System.out.println("later: " + EventRegistry.postUpcall(-1, ID, 9, new int[] {1, 2}));
        CallDispatcher.callAndWait(SYNC, 0, null, -1);
        System.out.println("filler events delivered: " + filler.seen.size());
        for (int i = 0; i < a.seen.size(); i++) {
            System.out.println(a.seen.elementAt(i));
        }
        for (int i = 0; i < b.seen.size(); i++) {
            System.out.println(b.seen.elementAt(i));
        }
        System.out.println("distinct copies: " + (a.lastPayload != b.lastPayload));
        System.exit(0);
    }
}
