package zarn.nopkg;

/** Values of the ROM image header (kernel natives). */
public final class VMGlobals {
    private VMGlobals() {
    }

    // The ROM image's intern table.
    public static native String[] internTable();

    // The value of a key in the ROM image's property table, or null.
    public static native String romProperty(String key);
}
