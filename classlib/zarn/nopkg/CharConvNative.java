package zarn.nopkg;

/**
 * The native code-page converters behind TableCharConv. The callers check every
 * range before the call; a code page the natives do not know gives -1.
 */
public final class CharConvNative {
    private CharConvNative() {
    }

    // Decodes src[off, off + len) into dst from dstOff (at most to the end of dst); returns the
    // characters produced and stores the bytes consumed in consumed[0].
    public static native int decode(int codePage, byte[] src, int off, int len, char[] dst, int dstOff,
        int[] consumed);

    // Encodes src[off, off + len) into dst from dstOff, stopping before a character that does not
    // fit; returns the bytes written.
    public static native int encode(int codePage, char[] src, int off, int len, byte[] dst, int dstOff);
}
