// java.util of CLDC: Vector (growth, insertion, removal, search, enumeration), Stack,
// Hashtable (contents checked through lookups and sorted keys, never through iteration order,
// which is the table's own business), and Random with fixed seeds.
import java.util.EmptyStackException;
import java.util.Enumeration;
import java.util.Hashtable;
import java.util.NoSuchElementException;
import java.util.Random;
import java.util.Stack;
import java.util.Vector;

public class Collections {
    static String list(Vector v) {
        StringBuffer sb = new StringBuffer("[");
        for (Enumeration e = v.elements(); e.hasMoreElements();) {
            sb.append(e.nextElement());
            if (e.hasMoreElements()) {
                sb.append(' ');
            }
        }
        return sb.append(']').toString();
    }

    static void vectors() {
        Vector v = new Vector();
        System.out.println("new vector size " + v.size() + " capacity " + v.capacity() + " empty " + v.isEmpty() + " text "
            + v);
        for (int i = 0; i < 11; i++) {
            v.addElement(new Integer(i));
        }
        System.out.println("11 elements capacity " + v.capacity() + " " + list(v));
        v.insertElementAt("first", 0);
        v.insertElementAt("middle", 6);
        v.insertElementAt("last", v.size());
        System.out.println("inserted " + list(v));
        v.removeElementAt(0);
        System.out.println("removeElement middle " + v.removeElement("middle") + " absent " + v.removeElement("nothing"));
        v.setElementAt("five", 5);
        System.out.println("edited " + list(v) + " size " + v.size());
        System.out.println("first " + v.firstElement() + " last " + v.lastElement() + " elementAt(3) " + v.elementAt(3));
        v.addElement(new Integer(3));
        v.addElement(null);
        System.out.println("indexOf 3 " + v.indexOf(new Integer(3)) + " from 4 " + v.indexOf(new Integer(3), 4)
            + " lastIndexOf " + v.lastIndexOf(new Integer(3)) + " before 10 " + v.lastIndexOf(new Integer(3), 10)
            + " null at " + v.indexOf(null) + " contains five " + v.contains("five") + " contains 99 "
            + v.contains(new Integer(99)));
        System.out.println("text with null " + v);
        Object[] copy = new Object[v.size()];
        v.copyInto(copy);
        System.out.println("copyInto " + copy[0] + " " + copy[copy.length - 2] + " " + copy[copy.length - 1]);
        v.setSize(3);
        System.out.println("setSize(3) " + list(v));
        v.setSize(5);
        System.out.println("setSize(5) " + list(v));
        v.trimToSize();
        System.out.println("trimToSize capacity " + v.capacity());
        v.removeAllElements();
        System.out.println("removeAllElements size " + v.size() + " text " + v);
        Vector grow = new Vector(0);
        StringBuffer caps = new StringBuffer();
        for (int i = 0; i < 9; i++) {
            grow.addElement("x");
            caps.append(grow.capacity()).append(' ');
        }
        System.out.println("growth from 0: " + caps);
        Vector stepped = new Vector(10, 3);
        for (int i = 0; i < 11; i++) {
            stepped.addElement("y");
        }
        System.out.println("increment 3 after 11 elements: " + stepped.capacity());
        stepped.ensureCapacity(30);
        System.out.println("ensureCapacity(30): " + stepped.capacity());
    }

    interface Op {
        void run();
    }

    static void fails(String label, Op op) {
        try {
            op.run();
            System.out.println(label + ": no exception");
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println(label + ": ArrayIndexOutOfBoundsException");
        } catch (IndexOutOfBoundsException e) {
            System.out.println(label + ": IndexOutOfBoundsException");
        } catch (NoSuchElementException e) {
            System.out.println(label + ": NoSuchElementException");
        } catch (EmptyStackException e) {
            System.out.println(label + ": EmptyStackException");
        } catch (NullPointerException e) {
            System.out.println(label + ": NullPointerException");
        } catch (IllegalArgumentException e) {
            System.out.println(label + ": IllegalArgumentException");
        }
    }

