package pkgtest.util;

public class Shape {
    private final String text;

    public Shape(String text) {
        this.text = text;
    }

    public String toString() {
        return "util.Shape(" + text + ")";
    }
}
