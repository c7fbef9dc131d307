package zarn.nopkg;

/**
 * The kernel's unsigned fixed-point routines that the math library calls. They are
 * leaf routines: no allocation, no exception, no thread switch. Every value is an
 * unsigned 64-bit number held in a long.
 */
public final class IntMath {
    private IntMath() {
    }

    // For a < 2b and b < 2^63: floor(a * 2^57 / b) << 5, bit 0 set when a remainder is left.
    public static native long udivFraction64(long a, long b);

    // The upper half of the 128-bit product without the low partial product: up to 2 below exact.
    public static native long mulHigh64(long a, long b);

    // 2 * floor(sqrt(x * 2^53)) for x in [2^53, 2^55).
    public static native long isqrt64(long x);
}
