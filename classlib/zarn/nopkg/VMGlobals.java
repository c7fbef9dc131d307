package zarn.nopkg;

/** Values of the ROM image header (kernel natives). */
public final class VMGlobals {
    private VMGlobals() {
    }

    // The ROM image's intern table.
    public static native String[] internTable();

    // The value of a key in the ROM image's property table, or null.
    public static native String romProperty(String key);

    // The ROM image identity that compiled images record.
    public static native int romImageId();

    // The address of the ROM image header.
    public static native int romImageHeader();

    // The number of lock slots the ROM image's objects use.
    public static native int romObjectCount();

    // Static area start + k - 0xfff.
    public static native int staticAddress(int k);
}
