package java.lang.ref;

/**
 * A reference the collector clears when its referent is otherwise unreachable.
 * Every reference is on the kernel's reference list from its construction; the
 * last two words belong to the collector while it runs and are never traced.
 */
public abstract class Reference {
    private Object referent;
    private Reference next;
    private int savedReferent;
    private int workLink;

    Reference() {
    }

    // referent := object, then the reference is pushed at the head of the kernel's reference list.
    static native void initReferent(Reference reference, Object referent);

    public Object get() {
        return referent;
    }

    public void clear() {
        referent = null;
    }
}
