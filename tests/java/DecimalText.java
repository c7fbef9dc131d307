// Decimal text of ints at every change of digit count, from Integer.toString and from
// StringBuffer.append(int), which writes the digits straight into the buffer: on both sides of
// each power of ten, at the extremes, with growth forced by the appended digits, and with
// strings made by toString that must keep their text while digits are appended.
public class DecimalText {
    public static void main(String[] args) {
        int[] values = new int[44];
        int n = 0;
        int p = 1;
        for (int d = 0; d < 10; d++) {
            values[n++] = p;
            values[n++] = p - 1;
            values[n++] = -p;
            values[n++] = 1 - p;
            p *= 10;
        }
        values[n++] = Integer.MAX_VALUE;
        values[n++] = Integer.MIN_VALUE;
        values[n++] = Integer.MIN_VALUE + 1;
        values[n++] = 0x3fffffff;
        for (int i = 0; i < n; i++) {
            int v = values[i];
            String s = Integer.toString(v);
            // A buffer just too small for the digits: the append grows it.
            StringBuffer sb = new StringBuffer(2);
            sb.append('[');
            String before = sb.toString();
            sb.append(v).append(']');
            System.out.println(s + " " + s.length() + " " + Integer.toString(v, 10) + " " + String.valueOf(v)
                + " " + sb + " " + sb.length() + " " + before + " " + (Integer.parseInt(s) == v));
        }
        // Appends in place, behind strings that share the buffer's array.
        StringBuffer sb = new StringBuffer(64);
        String[] parts = new String[6];
        for (int i = 0; i < parts.length; i++) {
            sb.append(-i * 1234567);
            parts[i] = sb.toString();
        }
        sb.setLength(3);
        sb.append(987);
        for (int i = 0; i < parts.length; i++) {
            System.out.println("part " + i + " " + parts[i]);
        }
        System.out.println("buffer " + sb);
        int h = 0;
        for (int i = -100000; i <= 100000; i += 7) {
            String s = Integer.toString(i);
            for (int k = 0; k < s.length(); k++) {
                h = 31 * h + s.charAt(k);
            }
        }
        System.out.println("hash of every 7th value in -100000..100000: " + h);
    }
}
