#pragma once

#include <cstdint>

// Sizes of the volume that holds a path, in bytes (-1 on failure). Paths are UTF-16
// units plus a length, as the managed side holds them.

// Longest path the free-space query accepts.
constexpr int32_t kMaxFreeSpacePathLength = 257;

// Total bytes of the volume holding the path's root, reported as the cap when a
// storage cap is set and the volume is larger.
int64_t file_totalSize(const char16_t* path, int32_t length) noexcept;

// Bytes that may still be written: with a storage cap the space left under it, else
// the volume's free space (file_volumeFreeSpace).
int64_t file_availableSize(const char16_t* path, int32_t length) noexcept;

// Free bytes available to this process on the volume of the path's directory (the
// path up to its last separator; the whole path when it has none).
int64_t file_volumeFreeSpace(const char16_t* path, int32_t length) noexcept;
