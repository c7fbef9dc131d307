#pragma once

#include <cstdint>

// Files and directories by path (UTF-16 units plus a length): kind, size, time,
// creation, renaming and removal. Results: 0 for success, -1 for failure.

constexpr int32_t kKindFile = 1;
constexpr int32_t kKindDirectory = 2;
constexpr int32_t kKindMissing = -1;

// The length of a regular file (at most 2^31 - 1), else -1.
int32_t file_size(const char16_t* path, int32_t length) noexcept;

// kKindDirectory, kKindFile (anything that is not a directory) or kKindMissing. A
// trailing separator is ignored, except on a drive root ("X:\").
int32_t file_exists(const char16_t* path, int32_t length) noexcept;

// Removes a file or an empty directory; a file's length is given back to the cap.
int32_t file_delete(const char16_t* path, int32_t length) noexcept;

// Moves oldPath to newPath; fails, touching neither, when anything exists at newPath.
int32_t file_rename(const char16_t* oldPath, int32_t oldLength, const char16_t* newPath,
                    int32_t newLength) noexcept;

// Creates one directory (its parent must exist).
int32_t file_mkdir(const char16_t* path, int32_t length) noexcept;

// The last-write time in milliseconds since 1970-01-01 UTC; -1 on error or for a
// time of 0.
int64_t file_lastModified(const char16_t* path, int32_t length) noexcept;
