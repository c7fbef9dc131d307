package zarn.nopkg;

/**
 * Implemented by classes whose instances hold native resources. Every instance is linked into
 * the heap's finalizable list when it is made, through a hidden link word: the last instance
 * field of the topmost finalizable class, an int that nothing else touches. When a collection
 * finds an instance unreachable it calls finalize() once, during that collection, and frees the
 * object in the same collection.
 *
 * A finalizer runs inside the collector: it must release its native resources and return. It
 * must not allocate (the heap refuses, with the preallocated OutOfMemoryError), block, or store
 * a reference to the object anywhere.
 */
public interface Finalizable {
    void finalize();
}
