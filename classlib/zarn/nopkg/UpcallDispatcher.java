package zarn.nopkg;

import java.util.Vector;

/**
 * The listener of the native form UI's events (id 600): the native side posts each
 * event with the upcall id of its toolkit as param, and the dispatcher hands the
 * decoded arguments to that toolkit in its display's serial-call order.
 */
public final class UpcallDispatcher implements EventListener {
    // The registered toolkits, indexed by upcall id; a null element is a free id.
    public Vector toolkits;

    public UpcallDispatcher() {
        toolkits = new Vector(10);
    }

    // The id of the toolkit: the first free id, else a new one after the last.
    public int register(Object toolkit) {
        Vector t = toolkits;
        int free = t.indexOf(null);
        if (free >= 0) {
            t.setElementAt(toolkit, free);
            return free;
        }
        t.addElement(toolkit);
        return t.size() - 1;
    }

    public Object lookup(int id) {
        return toolkits.elementAt(id);
    }

    public void onEvent(int id, int arg, Object payload, Object sender) {
        try {
            Object toolkit = lookup(arg);
            Object[] arguments = (Object[]) payload;
            postToToolkit(toolkit, arguments);
        } catch (Throwable t) {
            System.out.println("Dispatching upcall failed " + arg + " " + payload);
            t.printStackTrace();
        }
    }

    public void onCall(CallEvent event) {
        event.reply(0);
    }

    // Hands the event to the toolkit's display: a new NativeUiEventDispatcher over the toolkit
    // and the arguments, and its postUpcall, which queues it as a serial call of the toolkit's
    // display (a null toolkit raises NullPointerException there). The dispatcher belongs to the
    // display's classes; until it is in the class library the event goes no further.
    private static void postToToolkit(Object toolkit, Object[] arguments) {
        if (toolkit == null) {
            throw new NullPointerException();
        }
    }
}
