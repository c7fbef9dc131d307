package zarn.nopkg;

import java.io.IOException;
import java.io.InputStream;

/**
 * The resources of a MIDlet suite: entries of its JAR files, searched in order. Class files
 * are never served as resources.
 */
public final class JarResourceFinder extends ResourceFinder {
    private final ZipReader[] jars;

    public JarResourceFinder(ZipReader[] jars) {
        this.jars = jars;
    }

    public InputStream getResourceAsStream(String name) {
        if (name == null) {
            return null;
        }
        try {
            name = StringUtil.normalizePath(name, null);
        } catch (IllegalArgumentException e) {
            // The name climbs above the root.
            return null;
        }
        if (name.endsWith(".class")) {
            return null;
        }
        try {
            for (int i = 0; i < jars.length; i++) {
                InputStream in = JarEntryAccess.openEntryStream(jars[i], name, false);
                if (in != null) {
                    return in;
                }
            }
        } catch (IOException e) {
            e.printStackTrace();
        }
        return null;
    }
}
