package zarn.nopkg;

import java.io.DataInput;
import java.io.DataOutput;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

/** ISO-8859-1: one byte per character; characters from 0x100 on become '?'. */
public final class Latin1CharConv extends CharConv {
    public int read(char[] dst, int off, int len, InputStream in, DataInput din, byte[] buf) throws IOException {
        int stored = 0;
        while (stored < len) {
            int want = len - stored;
            if (want > buf.length) {
                want = buf.length;
            }
            int got;
            if (in != null) {
                got = in.read(buf, 0, want);
                if (got < 0) {
                    break;
                }
                if (got > want) {
                    throw new IOException();
                }
                if (got == 0) {
                    // A stream that delivers nothing without reporting its end would be asked forever.
                    if (stored == 0) {
                        throw new IOException();
                    }
                    break;
                }
            } else {
                din.readFully(buf, 0, want);
                got = want;
            }
            for (int i = 0; i < got; i++) {
                dst[off + stored + i] = (char) (buf[i] & 0xff);
            }
            stored += got;
        }
        return stored == 0 && len > 0 ? -1 : stored;
    }

    public char[] decode(byte[] src, int off, int len) {
        if (off < 0 || len < 0 || off > src.length - len) {
            throw new ArrayIndexOutOfBoundsException();
        }
        char[] chars = new char[len];
        for (int i = 0; i < len; i++) {
            chars[i] = (char) (src[off + i] & 0xff);
        }
        return chars;
    }

    public void write(char[] src, int off, int len, OutputStream out, DataOutput dout, byte[] buf)
        throws IOException {
        int n = 0;
        for (int i = 0; i < len; i++) {
            buf[n++] = narrow(src[off + i]);
            if (n == buf.length) {
                writeBytes(buf, n, out, dout);
                n = 0;
            }
        }
        if (n > 0) {
            writeBytes(buf, n, out, dout);
        }
    }

    public byte[] encode(char[] src, int off, int len, boolean zeroTerminated) {
        byte[] bytes = new byte[zeroTerminated ? len + 1 : len];
        for (int i = 0; i < len; i++) {
            bytes[i] = narrow(src[off + i]);
        }
        return bytes;
    }

    private static byte narrow(char c) {
        return (byte) (c < 0x100 ? c : '?');
    }

    private static void writeBytes(byte[] buf, int n, OutputStream out, DataOutput dout) throws IOException {
        if (out != null) {
            out.write(buf, 0, n);
        } else {
            dout.write(buf, 0, n);
        }
    }
}
