/*
 * Binds the managed file connection's native methods to the storage back end. Each Body function
 * receives managed references as 32-bit addresses and checks them for null, array length and byte
 * range. A failed check raises the matching exception through ZarnKNI_ThrowByCode and answers -1.
 * On success, it copies String arguments into a ManagedText and calls one back-end function.
 * Results that do not fit the return value go into elements of int[] or long[] arrays passed for
 * that purpose. The ZARN_NATIVE_ENTRY lines register each body under its native name with no stack
 * words copied.
 */
#include "native/storage/native_file_connection.h"

#include <cstring>

#include "kernel/native_call.h"
#include "kernel/native_interface.h"
#include "native/storage/file_access.h"
#include "native/storage/file_attributes.h"
#include "native/storage/file_entry.h"
#include "native/storage/file_io.h"
#include "native/storage/file_listing.h"
#include "native/storage/native_path.h"
#include "native/storage/volume_space.h"
#include "romimage/layout/object_header.h"
#include "romimage/layout/rom_string.h"

namespace {

constexpr int32_t kNullPointer = 0;        // ZarnKNI_ThrowByCode: NullPointerException
constexpr int32_t kIndexOutOfBounds = 1;   // ArrayIndexOutOfBoundsException
// Answered by every Body whose argument check fails, matching the back end's own -1.
constexpr int32_t kFailure = -1;

template <typename T>
T* elementsOf(uint32_t array) {
  // The reference plus kArrayElementsOffset is the address of element 0. The sum is formed in
  // uint32_t before it is widened to a pointer.
  return reinterpret_cast<T*>(static_cast<uintptr_t>(array + zarn::romimage::kArrayElementsOffset));
}

int32_t lengthOf(uint32_t array) {
  int32_t length;
  // memcpy reads the length field without depending on its alignment or on type aliasing.
  std::memcpy(&length, reinterpret_cast<const void*>(static_cast<uintptr_t>(array + zarn::romimage::kArrayLengthOffset)),
              sizeof length);
  return length;
}

// An array argument with at least `needed` elements; raises the exception otherwise.
bool arrayOf(uint32_t array, int32_t needed) {
  // Null is checked first, so a missing array raises NullPointerException rather than an index
  // exception; needed 0 checks only for null.
  if (array == 0) {
    ZarnKNI_ThrowByCode(kNullPointer);
    return false;
  }
  if (lengthOf(array) < needed) {
    ZarnKNI_ThrowByCode(kIndexOutOfBounds);
    return false;
  }
  return true;
}

// offset and count inside a byte[]; raises the exception otherwise.
bool byteRange(uint32_t array, int32_t offset, int32_t count) {
  if (!arrayOf(array, 0)) return false;
  // Comparing offset with length - count keeps every sum from overflowing. Example: length 10,
  // offset 4, count 6 gives 4 > 4, which is false, so it is accepted; count 7 gives 4 > 3 and is
  // rejected.
  if (offset < 0 || count < 0 || offset > lengthOf(array) - count) {
    ZarnKNI_ThrowByCode(kIndexOutOfBounds);
    return false;
  }
  return true;
}

// The characters of a String argument, copied for the back end (which takes units plus a
// length and no terminator). Text longer than a native path buffer is cut to its size:
// every function refuses that length as it refuses the whole text.
class ManagedText {
 public:
  // On null, length_ stays -1, so ok() is false and callers answer -1 with the exception pending.
  explicit ManagedText(uint32_t string) noexcept {
    if (string == 0) {
      ZarnKNI_ThrowByCode(kNullPointer);
      return;
    }
    zarn::romimage::StringView view(string);
    length_ = static_cast<int32_t>(view.count() < kNativePathUnits ? view.count() : kNativePathUnits);
    for (int32_t i = 0; i < length_; ++i) units_[i] = view.charAt(static_cast<uint32_t>(i));
  }
  ManagedText(const ManagedText&) = delete;
  ManagedText& operator=(const ManagedText&) = delete;

  bool ok() const noexcept { return length_ >= 0; }
  const char16_t* units() const noexcept { return units_; }
  int32_t length() const noexcept { return length_; }

