package zarn.nopkg;

import java.util.Enumeration;
import java.util.NoSuchElementException;

/**
 * The library's growable object list without locking. The list is its own
 * enumeration through cursor, which users reset to 0 before enumerating.
 * Elements at count and beyond are null, except after copyTo, which leaves the
 * target's slots beyond the copied count as they were.
 */
public final class FastVector implements Enumeration, Copyable {
    // Growth step; 0 or less doubles the capacity.
    public int capacityIncrement;
    public int count;
    public Object[] elements;
    // The index of the next element of the built-in enumeration.
    public int cursor;

    public FastVector(int capacity, int capacityIncrement) {
        this.capacityIncrement = capacityIncrement;
        elements = new Object[capacity > 0 ? capacity : 1];
    }

    // Wraps the array: every element is in use.
    public FastVector(Object[] array) {
        count = array.length;
        elements = array;
    }

    public Object elementAt(int index) {
        if (index < 0 || index >= count) {
            throw new ArrayIndexOutOfBoundsException();
        }
        return elements[index];
    }

    public Object firstElement() {
        if (count == 0) {
            throw new NoSuchElementException();
        }
        return elements[0];
    }

    public void setElementAt(Object o, int index) {
        if (index < 0 || index >= count) {
            throw new ArrayIndexOutOfBoundsException();
        }
        elements[index] = o;
    }

    public boolean isEmpty() {
        return count == 0;
    }

    public boolean contains(Object o) {
        return indexOf(o, 0) != -1;
    }

    /** The first index from start (negative: 0) whose element o equals; a null o looks for null. */
    public int indexOf(Object o, int start) {
        if (o == null) {
            return indexOfIdentical(null, start);
        }
        for (int i = start < 0 ? 0 : start; i < count; i++) {
            if (o.equals(elements[i])) {
                return i;
            }
        }
        return -1;
    }

    /** The first index from start (negative: 0) that holds exactly o. */
    public int indexOfIdentical(Object o, int start) {
        for (int i = start < 0 ? 0 : start; i < count; i++) {
            if (elements[i] == o) {
                return i;
            }
        }
        return -1;
    }

    public void addElement(Object o) {
        if (count == elements.length) {
            growOneStep(-1);
        }
        elements[count++] = o;
    }

    // The cursor moves up when the new element lands before it.
    public void insertElementAt(Object o, int index) {
        if (index < 0 || index > count) {
            throw new ArrayIndexOutOfBoundsException();
        }
        if (count == elements.length) {
            growOneStep(index);
        } else {
            System.arraycopy(elements, index, elements, index + 1, count - index);
        }
        elements[index] = o;
        count++;
        if (index < cursor) {
            cursor++;
        }
    }

    /** Stores o in the lowest null slot of the whole array, appending when there is none; answers its index. */
    public int addToFreeSlot(Object o) {
        Object[] data = elements;
        for (int i = 0; i < data.length; i++) {
            if (data[i] == null) {
                data[i] = o;
                if (count <= i) {
                    count = i + 1;
                }
                return i;
            }
        }
        growOneStep(-1);
        elements[count] = o;
        return count++;
    }

    // The cursor moves down when the removed element lay before it, so enumeration continues in place.
    public void removeElementAt(int index) {
        if (index < 0 || index >= count) {
            throw new ArrayIndexOutOfBoundsException();
        }
        count--;
        System.arraycopy(elements, index + 1, elements, index, count - index);
        elements[count] = null;
        if (index < cursor) {
            cursor--;
        }
    }

    /** Removes the first element identical to o (not merely equal). */
    public boolean removeElement(Object o) {
        int i = indexOfIdentical(o, 0);
        if (i < 0) {
            return false;
        }
        removeElementAt(i);
        return true;
    }

    // The cursor stays as it was.
    public void removeAllElements() {
        int old = count;
        count = 0;
        for (int i = old - 1; i >= 0; i--) {
            elements[i] = null;
        }
    }

    /** Grows to at least n: the first capacity of the increment's steps that reaches n, or by doubling. */
    public void ensureCapacity(int n) {
        int old = elements.length;
        if (old >= n) {
            return;
        }
        int capacity;
        if (capacityIncrement > 0) {
            capacity = old + capacityIncrement * ((n - old - 1) / capacityIncrement + 1);
        } else {
            capacity = old == 0 ? 1 : old;
            while (capacity < n) {
                // Doubling past the int range would never reach n.
                capacity = capacity > Integer.MAX_VALUE / 2 ? n : capacity * 2;
            }
        }
        Object[] data = new Object[capacity];
        System.arraycopy(elements, 0, data, 0, count);
        elements = data;
    }

    public void copyInto(Object[] array) {
        if (array.length < count) {
            throw new ArrayIndexOutOfBoundsException();
        }
        for (int i = count - 1; i >= 0; i--) {
            array[i] = elements[i];
        }
    }

    /** A new list with the same capacity, increment and elements, its cursor at 0. */
    public FastVector clone() {
        Object[] data = new Object[elements.length];
        System.arraycopy(elements, 0, data, 0, count);
        FastVector copy = new FastVector(data);
        copy.capacityIncrement = capacityIncrement;
        copy.count = count;
        return copy;
    }

    /** Copies the increment, count and elements into target (a clone when target is null); answers target. */
    public FastVector copyTo(FastVector target) {
        if (target == null) {
            return clone();
        }
        target.ensureCapacity(count);
        target.capacityIncrement = capacityIncrement;
        target.count = count;
        System.arraycopy(elements, 0, target.elements, 0, count);
        return target;
    }

    public boolean hasMoreElements() {
        return cursor < count;
    }

    public Object nextElement() {
        if (cursor < 0 || cursor >= count) {
            throw new NoSuchElementException();
        }
        return elements[cursor++];
    }

    public String toString() {
        StringBuffer b = new StringBuffer();
        b.append("[ ");
        for (int i = 0; i < count; i++) {
            if (i > 0) {
                b.append(", ");
            }
            b.append(String.valueOf(elements[i]));
        }
        return b.append(" ]").toString();
    }

    // Grows by the increment, or doubles, to at least 1, copying from the highest element down; with
    // gap at 0..count the elements from gap on move up by one, leaving the slot free.
    private void growOneStep(int gap) {
        Object[] old = elements;
        int capacity = capacityIncrement > 0 ? old.length + capacityIncrement : old.length * 2;
        if (capacity < 1) {
            capacity = 1;
        }
        Object[] data = new Object[capacity];
        for (int i = count - 1; i >= 0; i--) {
            data[gap >= 0 && i >= gap ? i + 1 : i] = old[i];
        }
        elements = data;
    }
}
