// java.lang.StringBuffer: appends of every type, insert, delete, reverse, length and capacity
// changes, strings made by toString that must keep their text while the buffer changes, and
// the failures of bad indices.
public class StringBuffers {
    interface Op {
        String run();
    }

    static void tryOp(String label, Op op) {
        String result;
        try {
            result = op.run();
        } catch (StringIndexOutOfBoundsException e) {
            result = "StringIndexOutOfBoundsException";
        } catch (IndexOutOfBoundsException e) {
            result = "IndexOutOfBoundsException";
        } catch (NullPointerException e) {
            result = "NullPointerException";
        } catch (NegativeArraySizeException e) {
            result = "NegativeArraySizeException";
        }
        System.out.println(label + ": " + result);
    }

    static void appends() {
        StringBuffer sb = new StringBuffer();
        Object nothing = null;
        String nostring = null;
        sb.append(true).append('|').append(false).append('|').append('x').append('|').append(-12345).append('|')
            .append(Long.MIN_VALUE).append('|').append(0.5f).append('|').append(-2.75).append('|')
            .append(new char[] {'c', 'h'}).append('|').append(new char[] {'a', 'b', 'c', 'd'}, 1, 2).append('|')
            .append("str").append('|').append(nothing).append('|').append(nostring).append('|')
            .append(new Integer(99));
        System.out.println("appends " + sb + " length " + sb.length());
    }

    static void inserts() {
        StringBuffer sb = new StringBuffer("0123");
        sb.insert(0, "a").insert(5, "z").insert(3, 'c').insert(2, true).insert(0, 7).insert(1, 8L)
            .insert(sb.length(), 1.5f).insert(4, 0.25).insert(0, new char[] {'[', ']'}).insert(0, (Object) null)
            .insert(0, (String) null);
        System.out.println("inserts " + sb);
    }

    static void edits() {
        StringBuffer sb = new StringBuffer("Hello, World");
        sb.delete(5, 7);
        System.out.println("delete(5, 7) " + sb);
        sb.delete(5, 100);
        System.out.println("delete(5, 100) " + sb);
        sb.delete(2, 2);
        System.out.println("delete(2, 2) " + sb);
        sb.deleteCharAt(0);
        System.out.println("deleteCharAt(0) " + sb);
        sb.deleteCharAt(sb.length() - 1);
        System.out.println("deleteCharAt(last) " + sb);
        sb.setCharAt(1, 'L');
        System.out.println("setCharAt " + sb);
        sb = new StringBuffer("stressed");
        System.out.println("reverse " + sb.reverse() + " of odd " + new StringBuffer("abc").reverse() + " empty ["
            + new StringBuffer().reverse() + "]");
        sb.setLength(3);
        System.out.println("setLength(3) " + sb + " length " + sb.length());
        sb.setLength(5);
        System.out.println("setLength(5) chars " + (int) sb.charAt(3) + " " + (int) sb.charAt(4) + " length "
            + sb.length());
        sb.setLength(0);
        System.out.println("setLength(0) [" + sb + "]");
        char[] dst = new char[6];
        new StringBuffer("abcdef").getChars(2, 5, dst, 1);
        System.out.println("getChars " + (int) dst[0] + " " + dst[1] + dst[2] + dst[3] + " " + (int) dst[4]);
    }

    static void capacities() {
        StringBuffer sb = new StringBuffer();
        System.out.println("default capacity " + sb.capacity());
        sb.append("0123456789abcdef");
        System.out.println("16 chars capacity " + sb.capacity());
        sb.append('x');
        System.out.println("17 chars capacity " + sb.capacity());
        sb.append("0123456789abcdefghij");
        System.out.println("37 chars capacity " + sb.capacity());
        StringBuffer sized = new StringBuffer(5);
        System.out.println("sized capacity " + sized.capacity());
        sized.ensureCapacity(3);
        System.out.println("ensureCapacity(3) " + sized.capacity());
        sized.ensureCapacity(6);
        System.out.println("ensureCapacity(6) " + sized.capacity());
        sized.ensureCapacity(100);
        System.out.println("ensureCapacity(100) " + sized.capacity());
        StringBuffer fromString = new StringBuffer("abc");
        System.out.println("from string capacity " + fromString.capacity());
        StringBuffer zero = new StringBuffer(0);
        zero.append('a');
        System.out.println("zero capacity then append " + zero.capacity());
        StringBuffer grown = new StringBuffer(4);
        grown.setLength(20);
        System.out.println("setLength(20) on capacity 4 " + grown.capacity());
    }

    static void sharing() {
        StringBuffer sb = new StringBuffer("abc");
        String first = sb.toString();
        sb.append("def");
        String second = sb.toString();
        sb.setCharAt(0, 'X');
        String third = sb.toString();
        sb.setLength(2);
        sb.append("yz");
        sb.insert(0, '<');
        sb.reverse();
        System.out.println("strings keep their text: " + first + " " + second + " " + third + " buffer " + sb);
        StringBuffer b2 = new StringBuffer("keep");
        String s2 = b2.toString();
        b2.setLength(0);
        b2.append("new");
        System.out.println("after setLength(0): " + s2 + " " + b2);
        StringBuffer b3 = new StringBuffer("delete me");
        String s3 = b3.toString();
        b3.delete(0, 7);
        b3.deleteCharAt(0);
        System.out.println("after delete: " + s3 + " " + b3);
        StringBuffer b4 = new StringBuffer();
        String[] parts = new String[5];
        for (int i = 0; i < parts.length; i++) {
            b4.append(i);
            parts[i] = b4.toString();
        }
        b4.setCharAt(0, '#');
        System.out.println("prefix strings: " + parts[0] + " " + parts[1] + " " + parts[2] + " " + parts[3] + " "
            + parts[4] + " buffer " + b4);
    }

    static void failures() {
        final StringBuffer sb = new StringBuffer("abc");
        tryOp("charAt(3)", new Op() { public String run() { return "" + sb.charAt(3); } });
        tryOp("charAt(-1)", new Op() { public String run() { return "" + sb.charAt(-1); } });
        tryOp("setCharAt(3)", new Op() { public String run() { sb.setCharAt(3, 'x'); return sb.toString(); } });
        tryOp("insert(4)", new Op() { public String run() { return sb.insert(4, "x").toString(); } });
        tryOp("insert(-1)", new Op() { public String run() { return sb.insert(-1, 'x').toString(); } });
        tryOp("delete(2, 1)", new Op() { public String run() { return sb.delete(2, 1).toString(); } });
        tryOp("delete(-1, 1)", new Op() { public String run() { return sb.delete(-1, 1).toString(); } });
        tryOp("deleteCharAt(3)", new Op() { public String run() { return sb.deleteCharAt(3).toString(); } });
        tryOp("setLength(-1)", new Op() { public String run() { sb.setLength(-1); return sb.toString(); } });
        tryOp("new StringBuffer(-1)", new Op() { public String run() { return new StringBuffer(-1).toString(); } });
        tryOp("new StringBuffer(null)", new Op() {
            public String run() {
                String n = null;
                return new StringBuffer(n).toString();
            }
        });
        tryOp("append(char[], 1, 2) past end", new Op() {
            public String run() {
                return sb.append(new char[2], 1, 2).toString();
            }
        });
        System.out.println("unchanged after failures: " + sb + " length " + sb.length());
    }

    public static void main(String[] args) {
        appends();
        inserts();
        edits();
        capacities();
        sharing();
        failures();
    }
}
