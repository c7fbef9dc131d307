import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import zarn.nopkg.FastByteArrayInputStream;
import zarn.nopkg.JarResourceFinder;
import zarn.nopkg.NativeFileConnection;
import zarn.nopkg.ResourceFinder;
import zarn.nopkg.SuiteCompileException;
import zarn.nopkg.SuiteCompiler;
import zarn.nopkg.ZipReader;

/**
 * Loading a suite's code makes its archives the source of Class.getResourceAsStream: a compile
 * into code memory installs a finder over them, and so does loading a compiled image, which
 * replaces the finder of the earlier suite. A load that fails installs nothing.
 */
public class SuiteResources {
    static final String DIR = "/suiteresources/";

    static void put16(ByteArrayOutputStream out, int v) {
        out.write(v);
        out.write(v >> 8);
    }

    static void put32(ByteArrayOutputStream out, int v) {
        put16(out, v);
        put16(out, v >>> 16);
    }

    static void putUtf8(ByteArrayOutputStream out, String s) {
        byte[] b = s.getBytes();
        out.write(1);
        put16be(out, b.length);
        out.write(b, 0, b.length);
    }

    static void put16be(ByteArrayOutputStream out, int v) {
        out.write(v >> 8);
        out.write(v);
    }

    // The class file of "public class NAME { }": a public constructor that calls Object's.
    static byte[] emptyClass(String name) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        put16be(out, 0xcafe);
        put16be(out, 0xbabe);
        put16be(out, 3);
        put16be(out, 45);
        put16be(out, 10);                 // constant pool count
        out.write(7);                     // #1 class #2
        put16be(out, 2);
        putUtf8(out, name);               // #2
        out.write(7);                     // #3 class #4
        put16be(out, 4);
        putUtf8(out, "java/lang/Object"); // #4
        putUtf8(out, "<init>");           // #5
        putUtf8(out, "()V");              // #6
        putUtf8(out, "Code");             // #7
        out.write(10);                    // #8 Object.<init>()V
        put16be(out, 3);
        put16be(out, 9);
        out.write(12);                    // #9 <init> ()V
        put16be(out, 5);
        put16be(out, 6);
        put16be(out, 0x21);               // public super
        put16be(out, 1);
        put16be(out, 3);
        put16be(out, 0);                  // interfaces
        put16be(out, 0);                  // fields
        put16be(out, 1);                  // methods
        put16be(out, 1);                  // public <init>()V
        put16be(out, 5);
        put16be(out, 6);
        put16be(out, 1);
        put16be(out, 7);                  // Code
        put32be(out, 17);
        put16be(out, 1);                  // max stack
        put16be(out, 1);                  // max locals
        put32be(out, 5);
        out.write(0x2a);                  // aload_0
        out.write(0xb7);                  // invokespecial #8
        put16be(out, 8);
        out.write(0xb1);                  // return
        put16be(out, 0);                  // handlers
        put16be(out, 0);                  // attributes of Code
        put16be(out, 0);                  // attributes of the class
        return out.toByteArray();
    }

    static void put32be(ByteArrayOutputStream out, int v) {
        put16be(out, v >>> 16);
        put16be(out, v);
    }

    // A ZIP file of stored entries.
    static byte[] zip(String[] names, byte[][] contents) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream dir = new ByteArrayOutputStream();
        for (int i = 0; i < names.length; i++) {
            byte[] name = names[i].getBytes();
            byte[] data = contents[i];
            int crc = ZipReader.crc32(data, 0, data.length);
            int offset = out.size();
            put32(out, 0x04034b50);
            put16(out, 10);
            put16(out, 0);
            put16(out, 0);
            put32(out, 0);
            put32(out, crc);
            put32(out, data.length);
            put32(out, data.length);
            put16(out, name.length);
            put16(out, 0);
            out.write(name, 0, name.length);
            out.write(data, 0, data.length);
            put32(dir, 0x02014b50);
            put16(dir, 10);
            put16(dir, 10);
            put16(dir, 0);
            put16(dir, 0);
            put32(dir, 0);
            put32(dir, crc);
            put32(dir, data.length);
            put32(dir, data.length);
            put16(dir, name.length);
            put16(dir, 0);
            put16(dir, 0);
            put16(dir, 0);
            put16(dir, 0);
            put32(dir, 0);
            put32(dir, offset);
            dir.write(name, 0, name.length);
        }
        int dirOffset = out.size();
        byte[] d = dir.toByteArray();
        out.write(d, 0, d.length);
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, names.length);
        put16(out, names.length);
        put32(out, d.length);
        put32(out, dirOffset);
        put16(out, 0);
        return out.toByteArray();
    }

    // A suite of one class and two text resources.
    static ZipReader[] suite(String className, String own, String shared) throws IOException {
        byte[] archive = zip(new String[] {className + ".class", "res/" + own, "shared.txt"},
            new byte[][] {emptyClass(className), own.getBytes(), shared.getBytes()});
        return new ZipReader[] {new ZipReader(new FastByteArrayInputStream(archive))};
    }

    static String content(InputStream in) throws IOException {
        if (in == null) {
            return "null";
        }
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        int c;
        while ((c = in.read()) >= 0) {
            out.write(c);
        }
        return "[" + new String(out.toByteArray()) + "]";
    }

    static void lookUp(String label, Class c) throws IOException {
        ResourceFinder finder = ResourceFinder.getInstalled();
        System.out.println(label + ": finder " + (finder == null ? "none" : finder instanceof JarResourceFinder
            ? "over the archives" : "other"));
        String[] names = {"/res/a.txt", "res/b.txt", "shared.txt", "/" + c.getName() + ".class"};
        for (int i = 0; i < names.length; i++) {
            System.out.println("  [" + names[i] + "] " + content(c.getResourceAsStream(names[i])));
        }
    }

    public static void main(String[] args) throws Throwable {
        ResourceFinder.install(null);
        try {
            NativeFileConnection.mkdir(DIR);
        } catch (IOException e) {
            // Already there.
        }
        String image = DIR + "b.obj";
        ZipReader[] b = suite("SuiteProbeB", "b.txt", "shared by B");
        SuiteCompiler.compileToFile(b, image, null);
        lookUp("image compiled, not loaded", SuiteResources.class);

        SuiteCompiler.compileInMemory(suite("SuiteProbeA", "a.txt", "shared by A"), null, 0);
        Class probeA = Class.forName("SuiteProbeA");
        lookUp("compiled in memory, from " + probeA.newInstance().getClass().getName(), probeA);

        try {
            SuiteCompiler.loadImage(suite("SuiteProbeC", "c.txt", "shared by C"), DIR + "missing.obj");
        } catch (SuiteCompileException e) {
            System.out.println("missing image: SuiteCompileException " + e.code);
        }
        lookUp("after the failed load", probeA);

        // The compile into memory since the image was written took ids the image's names use, so
        // the launch builds the image again before it loads it.
        SuiteCompiler.loadOrCompile(b, image);
        Class probeB = Class.forName("SuiteProbeB");
        lookUp("image loaded, from " + probeB.newInstance().getClass().getName(), probeB);
    }
}
