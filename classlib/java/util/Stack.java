package java.util;

/** A last-in-first-out stack over a vector of initial capacity 4. */
public class Stack extends Vector {
    public Stack() {
        super(4, 0);
    }

    public Object push(Object item) {
        addElement(item);
        return item;
    }

    public synchronized Object pop() {
        if (elementCount == 0) {
            throw new EmptyStackException();
        }
        Object item = elementData[--elementCount];
        elementData[elementCount] = null;
        return item;
    }

    public synchronized Object peek() {
        if (elementCount == 0) {
            throw new EmptyStackException();
        }
        return elementData[elementCount - 1];
    }

    public boolean empty() {
        return elementCount == 0;
    }

    /** 1 for the top element, the size for the bottom one, -1 when absent. */
    public synchronized int search(Object o) {
        int i = lastIndexOf(o, elementCount - 1);
        return i >= 0 ? elementCount - i : -1;
    }
}
