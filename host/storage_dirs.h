#pragma once

// The storage directories of the runtime, derived from "File.rootdir" and
// "File.basedir" on the virtual-machine thread before the main loop.

struct StorageDirs {
  const char* root = nullptr;            // "File.rootdir", e.g. "/Windows/"
  const char* base = nullptr;            // "File.basedir", e.g. "/Windows/appdb/"
  const char* localInstall = nullptr;    // "Ams.local-install-dir"
  const char* pendingInstall = nullptr;  // "Ams.pending-install-dir"
};

// Derives the four directories, sets the properties that are missing and keeps the
// host's own copies (each with a trailing '/').
void os_initStorageDirs() noexcept;

// Frees the host's copies (after the main loop has ended).
void os_freeStorageDirs() noexcept;

// The host's copies; every field null before os_initStorageDirs and after
// os_freeStorageDirs.
StorageDirs os_getStorageDirs() noexcept;

// Consumes s (from malloc, may be null) and answers a malloc'ed string that ends in
// '/' or '\': "/" for a null or empty s, s itself when it already ends so, else s
// with '/' appended. Null only when memory is exhausted.
char* os_withTrailingSlash(char* s) noexcept;
