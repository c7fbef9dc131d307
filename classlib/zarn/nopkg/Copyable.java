package zarn.nopkg;

/** Marks classes whose objects may be deep-copied into event payloads. */
public interface Copyable {
}