    static void failures() {
        final Vector v = new Vector();
        v.addElement("a");
        final Vector empty = new Vector();
        final Hashtable h = new Hashtable();
        fails("elementAt(size)", new Op() { public void run() { v.elementAt(1); } });
        fails("elementAt(-1)", new Op() { public void run() { v.elementAt(-1); } });
        fails("setElementAt(size)", new Op() { public void run() { v.setElementAt("x", 1); } });
        fails("removeElementAt(size)", new Op() { public void run() { v.removeElementAt(1); } });
        fails("insertElementAt(size + 1)", new Op() { public void run() { v.insertElementAt("x", 2); } });
        fails("lastIndexOf(o, size)", new Op() { public void run() { v.lastIndexOf("a", 1); } });
        fails("firstElement of empty", new Op() { public void run() { empty.firstElement(); } });
        fails("lastElement of empty", new Op() { public void run() { empty.lastElement(); } });
        fails("enumeration past end", new Op() {
            public void run() {
                Enumeration e = v.elements();
                e.nextElement();
                e.nextElement();
            }
        });
        fails("new Vector(-1)", new Op() { public void run() { new Vector(-1); } });
        fails("pop of empty stack", new Op() { public void run() { new Stack().pop(); } });
        fails("peek of empty stack", new Op() { public void run() { new Stack().peek(); } });
        fails("Hashtable get(null)", new Op() { public void run() { h.get(null); } });
        fails("Hashtable put(null, v)", new Op() { public void run() { h.put(null, "v"); } });
        fails("Hashtable put(k, null)", new Op() { public void run() { h.put("k", null); } });
        fails("Hashtable contains(null)", new Op() { public void run() { h.contains(null); } });
        fails("Hashtable keys past end", new Op() { public void run() { h.keys().nextElement(); } });
        fails("new Hashtable(-1)", new Op() { public void run() { new Hashtable(-1); } });
        System.out.println("lastIndexOf on empty " + empty.lastIndexOf("a") + ", vector still " + v);
    }

    static void stacks() {
        Stack s = new Stack();
        System.out.println("empty " + s.empty());
        for (int i = 1; i <= 5; i++) {
            System.out.print("push " + s.push(new Integer(i * i)) + " ");
        }
        System.out.println();
        System.out.println("peek " + s.peek() + " size " + s.size() + " search top " + s.search(new Integer(25))
            + " bottom " + s.search(new Integer(1)) + " absent " + s.search("x"));
        StringBuffer popped = new StringBuffer();
        while (!s.empty()) {
            popped.append(s.pop()).append(' ');
        }
        System.out.println("popped " + popped + "empty " + s.empty() + " text " + s);
        s.push("a");
        s.addElement("b");
        System.out.println("stack is a vector: " + s.elementAt(1) + " " + s.pop() + " " + s);
    }

    static String sortedKeys(Hashtable h) {
        Vector keys = new Vector();
        for (Enumeration e = h.keys(); e.hasMoreElements();) {
            String k = (String) e.nextElement();
            int i = 0;
            while (i < keys.size() && ((String) keys.elementAt(i)).compareTo(k) < 0) {
                i++;
            }
            keys.insertElementAt(k, i);
        }
        return list(keys);
    }

