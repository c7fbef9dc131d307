package com.zarn.util;

/**
 * One entry of a ZIP archive as its reader lists it. Users mark entries deleted to leave
 * them out of a repacked copy; the reader never sets the flag and lookups ignore it.
 */
public class ZipEntry {
    // The entry name, decoded from the central directory as UTF-8.
    public String name;
    // Uncompressed size.
    public int size;
    // Position of the entry's local header in the archive.
    public int offset;
    public boolean deleted;

    public ZipEntry() {
    }
}
