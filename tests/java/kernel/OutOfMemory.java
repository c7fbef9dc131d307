// Exhausting the heap throws the preallocated OutOfMemoryError, which the program catches; once
// it drops what it held, it allocates again and can exhaust and recover a second time. An
// impossible array length throws a fresh error instead.
public class OutOfMemory {
    static Object[] chain;

    static int exhaust() {
        int count = 0;
        try {
            for (;;) {
                Object[] link = new Object[2];
                link[0] = new int[4096];
                link[1] = chain;
                chain = link;
                count++;
            }
        } catch (OutOfMemoryError e) {
            chain = null;
            first = first == null ? e : first;
            same = e == first;
        }
        return count;
    }

    static OutOfMemoryError first;
    static boolean same;

    public static void main(String[] args) {
        int a = exhaust();
        System.out.println("exhausted once " + (a > 100));
        int[] after = new int[100000];
        after[99999] = 7;
        System.out.println("recovered " + after[99999]);
        after = null;
        int b = exhaust();
        System.out.println("exhausted again " + (b > 100) + ", same error " + same);
        try {
            byte[] huge = new byte[0x7fff0000];
            System.out.println("huge " + huge.length);
        } catch (OutOfMemoryError e) {
            System.out.println("impossible length: fresh error " + (e != first));
        }
        StringBuffer sb = new StringBuffer();
        for (int i = 0; i < 1000; i++) {
            sb.append(i % 10);
        }
        System.out.println("still working " + sb.length());
    }
}