 private:
  // Not terminated; only the first length_ units are valid, and they live only as long as the
  // object.
  char16_t units_[kNativePathUnits];
  int32_t length_ = -1;
};

// A 64-bit back-end result stored into element 0 of a long[1]; the call answers 0, or -1
// when the back end failed (the element then holds its -1).
int32_t storeLong(uint32_t result, int64_t value) {
  // The element is written even on failure, so it then holds -1.
  std::memcpy(elementsOf<int64_t>(result), &value, sizeof value);
  // Any negative back-end value, not only -1, makes the call answer -1.
  return value < 0 ? kFailure : 0;
}

using PathFunction = int32_t (*)(const char16_t*, int32_t) noexcept;
using PathFlagFunction = int32_t (*)(const char16_t*, int32_t, int32_t) noexcept;
using PathLongFunction = int64_t (*)(const char16_t*, int32_t) noexcept;

// There is one helper per back-end signature, so each Body that takes only a path needs one line.
int32_t onPath(PathFunction function, uint32_t path) {
  ManagedText text(path);
  return text.ok() ? function(text.units(), text.length()) : kFailure;
}

int32_t onPathWithFlag(PathFlagFunction function, uint32_t path, int32_t flag) {
  ManagedText text(path);
  return text.ok() ? function(text.units(), text.length(), flag) : kFailure;
}

// The result array is checked only after the text, so a null path raises its exception before the
// array is examined.
int32_t longOfPath(PathLongFunction function, uint32_t path, uint32_t result) {
  ManagedText text(path);
  if (!text.ok() || !arrayOf(result, 1)) return kFailure;
  return storeLong(result, function(text.units(), text.length()));
}

}  // namespace

extern "C" {

int32_t NativeFileConnection_openBody(uint32_t path, int32_t flags, uint32_t handleOut) noexcept {
  ManagedText text(path);
  if (!text.ok() || !arrayOf(handleOut, 1)) return kFailure;
  int32_t handle = -1;
  // Only the low byte of flags is passed on, and file_open looks only at its two low bits.
  int32_t result = file_open(text.units(), text.length(), flags & 0xFF, &handle);
  // The handle is stored only on success; on failure the element keeps its previous value.
  if (result == 0) elementsOf<int32_t>(handleOut)[0] = handle;
  return result;
}

int32_t NativeFileConnection_readBody(int32_t handle, uint32_t bytes, int32_t offset, int32_t count) noexcept {
  // The range is checked before the pointer is offset, so the pointer stays inside the array.
  if (!byteRange(bytes, offset, count)) return kFailure;
  return file_read(handle, elementsOf<uint8_t>(bytes) + offset, count);
}

int32_t NativeFileConnection_writeBody(int32_t handle, uint32_t bytes, int32_t offset, int32_t count) noexcept {
  if (!byteRange(bytes, offset, count)) return kFailure;
  // file_write answers count or -1, never a partial count.
  return file_write(handle, elementsOf<uint8_t>(bytes) + offset, count);
}

int32_t NativeFileConnection_closeBody(int32_t handle) noexcept { return file_close(handle); }

int32_t NativeFileConnection_seekBody(int32_t handle, int32_t position) noexcept {
  return file_seek(handle, position);
}

int32_t NativeFileConnection_truncateBody(int32_t handle, int32_t length) noexcept {
  return file_truncate(handle, length);
}

int32_t NativeFileConnection_flushBody(int32_t handle) noexcept { return file_flush(handle); }

int32_t NativeFileConnection_sizeBody(uint32_t path) noexcept { return onPath(file_size, path); }

int32_t NativeFileConnection_kindBody(uint32_t path) noexcept { return onPath(file_exists, path); }

int32_t NativeFileConnection_removeBody(uint32_t path) noexcept { return onPath(file_delete, path); }

int32_t NativeFileConnection_moveBody(uint32_t path, uint32_t newPath) noexcept {
  ManagedText from(path);
  if (!from.ok()) return kFailure;
  // The second String is converted only after the first succeeded, so two null paths raise one
  // exception.
  ManagedText to(newPath);
  if (!to.ok()) return kFailure;
  return file_rename(from.units(), from.length(), to.units(), to.length());
}

int32_t NativeFileConnection_makeDirectoryBody(uint32_t path) noexcept { return onPath(file_mkdir, path); }

int32_t NativeFileConnection_listOpenBody(uint32_t prefix, uint32_t listing) noexcept {
  ManagedText text(prefix);
  // Element 0 of listing is word 0 and element 1 the search handle. file_listNext fills in the
  // handle on its first call, so the same array must go to every listNext call and then to
  // listClose.
  if (!text.ok() || !arrayOf(listing, 2)) return kFailure;
  int32_t* words = elementsOf<int32_t>(listing);
  return file_listOpen(text.units(), text.length(), &words[0], &words[1]);
}

int32_t NativeFileConnection_listNextBody(uint32_t prefix, uint32_t listing, uint32_t names) noexcept {
  ManagedText text(prefix);
  // A names array of length 0 is accepted. Its capacity is then 0, every entry is passed over as
  // too long, and the call ends with 0.
  if (!text.ok() || !arrayOf(listing, 2) || !arrayOf(names, 0)) return kFailure;
  int32_t* words = elementsOf<int32_t>(listing);
  // The element count times 2 gives the byte size of the char[] buffer.
  return file_listNext(text.units(), text.length(), elementsOf<char16_t>(names), lengthOf(names) * 2, words[0],
                       &words[1]);
}

int32_t NativeFileConnection_listCloseBody(uint32_t listing) noexcept {
  // Only a missing or short listing array fails; file_listClose itself always answers 0.
  if (!arrayOf(listing, 2)) return kFailure;
  const int32_t* words = elementsOf<int32_t>(listing);
  return file_listClose(words[0], words[1]);
}

int32_t NativeFileConnection_totalSizeBody(uint32_t path, uint32_t result) noexcept {
  // The long[1] receives the back end's value, and the call answers 0 unless that value is
  // negative.
  return longOfPath(file_totalSize, path, result);
}

int32_t NativeFileConnection_availableSizeBody(uint32_t path, uint32_t result) noexcept {
  return longOfPath(file_availableSize, path, result);
}

int32_t NativeFileConnection_directorySizeBody(uint32_t path, int32_t includeSubDirectories, uint32_t result) noexcept {
  ManagedText text(path);
  if (!text.ok() || !arrayOf(result, 1)) return kFailure;
  // Any nonzero includeSubDirectories also sums the sub-directories' files.
  return storeLong(result, file_sizeOfDirectory(text.units(), text.length(), includeSubDirectories));
}

int32_t NativeFileConnection_lastModifiedBody(uint32_t path, uint32_t result) noexcept {
  // A modification time of 0 comes back as -1 and makes the call answer -1.
  return longOfPath(file_lastModified, path, result);
}

int32_t NativeFileConnection_setHiddenBody(uint32_t path, int32_t hidden) noexcept {
  return onPathWithFlag(file_setHidden, path, hidden);
}

int32_t NativeFileConnection_setReadableBody(uint32_t path, int32_t readable) noexcept {
  // The readable flag reaches file_setReadable, which ignores it.
  return onPathWithFlag(file_setReadable, path, readable);
}

int32_t NativeFileConnection_setWritableBody(uint32_t path, int32_t writable) noexcept {
  // The writable flag reaches file_setWritable, which maps it to the read-only bit.
  return onPathWithFlag(file_setWritable, path, writable);
}

int32_t NativeFileConnection_testHiddenBody(uint32_t path) noexcept { return onPath(file_isHidden, path); }

// Answers 0 for any path the back end accepts.
int32_t NativeFileConnection_testReadableBody(uint32_t path) noexcept { return onPath(file_canRead, path); }

// Answers -1 when the attributes cannot be read or say read-only.
int32_t NativeFileConnection_testWritableBody(uint32_t path) noexcept { return onPath(file_canWrite, path); }

int32_t NativeFileConnection_testNameBody(uint32_t name, int32_t mode) noexcept {
  // The String is copied like a path and handed on with mode unchanged.
  return onPathWithFlag(file_checkName, name, mode);
}

int32_t NativeFileConnection_accessModeBody(uint32_t path) noexcept { return onPath(file_accessMode, path); }

}  // extern "C"

