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

    // A suite of one class and two text resources.
    static ZipReader[] suite(String className, String own, String shared) throws IOException {
        byte[] archive = StoredZip.of(new String[] {className + ".class", "res/" + own, "shared.txt"},
            new byte[][] {TinyClass.of(className), own.getBytes(), shared.getBytes()});
        return new ZipReader[] {new ZipReader(new FastByteArrayInputStream(archive))};
    }

    static void lookUp(String label, Class c) throws IOException {
        ResourceFinder finder = ResourceFinder.getInstalled();
        System.out.println(label + ": finder " + (finder == null ? "none" : finder instanceof JarResourceFinder
            ? "over the archives" : "other"));
        String[] names = {"/res/a.txt", "res/b.txt", "shared.txt", "/" + c.getName() + ".class"};
        for (int i = 0; i < names.length; i++) {
            System.out.println("  [" + names[i] + "] " + Bytes.content(c.getResourceAsStream(names[i])));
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
