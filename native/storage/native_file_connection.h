#pragma once

#include <cstdint>

// The native methods of NativeFileConnection, the managed class through which the class
// library opens, reads, writes, lists and deletes files. Each one hands the characters of
// its String arguments and the elements of its arrays to one function of the file back
// end and answers the back end's result unchanged; 64-bit results go into element 0 of a
// long[1]. None of them waits: each completes within its one call of the blocking-native
// loop.
//
// Compiled code calls the entries (NativeFileConnection_open, ...), stubs that record the
// caller and run the bodies below. Strings and arrays arrive as heap addresses. A null
// String or array raises NullPointerException and an array range outside the array
// ArrayIndexOutOfBoundsException; the body then answers -1. A String longer than any
// path the back end accepts reaches it cut to kNativePathUnits characters, which every
// function refuses like the whole text.

extern "C" {

// The entries, in the order of the managed class. Open, read, write, close, seek,
// truncate and flush work on a handle; the others on a path.
void NativeFileConnection_open() noexcept;
void NativeFileConnection_read() noexcept;
void NativeFileConnection_write() noexcept;
void NativeFileConnection_close() noexcept;
void NativeFileConnection_seek() noexcept;
void NativeFileConnection_truncate() noexcept;
void NativeFileConnection_flush() noexcept;
void NativeFileConnection_size() noexcept;
void NativeFileConnection_kind() noexcept;
void NativeFileConnection_remove() noexcept;
void NativeFileConnection_move() noexcept;
void NativeFileConnection_makeDirectory() noexcept;
void NativeFileConnection_listOpen() noexcept;
void NativeFileConnection_listNext() noexcept;
void NativeFileConnection_listClose() noexcept;
void NativeFileConnection_totalSize() noexcept;
void NativeFileConnection_availableSize() noexcept;
void NativeFileConnection_directorySize() noexcept;
void NativeFileConnection_lastModified() noexcept;
void NativeFileConnection_setHidden() noexcept;
void NativeFileConnection_setReadable() noexcept;
void NativeFileConnection_setWritable() noexcept;
void NativeFileConnection_testHidden() noexcept;
void NativeFileConnection_testReadable() noexcept;
void NativeFileConnection_testWritable() noexcept;
void NativeFileConnection_testName() noexcept;
void NativeFileConnection_accessMode() noexcept;

// The bodies. path, name, prefix: String; handleOut: int[1]; listing: int[2] (word 0, the
// search handle); names: char[]; result: long[1].

// file_open of the path with flags & 0xFF; the handle goes to handleOut[0].
int32_t NativeFileConnection_openBody(uint32_t path, int32_t flags, uint32_t handleOut) noexcept;
int32_t NativeFileConnection_readBody(int32_t handle, uint32_t bytes, int32_t offset, int32_t count) noexcept;
int32_t NativeFileConnection_writeBody(int32_t handle, uint32_t bytes, int32_t offset, int32_t count) noexcept;
int32_t NativeFileConnection_closeBody(int32_t handle) noexcept;
int32_t NativeFileConnection_seekBody(int32_t handle, int32_t position) noexcept;
int32_t NativeFileConnection_truncateBody(int32_t handle, int32_t length) noexcept;
int32_t NativeFileConnection_flushBody(int32_t handle) noexcept;
int32_t NativeFileConnection_sizeBody(uint32_t path) noexcept;
// file_exists: 1 file, 2 directory, -1 missing.
int32_t NativeFileConnection_kindBody(uint32_t path) noexcept;
// file_delete, file_rename, file_mkdir.
int32_t NativeFileConnection_removeBody(uint32_t path) noexcept;
int32_t NativeFileConnection_moveBody(uint32_t path, uint32_t newPath) noexcept;
int32_t NativeFileConnection_makeDirectoryBody(uint32_t path) noexcept;
int32_t NativeFileConnection_listOpenBody(uint32_t prefix, uint32_t listing) noexcept;
// The next name into names (its length in units, 0 at the end, -1 on error).
int32_t NativeFileConnection_listNextBody(uint32_t prefix, uint32_t listing, uint32_t names) noexcept;
int32_t NativeFileConnection_listCloseBody(uint32_t listing) noexcept;
int32_t NativeFileConnection_totalSizeBody(uint32_t path, uint32_t result) noexcept;
int32_t NativeFileConnection_availableSizeBody(uint32_t path, uint32_t result) noexcept;
int32_t NativeFileConnection_directorySizeBody(uint32_t path, int32_t includeSubDirectories, uint32_t result) noexcept;
int32_t NativeFileConnection_lastModifiedBody(uint32_t path, uint32_t result) noexcept;
int32_t NativeFileConnection_setHiddenBody(uint32_t path, int32_t hidden) noexcept;
int32_t NativeFileConnection_setReadableBody(uint32_t path, int32_t readable) noexcept;
int32_t NativeFileConnection_setWritableBody(uint32_t path, int32_t writable) noexcept;
// file_isHidden, file_canRead, file_canWrite: 0 for true, -1 for false.
int32_t NativeFileConnection_testHiddenBody(uint32_t path) noexcept;
int32_t NativeFileConnection_testReadableBody(uint32_t path) noexcept;
int32_t NativeFileConnection_testWritableBody(uint32_t path) noexcept;
// file_checkName: 0 when acceptable.
int32_t NativeFileConnection_testNameBody(uint32_t name, int32_t mode) noexcept;
// file_accessMode: 0 or 3.
int32_t NativeFileConnection_accessModeBody(uint32_t path) noexcept;

}  // extern "C"
