package java.util;

/** Enumerates a vector's elements from index 0, reading its current state at each call without locking. */
final class VectorEnumerator implements Enumeration {
    private Vector vector;
    private int index;

    VectorEnumerator(Vector vector) {
        this.vector = vector;
    }

    public boolean hasMoreElements() {
        return index < vector.elementCount;
    }

    public Object nextElement() {
        Vector v = vector;
        if (index >= v.elementCount) {
            throw new NoSuchElementException();
        }
        return v.elementData[index++];
    }
}
