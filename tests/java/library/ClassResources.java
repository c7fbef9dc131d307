import java.io.IOException;
import java.io.InputStream;
import zarn.nopkg.FastByteArrayInputStream;
import zarn.nopkg.JarResourceFinder;
import zarn.nopkg.ResourceFinder;
import zarn.nopkg.ZipReader;

/**
 * Class.getResourceAsStream: names relative to the class's package, normalised paths, names
 * that climb above the root, no finder installed; and the JAR finder over two small archives
 * (stored entries, searched in order, class files never served). Also forName's failures.
 */
public class ClassResources {
    // Answers every name with a stream of the name's own characters, so the test sees what was asked.
    static class EchoFinder extends ResourceFinder {
        public InputStream getResourceAsStream(String name) {
            return new FastByteArrayInputStream(name.getBytes());
        }
    }

    public static void main(String[] args) throws Exception {
        Class own = ClassResources.class;
        Class string = Class.forName("java.lang.String");
        ResourceFinder.install(null);
        System.out.println("no finder: " + Bytes.content(own.getResourceAsStream("a.txt")));

        ResourceFinder.install(new EchoFinder());
        String[] names = {"a.txt", "/a.txt", "x/../b", "/x/./y/../z", "../up", "/../up", "dir\\\\file", "", "/", "a/.."};
        for (int i = 0; i < names.length; i++) {
            System.out.println("[" + names[i] + "] from ClassResources " + Bytes.content(own.getResourceAsStream(names[i]))
                + ", from String " + Bytes.content(string.getResourceAsStream(names[i])));
        }
        try {
            own.getResourceAsStream(null);
        } catch (NullPointerException e) {
            System.out.println("null name: NullPointerException");
        }

        ZipReader first = new ZipReader(new FastByteArrayInputStream(
            StoredZip.ofTexts(new String[] {"res/a.txt", "Foo.class", "b.txt"}, new String[] {"alpha", "code", "first b"})));
        ZipReader second = new ZipReader(new FastByteArrayInputStream(
            StoredZip.ofTexts(new String[] {"b.txt", "c.txt", "RES/A.TXT"}, new String[] {"second b", "gamma", "upper"})));
        JarResourceFinder jars = new JarResourceFinder(new ZipReader[] {first, second});
        ResourceFinder.install(jars);
        String[] lookups = {"/res/a.txt", "res/./a.txt", "/b.txt", "c.txt", "/Foo.class", "/RES/a.txt", "/missing",
            "/../c.txt"};
        for (int i = 0; i < lookups.length; i++) {
            System.out.println("jar [" + lookups[i] + "]: " + Bytes.content(own.getResourceAsStream(lookups[i])));
        }
        System.out.println("finder with null: " + Bytes.content(jars.getResourceAsStream(null)) + ", climb "
            + Bytes.content(jars.getResourceAsStream("../c.txt")) + ", class " + Bytes.content(jars.getResourceAsStream("Foo.class")));
        ResourceFinder.install(null);

        String[] classes = {"java.lang.String", "java/lang/String", "", "no.such.Class", "java.lang.Runnable"};
        for (int i = 0; i < classes.length; i++) {
            try {
                System.out.println("forName [" + classes[i] + "]: " + Class.forName(classes[i]));
            } catch (ClassNotFoundException e) {
                System.out.println("forName [" + classes[i] + "]: ClassNotFoundException " + e.getMessage());
            }
        }
        try {
            Class.forName(null);
        } catch (NullPointerException e) {
            System.out.println("forName(null): NullPointerException");
        }
        try {
            Class.forName("java.util.TimerTask").newInstance();
            System.out.println("newInstance of an abstract class: no exception");
        } catch (InstantiationException e) {
            System.out.println("newInstance of an abstract class: InstantiationException");
        }
    }
}
