package com.zarn.io;

import java.io.DataInput;
import java.io.DataOutput;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import zarn.nopkg.CharConv;
import zarn.nopkg.Heap;

/**
 * UTF-8. Decoding takes the one- to four-byte forms (supplementary characters
 * become surrogate pairs; overlong forms decode to their value), encoding writes
 * standard UTF-8. The converter is shared: the state of a partly read or written
 * character lives in the stream's buffer.
 *
 * Read state: buf[0] is 0 (nothing held), 1 to 3 (that many bytes of an
 * incomplete sequence held in buf[1..3]) or 4 (the low surrogate of a decoded
 * supplementary character held in buf[1] (high byte) and buf[2]).
 * Write state: a high surrogate that ended the previous write is held in the last
 * two bytes of buf (high byte last); the last byte is 0 when none is held.
 */
public class CharConvUTF8 extends CharConv {
    private static final int MALFORMED = 5;
    private static final int HOLDS_LOW_SURROGATE = 4;
    // Block results pack the position after the last stored character above a 3-bit status.
    private static final int STATUS_BITS = 3;
    private static final int STATUS_MASK = 7;

    public CharConvUTF8() {
    }

    public int read(char[] dst, int off, int len, InputStream in, DataInput din, byte[] buf) throws IOException {
        if (off < 0 || len < 0 || off > dst.length - len) {
            throw new ArrayIndexOutOfBoundsException();
        }
        if (len == 0) {
            return 0;
        }
        int state = buf[0];
        int pos = off;
        int end = off + len;
        while (pos < end) {
            if (state == HOLDS_LOW_SURROGATE) {
                dst[pos++] = (char) (((buf[1] & 0xff) << 8) | (buf[2] & 0xff));
                state = 0;
                if (pos == end) {
                    break;
                }
            }
            int room = end - pos;
            int request = room;
            boolean exact = false;
            if (state != 0) {
                int seqLen = sequenceLength(buf[1] & 0xff);
                if (seqLen <= state) {
                    throw new IOException();
                }
                if (seqLen == 4 && room == 1) {
                    // Two units would not fit: take exactly the missing bytes and decode the one character.
                    request = 4 - state;
                    exact = true;
                } else if (state == 1) {
                    request = seqLen == 2 ? room : room + 1;
                } else if (state == 2) {
                    request = room;
                } else {
                    request = room - 1;
                }
            }
            if (request > buf.length - 4) {
                request = buf.length - 4;
            }
            int got;
            if (in == null) {
                din.readFully(buf, state + 1, request);
                got = request;
            } else {
                got = in.read(buf, state + 1, request);
                if (got > request) {
                    throw new IOException();
                }
                if (got <= 0) {
                    if (pos > off) {
                        buf[0] = (byte) state;
                        return pos - off;
                    }
                    if (got == 0 || state != 0) {
                        throw new IOException();
                    }
                    return -1;
                }
            }
            int held = state + got;
            if (exact) {
                if (held == 4) {
                    decodeHeldSequence(dst, pos, buf);
                    return pos + 1 - off;
                }
                state = held;
                continue;
            }
            int r = decodeBlock(buf, 1, dst, pos, held);
            pos = r >>> STATUS_BITS;
            int status = r & STATUS_MASK;
            if (status == MALFORMED) {
                throw new IOException();
            }
            if (status != 0) {
                System.arraycopy(buf, 1 + held - status, buf, 1, status);
            }
            state = status;
        }
        buf[0] = (byte) state;
        return len;
    }

    public char[] decode(byte[] src, int off, int len) {
        if (off < 0 || len < 0 || off > src.length - len) {
            throw new ArrayIndexOutOfBoundsException();
        }
        char[] chars = new char[len];
        int n = decodeBlock(src, off, chars, 0, len) >>> STATUS_BITS;
        return n < len ? (char[]) Heap.shrinkArray(chars, n) : chars;
    }

    public void write(char[] src, int off, int len, OutputStream out, DataOutput dout, byte[] buf)
        throws IOException {
        if (off < 0 || len < 0 || off > src.length - len) {
            throw new ArrayIndexOutOfBoundsException();
        }
        int end = off + len;
        while (off < end) {
            long r = encodeBlock(src, off, buf, end);
            int n = (int) r;
            off = (int) (r >>> 32);
            if (out != null) {
                out.write(buf, 0, n);
            } else {
                dout.write(buf, 0, n);
            }
        }
    }

    public byte[] encode(char[] src, int off, int len, boolean zeroTerminated) {
        if (off < 0 || len < 0 || off > src.length - len) {
            throw new ArrayIndexOutOfBoundsException();
        }
        // One block always takes the whole range; a final high surrogate is held in the discarded tail.
        byte[] bytes = new byte[3 * len + 4];
        int n = (int) encodeBlock(src, off, bytes, off + len);
        if (zeroTerminated) {
            bytes[n++] = 0;
        }
        return (byte[]) Heap.shrinkArray(bytes, n);
    }

    // A high surrogate still held when the stream ends is written as '?'.
    public void finish(OutputStream out, DataOutput dout, int pendingMark) throws IOException {
        if (pendingMark != 0) {
            if (out != null) {
                out.write('?');
            } else {
                dout.write('?');
            }
        }
    }

    // The length of the sequence a lead byte starts, 0 for a byte that cannot lead.
    private static int sequenceLength(int b) {
        if (b < 0x80) {
            return 1;
        }
        if ((b & 0xe0) == 0xc0) {
            return 2;
        }
        if ((b & 0xf0) == 0xe0) {
            return 3;
        }
        if ((b & 0xf8) == 0xf0) {
            return 4;
        }
        return 0;
    }

