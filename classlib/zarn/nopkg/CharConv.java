package zarn.nopkg;

import java.io.DataInput;
import java.io.DataOutput;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UnsupportedEncodingException;
import java.util.Hashtable;

/**
 * A converter between bytes and characters, and the process-wide lookup of
 * converters by encoding name. Converters are shared and keep no per-stream
 * state of their own: a stream's state lives in the buffer it passes.
 */
public abstract class CharConv {
    private static final String LATIN1 = "ISO88591";

    private static CharConv defaultConverter;
    private static CharConv latin1;
    // Converters made by class name, under their normalised encoding names and their class names.
    private static Hashtable cache;
    private static String packagePrefix;

    // Reads bytes from in (or din when in is null) into up to len characters; -1 at the end when none was stored.
    public abstract int read(char[] dst, int off, int len, InputStream in, DataInput din, byte[] buf)
        throws IOException;

    // A byte range converted into a new array of exactly the produced length.
    public abstract char[] decode(byte[] src, int off, int len);

    // Converts characters and writes the bytes to out (or dout when out is null).
    public abstract void write(char[] src, int off, int len, OutputStream out, DataOutput dout, byte[] buf)
        throws IOException;

    // A character range converted into a new array, with one more 0 byte when zeroTerminated is set.
    public abstract byte[] encode(char[] src, int off, int len, boolean zeroTerminated);

    // Completes the output at the end of a stream.
    public void finish(OutputStream out, DataOutput dout, int pendingMark) throws IOException {
    }

    /** The name without '-' and '_', upper-cased; "USASCII" becomes "ISO88591". */
    public static String normalizeName(String name) {
        if (name == null) {
            return null;
        }
        String n = StringUtil.filterChars(name, "-_", false).toUpperCase();
        return n.equals("USASCII") ? LATIN1 : n;
    }

    /**
     * The converter of an encoding (the default one for null). Other names than
     * ISO-8859-1 map to a class, by the property "file.encoding.mapping." + name or
     * by the package prefix, which is instantiated once and cached.
     */
    public static synchronized CharConv getConverter(String name) throws UnsupportedEncodingException {
        if (name == null) {
            return makeDefault();
        }
        String n = normalizeName(name);
        if (n.equals(LATIN1)) {
            if (latin1 == null) {
                latin1 = new Latin1CharConv();
            }
            return latin1;
        }
        if (cache != null) {
            Object cached = cache.get(n);
            if (cached != null) {
                return (CharConv) cached;
            }
        }
        String className = System.getProperty("file.encoding.mapping." + n);
        if (className == null) {
            if (packagePrefix == null) {
                packagePrefix = System.getProperty("file.encoding.packagePrefix");
                if (packagePrefix == null) {
                    packagePrefix = "com.zarn.io";
                }
            }
            className = packagePrefix + ".CharConv" + n;
        }
        try {
            if (cache != null) {
                Object cached = cache.get(className);
                if (cached != null) {
                    CharConv converter = (CharConv) cached;
                    cache.put(n, converter);
                    return converter;
                }
            }
            CharConv converter = (CharConv) Class.forName(className).newInstance();
            if (cache == null) {
                cache = new Hashtable(4);
            }
            cache.put(n, converter);
            cache.put(className, converter);
            return converter;
        } catch (ClassNotFoundException e) {
            throw new UnsupportedEncodingException(e.toString() + "/" + n);
        } catch (InstantiationException e) {
            throw new UnsupportedEncodingException(e.toString() + "/" + n);
        } catch (IllegalAccessException e) {
            throw new UnsupportedEncodingException(e.toString() + "/" + n);
        }
    }

    /** The converter of the property "microedition.encoding", made on first use. */
    public static synchronized CharConv getDefault() {
        try {
            return makeDefault();
        } catch (UnsupportedEncodingException e) {
            throw new Error("UnsupportedEncodingException for defaqult encoding");
        }
    }

    private static synchronized CharConv makeDefault() throws UnsupportedEncodingException {
        if (defaultConverter == null) {
            String encoding = System.getProperty("microedition.encoding");
            // Without the property the default is ISO-8859-1, never a lookup of null again.
            defaultConverter = getConverter(encoding != null ? encoding : LATIN1);
        }
        return defaultConverter;
    }
}
