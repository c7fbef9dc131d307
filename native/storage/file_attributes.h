#pragma once

#include <cstdint>

// The hidden and read-only attributes of files and directories by path. A read-only
// entry is one whose owner may not write it (no user write permission); hidden is a
// mark kept with the entry (an extended attribute), so it survives renaming. The
// setters answer 0 or -1; the tests answer 0 for true and -1 for false.

int32_t file_setHidden(const char16_t* path, int32_t length, int32_t hidden) noexcept;
int32_t file_setWritable(const char16_t* path, int32_t length, int32_t writable) noexcept;

// Every entry can be read: no effect, 0 for any path the back end accepts.
int32_t file_setReadable(const char16_t* path, int32_t length, int32_t readable) noexcept;

// 0 when the attributes can be read and say hidden.
int32_t file_isHidden(const char16_t* path, int32_t length) noexcept;

// -1 when the attributes cannot be read or say read-only.
int32_t file_canWrite(const char16_t* path, int32_t length) noexcept;

// 0 for any path the back end accepts.
int32_t file_canRead(const char16_t* path, int32_t length) noexcept;
