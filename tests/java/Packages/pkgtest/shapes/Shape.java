package pkgtest.shapes;

public abstract class Shape {
    private static int made;

    private final String kind;
    protected int counter;

    protected Shape(String kind) {
        this.kind = kind;
        made++;
        counter = made;
    }

    public abstract int area();

    protected String kindTag() {
        return "<" + kind + ">";
    }

    String packageOnly() {
        return "package-private " + kind;
    }

    public String describe() {
        return kind;
    }

    public static int made() {
        return made;
    }
}