    /**
     * Decodes bytes[start, start + len) into chars from pos and returns (position after
     * the last stored character << 3) | status: 0 all consumed, 1 to 3 an incomplete
     * sequence of that many bytes ends the input, 5 malformed (decoding stopped before it).
     */
    static int decodeBlock(byte[] bytes, int start, char[] chars, int pos, int len) {
        int i = start;
        int end = start + len;
        // Four bytes remain on every turn, so no sequence can run past the end.
        while (end - i >= 4) {
            int b = bytes[i] & 0xff;
            if (b < 0x80) {
                chars[pos++] = (char) b;
                i++;
                continue;
            }
            int n = sequenceLength(b);
            if (n == 0 || !continuations(bytes, i + 1, n - 1)) {
                return pos << STATUS_BITS | MALFORMED;
            }
            int v = assemble(bytes, i, n);
            if (v > 0x10ffff) {
                return pos << STATUS_BITS | MALFORMED;
            }
            pos = store(chars, pos, v);
            i += n;
        }
        while (i < end) {
            int n = sequenceLength(bytes[i] & 0xff);
            int left = end - i;
            if (n == 0) {
                // Not a lead byte: held as incomplete, rejected by the next pass.
                return pos << STATUS_BITS | left;
            }
            if (n > left) {
                if (!continuations(bytes, i + 1, left - 1)) {
                    return pos << STATUS_BITS | MALFORMED;
                }
                return pos << STATUS_BITS | left;
            }
            if (!continuations(bytes, i + 1, n - 1)) {
                return pos << STATUS_BITS | MALFORMED;
            }
            int v = assemble(bytes, i, n);
            if (v > 0x10ffff) {
                return pos << STATUS_BITS | MALFORMED;
            }
            pos = store(chars, pos, v);
            i += n;
        }
        return pos << STATUS_BITS;
    }

    private static boolean continuations(byte[] bytes, int from, int count) {
        for (int k = 0; k < count; k++) {
            if ((bytes[from + k] & 0xc0) != 0x80) {
                return false;
            }
        }
        return true;
    }

    // The value of the n-byte sequence at i; no minimum is enforced.
    private static int assemble(byte[] bytes, int i, int n) {
        int v = bytes[i] & (n == 1 ? 0x7f : 0x7f >> n);
        for (int k = 1; k < n; k++) {
            v = (v << 6) | (bytes[i + k] & 0x3f);
        }
        return v;
    }

    // Stores one value as one unit, or as a surrogate pair from U+10000 on.
    private static int store(char[] chars, int pos, int v) {
        if (v < 0x10000) {
            chars[pos++] = (char) v;
        } else {
            v -= 0x10000;
            chars[pos++] = (char) (0xd800 | (v >> 10));
            chars[pos++] = (char) (0xdc00 | (v & 0x3ff));
        }
        return pos;
    }

    // Decodes the four-byte sequence held in buf[1..4] into dst[pos], keeping a low surrogate as state 4.
    private static void decodeHeldSequence(char[] dst, int pos, byte[] buf) throws IOException {
        if (!continuations(buf, 2, 3)) {
            throw new IOException();
        }
        int v = assemble(buf, 1, 4);
        if (v < 0x10000) {
            dst[pos] = (char) v;
            buf[0] = 0;
        } else if (v <= 0x10ffff) {
            v -= 0x10000;
            dst[pos] = (char) (0xd800 | (v >> 10));
            int low = 0xdc00 | (v & 0x3ff);
            buf[0] = HOLDS_LOW_SURROGATE;
            buf[1] = (byte) (low >> 8);
            buf[2] = (byte) low;
        } else {
            throw new IOException();
        }
    }

    /**
     * Encodes chars from off towards end into buf from index 0 until fewer than five
     * bytes are left before the held-surrogate tail; returns (next char index << 32) |
     * bytes written. A high surrogate held from the previous block is encoded first.
     */
    static long encodeBlock(char[] chars, int off, byte[] buf, int end) {
        int last = buf.length - 1;
        int limit = buf.length - 5;
        int n = 0;
        while (off < end && n < limit) {
            int c;
            if (buf[last] != 0) {
                c = ((buf[last] & 0xff) << 8) | (buf[last - 1] & 0xff);
                buf[last] = 0;
            } else {
                c = chars[off++];
            }
            if (c < 0x80) {
                buf[n++] = (byte) c;
            } else if (c < 0x800) {
                buf[n++] = (byte) (0xc0 | ((c >> 6) & 0x1f));
                buf[n++] = (byte) (0x80 | (c & 0x3f));
            } else if (c < 0xd800 || c > 0xdfff) {
                buf[n++] = (byte) (0xe0 | ((c >> 12) & 0x0f));
                buf[n++] = (byte) (0x80 | ((c >> 6) & 0x3f));
                buf[n++] = (byte) (0x80 | (c & 0x3f));
            } else if (c >= 0xdc00) {
                buf[n++] = '?';
            } else if (off == end) {
                // A high surrogate ends the range: hold it until the next block or call.
                buf[last] = (byte) (c >> 8);
                buf[last - 1] = (byte) c;
            } else if (chars[off] >= 0xdc00 && chars[off] <= 0xdfff) {
                int v = ((c - 0xd800) << 10) + 0x10000 + (chars[off++] - 0xdc00);
                buf[n++] = (byte) (0xf0 | ((v >> 18) & 0x07));
                buf[n++] = (byte) (0x80 | ((v >> 12) & 0x3f));
                buf[n++] = (byte) (0x80 | ((v >> 6) & 0x3f));
                buf[n++] = (byte) (0x80 | (v & 0x3f));
            } else {
                buf[n++] = '?';
            }
        }
        return ((long) off << 32) | n;
    }
}
