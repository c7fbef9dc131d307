// Classes and inheritance: constructor and initialiser order, overriding and super calls through
// deep hierarchies, virtual calls from constructors, private and static methods that are not
// overridden, field hiding, abstract template methods, and Object's methods.
public class Inheritance {
    static StringBuffer log = new StringBuffer();

    static String take() {
        String s = log.toString();
        log.setLength(0);
        return s;
    }

    static class A {
        int a = init("A.a", 1);
        String name = "A";

        {
            log.append("A{} ");
        }

        A() {
            log.append("A() ");
            describe();
        }

        A(int x) {
            this();
            log.append("A(int " + x + ") ");
        }

        static int init(String what, int v) {
            log.append(what).append(' ');
            return v;
        }

        void describe() {
            log.append("A.describe ");
        }

        String who() {
            return "A";
        }

        String chain() {
            return "A";
        }

        private String secret() {
            return "A.secret";
        }

        String callSecret() {
            return secret();
        }

        static String kind() {
            return "static A";
        }

        final String finalMethod() {
            return "final in A sees " + who();
        }
    }

    static class B extends A {
        int b = init("B.b", 2);
        String name = "B";

        B() {
            super(7);
            log.append("B() ");
        }

        void describe() {
            log.append("B.describe sees b=" + b + " ");
        }

        String who() {
            return "B";
        }

        String chain() {
            return "B>" + super.chain();
        }

        String secret() {
            return "B.secret";
        }

        static String kind() {
            return "static B";
        }

        String names() {
            return name + "/" + super.name + "/" + ((A) this).name;
        }
    }

    static class C extends B {
        C() {
            log.append("C() ");
        }

        String who() {
            return "C";
        }

        String chain() {
            return "C>" + super.chain();
        }
    }

    static class D extends C {
        String chain() {
            return "D>" + super.chain();
        }
    }

    static class E extends D {
        String who() {
            return "E";
        }
    }

    static class F extends E {
        String chain() {
            return "F>" + super.chain();
        }
    }

    static class G extends F {
        String who() {
            return "G:" + super.who();
        }

        String chain() {
            return "G>" + super.chain();
        }
    }

    abstract static class Shape {
        abstract double area();

        abstract String label();

        String describe() {
            return label() + " area " + area();
        }

        public String toString() {
            return "Shape[" + label() + "]";
        }
    }

    static class Rect extends Shape {
        double w;
        double h;

        Rect(double w, double h) {
            this.w = w;
            this.h = h;
        }

        double area() {
            return w * h;
        }

        String label() {
            return "rect";
        }
    }

    static class Square extends Rect {
        Square(double side) {
            super(side, side);
        }

        String label() {
            return "square";
        }
    }

    static class Circle extends Shape {
        double r;

        Circle(double r) {
            this.r = r;
        }

        double area() {
            return 3.0 * r * r;
        }

        String label() {
            return "circle";
        }

        public String toString() {
            return "Circle(" + r + ")";
        }
    }

    static class Point {
        int x;
        int y;

        Point(int x, int y) {
            this.x = x;
            this.y = y;
        }

        public boolean equals(Object o) {
            if (!(o instanceof Point)) {
                return false;
            }
            Point p = (Point) o;
            return p.x == x && p.y == y;
        }

        public int hashCode() {
            return x * 31 + y;
        }

        public String toString() {
            return "(" + x + "," + y + ")";
        }
    }

    static class Counter {
        private int count;

        void add(int n) {
            count += n;
        }

        int get() {
            return count;
        }
    }

    static class LoudCounter extends Counter {
        void add(int n) {
            super.add(n * 10);
        }
    }

    public static void main(String[] args) {
        new A();
        System.out.println("new A: " + take());
        new B();
        System.out.println("new B: " + take());
        new C();
        System.out.println("new C: " + take());

        A[] all = {new A(), new B(), new C(), new D(), new E(), new F(), new G()};
        take();
        for (int i = 0; i < all.length; i++) {
            A x = all[i];
            System.out.println("object " + i + ": who " + x.who() + " chain " + x.chain() + " secret " + x.callSecret()
                + " " + x.finalMethod() + " field " + x.name);
        }
        B b = new B();
        take();
        System.out.println("hidden fields " + b.names() + " static " + A.kind() + " " + B.kind() + " B.secret "
            + b.secret());

        Shape[] shapes = {new Rect(2, 3), new Square(4), new Circle(1.5)};
        for (int i = 0; i < shapes.length; i++) {
            System.out.println("shape " + shapes[i].describe() + " printed " + shapes[i] + " concat " + ("" + shapes[i]));
        }

        Point p1 = new Point(1, 2);
        Point p2 = new Point(1, 2);
        Point p3 = new Point(2, 1);
        Object o = p1;
        System.out.println("points " + p1 + " equals " + p1.equals(p2) + " " + o.equals(p2) + " " + p1.equals(p3) + " "
            + p1.equals("(1,2)") + " identity " + (p1 == p2) + " hash equal " + (p1.hashCode() == p2.hashCode()));
        Object plain = new Object();
        Object same = plain;
        System.out.println("Object.equals " + plain.equals(same) + " " + plain.equals(new Object()) + " "
            + plain.equals(null) + " hash stable " + (plain.hashCode() == same.hashCode()));
        System.out.println("getClass " + p1.getClass().getName() + " " + shapes[1].getClass().getName() + " "
            + (p1.getClass() == p2.getClass()) + " " + (shapes[0].getClass() == shapes[1].getClass()));

        Counter c = new LoudCounter();
        for (int i = 1; i <= 4; i++) {
            c.add(i);
        }
        System.out.println("counter " + c.get());
    }
}
