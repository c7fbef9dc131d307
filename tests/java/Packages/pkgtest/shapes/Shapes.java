package pkgtest.shapes;

public final class Shapes {
    private Shapes() {
    }

    public static Shape hiddenTriangle(int base, int height) {
        return new Triangle(base, height);
    }
}

class Triangle extends Shape {
    private final int base;
    private final int height;

    Triangle(int base, int height) {
        super("triangle");
        this.base = base;
        this.height = height;
    }

    public int area() {
        return base * height / 2;
    }
}
