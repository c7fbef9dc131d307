package zarn.nopkg;

/**
 * The forwarding target of the native-event dispatcher: the task whose queue table
 * receives the words the kernel does not consume, the index of the receiving queue in
 * it, and the source's own queue.
 */
public abstract class NativeEventSource {
    public MainTask targetTask;
    public int targetQueueIndex;
    public EventQueue queue;
}
