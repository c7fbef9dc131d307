import java.io.IOException;
import zarn.nopkg.ClassRegistry;
import zarn.nopkg.FastByteArrayInputStream;
import zarn.nopkg.NativeFileConnection;
import zarn.nopkg.SuiteCompileException;
import zarn.nopkg.SuiteCompiler;
import zarn.nopkg.ZipReader;

// Several suite compiles in one run of the virtual machine: two suites compiled into code
// memory one after the other, a compile that fails and is rolled back (its names leave the
// name tables again), a suite compiled into an image file and loaded, and one more compiled
// into code memory after that load, each of them run. An image written before later compiles
// into memory is refused at its load and built again. Each suite adds package, class, method
// names and strings of its own, so every compile extends the name tables.
public class SecondCompile {
    static final String DIR = "/secondcompile/";

    // A suite of the classes (slash names), each saying its own name.
    static ZipReader[] suite(String[] classes, int damaged) throws IOException {
        String[] names = new String[classes.length];
        byte[][] contents = new byte[classes.length][];
        for (int i = 0; i < classes.length; i++) {
            names[i] = classes[i] + ".class";
            contents[i] = TinyClass.of(classes[i], "I am " + classes[i], "only" + classes[i].replace('/', '_'), 0);
        }
        return new ZipReader[] {new ZipReader(new FastByteArrayInputStream(StoredZip.of(names, contents, damaged)))};
    }

    static ZipReader[] suite(String className) throws IOException {
        return suite(new String[] {className}, -1);
    }

    static String run(String className) {
        try {
            return Class.forName(className).newInstance().toString();
        } catch (Exception e) {
            return "not run: " + e;
        }
    }

    static boolean named(String slashName) {
        return ClassRegistry.keyOfName(slashName, false) != 0;
    }

    public static void main(String[] args) throws Throwable {
        try {
            NativeFileConnection.mkdir(DIR);
        } catch (IOException e) {
            // It is there already.
        }

        SuiteCompiler.compileInMemory(suite("first/A"), null, 0);
        System.out.println("first: " + run("first.A"));
        SuiteCompiler.compileInMemory(suite("second/B"), null, 0);
        System.out.println("second: " + run("second.B"));

        System.out.println("rolled back names before: " + named("gone/Gone") + " " + named("gone/Broken"));
        try {
            SuiteCompiler.compileInMemory(suite(new String[] {"gone/Gone", "gone/Broken"}, 1), null, 0);
            System.out.println("damaged suite: compiled");
        } catch (Error e) {
            System.out.println("damaged suite: " + e.getMessage());
        }
        System.out.println("rolled back names after: " + named("gone/Gone") + " " + named("gone/Broken"));
        System.out.println("rolled back class: " + run("gone.Gone"));

        SuiteCompiler.compileInMemory(suite("third/C"), null, 0);
        System.out.println("after the rollback: " + run("third.C"));

        String image = DIR + "fourth.obj";
        ZipReader[] fourth = suite("fourth/D");
        SuiteCompiler.compileToFile(fourth, image, null);
        System.out.println("image written: " + NativeFileConnection.fileExists(image));
        System.out.println("image classes before the load: " + run("fourth.D"));
        SuiteCompiler.loadImage(fourth, image);
        System.out.println("loaded: " + run("fourth.D"));

        // An image written now names only what the run has added so far.
        String early = DIR + "seventh.obj";
        ZipReader[] seventh = suite("seventh/H");
        SuiteCompiler.compileToFile(seventh, early, null);

        SuiteCompiler.compileInMemory(suite("fifth/E"), null, 0);
        System.out.println("after the load: " + run("fifth.E"));
        SuiteCompiler.compileInMemory(suite(new String[] {"sixth/F", "sixth/G"}, -1), null, 0);
        System.out.println("and again: " + run("sixth.F") + ", " + run("sixth.G"));

        // The compiles since it was written gave its names' ids to names of their own: the image
        // is refused like a missing one and a launch builds it again.
        try {
            SuiteCompiler.loadImage(seventh, early);
            System.out.println("early image: loaded");
        } catch (SuiteCompileException e) {
            System.out.println("early image: refused with code " + e.code);
        }
        SuiteCompiler.loadOrCompile(seventh, early);
        System.out.println("built again: " + run("seventh.H"));
        System.out.println("the others still: " + run("fifth.E") + ", " + run("sixth.G") + ", " + run("fourth.D"));
    }
}
