package java.util;

/**
 * The growable, synchronized array of objects. Elements at elementCount and
 * beyond are always null. The capacity grows by capacityIncrement, or doubles
 * when the increment is 0 or less.
 */
public class Vector {
    protected Object[] elementData;
    protected int elementCount;
    protected int capacityIncrement;

    public Vector(int initialCapacity, int capacityIncrement) {
        if (initialCapacity < 0) {
            throw new IllegalArgumentException();
        }
        elementData = new Object[initialCapacity];
        this.capacityIncrement = capacityIncrement;
    }

    public Vector(int initialCapacity) {
        this(initialCapacity, 0);
    }

    public Vector() {
        this(10, 0);
    }

    public synchronized Object elementAt(int index) {
        if (index >= elementCount || index < 0) {
            throw new ArrayIndexOutOfBoundsException();
        }
        return elementData[index];
    }

    /** Copies the elements from the last down to the first, each store type-checked. */
    public synchronized void copyInto(Object[] anArray) {
        if (anArray == null) {
            throw new NullPointerException();
        }
        for (int i = elementCount - 1; i >= 0; i--) {
            anArray[i] = elementData[i];
        }
    }

    public synchronized void trimToSize() {
        if (elementCount < elementData.length) {
            Object[] data = new Object[elementCount];
            System.arraycopy(elementData, 0, data, 0, elementCount);
            elementData = data;
        }
    }

    public synchronized void ensureCapacity(int minCapacity) {
        if (minCapacity > elementData.length) {
            grow(minCapacity);
        }
    }

    public synchronized void setSize(int newSize) {
        if (newSize < 0) {
            throw new ArrayIndexOutOfBoundsException();
        }
        if (newSize > elementData.length) {
            grow(newSize);
        } else {
            for (int i = newSize; i < elementCount; i++) {
                elementData[i] = null;
            }
        }
        elementCount = newSize;
    }

    public int capacity() {
        return elementData.length;
    }

    public int size() {
        return elementCount;
    }

    public boolean isEmpty() {
        return elementCount == 0;
    }

    public Enumeration elements() {
        return new VectorEnumerator(this);
    }

    public synchronized boolean contains(Object elem) {
        return indexOf(elem, 0) >= 0;
    }

    public synchronized int indexOf(Object elem) {
        return indexOf(elem, 0);
    }

    /** The first index from index on whose element equals elem (is null for a null elem), or -1. */
    public synchronized int indexOf(Object elem, int index) {
        for (int i = index; i < elementCount; i++) {
            if (elem == null ? elementData[i] == null : elem.equals(elementData[i])) {
                return i;
            }
        }
        return -1;
    }

    public synchronized int lastIndexOf(Object elem) {
        return lastIndexOf(elem, elementCount - 1);
    }

    public synchronized int lastIndexOf(Object elem, int index) {
        if (index >= elementCount) {
            throw new IndexOutOfBoundsException();
        }
        for (int i = index; i >= 0; i--) {
            if (elem == null ? elementData[i] == null : elem.equals(elementData[i])) {
                return i;
            }
        }
        return -1;
    }

    public synchronized Object firstElement() {
        if (elementCount == 0) {
            throw new NoSuchElementException();
        }
        return elementData[0];
    }

    public synchronized Object lastElement() {
        if (elementCount == 0) {
            throw new NoSuchElementException();
        }
        return elementData[elementCount - 1];
    }

    public synchronized void setElementAt(Object obj, int index) {
        if (index >= elementCount || index < 0) {
            throw new ArrayIndexOutOfBoundsException();
        }
        elementData[index] = obj;
    }

    public synchronized void removeElementAt(int index) {
        if (index >= elementCount || index < 0) {
            throw new ArrayIndexOutOfBoundsException();
        }
        System.arraycopy(elementData, index + 1, elementData, index, elementCount - index - 1);
        elementCount--;
        elementData[elementCount] = null;
    }

    public synchronized void insertElementAt(Object obj, int index) {
        if (index > elementCount) {
            throw new ArrayIndexOutOfBoundsException();
        }
        if (elementCount == elementData.length) {
            grow(elementCount + 1);
        }
        // A negative index fails here.
        System.arraycopy(elementData, index, elementData, index + 1, elementCount - index);
        elementData[index] = obj;
        elementCount++;
    }

    public synchronized void addElement(Object obj) {
        if (elementCount == elementData.length) {
            grow(elementCount + 1);
        }
        elementData[elementCount++] = obj;
    }

    public synchronized boolean removeElement(Object obj) {
        int i = indexOf(obj, 0);
        if (i < 0) {
            return false;
        }
        removeElementAt(i);
        return true;
    }

    public synchronized void removeAllElements() {
        int count = elementCount;
        elementCount = 0;
        for (int i = count - 1; i >= 0; i--) {
            elementData[i] = null;
        }
    }

    public synchronized String toString() {
        StringBuffer b = new StringBuffer();
        b.append('[');
        for (int i = 0; i < elementCount; i++) {
            if (i > 0) {
                b.append(", ");
            }
            b.append(String.valueOf(elementData[i]));
        }
        return b.append(']').toString();
    }

    // Grows to at least n elements: by the increment, or doubling, or straight to n when that is more.
    private void grow(int n) {
        Object[] old = elementData;
        int capacity = capacityIncrement > 0 ? old.length + capacityIncrement : old.length * 2;
        if (capacity < n) {
            capacity = n;
        }
        Object[] data = new Object[capacity];
        System.arraycopy(old, 0, data, 0, elementCount);
        elementData = data;
    }
}
