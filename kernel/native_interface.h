#pragma once

// The native interface: the kernel services that native code calls to make objects, arrays and
// strings, to convert strings to and from native buffers, and to raise exceptions by code or by
// class name. Natives never touch the heap directly otherwise.
//
// The services are C++ and run on the virtual-machine thread, inside the native that calls them
// (no frame of the native call state stack is pushed). A service that throws leaves the exception
// pending and returns (0, or -1 where a count is answered); the native returns promptly, and its
// entry stub throws the exception at the native call in its compiled caller. A native that keeps
// a reference across a service registers its variable (NativeReferenceScope,
// native_call_state.h). Services with the suffix Safe report a shortage of memory by a null
// result. Conversions into native buffers answer the bytes written including the terminating
// zero, or -1 when the buffer is too small.
//
// Strings cross the boundary as zero-terminated modified UTF-8: characters 1 to 0x7F in one
// byte, 0 and 0x80 to 0x7FF in two (0 is 0xC0 0x80), the rest in three.

#include <cstdint>

extern "C" {

// Throw codes: 0 NullPointerException, 1 ArrayIndexOutOfBoundsException, 16
// StringIndexOutOfBoundsException, 17 IllegalArgumentException, 18 the preallocated
// OutOfMemoryError, 19 java/io/IOException, 20 IndexOutOfBoundsException; a new instance without
// message except for 18. Another code raises java/lang/Error.
void ZarnKNI_ThrowByCode(int32_t code) noexcept;
// A new instance of the named class (slash form) without message; an unknown or unlinked class
// throws nothing.
void ZarnKNI_ThrowByClassName(const char* className) noexcept;
void ZarnKNI_ThrowWithMessage(const char* className, const char* message) noexcept;
void ZarnKNI_ThrowWithStringMessage(const char* className, uint32_t message) noexcept;
// Throws the Throwable; null throws NullPointerException.
void ZarnKNI_Throw(uint32_t throwable) noexcept;

uint32_t ZarnKNI_NewObject(uint32_t classRecord) noexcept;
// New zeroed arrays; null, never an exception, for a negative or too large length or when memory
// is exhausted.
uint32_t ZarnKNI_NewBooleanArray(int32_t length) noexcept;
uint32_t ZarnKNI_NewByteArray(int32_t length) noexcept;
uint32_t ZarnKNI_NewCharArray(int32_t length) noexcept;
uint32_t ZarnKNI_NewShortArray(int32_t length) noexcept;
uint32_t ZarnKNI_NewIntArray(int32_t length) noexcept;
uint32_t ZarnKNI_NewLongArray(int32_t length) noexcept;
uint32_t ZarnKNI_NewObjectArray(int32_t length) noexcept;
uint32_t ZarnKNI_NewStringArray(int32_t length) noexcept;

// A String copying count UTF-16 units: a null pointer throws NullPointerException, a negative
// count NegativeArraySizeException.
uint32_t ZarnKNI_NewStringUtf16(const uint16_t* chars, int32_t count) noexcept;
uint32_t ZarnKNI_NewStringUtf16Safe(const uint16_t* chars, int32_t count) noexcept;  // null for any failure
// A String of modified UTF-8 bytes (byteLength < 0: zero-terminated); null bytes give null.
uint32_t ZarnKNI_NewStringUtf8(const char* bytes, int32_t byteLength) noexcept;
uint32_t ZarnKNI_NewStringUtf8Safe(const char* bytes, int32_t byteLength) noexcept;
uint32_t ZarnKNI_NewStringCz(const char* bytes) noexcept;
uint32_t ZarnKNI_NewStringCzSafe(const char* bytes) noexcept;
// A String of n characters 0 over a new char[n] that the caller fills in place.
uint32_t ZarnKNI_NewBlankString(int32_t n) noexcept;
uint32_t ZarnKNI_NewBlankStringSafe(int32_t n) noexcept;

// The string (or characters start .. start + count - 1) as zero-terminated modified UTF-8; a
// null buffer or size 0 only counts (bytes needed + 1). A null String throws NullPointerException,
// a range outside the string StringIndexOutOfBoundsException.
int32_t ZarnKNI_StringToUtf8(uint32_t string, char* buffer, int32_t size) noexcept;
int32_t ZarnKNI_StringRegionToUtf8(uint32_t string, int32_t start, int32_t count, char* buffer,
                                   int32_t size) noexcept;
// One byte per character (1 to 255 as they are, 0 and everything above 255 as '?'),
// zero-terminated; answers length + 1, or -1 when only size - 1 characters fitted.
int32_t ZarnKNI_StringToLatin1(uint32_t string, char* buffer, int32_t size) noexcept;
int32_t ZarnKNI_StringRegionToLatin1(uint32_t string, int32_t start, int32_t count, char* buffer,
                                     int32_t size) noexcept;

// The class name in slash form, zero-terminated; answers the length needed with the zero. A class
// without a name gets "?" (result 2).
int32_t ZarnKNI_GetClassName(uint32_t classRecord, char* buffer, int32_t size) noexcept;

// 0 a full collection, 1 a collection followed by compaction, 2 every chunk that compaction can
// empty goes back to the host; other kinds do nothing.
void ZarnKNI_RequestGC(int32_t kind) noexcept;
// Heap blocks of the host: 1 when done, 0 otherwise. A block added with flag 0 may take pinned
// objects.
int32_t ZarnKNI_AddHeapBlock(uint32_t address, int32_t byteCount, int32_t flag) noexcept;
int32_t ZarnKNI_ReleaseHeapBlock(uint32_t address) noexcept;
int32_t ZarnKNI_ReplaceHeapBlock(uint32_t oldAddress, uint32_t newAddress, int32_t byteCount,
                                 int32_t flag) noexcept;

// java/lang/Class.isInstance and isAssignableFrom; a null other class throws
// NullPointerException.
int32_t ZarnKNI_IsInstance(uint32_t classRecord, uint32_t object) noexcept;
int32_t ZarnKNI_IsAssignableFrom(uint32_t classRecord, uint32_t otherClass) noexcept;

}  // extern "C"

