package pkgtest.shapes;

public class Circle extends Shape {
    private final int radius;

    public Circle(int radius) {
        super("circle");
        this.radius = radius;
    }

    public int area() {
        return 3 * radius * radius;
    }

    public String describe() {
        return packageOnly() + " r=" + radius;
    }
}
