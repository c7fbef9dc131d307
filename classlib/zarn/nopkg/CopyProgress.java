package zarn.nopkg;

/** Receives the progress of StorageFiles.copyFile. */
public interface CopyProgress {
    /** The share copied so far, in percent (0 to 100). */
    void progress(int percent);
}
