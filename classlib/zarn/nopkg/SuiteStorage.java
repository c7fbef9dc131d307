package zarn.nopkg;

/**
 * What storage asks of the application manager: which suite is calling, where an
 * installed suite keeps its files, and where exceptions of application callbacks go.
 * The manager installs its implementation with StorageFiles.setSuiteStorage.
 */
public interface SuiteStorage {
    /** The storage path (base directory + storage name) of the calling thread's suite, null when there is none. */
    String currentStoragePath();

    /** The storage path of the installed suite with that vendor and name, null when none is installed. */
    String storagePathOf(String vendor, String suiteName);

    /** Takes a Throwable thrown by an application's listener, filter or comparator; it is dropped. */
    void callbackFailed(Throwable t);
}
