// A program of several classes in several packages: classes with the same simple name in two
// packages, protected members used by a subclass in another package, package-private classes
// behind a public facade, and class names with their package.
import pkgtest.shapes.Circle;
import pkgtest.shapes.Shape;
import pkgtest.shapes.Shapes;
import pkgtest.util.Registry;

public class Packages {
    static class Square extends Shape {
        int side;

        Square(int side) {
            super("square");
            this.side = side;
        }

        public int area() {
            return side * side;
        }

        public String describe() {
            return super.describe() + " via protected " + kindTag() + " " + counter;
        }
    }

    public static void main(String[] args) {
        Shape c = new Circle(3);
        Shape s = new Square(4);
        Shape hidden = Shapes.hiddenTriangle(6, 5);
        Shape[] all = {c, s, hidden};
        for (int i = 0; i < all.length; i++) {
            System.out.println(all[i].describe() + " area " + all[i].area() + " class " + all[i].getClass().getName());
        }
        pkgtest.util.Shape other = new pkgtest.util.Shape("a different Shape");
        System.out.println(other + " class " + other.getClass().getName());
        Registry r = new Registry();
        for (int i = 0; i < all.length; i++) {
            r.add(all[i]);
        }
        System.out.println("registry total area " + r.totalArea() + " count " + r.count());
        System.out.println("instances made " + Shape.made());
    }
}