// The classes whose objects the native interface makes.
struct NativeInterfaceClasses {
  uint32_t string = 0;
  uint32_t charArray = 0;
  uint32_t booleanArray = 0;
  uint32_t byteArray = 0;
  uint32_t shortArray = 0;
  uint32_t intArray = 0;
  uint32_t longArray = 0;
  uint32_t objectArray = 0;
  uint32_t stringArray = 0;
};

namespace NativeInterface {

// Class records of the ROM image never move; the records of classes defined at run time are
// pinned, so the table holds no reference the compactor must update.
void setClasses(const NativeInterfaceClasses& classes) noexcept;
const NativeInterfaceClasses& classes() noexcept;
// The classes by name, from the global class registry.
NativeInterfaceClasses lookUpClasses() noexcept;

// How the throw services find a class by its slash-form name (0 when unknown); the global class
// registry unless replaced.
using ClassLookup = uint32_t (*)(const uint8_t* name, uint32_t length) noexcept;
ClassLookup setClassLookup(ClassLookup lookup) noexcept;

// A String of count UTF-16 units (the pending exception and 0 when memory ran out or count is
// negative).
uint32_t newString(const uint16_t* chars, int32_t count) noexcept;

// The characters of a String.
uint32_t stringLength(uint32_t string) noexcept;
uint16_t stringCharAt(uint32_t string, uint32_t index) noexcept;

}  // namespace NativeInterface

// Zero-terminated modified UTF-8. A character whose continuation bytes are cut short by the
// terminating zero is dropped; nothing past the terminator is read.
namespace ModifiedUtf8 {

uint32_t countChars(const uint8_t* bytes) noexcept;
// Decodes into the char[] (long enough for countChars) and answers the count.
uint32_t decodeInto(const uint8_t* bytes, uint32_t charArray) noexcept;
// 0 for a null pointer, else a String (0 and the pending exception when memory ran out).
uint32_t toString(const uint8_t* bytes) noexcept;
// A java/lang/String[] whose element i is made from string i.
uint32_t toStringArray(const char* const* strings, int32_t count) noexcept;

}  // namespace ModifiedUtf8
