import java.util.Enumeration;
import java.util.Hashtable;
import java.util.NoSuchElementException;
import java.util.Stack;
import java.util.Vector;
import zarn.nopkg.FastVector;
import zarn.nopkg.IntHashtable;

/**
 * The runtime's own choices for its collections: growth sequences of Vector, Stack,
 * Hashtable (seen through the bucket order of toString and the enumerations), FastVector and
 * IntHashtable, their text forms, FastVector's cursor and free slots.
 */
public class CollectionGrowth {
    static String name(Throwable t) {
        String n = t.getClass().getName();
        return n.substring(n.lastIndexOf('.') + 1);
    }

    static String all(Enumeration e) {
        StringBuffer sb = new StringBuffer();
        while (e.hasMoreElements()) {
            sb.append(e.nextElement()).append(' ');
        }
        return sb.toString();
    }

    static void vectors() {
        Vector v = new Vector(0, 0);
        StringBuffer caps = new StringBuffer();
        for (int i = 0; i < 9; i++) {
            v.addElement("x");
            caps.append(v.capacity()).append(' ');
        }
        System.out.println("Vector(0, 0) grows " + caps);
        Vector stepped = new Vector(10, 3);
        for (int i = 0; i < 11; i++) {
            stepped.addElement(null);
        }
        System.out.println("Vector(10, 3) after 11: " + stepped.capacity());
        stepped.ensureCapacity(30);
        System.out.println("ensureCapacity(30): " + stepped.capacity());
        stepped.insertElementAt("i", 0);
        stepped.setSize(40);
        System.out.println("setSize(40): " + stepped.capacity() + " " + stepped.size());
        Vector text = new Vector();
        System.out.println("empty " + text + ", default capacity " + text.capacity());
        text.addElement(null);
        text.addElement("abc");
        System.out.println("text " + text);
        Stack s = new Stack();
        System.out.println("Stack capacity " + s.capacity());
        for (int i = 0; i < 5; i++) {
            s.push(new Integer(i));
        }
        System.out.println("after 5 pushes " + s.capacity() + ", search top " + s.search(new Integer(4)) + " bottom "
            + s.search(new Integer(0)));
    }

    static void hashtables() {
        int[] sizes = {0, 1, 2, 3, 16, 17};
        for (int i = 0; i < sizes.length; i++) {
            Hashtable h = new Hashtable(sizes[i]);
            StringBuffer sb = new StringBuffer();
            for (int k = 0; k < 14; k++) {
                h.put(new Integer(k), "");
                sb.append(order(h)).append(" | ");
            }
            System.out.println("Hashtable(" + sizes[i] + "): " + sb);
        }
        Hashtable h = new Hashtable();
        for (int k = 0; k < 13; k++) {
            h.put(new Integer(k * 1000), new Integer(k));
        }
        System.out.println("13 keys: " + h);
        System.out.println("keys " + all(h.keys()));
        System.out.println("elements " + all(h.elements()));
        System.out.println("put again " + h.put(new Integer(5000), "five") + ", size " + h.size() + ", remove "
            + h.remove(new Integer(5000)) + " absent " + h.remove(new Integer(5001)) + ", size " + h.size());
        Enumeration before = h.keys();
        h.clear();
        System.out.println("cleared " + h + " " + h.size() + " " + h.isEmpty() + ", old enumeration "
            + all(before));
        h.put("k", "v");
        System.out.println("one entry " + h);
    }

    // The keys in the order toString shows them.
    static String order(Hashtable h) {
        String t = h.toString();
        StringBuffer sb = new StringBuffer();
        int i = 1;
        while (i < t.length() - 1) {
            int eq = t.indexOf('=', i);
            sb.append(t.substring(i, eq));
            int next = t.indexOf(", ", eq);
            if (next < 0) {
                break;
            }
            sb.append(',');
            i = next + 2;
        }
        return sb.toString();
    }

