package zarn.nopkg;

/** Receives the progress of ZipReader.writeRepacked. */
public interface RepackProgress {
    // The percentage done so far; answers false to cancel.
    boolean progress(int percent);
}