// Every argument fits in r0-r3, so no entry copies stack words.
ZARN_NATIVE_ENTRY(NativeFileConnection_open, NativeFileConnection_openBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_read, NativeFileConnection_readBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_write, NativeFileConnection_writeBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_close, NativeFileConnection_closeBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_seek, NativeFileConnection_seekBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_truncate, NativeFileConnection_truncateBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_flush, NativeFileConnection_flushBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_size, NativeFileConnection_sizeBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_kind, NativeFileConnection_kindBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_remove, NativeFileConnection_removeBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_move, NativeFileConnection_moveBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_makeDirectory, NativeFileConnection_makeDirectoryBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_listOpen, NativeFileConnection_listOpenBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_listNext, NativeFileConnection_listNextBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_listClose, NativeFileConnection_listCloseBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_totalSize, NativeFileConnection_totalSizeBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_availableSize, NativeFileConnection_availableSizeBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_directorySize, NativeFileConnection_directorySizeBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_lastModified, NativeFileConnection_lastModifiedBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_setHidden, NativeFileConnection_setHiddenBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_setReadable, NativeFileConnection_setReadableBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_setWritable, NativeFileConnection_setWritableBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_testHidden, NativeFileConnection_testHiddenBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_testReadable, NativeFileConnection_testReadableBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_testWritable, NativeFileConnection_testWritableBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_testName, NativeFileConnection_testNameBody, 0)
ZARN_NATIVE_ENTRY(NativeFileConnection_accessMode, NativeFileConnection_accessModeBody, 0)
