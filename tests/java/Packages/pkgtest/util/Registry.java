package pkgtest.util;

import java.util.Vector;

public class Registry {
    private final Vector items = new Vector();

    public void add(pkgtest.shapes.Shape s) {
        items.addElement(s);
    }

    public int count() {
        return items.size();
    }

    public int totalArea() {
        int total = 0;
        for (int i = 0; i < items.size(); i++) {
            total += ((pkgtest.shapes.Shape) items.elementAt(i)).area();
        }
        return total;
    }
}
