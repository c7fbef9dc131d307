package zarn.nopkg;

/**
 * A listener of the call dispatcher, registered under an int event id. Both operations
 * run on the dispatcher thread, one event at a time.
 */
public interface EventListener {
    // A plain event: id is the registration's key, sender the task active when the event
    // was posted (null for upcall events).
    void onEvent(int id, int arg, Object payload, Object sender);

    // A call: the listener answers through CallEvent.reply or CallEvent.replyException, now
    // or later.
    void onCall(CallEvent event);
}