    static void fastVectors() {
        FastVector v = new FastVector(0, 0);
        StringBuffer caps = new StringBuffer();
        for (int i = 0; i < 5; i++) {
            v.addElement(new Integer(i));
            caps.append(v.elements.length).append(' ');
        }
        System.out.println("FastVector(0, 0) grows " + caps + "text " + v);
        FastVector stepped = new FastVector(5, 4);
        stepped.ensureCapacity(14);
        System.out.println("FastVector(5, 4) ensureCapacity(14): " + stepped.elements.length);
        stepped.ensureCapacity(3);
        FastVector doubling = new FastVector(3, 0);
        doubling.ensureCapacity(13);
        System.out.println("FastVector(3, 0) ensureCapacity(13): " + doubling.elements.length);
        FastVector wrapped = new FastVector(new Object[0]);
        wrapped.addElement("w");
        System.out.println("wrapping an empty array, after one add: " + wrapped.elements.length + " " + wrapped);
        System.out.println("empty text " + new FastVector(2, 0));

        v.cursor = 3;
        v.removeElementAt(1);
        System.out.println("cursor 3, removeElementAt(1): cursor " + v.cursor + " next " + v.nextElement());
        v.insertElementAt("x", 0);
        System.out.println("insertElementAt(x, 0): cursor " + v.cursor + " " + v);
        v.insertElementAt("y", 5);
        System.out.println("insert at the end: cursor " + v.cursor + " " + v + " capacity " + v.elements.length);
        v.cursor = 0;
        StringBuffer e = new StringBuffer();
        while (v.hasMoreElements()) {
            e.append(v.nextElement()).append(' ');
        }
        System.out.println("enumerated " + e);
        try {
            v.nextElement();
        } catch (NoSuchElementException x) {
            System.out.println("past the end " + name(x));
        }
        v.setElementAt(null, 2);
        System.out.println("addToFreeSlot " + v.addToFreeSlot("free") + " count " + v.count + " " + v);
        System.out.println("addToFreeSlot when full " + v.addToFreeSlot("more") + " count " + v.count + " capacity "
            + v.elements.length);
        Integer three = new Integer(3);
        System.out.println("indexOf equal " + v.indexOf(three, -4) + ", identical " + v.indexOfIdentical(three, 0)
            + ", null " + v.indexOf(null, 0) + ", contains " + v.contains(three)
            + ", removeElement of an equal object " + v.removeElement(three) + ", of the element itself "
            + v.removeElement(v.elementAt(3)) + " " + v);
        FastVector copy = v.clone();
        FastVector target = new FastVector(1, 7);
        v.copyTo(target);
        System.out.println("clone " + copy + " capacity " + copy.elements.length + " cursor " + copy.cursor
            + "; copyTo " + target + " increment " + target.capacityIncrement + " capacity " + target.elements.length);
        Object[] array = new Object[v.count];
        v.copyInto(array);
        System.out.println("copyInto " + array[0] + " " + array[array.length - 1] + ", first " + v.firstElement());
        int cursor = v.cursor;
        v.removeAllElements();
        System.out.println("removeAllElements " + v + " " + v.isEmpty() + " cursor kept " + (v.cursor == cursor));
        String[] labels = {"elementAt(count)", "elementAt(-1)", "setElementAt(count)", "insertElementAt(count + 1)",
            "removeElementAt(count)", "firstElement of empty", "copyInto a short array"};
        for (int i = 0; i < labels.length; i++) {
            try {
                switch (i) {
                case 0: v.elementAt(0); break;
                case 1: v.elementAt(-1); break;
                case 2: v.setElementAt("a", 0); break;
                case 3: v.insertElementAt("a", 1); break;
                case 4: v.removeElementAt(0); break;
                case 5: v.firstElement(); break;
                default: copy.copyInto(new Object[1]); break;
                }
                System.out.println(labels[i] + " no exception");
            } catch (RuntimeException x) {
                System.out.println(labels[i] + " " + name(x));
            }
        }
    }

    static void intHashtables() {
        IntHashtable h = new IntHashtable(3);
        for (int k = 1; k <= 7; k++) {
            h.put(k * 3, "v" + k);
            System.out.println("after key " + (k * 3) + ": " + h);
        }
        System.out.println("elements " + all(h.elements()));
        System.out.println("put again " + h.put(6, "six") + " get " + h.get(6) + " absent " + h.get(7));
        IntHashtable negative = new IntHashtable(0);
        int[] keys = {-1, Integer.MIN_VALUE, 0, Integer.MAX_VALUE, -100};
        for (int i = 0; i < keys.length; i++) {
            negative.put(keys[i], "k" + i);
        }
        System.out.println("extreme keys " + negative + ", get MIN_VALUE " + negative.get(Integer.MIN_VALUE));
        IntHashtable one = new IntHashtable(2);
        System.out.println("empty " + one);
        one.put(5, "abc");
        System.out.println("one entry " + one);
        one.clear();
        System.out.println("cleared " + one + " get " + one.get(5));
        try {
            one.put(1, null);
        } catch (NullPointerException x) {
            System.out.println("null value " + name(x));
        }
        try {
            new IntHashtable(-1);
        } catch (IllegalArgumentException x) {
            System.out.println("negative size " + name(x));
        }
        try {
            one.elements().nextElement();
        } catch (NoSuchElementException x) {
            System.out.println("empty enumeration " + name(x));
        }
    }

    public static void main(String[] args) {
        vectors();
        hashtables();
        fastVectors();
        intHashtables();
    }
}
