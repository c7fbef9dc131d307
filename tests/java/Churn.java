// 200 MB allocated in total through a small heap while a working set of about 1 MB keeps
// changing: every replaced array is checked before it is dropped, so an object lost, moved
// wrongly or overwritten by the collector or the compactor shows in the output. Identity hashes
// of long-lived objects must stay the same across all the compactions underneath.
public class Churn {
    static final int SLOTS = 64;
    static final long TOTAL = 200L * 1024 * 1024;

    static int seed = 12345;

    static int next() {
        seed = seed * 1103515245 + 12345;
        return (seed >>> 8) & 0xffffff;
    }

    static byte[] fill(int size, int tag) {
        byte[] a = new byte[size];
        for (int i = 0; i < size; i += 97) {
            a[i] = (byte) (tag + i);
        }
        a[size - 1] = (byte) tag;
        return a;
    }

    static boolean intact(byte[] a, int tag) {
        for (int i = 0; i < a.length - 1; i += 97) {
            if (a[i] != (byte) (tag + i)) {
                return false;
            }
        }
        return a[a.length - 1] == (byte) tag;
    }

    public static void main(String[] args) {
        byte[][] slots = new byte[SLOTS][];
        int[] tags = new int[SLOTS];
        Object[] anchors = new Object[8];
        int[] hashes = new int[anchors.length];
        for (int i = 0; i < anchors.length; i++) {
            anchors[i] = new StringBuffer("anchor " + i);
            hashes[i] = anchors[i].hashCode();
        }
        long allocated = 0;
        long checksum = 0;
        int replaced = 0;
        int broken = 0;
        while (allocated < TOTAL) {
            int slot = next() % SLOTS;
            if (slots[slot] != null) {
                if (!intact(slots[slot], tags[slot])) {
                    broken++;
                }
                checksum += slots[slot].length + tags[slot];
            }
            int size = 1024 + next() % (31 * 1024);
            tags[slot] = next() & 0xff;
            slots[slot] = fill(size, tags[slot]);
            allocated += size;
            // Short-lived small objects between the big ones.
            Object[] small = new Object[next() % 40];
            for (int i = 0; i < small.length; i++) {
                small[i] = new int[i];
            }
            allocated += 16 + 4 * small.length;
            replaced++;
        }
        for (int i = 0; i < SLOTS; i++) {
            if (slots[i] != null && !intact(slots[i], tags[i])) {
                broken++;
            }
        }
        boolean stable = true;
        for (int i = 0; i < anchors.length; i++) {
            stable &= hashes[i] == anchors[i].hashCode() && hashes[i] != 0;
            stable &= anchors[i].toString().equals("anchor " + i);
        }
        System.out.println("replaced " + replaced + " arrays, checksum " + checksum);
        System.out.println("broken " + broken);
        System.out.println("identity hashes stable " + stable);
    }
}
