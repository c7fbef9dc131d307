import java.io.ByteArrayOutputStream;

/**
 * Class files made in memory for the programs that compile suites of their own:
 * "public class NAME { public NAME() { } }", with, when asked for,
 * "public String toString() { return TEXT; }" and "public int METHOD() { return VALUE; }".
 * tests/java/run adds this file to a program that names it.
 */
public final class TinyClass {
    private TinyClass() {
    }

    /** The class with its constructor only. */
    public static byte[] of(String name) {
        return of(name, null, null, 0);
    }

    /** text: toString's answer, or null for none; method: the int method's name, or null. */
    public static byte[] of(String name, String text, String method, int value) {
        ByteArrayOutputStream pool = new ByteArrayOutputStream();
        int count = 1;
        pool.write(7);                        // #1 class #2
        put16(pool, 2);
        putUtf8(pool, name);                  // #2
        pool.write(7);                        // #3 class #4
        put16(pool, 4);
        putUtf8(pool, "java/lang/Object");    // #4
        putUtf8(pool, "<init>");              // #5
        putUtf8(pool, "()V");                 // #6
        putUtf8(pool, "Code");                // #7
        pool.write(10);                       // #8 Object.<init>()V
        put16(pool, 3);
        put16(pool, 9);
        pool.write(12);                       // #9 <init> ()V
        put16(pool, 5);
        put16(pool, 6);
        count += 9;
        int textName = 0;
        if (text != null) {
            textName = count;
            putUtf8(pool, "toString");                // name
            putUtf8(pool, "()Ljava/lang/String;");    // descriptor
            pool.write(8);                            // the String of the next entry
            put16(pool, count + 3);
            putUtf8(pool, text);
            count += 4;
        }
        int methodName = 0;
        if (method != null) {
            methodName = count;
            putUtf8(pool, method);            // name
            putUtf8(pool, "()I");             // descriptor
            pool.write(3);                    // the Integer
            put32(pool, value);
            count += 3;
        }

        ByteArrayOutputStream out = new ByteArrayOutputStream();
        put32(out, 0xcafebabe);
        put16(out, 3);
        put16(out, 45);
        put16(out, count);
        byte[] p = pool.toByteArray();
        out.write(p, 0, p.length);
        put16(out, 0x21);                     // public super
        put16(out, 1);
        put16(out, 3);
        put16(out, 0);                        // interfaces
        put16(out, 0);                        // fields
        put16(out, 1 + (text != null ? 1 : 0) + (method != null ? 1 : 0));
        // public NAME(): aload_0, invokespecial #8, return
        putMethod(out, 5, 6, new byte[] {0x2a, (byte) 0xb7, 0, 8, (byte) 0xb1});
        if (text != null) {
            // ldc of the String, areturn
            putMethod(out, textName, textName + 1, new byte[] {0x12, (byte) (textName + 2), (byte) 0xb0});
        }
        if (method != null) {
            // ldc of the Integer, ireturn
            putMethod(out, methodName, methodName + 1, new byte[] {0x12, (byte) (methodName + 2), (byte) 0xac});
        }
        put16(out, 0);                        // attributes of the class
        return out.toByteArray();
    }

    // A public method whose Code needs one stack slot and one local.
    private static void putMethod(ByteArrayOutputStream out, int name, int descriptor, byte[] code) {
        put16(out, 1);
        put16(out, name);
        put16(out, descriptor);
        put16(out, 1);
        put16(out, 7);                        // Code
        put32(out, 12 + code.length);
        put16(out, 1);                        // max stack
        put16(out, 1);                        // max locals
        put32(out, code.length);
        out.write(code, 0, code.length);
        put16(out, 0);                        // handlers
        put16(out, 0);                        // attributes of Code
    }

    private static void putUtf8(ByteArrayOutputStream out, String s) {
        byte[] b = s.getBytes();
        out.write(1);
        put16(out, b.length);
        out.write(b, 0, b.length);
    }

    private static void put16(ByteArrayOutputStream out, int v) {
        out.write(v >> 8);
        out.write(v);
    }

    private static void put32(ByteArrayOutputStream out, int v) {
        put16(out, v >>> 16);
        put16(out, v);
    }
}
