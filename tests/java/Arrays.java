// One-dimensional arrays of every primitive type and of references: default values, stores that
// narrow, lengths, bounds and size failures, covariant reference arrays with ArrayStoreException,
// and System.arraycopy.
public class Arrays {
    interface Op {
        String run();
    }

    static void tryOp(String label, Op op) {
        String result;
        try {
            result = op.run();
        } catch (ArrayIndexOutOfBoundsException e) {
            result = "ArrayIndexOutOfBoundsException";
        } catch (ArrayStoreException e) {
            result = "ArrayStoreException";
        } catch (NegativeArraySizeException e) {
            result = "NegativeArraySizeException";
        } catch (NullPointerException e) {
            result = "NullPointerException";
        }
        System.out.println(label + ": " + result);
    }

    static void primitives() {
        boolean[] z = new boolean[3];
        byte[] b = new byte[3];
        char[] c = new char[3];
        short[] s = new short[3];
        int[] i = new int[3];
        long[] l = new long[3];
        float[] f = new float[3];
        double[] d = new double[3];
        System.out.println("defaults: " + z[0] + " " + b[1] + " " + (int) c[2] + " " + s[0] + " " + i[1] + " " + l[2]
            + " " + f[0] + " " + d[1]);
        z[1] = true;
        b[0] = (byte) 200;
        b[1] = Byte.MIN_VALUE;
        b[2] = (byte) (b[0] + b[1]);
        c[0] = 'A';
        c[1] = (char) 0xffff;
        c[2] = (char) (c[1] + 2);
        s[0] = (short) 40000;
        s[1] = Short.MIN_VALUE;
        s[2] = (short) (s[1] - 1);
        i[0] = Integer.MIN_VALUE;
        i[1] = Integer.MAX_VALUE;
        i[2] = i[0] + i[1];
        l[0] = Long.MIN_VALUE;
        l[1] = 0x123456789abcdefL;
        l[2] = l[1] << 8;
        f[0] = 1.5f;
        f[1] = -0.0f;
        f[2] = f[0] / f[1];
        d[0] = 2.5;
        d[1] = Double.MAX_VALUE;
        d[2] = d[1] * 2;
        System.out.println("boolean " + z[0] + " " + z[1] + " " + z[2] + " length " + z.length);
        System.out.println("byte " + b[0] + " " + b[1] + " " + b[2] + " length " + b.length);
        System.out.println("char " + (int) c[0] + " " + (int) c[1] + " " + (int) c[2] + " length " + c.length);
        System.out.println("short " + s[0] + " " + s[1] + " " + s[2] + " length " + s.length);
        System.out.println("int " + i[0] + " " + i[1] + " " + i[2] + " length " + i.length);
        System.out.println("long " + l[0] + " " + l[1] + " " + l[2] + " length " + l.length);
        System.out.println("float " + f[0] + " " + f[1] + " " + f[2] + " length " + f.length);
        System.out.println("double " + d[0] + " " + d[1] + " " + d[2] + " length " + d.length);
        b[0]++;
        c[0] += 2;
        s[0] -= 1;
        i[1]++;
        l[1] *= 3;
        f[0] *= 2;
        d[0] /= 5;
        System.out.println("compound: " + b[0] + " " + (int) c[0] + " " + s[0] + " " + i[1] + " " + l[1] + " " + f[0]
            + " " + d[0]);
    }

    static void neighbours() {
        // Stores into one element must leave its neighbours alone, for every element size.
        byte[] b = new byte[9];
        short[] s = new short[9];
        char[] c = new char[9];
        int[] n = new int[9];
        long[] l = new long[9];
        for (int k = 0; k < 9; k++) {
            b[k] = (byte) (k * 31);
            s[k] = (short) (k * 4099);
            c[k] = (char) (k * 7001);
            n[k] = k * 0x10203;
            l[k] = k * 0x100000001L;
        }
        b[4] = -1;
        s[4] = -1;
        c[4] = (char) -1;
        n[4] = -1;
        l[4] = -1L;
        StringBuffer sb = new StringBuffer("neighbours:");
        for (int k = 3; k <= 5; k++) {
            sb.append(' ').append(b[k]).append('/').append(s[k]).append('/').append((int) c[k]).append('/').append(n[k])
                .append('/').append(l[k]);
        }
        System.out.println(sb);
    }

    static void sums() {
        int[] squares = new int[1000];
        for (int k = 0; k < squares.length; k++) {
            squares[k] = k * k;
        }
        long total = 0;
        for (int k = squares.length - 1; k >= 0; k--) {
            total += squares[k];
        }
        double[] halves = new double[100];
        for (int k = 0; k < halves.length; k++) {
            halves[k] = k / 2.0;
        }
        double dsum = 0;
        for (int k = 0; k < halves.length; k++) {
            dsum += halves[k];
        }
        byte[] big = new byte[100000];
        for (int k = 0; k < big.length; k++) {
            big[k] = (byte) k;
        }
        int bsum = 0;
        for (int k = 0; k < big.length; k++) {
            bsum += big[k];
        }
        System.out.println("sums: squares " + total + " halves " + dsum + " bytes " + bsum);
    }

