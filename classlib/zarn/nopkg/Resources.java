package zarn.nopkg;

/** The host's localized-text module. */
public final class Resources {
    private Resources() {
    }

    // Text number category * 1000 + index; "<unknown>" for a category other than 2, 3, 4, 6 or 7
    // or a text that cannot be loaded.
    public static native String getString(int category, int index);
}
