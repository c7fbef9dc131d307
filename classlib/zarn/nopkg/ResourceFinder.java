package zarn.nopkg;

import java.io.InputStream;

/** Finds the application resources that java.lang.Class.getResourceAsStream serves. */
public abstract class ResourceFinder {
    // The resource of a normalised name without a leading '/', or null.
    public abstract InputStream getResourceAsStream(String name);
}