    static void references() {
        String[] names = new String[4];
        System.out.println("reference defaults " + names[0] + " " + names[3] + " length " + names.length);
        names[0] = "zero";
        names[2] = "two";
        Object[] objects = names;
        System.out.println("covariant view " + objects[0] + " " + objects[1] + " " + objects[2]);
        objects[1] = "one via Object[]";
        objects[3] = null;
        System.out.println("stored through view " + names[1]);
        Object[] mixed = {"s", new Integer(1), new int[0], null, new Object[1]};
        System.out.println("mixed kinds " + mixed[0] + " " + mixed[1] + " " + (mixed[2] instanceof int[]) + " " + mixed[3]
            + " " + (mixed[4] instanceof Object[]));
        Runnable[] tasks = new Runnable[2];
        final StringBuffer log = new StringBuffer();
        tasks[0] = new Runnable() {
            public void run() {
                log.append("first ");
            }
        };
        tasks[1] = new Runnable() {
            public void run() {
                log.append("second");
            }
        };
        for (int k = 0; k < tasks.length; k++) {
            tasks[k].run();
        }
        System.out.println("interface array " + log);
        Object asObject = new long[] {5L, 6L};
        long[] back = (long[]) asObject;
        System.out.println("array as Object " + back[1] + " identity " + (asObject == back) + " equals self "
            + asObject.equals(back) + " equals other " + asObject.equals(new long[] {5L, 6L}));
        int[] empty = new int[0];
        String[] emptyNames = {};
        System.out.println("empty arrays " + empty.length + " " + emptyNames.length);
        System.out.println("class names " + new int[0].getClass().getName() + " " + new String[0].getClass().getName()
            + " " + new boolean[0].getClass().getName() + " " + new byte[0].getClass().getName() + " "
            + new char[0].getClass().getName() + " " + new short[0].getClass().getName() + " "
            + new long[0].getClass().getName() + " " + new float[0].getClass().getName() + " "
            + new double[0].getClass().getName() + " " + new Object[0].getClass().getName() + " "
            + new Runnable[0].getClass().getName() + " " + new Arrays[0].getClass().getName());
    }

    static void failures() {
        final int[] ints = new int[3];
        final long[] longs = new long[3];
        final byte[] bytes = new byte[3];
        final char[] chars = new char[3];
        final double[] doubles = new double[3];
        final String[] strings = new String[3];
        final Object[] objects = strings;
        final int[] nul = null;
        final int minus = -1;
        tryOp("int[-1] load", new Op() { public String run() { return "" + ints[minus]; } });
        tryOp("int[3] load", new Op() { public String run() { return "" + ints[3]; } });
        tryOp("int[3] store", new Op() { public String run() { ints[3] = 1; return "stored"; } });
        tryOp("long[3] store", new Op() { public String run() { longs[3] = 1; return "stored"; } });
        tryOp("long[-1] load", new Op() { public String run() { return "" + longs[minus]; } });
        tryOp("byte[3] store", new Op() { public String run() { bytes[3] = 1; return "stored"; } });
        tryOp("char[-1] load", new Op() { public String run() { return "" + chars[minus]; } });
        tryOp("double[3] load", new Op() { public String run() { return "" + doubles[3]; } });
        tryOp("String[3] store", new Op() { public String run() { strings[3] = "x"; return "stored"; } });
        tryOp("MIN index", new Op() { public String run() { return "" + ints[Integer.MIN_VALUE]; } });
        tryOp("MAX index", new Op() { public String run() { return "" + ints[Integer.MAX_VALUE]; } });
        tryOp("Integer into String[] as Object[]", new Op() {
            public String run() {
                objects[0] = new Integer(1);
                return "stored";
            }
        });
        tryOp("Object into Runnable[] as Object[]", new Op() {
            public String run() {
                Object[] view = new Runnable[1];
                view[0] = new Object();
                return "stored";
            }
        });
        tryOp("null into String[] as Object[]", new Op() {
            public String run() {
                objects[1] = null;
                return "stored";
            }
        });
        tryOp("new int[-1]", new Op() { public String run() { return "" + new int[minus].length; } });
        tryOp("new long[MIN]", new Op() { public String run() { return "" + new long[Integer.MIN_VALUE].length; } });
        tryOp("new String[-1]", new Op() { public String run() { return "" + new String[minus].length; } });
        tryOp("new boolean[-5]", new Op() { public String run() { return "" + new boolean[minus * 5].length; } });
        tryOp("null array length", new Op() { public String run() { return "" + nul.length; } });
        tryOp("null array load", new Op() { public String run() { return "" + nul[0]; } });
        tryOp("null array store", new Op() { public String run() { nul[0] = 1; return "stored"; } });
        System.out.println("after failures " + ints[0] + " " + ints[2] + " " + strings[0]);
    }

