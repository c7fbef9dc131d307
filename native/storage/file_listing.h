#pragma once

#include <cstdint>

// Listing the entries of one directory by a name prefix, and summing the sizes of a
// directory's files. Paths are UTF-16 units plus a length.

// Longest prefix file_listNext accepts.
constexpr int32_t kMaxListPrefixLength = 257;

// Starts a listing: word 0 becomes 1 (unused afterwards) and the search handle -1
// (nothing fetched yet). 0, or -1 for a path the back end refuses.
int32_t file_listOpen(const char16_t* prefix, int32_t length, int32_t* word0, int32_t* searchHandle) noexcept;

// The next entry of the prefix's directory whose name starts with the prefix's last
// component, never "." or "..": written into buffer as the prefix up to its last
// separator, the entry's name and a '/' for a directory, without a terminator. Answers
// its length in units, 0 at the end, -1 on error. An entry that does not fit into
// bufferBytes is passed over. The first call opens the search and stores its handle.
int32_t file_listNext(const char16_t* prefix, int32_t length, char16_t* buffer, int32_t bufferBytes,
                      int32_t word0, int32_t* searchHandle) noexcept;

// Ends the search (nothing when the handle is -1). Answers 0.
int32_t file_listClose(int32_t word0, int32_t searchHandle) noexcept;

// The sum of the sizes of the files in a directory, and with includeSubDirectories of
// the files in its sub-directories too; -1 when the directory cannot be read.
int64_t file_sizeOfDirectory(const char16_t* path, int32_t length, int32_t includeSubDirectories) noexcept;
