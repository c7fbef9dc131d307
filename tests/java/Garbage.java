// Allocation well beyond the heap's size in short-lived objects, while long-lived structures
// (lists, trees, arrays, strings, vectors) must keep every value: the collector and the
// compactor run many times underneath, and the checksums show any object lost or moved wrongly.
import java.util.Hashtable;
import java.util.Vector;

public class Garbage {
    static class Cell {
        int value;
        long wide;
        Cell next;
        Object payload;

        Cell(int value, Cell next) {
            this.value = value;
            this.wide = (long) value * 0x100000001L;
            this.next = next;
        }
    }

    static class Tree {
        Tree left;
        Tree right;
        int depth;
        double weight;

        Tree(int depth) {
            this.depth = depth;
            this.weight = depth * 0.5;
            if (depth > 0) {
                left = new Tree(depth - 1);
                right = new Tree(depth - 1);
            }
        }

        long check() {
            long c = depth + (long) (weight * 2);
            if (left != null) {
                c += left.check() * 3 + right.check();
            }
            return c;
        }
    }

    static long listSum(Cell c) {
        long s = 0;
        int n = 0;
        while (c != null) {
            s += c.value + (c.wide >>> 32);
            n++;
            c = c.next;
        }
        return s * 1000 + n;
    }

    public static void main(String[] args) {
        Cell keep = null;
        for (int i = 0; i < 5000; i++) {
            keep = new Cell(i, keep);
        }
        Tree tree = new Tree(10);
        long treeCheck = tree.check();
        String[] strings = new String[200];
        for (int i = 0; i < strings.length; i++) {
            strings[i] = "string number " + i + " " + (i * 7919);
        }
        Vector vector = new Vector();
        Hashtable table = new Hashtable();
        int[][] matrices = new int[20][];
        long churn = 0;
        for (int round = 0; round < 60; round++) {
            byte[] big = new byte[65536];
            big[round] = (byte) round;
            churn += big.length + big[round];
            Cell temp = null;
            for (int i = 0; i < 2000; i++) {
                temp = new Cell(i, temp);
                temp.payload = new int[i % 17];
            }
            churn += listSum(temp) % 1000003;
            StringBuffer sb = new StringBuffer();
            for (int i = 0; i < 100; i++) {
                sb.append(i).append(',');
            }
            churn += sb.toString().length();
            if (round % 3 == 0) {
                vector.addElement(new Integer(round));
                table.put("r" + round, new Long(round * 1000000007L));
            }
            int slot = round % matrices.length;
            matrices[slot] = new int[100 + round];
            for (int i = 0; i < matrices[slot].length; i++) {
                matrices[slot][i] = i * round;
            }
            if (round % 10 == 9) {
                keep.next.next.payload = new double[] {round, round + 0.5};
                System.gc();
            }
        }
        System.out.println("churn " + churn);
        System.out.println("kept list " + listSum(keep));
        System.out.println("kept tree " + tree.check() + " unchanged " + (tree.check() == treeCheck));
        long stringCheck = 0;
        for (int i = 0; i < strings.length; i++) {
            stringCheck = stringCheck * 31 + strings[i].length();
            if (!strings[i].equals("string number " + i + " " + (i * 7919))) {
                System.out.println("string " + i + " changed");
            }
        }
        System.out.println("kept strings " + stringCheck + " last " + strings[strings.length - 1]);
        long vectorSum = 0;
        for (int i = 0; i < vector.size(); i++) {
            vectorSum += ((Integer) vector.elementAt(i)).intValue();
        }
        long tableSum = 0;
        for (int round = 0; round < 60; round += 3) {
            tableSum += ((Long) table.get("r" + round)).longValue();
        }
        System.out.println("kept vector " + vector.size() + " " + vectorSum + " table " + table.size() + " " + tableSum);
        long matrixSum = 0;
        for (int m = 0; m < matrices.length; m++) {
            for (int i = 0; i < matrices[m].length; i++) {
                matrixSum += matrices[m][i];
            }
        }
        System.out.println("kept matrices " + matrixSum);
        double[] last = (double[]) keep.next.next.payload;
        System.out.println("payload set during collections " + last[0] + " " + last[1]);
        Runtime rt = Runtime.getRuntime();
        System.out.println("runtime is a singleton " + (rt == Runtime.getRuntime()) + ", free memory within total "
            + (rt.freeMemory() <= rt.totalMemory()));
    }
}
