// Instance and static fields of every type: defaults, extreme values, fields of mixed sizes
// declared in an order that invites packing mistakes (and more of them added by a subclass),
// compound assignments that narrow, and field access through other instances.
public class Fields {
    static class Mixed {
        byte b;
        long l;
        short s;
        double d;
        char c;
        boolean z;
        int i;
        float f;
        Object o;
        byte b2;
        boolean z2;
        long l2;
    }

    static class MoreMixed extends Mixed {
        short s3;
        byte b3;
        double d3;
        int i3;
        char c3;
        long l3;
        boolean z3;
    }

    static class Statics {
        static byte sb;
        static long sl;
        static short ss;
        static double sd;
        static char sc;
        static boolean sz;
        static int si;
        static float sf;
        static Object so;
        static long sl2 = -1L;
    }

    static String show(Mixed m) {
        return m.b + " " + m.l + " " + m.s + " " + m.d + " " + (int) m.c + " " + m.z + " " + m.i + " " + m.f + " " + m.o
            + " " + m.b2 + " " + m.z2 + " " + m.l2;
    }

    static String show(MoreMixed m) {
        return show((Mixed) m) + " | " + m.s3 + " " + m.b3 + " " + m.d3 + " " + m.i3 + " " + (int) m.c3 + " " + m.l3 + " "
            + m.z3;
    }

    static void fill(Mixed m) {
        m.b = -1;
        m.l = Long.MIN_VALUE + 1;
        m.s = Short.MIN_VALUE;
        m.d = -0.0;
        m.c = (char) 0xfffe;
        m.z = true;
        m.i = -2;
        m.f = Float.MAX_VALUE;
        m.o = "obj";
        m.b2 = Byte.MAX_VALUE;
        m.z2 = true;
        m.l2 = -1L;
    }

    static void instances() {
        Mixed m = new Mixed();
        System.out.println("defaults " + show(m));
        fill(m);
        System.out.println("filled " + show(m));
        MoreMixed mm = new MoreMixed();
        System.out.println("subclass defaults " + show(mm));
        fill(mm);
        mm.s3 = 12345;
        mm.b3 = -100;
        mm.d3 = 1e300;
        mm.i3 = Integer.MIN_VALUE;
        mm.c3 = 'k';
        mm.l3 = 0x7fffffff00000001L;
        mm.z3 = true;
        System.out.println("subclass filled " + show(mm));
        mm.b = 0;
        mm.l = 0;
        mm.z2 = false;
        System.out.println("partly cleared " + show(mm));
        MoreMixed other = new MoreMixed();
        other.i3 = mm.i3 + 1;
        other.l = mm.l3 >>> 1;
        System.out.println("between instances " + other.i3 + " " + other.l + " " + mm.i3);
    }

    static void statics() {
        System.out.println("static defaults " + Statics.sb + " " + Statics.sl + " " + Statics.ss + " " + Statics.sd + " "
            + (int) Statics.sc + " " + Statics.sz + " " + Statics.si + " " + Statics.sf + " " + Statics.so + " "
            + Statics.sl2);
        Statics.sb = (byte) 0x80;
        Statics.sl = 0x0123456789abcdefL;
        Statics.ss = -2;
        Statics.sd = 1.0 / 3.0;
        Statics.sc = 'Z';
        Statics.sz = true;
        Statics.si = 0xdeadbeef;
        Statics.sf = -0.5f;
        Statics.so = new Integer(3);
        Statics.sl2 ^= 0xffffffffL;
        System.out.println("static filled " + Statics.sb + " " + Statics.sl + " " + Statics.ss + " " + Statics.sd + " "
            + Statics.sc + " " + Statics.sz + " " + Statics.si + " " + Statics.sf + " " + Statics.so + " " + Statics.sl2);
    }

    static class Compound {
        byte b = 100;
        short s = 30000;
        char c = 65500;
        int i = Integer.MAX_VALUE;
        long l = Long.MAX_VALUE;
        float f = 1.0f;
        double d = 1.0;
    }

    static void compound() {
        Compound x = new Compound();
        x.b += 100;
        x.s += 10000;
        x.c += 100;
        x.i++;
        x.l++;
        x.f /= 3;
        x.d /= 3;
        System.out.println("compound " + x.b + " " + x.s + " " + (int) x.c + " " + x.i + " " + x.l + " "
            + Float.floatToIntBits(x.f) + " " + Double.doubleToLongBits(x.d));
        x.b--;
        x.s *= -2;
        x.c -= 200;
        x.i >>>= 4;
        x.l >>= 60;
        System.out.println("more compound " + x.b + " " + x.s + " " + (int) x.c + " " + x.i + " " + x.l);
        int before = x.i;
        int post = x.i++;
        int pre = ++x.i;
        long lpost = x.l--;
        System.out.println("pre/post " + before + " " + post + " " + pre + " " + x.i + " " + lpost + " " + x.l);
        Compound[] arr = {new Compound(), new Compound()};
        arr[1].i = 5;
        arr[arr[1].i - 4].l += arr[1].i;
        System.out.println("through array " + arr[1].l + " " + arr[0].l);
    }

    static class Chain {
        Chain next;
        int value;

        Chain(int value, Chain next) {
            this.value = value;
            this.next = next;
        }
    }

    static void chains() {
        Chain c = new Chain(1, new Chain(2, new Chain(3, null)));
        c.next.next.value += c.next.value * 10;
        c.next = c.next.next;
        System.out.println("chain " + c.value + " " + c.next.value + " " + (c.next.next == null));
    }

    public static void main(String[] args) {
        instances();
        statics();
        compound();
        chains();
    }
}
