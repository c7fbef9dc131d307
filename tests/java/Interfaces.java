// Interfaces: calls through interface types on unrelated classes, inherited and sub-interfaces,
// one method satisfying two interfaces, implementations inherited from a superclass, abstract
// classes, many interfaces on one class, interface constants and interface arrays.
public class Interfaces {
    interface Named {
        String name();
    }

    interface Sized {
        int size();
    }

    interface Both extends Named, Sized {
        String both();
    }

    interface Greeter {
        String greet(String who);

        String name();
    }

    interface Constants {
        int ANSWER = 42;
        String WORD = "word";
        long BIG = 1L << 40;
    }

    static class Box implements Both, Greeter, Constants {
        public String name() {
            return "box";
        }

        public int size() {
            return 3;
        }

        public String both() {
            return name() + ":" + size();
        }

        public String greet(String who) {
            return "box greets " + who + " with " + ANSWER;
        }
    }

    static class Label implements Named {
        String text;

        Label(String text) {
            this.text = text;
        }

        public String name() {
            return "label " + text;
        }
    }

    static class Base {
        public int size() {
            return 99;
        }
    }

    // size() comes from the superclass, which does not implement Sized itself.
    static class Inherits extends Base implements Sized {
    }

    abstract static class Partial implements Both {
        public String name() {
            return "partial";
        }

        public String both() {
            return "both of " + name() + " " + size();
        }
    }

    static class Complete extends Partial {
        public int size() {
            return 7;
        }
    }

    static class Override extends Complete {
        public String name() {
            return "override";
        }
    }

    interface I0 { int m0(); }
    interface I1 { int m1(); }
    interface I2 { int m2(); }
    interface I3 { int m3(); }
    interface I4 { int m4(); }
    interface I5 { int m5(); }
    interface I6 { int m6(); }
    interface I7 { int m7(); }
    interface I8 { int m8(); }
    interface I9 { int m9(); }

    static class Many implements I0, I1, I2, I3, I4, I5, I6, I7, I8, I9 {
        int base;

        Many(int base) {
            this.base = base;
        }

        public int m0() { return base; }
        public int m1() { return base + 1; }
        public int m2() { return base + 2; }
        public int m3() { return base + 3; }
        public int m4() { return base + 4; }
        public int m5() { return base + 5; }
        public int m6() { return base + 6; }
        public int m7() { return base + 7; }
        public int m8() { return base + 8; }
        public int m9() { return base + 9; }
    }

    static class SomeOfMany implements I9, I3 {
        public int m9() { return -9; }
        public int m3() { return -3; }
    }

    interface Wide {
        int a();
        int b();
        int c();
        int d();
        int e();
        int f();
        int g();
        int h();
        long sum(int x, long y, int z);
        double scale(double v, float f);
    }

    static class WideImpl implements Wide {
        public int a() { return 1; }
        public int b() { return 2; }
        public int c() { return 3; }
        public int d() { return 4; }
        public int e() { return 5; }
        public int f() { return 6; }
        public int g() { return 7; }
        public int h() { return 8; }

        public long sum(int x, long y, int z) {
            return x + y + z;
        }

        public double scale(double v, float f) {
            return v * f;
        }
    }

    static String describeNamed(Named n) {
        return n.name();
    }

    static int total(Sized[] items) {
        int t = 0;
        for (int i = 0; i < items.length; i++) {
            t += items[i].size();
        }
        return t;
    }

    public static void main(String[] args) {
        Box box = new Box();
        Named asNamed = box;
        Sized asSized = box;
        Both asBoth = box;
        Greeter asGreeter = box;
        System.out.println("box: " + asNamed.name() + " " + asSized.size() + " " + asBoth.both() + " "
            + asGreeter.greet("you") + " " + asGreeter.name());
        Named[] named = {box, new Label("x"), new Complete(), new Override()};
        for (int i = 0; i < named.length; i++) {
            System.out.println("named " + i + ": " + describeNamed(named[i]));
        }
        Sized[] sized = {box, new Inherits(), new Complete(), new Override()};
        System.out.println("total size " + total(sized));
        Both[] boths = {box, new Complete(), new Override()};
        for (int i = 0; i < boths.length; i++) {
            System.out.println("both " + i + ": " + boths[i].both());
        }
        System.out.println("constants " + Constants.ANSWER + " " + Box.WORD + " " + box.BIG);

        Many many = new Many(100);
        I0 i0 = many;
        I5 i5 = many;
        I9 i9 = many;
        I3 i3 = many;
        System.out.println("many " + i0.m0() + " " + ((I1) many).m1() + " " + ((I2) many).m2() + " " + i3.m3() + " "
            + ((I4) many).m4() + " " + i5.m5() + " " + ((I6) many).m6() + " " + ((I7) many).m7() + " "
            + ((I8) many).m8() + " " + i9.m9());
        Object[] objects = {many, new SomeOfMany(), box, "string", null};
        for (int i = 0; i < objects.length; i++) {
            Object o = objects[i];
            StringBuffer sb = new StringBuffer("instanceof " + i + ":");
            sb.append(o instanceof I0 ? " I0" : "").append(o instanceof I3 ? " I3" : "").append(o instanceof I9 ? " I9" : "");
            sb.append(o instanceof Named ? " Named" : "").append(o instanceof Sized ? " Sized" : "");
            sb.append(o instanceof Both ? " Both" : "").append(o instanceof Greeter ? " Greeter" : "");
            sb.append(o instanceof Constants ? " Constants" : "");
            if (o instanceof I3) {
                sb.append(" m3=").append(((I3) o).m3());
            }
            if (o instanceof I9) {
                sb.append(" m9=").append(((I9) o).m9());
            }
            System.out.println(sb);
        }

        Wide w = new WideImpl();
        System.out.println("wide " + w.a() + w.b() + w.c() + w.d() + w.e() + w.f() + w.g() + w.h() + " sum "
            + w.sum(1, 1L << 35, -3) + " scale " + w.scale(1.5, 4.0f));

        Runnable r = new Runnable() {
            public void run() {
                System.out.println("anonymous Runnable ran");
            }
        };
        r.run();

        Named[] labels = new Label[2];
        labels[0] = new Label("first");
        try {
            labels[1] = box;
            System.out.println("Box into Label[] as Named[]: stored");
        } catch (ArrayStoreException e) {
            System.out.println("Box into Label[] as Named[]: ArrayStoreException");
        }
        Named nothing = null;
        try {
            nothing.name();
            System.out.println("call on null interface: no exception");
        } catch (NullPointerException e) {
            System.out.println("call on null interface: NullPointerException");
        }
        try {
            Object s = "not sized";
            Sized bad = (Sized) s;
            System.out.println("cast to interface: " + bad.size());
        } catch (ClassCastException e) {
            System.out.println("cast String to Sized: ClassCastException");
        }
    }
}
