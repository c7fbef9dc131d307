package zarn.nopkg;

import java.io.DataInput;
import java.io.DataOutput;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

/**
 * A converter over one code page of the native converters. Subclasses only set
 * the code page and the most bytes one character can take. Undecodable bytes
 * become U+FFFD, unencodable characters '?'.
 *
 * Read state: buf[0] is the number of bytes held from before (at most one: a lead
 * byte still waiting for its trail, or the byte after a lead whose trail was
 * invalid), the held bytes follow it. Nothing is read ahead otherwise, so no byte
 * of the stream is lost between calls.
 */
public abstract class TableCharConv extends CharConv {
    private static final char REPLACEMENT = '\ufffd';

    protected int codePage;
    protected int maxBytesPerChar;

    protected TableCharConv() {
    }

    public int read(char[] dst, int off, int len, InputStream in, DataInput din, byte[] buf) throws IOException {
        if (off < 0 || len < 0 || off > dst.length - len) {
            throw new ArrayIndexOutOfBoundsException();
        }
        if (len == 0) {
            return 0;
        }
        int held = buf[0];
        int pos = off;
        int end = off + len;
        boolean ended = false;
        int[] consumed = new int[1];
        while (pos < end) {
            int room = end - pos;
            int got = 0;
            if (!ended) {
                // Every character takes at least one byte, so room - held new bytes never
                // give more than room characters; a held lead with one place left needs its trail.
                int request = held < room ? room - held : 1;
                if (request > buf.length - 1 - held) {
                    request = buf.length - 1 - held;
                }
                if (in == null) {
                    din.readFully(buf, 1 + held, request);
                    got = request;
                } else {
                    got = in.read(buf, 1 + held, request);
                    if (got > request) {
                        throw new IOException();
                    }
                    if (got < 0) {
                        ended = true;
                        got = 0;
                    } else if (got == 0) {
                        // A stream that delivers nothing without reporting its end.
                        if (pos == off) {
                            throw new IOException();
                        }
                        break;
                    }
                }
            }
            int avail = held + got;
            if (avail == 0) {
                break;
            }
            int limit = avail < room ? avail : room;
            int n = CharConvNative.decode(codePage, buf, 1, limit, dst, pos, consumed);
            if (n < 0) {
                throw new IOException();
            }
            int used = consumed[0];
            if (n == 0) {
                if (avail >= 2) {
                    // One place left and a lead byte first: decode it with its trail apart, so a
                    // second character from an invalid trail cannot land beyond the range.
                    char[] pair = new char[2];
                    int m = CharConvNative.decode(codePage, buf, 1, 2, pair, 0, consumed);
                    if (m <= 0) {
                        throw new IOException();
                    }
                    dst[pos] = pair[0];
                    n = 1;
                    used = m == 2 ? 1 : consumed[0];
                } else if (ended) {
                    // A lead byte cut off by the end of the input.
                    dst[pos] = REPLACEMENT;
                    n = 1;
                    used = 1;
                }
            }
            pos += n;
            held = avail - used;
            if (held > 0 && used > 0) {
                System.arraycopy(buf, 1 + used, buf, 1, held);
            }
        }
        buf[0] = (byte) held;
        return pos > off ? pos - off : -1;
    }

    public char[] decode(byte[] src, int off, int len) {
        if (off < 0 || len < 0 || off > src.length - len) {
            throw new ArrayIndexOutOfBoundsException();
        }
        char[] dst = new char[len];
        int[] consumed = new int[1];
        int n = CharConvNative.decode(codePage, src, off, len, dst, 0, consumed);
        if (n < 0) {
            n = 0;
            consumed[0] = 0;
        }
        if (consumed[0] < len) {
            // The input ended inside a two-byte character.
            dst[n++] = REPLACEMENT;
        }
        return n < len ? (char[]) Heap.shrinkArray(dst, n) : dst;
    }

    public void write(char[] src, int off, int len, OutputStream out, DataOutput dout, byte[] buf)
        throws IOException {
        if (off < 0 || len < 0 || off > src.length - len) {
            throw new ArrayIndexOutOfBoundsException();
        }
        int chunk = buf.length / 2;
        while (len > 0) {
            int k = len < chunk ? len : chunk;
            int n = CharConvNative.encode(codePage, src, off, k, buf, 0);
            if (n <= 0) {
                throw new IOException();
            }
            if (out != null) {
                out.write(buf, 0, n);
            } else {
                dout.write(buf, 0, n);
            }
            off += k;
            len -= k;
        }
    }

    public byte[] encode(char[] src, int off, int len, boolean zeroTerminated) {
        if (off < 0 || len < 0 || off > src.length - len) {
            throw new ArrayIndexOutOfBoundsException();
        }
        byte[] bytes = new byte[maxBytesPerChar * len + 1];
        int n = CharConvNative.encode(codePage, src, off, len, bytes, 0);
        if (n < 0) {
            n = 0;
        }
        if (zeroTerminated) {
            bytes[n++] = 0;
        }
        return n < bytes.length ? (byte[]) Heap.shrinkArray(bytes, n) : bytes;
    }
}
