package zarn.nopkg;

/**
 * Builders of event words, which post into the kernel's default event queue. Bits 0-3
 * of a word are its kind; every builder masks its values to their fields. Native code
 * calls the same entries (the host's window procedure from the UI thread).
 */
public final class NativeEvents {
    public static final int PEN_MOVED = 0;
    public static final int PEN_DOWN = 1;
    public static final int PEN_UP = 2;
    public static final int KEY_PRESSED = 3;
    public static final int KEY_RELEASED = 4;
    // The whole word of the dispatcher's stop request.
    public static final int STOP = 6;
    public static final int PLAYER_EVENT = 8;
    public static final int SYSTEM_EVENT = 9;
    public static final int CHARACTER = 12;

    // What the native-event dispatcher does with a word (kernelAction).
    static final int FORWARD = 0;
    static final int EXIT_KEY = 1;
    static final int PLAYER = 2;
    static final int ROTATE = 3;
    static final int STOP_THREAD = 4;

    private NativeEvents() {
    }

    // (code & 0x0fffffff) << 4 | 3.
    public static native void keyPressed(int code);

    // (code & 0x0fffffff) << 4 | 4.
    public static native void keyReleased(int code);

    // (x & 0x1fff) << 19 | (y & 0x1fff) << 6.
    public static native void penMoved(int x, int y);

    // As penMoved, with (button & 3) << 4 and kind 1.
    public static native void penDown(int button, int x, int y);

    // As penMoved, with (button & 3) << 4 and kind 2.
    public static native void penUp(int button, int x, int y);

    // (slot & 0xf) << 28 | (subtype & 0xf) << 24 | (value & 0xfffff) << 4 | 8.
    public static native void playerEvent(int slot, int subtype, int value);

    // (value & 0x0fffffff) << 4 | kind for kinds 10 to 15; nothing for other kinds.
    public static native void typed(int kind, int value);

    // Puts the word into the default queue.
    public static native void post(int word);

    public static native void postDefault(int word);

    // The queue that post writes to (native code keeps it too).
    static native void setDefaultQueue(EventQueue queue);

    // What the dispatcher does with the word: FORWARD, EXIT_KEY (the exit key's release),
    // PLAYER, ROTATE (the four orientation words) or STOP_THREAD (the stop word).
    static native int kernelAction(int word, int exitKeyCode);
}
