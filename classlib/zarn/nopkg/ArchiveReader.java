package zarn.nopkg;

/** The base of the archive readers; it declares nothing of its own. */
public abstract class ArchiveReader {
    protected ArchiveReader() {
    }
}
