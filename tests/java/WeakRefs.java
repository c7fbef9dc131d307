import java.lang.ref.WeakReference;

// Weak references across collections: a referent that only the reference keeps is cleared, one
// that is still reachable is kept (and still the same object), a literal string is never
// cleared, and clear() and a null referent stay null.
public class WeakRefs {
    static Object keep;

    static WeakReference dropped() {
        return new WeakReference(new StringBuffer("only weakly reachable"));
    }

    public static void main(String[] args) {
        keep = new StringBuffer("strongly reachable");
        WeakReference toKept = new WeakReference(keep);
        WeakReference toGarbage = dropped();
        WeakReference toLiteral = new WeakReference("a literal string");
        WeakReference toNull = new WeakReference(null);
        WeakReference cleared = new WeakReference(keep);
        cleared.clear();
        WeakReference[] many = new WeakReference[100];
        Object[] half = new Object[100];
        for (int i = 0; i < many.length; i++) {
            Object o = new int[i + 1];
            many[i] = new WeakReference(o);
            if (i % 2 == 0) {
                half[i] = o;
            }
        }
        for (int round = 0; round < 3; round++) {
            System.gc();
            // Garbage in between, so that the compactor moves what survives.
            for (int i = 0; i < 2000; i++) {
                Object[] junk = new Object[i % 50];
                junk = null;
            }
        }
        System.out.println("kept " + (toKept.get() == keep) + " " + toKept.get());
        System.out.println("garbage cleared " + (toGarbage.get() == null));
        System.out.println("literal " + toLiteral.get());
        System.out.println("null " + toNull.get() + ", cleared " + cleared.get());
        int alive = 0;
        int wrong = 0;
        for (int i = 0; i < many.length; i++) {
            Object o = many[i].get();
            if (o != null) {
                alive++;
                if (o != half[i] || ((int[]) o).length != i + 1) {
                    wrong++;
                }
            }
        }
        System.out.println("listed survivors " + alive + ", wrong " + wrong);
    }
}
