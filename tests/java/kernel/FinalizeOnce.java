import zarn.nopkg.Finalizable;

// Objects of a finalizable class: each unreachable one is finalized exactly once, by the
// collection that finds it unreachable; reachable ones are not. A finalizer that tries to
// allocate is refused (the preallocated OutOfMemoryError inside the finalizer), and the heap
// stays consistent afterwards.
public class FinalizeOnce {
    static class Resource implements Finalizable {
        static int finalized;
        static int refused;
        static int twice;
        static boolean allocateInFinalizer;
        final int id;
        boolean done;
        // The heap's link word for the finalizable list: the last word of the layout.
        private int finalizerLink;

        Resource(int id) {
            this.id = id;
        }

        public void finalize() {
            if (done) {
                twice++;
            }
            done = true;
            finalized++;
            if (allocateInFinalizer) {
                try {
                    Object o = new int[4];
                    if (o != null) {
                        refused--;
                    }
                } catch (OutOfMemoryError e) {
                    refused++;
                }
            }
        }
    }

    static void makeGarbage(int count, int base) {
        for (int i = 0; i < count; i++) {
            new Resource(base + i);
        }
    }

    public static void main(String[] args) {
        Resource[] kept = new Resource[5];
        for (int i = 0; i < kept.length; i++) {
            kept[i] = new Resource(1000 + i);
        }
        makeGarbage(20, 0);
        System.gc();
        System.out.println("after first collection: finalized " + Resource.finalized);
        System.gc();
        System.gc();
        System.out.println("after more collections: finalized " + Resource.finalized + ", twice " + Resource.twice);
        int keptDone = 0;
        for (int i = 0; i < kept.length; i++) {
            if (kept[i].done) {
                keptDone++;
            }
        }
        System.out.println("reachable ones finalized " + keptDone);

        Resource.allocateInFinalizer = true;
        makeGarbage(3, 100);
        System.gc();
        Resource.allocateInFinalizer = false;
        System.out.println("allocating finalizers refused " + Resource.refused + ", finalized " + Resource.finalized);
        // The heap goes on working: new objects, collections, the kept ones intact.
        long sum = 0;
        for (int round = 0; round < 50; round++) {
            int[] a = new int[1000];
            a[999] = round;
            sum += a[999];
        }
        System.gc();
        int ids = 0;
        for (int i = 0; i < kept.length; i++) {
            ids += kept[i].id;
        }
        System.out.println("heap consistent " + (sum == 1225) + " ids " + ids + " finalized " + Resource.finalized);
    }
}
