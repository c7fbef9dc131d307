#pragma once

#include <cstdint>

// Open files of the file back end: the host file handles that managed file
// connections own, and the reads, writes and position changes on them. Results: 0
// (or a count) for success, -1 for failure; growth of a file counts against the
// storage cap ("File.maxStorageSize").

constexpr int32_t kOpenRead = 1;    // bit 0 of the open flags
constexpr int32_t kOpenWrite = 2;   // bit 1: the file is created when missing
constexpr int32_t kEndOfFile = -3;  // file_read at the end of the file

// Start and end hooks of the virtual machine's run loop: file_init answers 0,
// file_term answers its argument. The back end keeps no state that needs them.
int32_t file_init() noexcept;
int32_t file_term(int32_t exitValue) noexcept;

// Opens the file for reading (flags bit 0), writing (bit 1) or both, and stores its
// handle. Reading alone needs an existing file; writing creates a missing one. A
// directory and flags without either bit fail.
int32_t file_open(const char16_t* path, int32_t length, int32_t flags, int32_t* handle) noexcept;

// Reads up to count bytes at the handle's position: the bytes read, kEndOfFile when
// none were left, -1 on error.
int32_t file_read(int32_t handle, uint8_t* buffer, int32_t count) noexcept;

// Writes all count bytes at the handle's position and answers count, or -1. A write
// that would grow the file beyond the space left under the cap fails before writing;
// a write that fails on the way leaves the file's length and the handle's position as
// they were.
int32_t file_write(int32_t handle, const uint8_t* buffer, int32_t count) noexcept;

int32_t file_close(int32_t handle) noexcept;

// Moves to the absolute position; a position past the end grows the file to it at
// once (counted against the cap). 0 or -1.
int32_t file_seek(int32_t handle, int32_t position) noexcept;

// Sets the file's length; a position beyond the new end moves to it, any other
// position stays. Space cut off is given back to the cap. 0 or -1.
int32_t file_truncate(int32_t handle, int32_t length) noexcept;

// Writes the file's data through to the device; a handle that cannot be flushed
// counts as flushed. 0 or -1.
int32_t file_flush(int32_t handle) noexcept;
