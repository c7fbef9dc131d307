package zarn.nopkg;

import java.io.InputStream;

/**
 * Finds the application resources that java.lang.Class.getResourceAsStream serves. One finder
 * is installed at a time: loading a suite's code installs one over the suite's JAR files, and
 * the application manager removes it again.
 */
public abstract class ResourceFinder {
    private static ResourceFinder installed;

    // The resource of a normalised name without a leading '/', or null.
    public abstract InputStream getResourceAsStream(String name);

    /** Makes finder the one that getResourceAsStream asks; null removes the current one. */
    public static void install(ResourceFinder finder) {
        installed = finder;
    }

    /** The installed finder, or null. */
    public static ResourceFinder getInstalled() {
        return installed;
    }
}
