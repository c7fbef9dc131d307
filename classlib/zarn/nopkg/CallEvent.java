package zarn.nopkg;

/**
 * An event queued for one registration, with that registration's own copy of the
 * payload. A call carries the reply slot of its waiting caller.
 */
public final class CallEvent {
    // The task active when the event was made; null for upcall events.
    public MainTask sender;
    public int arg;
    public Object payload;
    public boolean replyExpected;
    public EventRegistration registration;
    // The caller's reply slot in the call dispatcher; -1 for a plain event.
    public int replySlot;

    CallEvent(EventRegistration registration, int arg, Object payload, int replySlot) {
        sender = MainTask.getActive();
        this.arg = arg;
        this.payload = payload;
        this.registration = registration;
        this.replySlot = replySlot;
        replyExpected = replySlot >= 0;
    }

    // The id under which the listener registered.
    public int getCallId() {
        return registration.key;
    }

    public void reply(int value) {
        EventRegistry.replyToCall(sender, replySlot, value);
    }

    public void replyException(Throwable t) {
        EventRegistry.replyExceptionToCall(sender, replySlot, t);
    }
}
