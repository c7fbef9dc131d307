package zarn.vm;

/**
 * Operations the Java language cannot express. The compiler expands every call
 * inline; the class is not exported, so applications cannot link to it.
 * An address is (address of base, or 0 when base is null) + offset.
 */
public final class Intrinsic {
    private Intrinsic() {
    }

    // The 32-bit word at the address.
    public static native int getInt(Object base, int offset);

    // The 16-bit unit at the address, zero-extended (a character of a String).
    public static native char getChar(Object base, int offset);

    // Stores the low 8 bits of value at the address.
    public static native void putByte(Object base, int offset, int value);

    // The reference held in the word at the address.
    public static native Object getObject(Object base, int offset);

    // The address of an object, 0 for null.
    public static native int addressOf(Object object);

    // The class record of an object's class: word 0 of the vtable that is the object's word 0.
    public static native Class classOf(Object object);

    // The bits of a float, NaN patterns unchanged.
    public static native int floatToRawIntBits(float value);

    // The float with the given bits.
    public static native float intBitsToFloat(int bits);

    // The bits of a double, NaN patterns unchanged.
    public static native long doubleToRawLongBits(double value);

    // The double with the given bits.
    public static native double longBitsToDouble(long bits);
}