    static void arraycopy() {
        int[] a = {0, 1, 2, 3, 4, 5, 6, 7};
        System.arraycopy(a, 0, a, 1, 3);
        System.out.println("overlap up " + join(a));
        int[] b = {0, 1, 2, 3, 4, 5, 6, 7};
        System.arraycopy(b, 1, b, 0, 3);
        System.out.println("overlap down " + join(b));
        byte[] bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        System.arraycopy(bytes, 0, bytes, 3, 6);
        System.arraycopy(bytes, 5, bytes, 4, 3);
        StringBuffer sb = new StringBuffer();
        for (int k = 0; k < bytes.length; k++) {
            sb.append(bytes[k]).append(' ');
        }
        System.out.println("byte overlaps " + sb);
        short[] shorts = {1, 2, 3, 4, 5};
        System.arraycopy(shorts, 0, shorts, 1, 4);
        char[] chars = "abcdefgh".toCharArray();
        System.arraycopy(chars, 2, chars, 0, 6);
        long[] longs = {1L, 2L, 3L, 0x100000000L};
        System.arraycopy(longs, 1, longs, 2, 2);
        double[] doubles = {0.5, 1.5, 2.5};
        double[] doubles2 = new double[5];
        System.arraycopy(doubles, 0, doubles2, 2, 3);
        System.out.println("shorts " + shorts[0] + shorts[1] + shorts[2] + shorts[3] + shorts[4] + " chars "
            + new String(chars) + " longs " + longs[0] + " " + longs[1] + " " + longs[2] + " " + longs[3]
            + " doubles " + doubles2[0] + " " + doubles2[2] + " " + doubles2[4]);
        String[] strings = {"a", "b", "c"};
        Object[] objects = new Object[4];
        System.arraycopy(strings, 0, objects, 1, 3);
        System.out.println("String[] to Object[] " + objects[0] + " " + objects[1] + " " + objects[3]);
        Object[] onlyStrings = {"x", "y"};
        String[] target = new String[2];
        System.arraycopy(onlyStrings, 0, target, 0, 2);
        System.out.println("Object[] of strings to String[] " + target[0] + target[1]);
        final Object[] mixed = {"s", new Integer(2), "t"};
        final String[] dest = {"-", "-", "-"};
        tryOp("Object[] with Integer to String[]", new Op() {
            public String run() {
                System.arraycopy(mixed, 0, dest, 0, 3);
                return "copied";
            }
        });
        System.out.println("partial copy kept " + dest[0] + " " + dest[1] + " " + dest[2]);
        final int[] src = {1, 2};
        final long[] wide = new long[2];
        final int[] nul = null;
        tryOp("int[] to long[]", new Op() { public String run() { System.arraycopy(src, 0, wide, 0, 1); return "copied"; } });
        tryOp("int[] to Object[]", new Op() {
            public String run() {
                System.arraycopy(src, 0, new Object[2], 0, 1);
                return "copied";
            }
        });
        tryOp("non-array", new Op() { public String run() { System.arraycopy("str", 0, src, 0, 1); return "copied"; } });
        tryOp("null source", new Op() { public String run() { System.arraycopy(nul, 0, src, 0, 1); return "copied"; } });
        tryOp("null destination", new Op() { public String run() { System.arraycopy(src, 0, nul, 0, 1); return "copied"; } });
        tryOp("length 3 from 2", new Op() { public String run() { System.arraycopy(src, 0, src, 0, 3); return "copied"; } });
        tryOp("negative length", new Op() { public String run() { System.arraycopy(src, 0, src, 0, -1); return "copied"; } });
        tryOp("negative source position, length 0", new Op() {
            public String run() {
                System.arraycopy(src, -1, src, 0, 0);
                return "copied";
            }
        });
        tryOp("destination end past length", new Op() {
            public String run() {
                System.arraycopy(src, 0, src, 1, 2);
                return "copied";
            }
        });
        tryOp("length 0 at end", new Op() { public String run() { System.arraycopy(src, 2, src, 2, 0); return "copied"; } });
        System.out.println("source unchanged " + src[0] + " " + src[1]);
    }

    static String join(int[] a) {
        StringBuffer sb = new StringBuffer();
        for (int k = 0; k < a.length; k++) {
            if (k > 0) {
                sb.append(',');
            }
            sb.append(a[k]);
        }
        return sb.toString();
    }

    public static void main(String[] args) {
        primitives();
        neighbours();
        sums();
        references();
        failures();
        arraycopy();
    }
}
