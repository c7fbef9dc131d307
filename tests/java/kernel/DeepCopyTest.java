import java.util.Hashtable;
import zarn.nopkg.CallDispatcher;
import zarn.nopkg.CallEvent;
import zarn.nopkg.Copyable;
import zarn.nopkg.EventListener;
import zarn.nopkg.Kernel;

/**
 * Deep copies of event payloads, seen by a listener that receives each payload as a
 * call: which objects are copied, which pass as they are, and which are refused; then the
 * size and array tests the copy reads.
 */
public class DeepCopyTest {
    static final int ID = 5150;

    // The payload of the running case, as the poster made it.
    static Object original;

    static class Node implements Copyable {
        int value;
        String label;
        Node next;
    }

    static class Plain {
        int value;
    }

    static class Inspector implements EventListener {
        public void onEvent(int id, int arg, Object payload, Object sender) {
        }

        public void onCall(CallEvent event) {
            Object copy = event.payload;
            switch (event.arg) {
            case 1: {
                Object[] o = (Object[]) original;
                Object[] c = (Object[]) copy;
                int[] c0 = (int[]) c[0];
                int[] c1 = (int[]) c[1];
                System.out.println("Object[]{int[1], int[1]}: new array " + (c != o) + ", new elements "
                        + (c0 != o[0] && c1 != o[1] && c0 != c1) + ", values " + c0[0] + " " + c1[0]);
                break;
            }
            case 2:
                System.out.println("ROM string passes as it is: " + (copy == original));
                break;
            case 3:
                System.out.println("run-time string: copied " + (copy != original) + ", equal " + original.equals(copy));
                break;
            case 4: {
                Object[] c = (Object[]) copy;
                System.out.println("one string referenced twice: " + (c[0] != c[1]) + ", " + c[0] + " " + c[1]);
                break;
            }
            case 5: {
                Node o = (Node) original;
                Node c = (Node) copy;
                System.out.println("Copyable chain: " + (c != o) + " " + (c.next != o.next) + " " + (c.label != o.label)
                        + ", " + c.value + " " + c.label + " " + c.next.value + " " + c.next.label + " "
                        + (c.next.next == null));
                break;
            }
            case 6: {
                Hashtable c = (Hashtable) copy;
                System.out.println("Hashtable: " + (c != original) + ", " + c.get("k") + " " + c.size());
                break;
            }
            case 7: {
                Object[] c = (Object[]) copy;
                System.out.println("boxed numbers: " + (c[0] != ((Object[]) original)[0]) + " " + c[0] + " " + c[1] + " "
                        + c[2]);
                break;
            }
            default:
                System.out.println("unexpected case " + event.arg);
            }
            event.reply(event.arg);
        }
    }

    static void send(int which, Object payload) {
        original = payload;
        try {
            CallDispatcher.callAndWait(ID, which, payload, -1);
        } catch (Error e) {
            System.out.println("case " + which + ": " + e.getMessage());
        }
    }

    public static void main(String[] args) {
        CallDispatcher.addListener(ID, new Inspector());
        CallDispatcher.setThreadPriority(10);

        send(1, new Object[] {new int[] {1}, new int[] {2}});
        send(2, String.valueOf(true));  // a literal of the class library, in the ROM image
        send(3, new StringBuffer("made ").append("at run time").toString());
        String twice = new StringBuffer("tw").append("ice").toString();
        send(4, new Object[] {twice, twice});
        Node head = new Node();
        head.value = 1;
        head.label = new StringBuffer("he").append("ad").toString();
        head.next = new Node();
        head.next.value = 2;
        head.next.label = "tail";
        send(5, head);
        Hashtable table = new Hashtable();
        table.put("k", new StringBuffer("v").toString());
        send(6, table);
        send(7, new Object[] {new Integer(3), new Long(4L), new Boolean(true)});

        send(8, new StringBuffer("refused"));
        send(9, new Object[] {"fine", new Character('c')});
        send(10, new Plain());

        System.out.println("sizes: int[3] " + Kernel.objectSize(new int[3]) + ", byte[5] " + Kernel.objectSize(new byte[5])
                + ", Object[2] " + Kernel.objectSize(new Object[2]) + ", Integer " + Kernel.objectSize(new Integer(1)));
        System.out.println("arrays: int[0] " + Kernel.isArrayObject(new int[0]) + ", Object[0] "
                + Kernel.isArrayObject(new Object[0]) + ", Integer " + Kernel.isArrayObject(new Integer(1)));
        System.exit(0);
    }
}