    static void hashtables() {
        Hashtable h = new Hashtable();
        System.out.println("empty " + h.isEmpty() + " size " + h.size() + " text " + h);
        for (int i = 0; i < 100; i++) {
            h.put("key" + i, new Integer(i * i));
        }
        System.out.println("100 entries size " + h.size() + " key7 " + h.get("key7") + " key99 " + h.get("key99")
            + " missing " + h.get("key100"));
        System.out.println("put existing returns " + h.put("key7", "seven") + " size " + h.size() + " now " + h.get("key7"));
        int removed = 0;
        for (int i = 0; i < 100; i += 2) {
            if (h.remove("key" + i) != null) {
                removed++;
            }
        }
        System.out.println("removed " + removed + " size " + h.size() + " remove absent " + h.remove("key0"));
        System.out.println("containsKey key1 " + h.containsKey("key1") + " key2 " + h.containsKey("key2") + " contains 81 "
            + h.contains(new Integer(81)) + " contains 4 " + h.contains(new Integer(4)) + " contains seven "
            + h.contains("seven"));
        int values = 0;
        long sum = 0;
        for (Enumeration e = h.elements(); e.hasMoreElements();) {
            Object o = e.nextElement();
            values++;
            if (o instanceof Integer) {
                sum += ((Integer) o).intValue();
            }
        }
        System.out.println("enumerated " + values + " values, integer sum " + sum);
        Hashtable small = new Hashtable(0);
        small.put("b", "2");
        small.put("a", "1");
        small.put("c", "3");
        System.out.println("sorted keys " + sortedKeys(small) + " size " + small.size());
        small.clear();
        System.out.println("cleared size " + small.size() + " text " + small + " get " + small.get("a"));
        Hashtable byInteger = new Hashtable(17);
        for (int i = -50; i < 50; i++) {
            byInteger.put(new Integer(i * 1000003), new Long(i));
        }
        long check = 0;
        for (int i = -50; i < 50; i++) {
            check += ((Long) byInteger.get(new Integer(i * 1000003))).longValue() * i;
        }
        System.out.println("integer keys size " + byInteger.size() + " check " + check + " equal keys match "
            + byInteger.containsKey(new Integer(3000009)));
        Hashtable one = new Hashtable();
        one.put("only", "entry");
        System.out.println("single entry text " + one);
    }

    static void randoms() {
        long[] seeds = {0L, 42L, -1L, 123456789L, Long.MIN_VALUE};
        for (int i = 0; i < seeds.length; i++) {
            Random r = new Random(seeds[i]);
            StringBuffer sb = new StringBuffer("seed " + seeds[i] + ":");
            for (int k = 0; k < 3; k++) {
                sb.append(' ').append(r.nextInt());
            }
            sb.append(" | ").append(r.nextLong());
            sb.append(" |");
            int[] bounds = {1, 2, 7, 100, 1 << 20, Integer.MAX_VALUE};
            for (int k = 0; k < bounds.length; k++) {
                sb.append(' ').append(r.nextInt(bounds[k]));
            }
            sb.append(" | float bits ").append(Float.floatToIntBits(r.nextFloat()));
            sb.append(" double bits ").append(Double.doubleToLongBits(r.nextDouble()));
            System.out.println(sb);
        }
        Random a = new Random(99);
        Random b = new Random(99);
        boolean same = true;
        for (int k = 0; k < 1000; k++) {
            if (a.nextInt() != b.nextInt()) {
                same = false;
            }
        }
        System.out.println("same seed, same sequence " + same);
        Random c = new Random(5);
        c.nextInt();
        c.setSeed(99);
        System.out.println("setSeed restarts the sequence " + (c.nextInt() == new Random(99).nextInt()));
        Random d = new Random(7);
        boolean inRange = true;
        for (int k = 0; k < 2000; k++) {
            float f = d.nextFloat();
            double x = d.nextDouble();
            int n = d.nextInt(10);
            if (f < 0 || f >= 1 || x < 0 || x >= 1 || n < 0 || n >= 10) {
                inRange = false;
            }
        }
        System.out.println("values in range " + inRange);
        try {
            d.nextInt(0);
            System.out.println("nextInt(0): no exception");
        } catch (IllegalArgumentException e) {
            System.out.println("nextInt(0): IllegalArgumentException");
        }
    }

    public static void main(String[] args) {
        vectors();
        failures();
        stacks();
        hashtables();
        randoms();
    }
}
