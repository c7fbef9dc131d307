/*
 * Implements the native-interface services: making Strings, arrays and objects, writing Strings
 * into native buffers as modified UTF-8 or Latin-1, raising exceptions by code or class name,
 * handing heap blocks and collection requests to the heap, and type checks. Two globals are
 * shared: gClasses, the class table that every allocating service reads, and gLookup, which
 * throwNamed uses to find a class by name. A String is always built in the same order: allocate a
 * char[], fill it, then stringOver allocates the String and writes its value, offset and count
 * fields directly. Each Safe variant runs the ordinary path inside safely, which hides a failure
 * by restoring the exception that was pending before and answering 0.
 */
#include "kernel/native_interface.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "kernel/class_registry.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/heap_chunk.h"
#include "kernel/native_call_state.h"
#include "kernel/object_layout.h"
#include "kernel/type_checks.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/rom_string.h"

using ObjectLayout::wordAt;
using zarn::romimage::ClassFlag;
using zarn::romimage::RomString;

namespace {

// Byte offsets of the String fields as RomString lays them out. stringOver writes all three, and
// stringLength reads count.
constexpr uint32_t kValueOffset = offsetof(RomString, value);
constexpr uint32_t kOffsetOffset = offsetof(RomString, offset);
constexpr uint32_t kCountOffset = offsetof(RomString, count);
// A new String's characters start at the first element of its array.
constexpr uint32_t kFirstCharDisplacement = ObjectLayout::kArrayElementsOffset;

// The detail-message field of java/lang/Throwable (after the backtrace).
constexpr uint32_t kThrowableMessageOffset = 16;

// Every entry is 0 until setClasses stores a table, for example one built by lookUpClasses.
NativeInterfaceClasses gClasses;

// The runtime's own classes, also after a compile session committed a registry that sees only
// the exported ones.
uint32_t registryLookup(const uint8_t* name, uint32_t length) noexcept {
  // A key of 0 means the registry has no such name, so 0 is answered without calling findClass.
  ClassRegistry& registry = ClassRegistry::system();
  const uint32_t key = registry.keyOfCBytes(name, length, false);
  return key == 0 ? 0 : registry.findClass(key);
}

// Read only by throwNamed. setClassLookup replaces it, and a null lookup reinstates
// registryLookup.
NativeInterface::ClassLookup gLookup = registryLookup;

const zarn::romimage::ClassRecord& record(uint32_t classRecord) { return ObjectLayout::classRecord(classRecord); }

// A char[] reference is its heap address, so the elements start at that address plus the array
// header offset.
uint16_t* charsOf(uint32_t charArray) {
  return reinterpret_cast<uint16_t*>(static_cast<uintptr_t>(charArray + ObjectLayout::kArrayElementsOffset));
}

// A String over count characters of a char[] (which the caller has filled or fills).
uint32_t stringOver(uint32_t charArray, uint32_t count) {
  // charArray is registered so that the String allocation below, which may collect, keeps the
  // array alive and updates the local if the array moves.
  NativeReferenceScope scope;
  scope.add(&charArray);
  const uint32_t string = Heap::newObject(gClasses.string);
  if (string == 0) return 0;
  wordAt(string + kValueOffset) = charArray;
  wordAt(string + kOffsetOffset) = kFirstCharDisplacement;
  wordAt(string + kCountOffset) = count;
  return string;
}

// A negative count raises NegativeArraySizeException here, before the heap is asked. A count of 0
// gives an empty array.
uint32_t newCharArray(int32_t count) {
  if (count < 0) {
    Throw::raise(Throw::classes().negativeArraySizeException);
    return 0;
  }
  return Heap::newArray(count, gClasses.charArray);
}

// Matches the preallocated instance (the one code 18 throws) or any instance of the
// OutOfMemoryError class. The errorClass check keeps catchMatches from being called with an
// unknown class.
bool isOutOfMemoryError(uint32_t throwable) {
  const uint32_t errorClass = Throw::classes().outOfMemoryError;
  return throwable != 0 && (throwable == Heap::statics().outOfMemoryError ||
                            (errorClass != 0 && Throw::catchMatches(throwable, errorClass)));
}

// Runs an allocating service; an OutOfMemoryError it raised (or, with anyFailure, any exception)
// gives null instead.
template <typename Service>
uint32_t safely(Service service, bool anyFailure) {
  // A service that raises leaves a different pending throwable, so comparing before and after
  // detects a failure. The new exception is taken and the earlier one (possibly 0) is restored.
  // Example: NewBlankStringSafe(-1) with anyFailure false leaves NegativeArraySizeException
  // pending and answers 0.
  const uint32_t before = Throw::pending();
  const uint32_t result = service();
  const uint32_t raised = Throw::pending();
  if (raised != before && (anyFailure || isOutOfMemoryError(raised))) {
    Throw::takePending();
    Throw::setPending(before);
    return 0;
  }
  return result;
}

// The length of a modified UTF-8 form by its lead byte.
uint32_t formLength(uint8_t lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3; }

// Example: 0xC0 0x80 gives 0, the encoded zero character. 0xE2 0x82 0xAC gives 0x2000 | 0x80 |
// 0x2C = 0x20AC.
uint16_t decodeForm(const uint8_t* p, uint32_t length) {
  switch (length) {
    case 1: return p[0];
    case 2: return static_cast<uint16_t>((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
    default: return static_cast<uint16_t>((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
  }
}

// The next form of a zero-terminated string, or 0 at the terminator or at a form that the
// terminator cuts short.
uint32_t terminatedFormLength(const uint8_t* p) {
  if (p[0] == 0) return 0;
  const uint32_t length = formLength(p[0]);
  // Checking each continuation byte for 0 stops the scan at the terminator, so no byte after it is
  // read.
  for (uint32_t i = 1; i < length; ++i) {
    if (p[i] == 0) return 0;
  }
  return length;
}

// Decodes n bytes (not zero-terminated) into chars: forms while three bytes remain, then the last
// two bytes as one two-byte form or up to two single bytes; a form that would run past the end is
// dropped.
uint32_t decodeBytes(const uint8_t* bytes, uint32_t n, uint16_t* chars) {
  // The first loop needs no bounds check because any form fits while three bytes remain. The
  // second loop checks each form against n. Example with 'A', 'B', 0xE2 and n = 3: 'A' is decoded,
  // 'B' is decoded, then 0xE2 needs three bytes with only one left, so the count is 2.
  uint32_t i = 0;
  uint32_t k = 0;
  while (n - i >= 3) {
    const uint32_t length = formLength(bytes[i]);
    chars[k++] = decodeForm(bytes + i, length);
    i += length;
  }
  while (i < n) {
    const uint32_t length = formLength(bytes[i]);
    if (i + length > n) break;
    chars[k++] = decodeForm(bytes + i, length);
    i += length;
  }
  return k;
}

uint32_t newStringUtf8(const char* text, int32_t byteLength) {
  if (text == nullptr) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  // A negative length means the text is zero-terminated. toString counts the characters first and
  // allocates exactly that many.
  if (byteLength < 0) return ModifiedUtf8::toString(bytes);
  // byteLength chars is an upper bound, since each char takes at least one byte. The String's
  // count is the decoded count, so the array may have an unused tail.
  const uint32_t array = newCharArray(byteLength);
  if (array == 0) return 0;
  // The raw element pointer is taken after the array allocation and used before stringOver
  // allocates again.
  const uint32_t count = decodeBytes(bytes, static_cast<uint32_t>(byteLength), charsOf(array));
  return stringOver(array, count);
}

uint32_t newBlankString(int32_t n) {
  const uint32_t array = newCharArray(n);
  // The new array is zeroed, so the String holds n characters 0 until the caller fills the array.
  return array == 0 ? 0 : stringOver(array, static_cast<uint32_t>(n));
}

// The range [start, start + count) of a String, or false after raising the exception.
bool checkRange(uint32_t string, int32_t start, int32_t count) {
  if (string == 0) {
    Throw::raiseKind(Throw::kNullPointer);
    return false;
  }
  const int64_t length = NativeInterface::stringLength(string);
  // The sum is taken in 64 bits, so start 1 with count INT32_MAX gives 2^31 and is rejected
  // instead of wrapping negative.
  if (start < 0 || count < 0 || int64_t{start} + count > length) {
    Throw::raise(Throw::classes().stringIndexOutOfBoundsException);
    return false;
  }
  return true;
}

int32_t toUtf8(uint32_t string, uint32_t start, uint32_t count, char* buffer, int32_t size) {
  // Character 0 fails the first test and falls into the two-byte branch, giving 0xC0 0x80.
  // Example: 0xE9 gives 0xC3 0xA9.
  auto formOf = [](uint16_t c, uint8_t* out) -> uint32_t {
    if (c >= 1 && c <= 0x7F) {
      out[0] = static_cast<uint8_t>(c);
      return 1;
    }
    if (c <= 0x7FF) {
      out[0] = static_cast<uint8_t>(0xC0 | c >> 6);
      out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      return 2;
    }
    out[0] = static_cast<uint8_t>(0xE0 | c >> 12);
    out[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 3;
  };
  uint8_t form[3];
  // Counting mode encodes every character only to measure it, and answers the bytes needed plus
  // one for the terminator.
  if (buffer == nullptr || size <= 0) {
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < count; ++i) bytes += formOf(NativeInterface::stringCharAt(string, start + i), form);
    return static_cast<int32_t>(bytes + 1);
  }
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  uint32_t written = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t length = formOf(NativeInterface::stringCharAt(string, start + i), form);
    // A form is written only when the terminator still fits after it.
    if (static_cast<uint32_t>(size) - written <= length) {
      out[written] = 0;
      return -1;
    }
    std::memcpy(out + written, form, length);
    written += length;
  }
  out[written] = 0;
  return static_cast<int32_t>(written + 1);
}

int32_t toLatin1(uint32_t string, uint32_t start, uint32_t count, char* buffer, int32_t size) {
  // Counting mode answers count + 1 without reading any character, since each character takes one
  // byte.
  if (buffer == nullptr || size <= 0) return static_cast<int32_t>(count + 1);
  // The sum is taken in 64 bits so count + 1 cannot wrap. Example: count 5 and size 3 give n = 2,
  // two characters and a zero, and -1.
  const bool truncated = uint64_t{count} + 1 > static_cast<uint32_t>(size);
  const uint32_t n = truncated ? static_cast<uint32_t>(size) - 1 : count;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t c = NativeInterface::stringCharAt(string, start + i);
    buffer[i] = static_cast<char>(c == 0 || c > 0xFF ? '?' : c);
  }
  buffer[n] = 0;
  return truncated ? -1 : static_cast<int32_t>(count + 1);
}

// Throws a new instance of a class named in modified UTF-8 with the message (a String or 0).
void throwNamed(const char* className, uint32_t message) {
  // Order of checks: name, lookup, instance size, linked flag, allocation, throwable flag. An
  // unknown or unlinked class returns with nothing pending. A class that is not a Throwable raises
  // ClassCastException only after its instance has been allocated.
  if (className == nullptr) return;
  NativeReferenceScope scope;
  scope.add(&message);
  // Names are looked up in slash form; a '.' names the same class as a '/'.
  std::string name(className);
  // Converting '.' to '/' lets dotted names find the same class.
  for (char& c : name) {
    if (c == '.') c = '/';
  }
  const uint32_t classRecord = gLookup(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size()));
  if (classRecord == 0) return;
  // A size that reads negative as int32_t raises NoClassDefFoundError instead of allocating.
  if (static_cast<int32_t>(record(classRecord).instanceSize) < 0) {
    Throw::raise(Throw::classes().noClassDefFoundError);
    return;
  }
  if ((record(classRecord).flags & ClassFlag::kLinked) == 0) return;
  uint32_t object = Heap::newObject(classRecord);
  if (object == 0) return;
  if ((record(classRecord).flags & ClassFlag::kThrowable) == 0) {
    Throw::raise(Throw::classes().classCastException);
    return;
  }
  // object is registered before fillBacktrace, which may allocate. Its result replaces object
  // because that is the throwable to use, and 0 means it failed.
  scope.add(&object);
  object = Throw::fillBacktrace(object);
  if (object == 0) return;
  // The message is stored at the fixed Throwable field offset after the backtrace is filled.
  wordAt(object + kThrowableMessageOffset) = message;
  Throw::setPending(object);
}

// newArrayOrNull answers null for a bad length or no memory, so the array services raise nothing.
uint32_t newArray(int32_t length, uint32_t arrayClass) { return Heap::newArrayOrNull(length, arrayClass); }

}  // namespace

// --- Classes ---

void NativeInterface::setClasses(const NativeInterfaceClasses& classes) noexcept { gClasses = classes; }

const NativeInterfaceClasses& NativeInterface::classes() noexcept { return gClasses; }

// Uses the global registry, unlike registryLookup, which uses the system registry. An unknown name
// leaves its entry 0. Array classes are looked up by descriptor, such as "[C".
NativeInterfaceClasses NativeInterface::lookUpClasses() noexcept {
  ClassRegistry& registry = ClassRegistry::global();
  auto find = [&registry](const char* name) -> uint32_t {
    const uint32_t key = registry.keyOfName(name, false);
    return key == 0 ? 0 : registry.findClass(key);
  };
  NativeInterfaceClasses classes;
  classes.string = find("java/lang/String");
  classes.charArray = find("[C");
  classes.booleanArray = find("[Z");
  classes.byteArray = find("[B");
  classes.shortArray = find("[S");
  classes.intArray = find("[I");
  classes.longArray = find("[J");
  classes.objectArray = find("[Ljava/lang/Object;");
  classes.stringArray = find("[Ljava/lang/String;");
  return classes;
}

// The previous lookup is returned so the caller can restore it.
NativeInterface::ClassLookup NativeInterface::setClassLookup(ClassLookup lookup) noexcept {
  const ClassLookup previous = gLookup;
  gLookup = lookup != nullptr ? lookup : registryLookup;
  return previous;
}

// --- Strings ---

uint32_t NativeInterface::newString(const uint16_t* chars, int32_t count) noexcept {
  // count 0 skips the copy. The source is native memory, so it is read after the allocation
  // without registration.
  const uint32_t array = newCharArray(count);
  if (array == 0) return 0;
  if (count > 0) std::memcpy(charsOf(array), chars, 2 * static_cast<uint32_t>(count));
  return stringOver(array, static_cast<uint32_t>(count));
}

// Reads the count field with no null check, so callers check for null first, as the conversion
// services do.
uint32_t NativeInterface::stringLength(uint32_t string) noexcept { return wordAt(string + kCountOffset); }

uint16_t NativeInterface::stringCharAt(uint32_t string, uint32_t index) noexcept {
  return zarn::romimage::StringView(string).charAt(index);
}

// Uses the same stopping rule as decodeInto, so the two counts agree. Example: 'A' 0xC3 0: 0xC3
// needs two bytes but the next one is 0, so the count is 1.
uint32_t ModifiedUtf8::countChars(const uint8_t* bytes) noexcept {
  uint32_t count = 0;
  for (uint32_t length; (length = terminatedFormLength(bytes)) != 0; bytes += length) ++count;
  return count;
}

uint32_t ModifiedUtf8::decodeInto(const uint8_t* bytes, uint32_t charArray) noexcept {
  uint16_t* chars = charsOf(charArray);
  uint32_t count = 0;
  for (uint32_t length; (length = terminatedFormLength(bytes)) != 0; bytes += length) {
    chars[count++] = decodeForm(bytes, length);
  }
  return count;
}

// Two passes over the bytes, counting and then decoding, so the array is allocated at its exact
// size.
uint32_t ModifiedUtf8::toString(const uint8_t* bytes) noexcept {
  if (bytes == nullptr) return 0;
  const uint32_t count = countChars(bytes);
  const uint32_t array = newCharArray(static_cast<int32_t>(count));
  if (array == 0) return 0;
  decodeInto(bytes, array);
  return stringOver(array, count);
}

// The array is registered before each toString allocates. A null entry leaves that element null. A
// non-null entry that fails answers 0 with the exception pending.
uint32_t ModifiedUtf8::toStringArray(const char* const* strings, int32_t count) noexcept {
  uint32_t array = Heap::newArray(count, gClasses.stringArray);
  if (array == 0) return 0;
  NativeReferenceScope scope;
  scope.add(&array);
  for (int32_t i = 0; i < count; ++i) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(strings[i]);
    const uint32_t string = toString(bytes);
    if (string == 0 && bytes != nullptr) return 0;
    ObjectLayout::arrayElement(array, static_cast<uint32_t>(i)) = string;
  }
  return array;
}

// --- Services ---

extern "C" void ZarnKNI_ThrowByCode(int32_t code) noexcept {
  // Codes 0 to 20 map to fixed classes. Code 18 sets the preallocated error, so it needs no
  // allocation.
  const ThrowClasses& c = Throw::classes();
  switch (code) {
    case 0: Throw::raiseKind(Throw::kNullPointer); return;
    case 1: Throw::raise(c.arrayIndexOutOfBoundsException); return;
    case 16: Throw::raise(c.stringIndexOutOfBoundsException); return;
    case 17: Throw::raise(c.illegalArgumentException); return;
    case 18: Throw::setPending(Heap::statics().outOfMemoryError); return;
    case 19: Throw::raise(c.ioException); return;
    case 20: Throw::raise(c.indexOutOfBoundsException); return;
    default: Throw::raise(c.error); return;
  }
}

// Message 0 leaves the detail message null.
extern "C" void ZarnKNI_ThrowByClassName(const char* className) noexcept { throwNamed(className, 0); }

extern "C" void ZarnKNI_ThrowWithMessage(const char* className, const char* message) noexcept {
  // A null message throws without one. A non-null message whose String could not be made returns
  // with that allocation's exception pending instead of the named one.
  const uint32_t text = ModifiedUtf8::toString(reinterpret_cast<const uint8_t*>(message));
  if (text == 0 && message != nullptr) return;
  throwNamed(className, text);
}

extern "C" void ZarnKNI_ThrowWithStringMessage(const char* className, uint32_t message) noexcept {
  throwNamed(className, message);
}

extern "C" void ZarnKNI_Throw(uint32_t throwable) noexcept {
  // A null throwable becomes NullPointerException, so there is always a throwable pending when
  // this returns.
  if (throwable == 0) {
    Throw::raiseKind(Throw::kNullPointer);
  } else {
    Throw::setPending(throwable);
  }
}

extern "C" uint32_t ZarnKNI_NewObject(uint32_t classRecord) noexcept { return Heap::newObject(classRecord); }

// Each array maker differs only in the class it takes from gClasses.
extern "C" uint32_t ZarnKNI_NewBooleanArray(int32_t length) noexcept { return newArray(length, gClasses.booleanArray); }
extern "C" uint32_t ZarnKNI_NewByteArray(int32_t length) noexcept { return newArray(length, gClasses.byteArray); }
extern "C" uint32_t ZarnKNI_NewCharArray(int32_t length) noexcept { return newArray(length, gClasses.charArray); }
extern "C" uint32_t ZarnKNI_NewShortArray(int32_t length) noexcept { return newArray(length, gClasses.shortArray); }
extern "C" uint32_t ZarnKNI_NewIntArray(int32_t length) noexcept { return newArray(length, gClasses.intArray); }
extern "C" uint32_t ZarnKNI_NewLongArray(int32_t length) noexcept { return newArray(length, gClasses.longArray); }
extern "C" uint32_t ZarnKNI_NewObjectArray(int32_t length) noexcept { return newArray(length, gClasses.objectArray); }
extern "C" uint32_t ZarnKNI_NewStringArray(int32_t length) noexcept { return newArray(length, gClasses.stringArray); }

extern "C" uint32_t ZarnKNI_NewStringUtf16(const uint16_t* chars, int32_t count) noexcept {
  if (chars == nullptr) {
    Throw::raiseKind(Throw::kNullPointer);
    return 0;
  }
  return NativeInterface::newString(chars, count);
}

extern "C" uint32_t ZarnKNI_NewStringUtf16Safe(const uint16_t* chars, int32_t count) noexcept {
  // With anyFailure true, NullPointerException and NegativeArraySizeException are also replaced by
  // a plain 0.
  return safely([&] { return ZarnKNI_NewStringUtf16(chars, count); }, true);
}

extern "C" uint32_t ZarnKNI_NewStringUtf8(const char* bytes, int32_t byteLength) noexcept {
  return newStringUtf8(bytes, byteLength);
}

extern "C" uint32_t ZarnKNI_NewStringUtf8Safe(const char* bytes, int32_t byteLength) noexcept {
  // With anyFailure false, only out-of-memory is hidden; other exceptions stay pending.
  return safely([&] { return newStringUtf8(bytes, byteLength); }, false);
}

extern "C" uint32_t ZarnKNI_NewStringCz(const char* bytes) noexcept { return newStringUtf8(bytes, -1); }

extern "C" uint32_t ZarnKNI_NewStringCzSafe(const char* bytes) noexcept {
  return safely([&] { return newStringUtf8(bytes, -1); }, false);
}

extern "C" uint32_t ZarnKNI_NewBlankString(int32_t n) noexcept { return newBlankString(n); }

extern "C" uint32_t ZarnKNI_NewBlankStringSafe(int32_t n) noexcept {
  return safely([&] { return newBlankString(n); }, false);
}

extern "C" int32_t ZarnKNI_StringToUtf8(uint32_t string, char* buffer, int32_t size) noexcept {
  if (string == 0) {
    Throw::raiseKind(Throw::kNullPointer);
    return -1;
  }
  return toUtf8(string, 0, NativeInterface::stringLength(string), buffer, size);
}

extern "C" int32_t ZarnKNI_StringRegionToUtf8(uint32_t string, int32_t start, int32_t count, char* buffer,
                                              int32_t size) noexcept {
  // checkRange has already raised on failure, so -1 only reports it here.
  if (!checkRange(string, start, count)) return -1;
  return toUtf8(string, static_cast<uint32_t>(start), static_cast<uint32_t>(count), buffer, size);
}

extern "C" int32_t ZarnKNI_StringToLatin1(uint32_t string, char* buffer, int32_t size) noexcept {
  if (string == 0) {
    Throw::raiseKind(Throw::kNullPointer);
    return -1;
  }
  return toLatin1(string, 0, NativeInterface::stringLength(string), buffer, size);
}

extern "C" int32_t ZarnKNI_StringRegionToLatin1(uint32_t string, int32_t start, int32_t count, char* buffer,
                                                int32_t size) noexcept {
  if (!checkRange(string, start, count)) return -1;
  return toLatin1(string, static_cast<uint32_t>(start), static_cast<uint32_t>(count), buffer, size);
}

extern "C" int32_t ZarnKNI_GetClassName(uint32_t classRecord, char* buffer, int32_t size) noexcept {
  // A negative size is treated as no room at all.
  const uint32_t capacity = size < 0 ? 0 : static_cast<uint32_t>(size);
  ClassRegistry* registry = &ClassRegistry::global();
  // A class defined at run time records its owning registry at kRegistryRecordWordsOffset. An
  // owner of 0 leaves no registry, which leads to the "?" fallback.
  if ((record(classRecord).flags & ClassFlag::kDefinedAtRunTime) != 0) {
    const uint32_t owner = wordAt(classRecord + kRegistryRecordWordsOffset);
    registry = owner == 0 ? nullptr : ClassRegistry::at(owner);
  }
  const uint32_t needed =
      registry == nullptr ? 0 : registry->classNameToCBuffer(classRecord, reinterpret_cast<uint8_t*>(buffer), capacity);
  // A needed count of 0 means the name was unavailable. The fallback then writes "?" if two bytes
  // fit, only the zero if one fits, or nothing at size 0, and answers 2 in every case.
  if (needed != 0) return static_cast<int32_t>(needed);
  if (capacity >= 2) {
    buffer[0] = '?';
    buffer[1] = 0;
  } else if (capacity == 1) {
    buffer[0] = 0;
  }
  return 2;
}

extern "C" void ZarnKNI_RequestGC(int32_t kind) noexcept {
  switch (kind) {
    case 0: Heap::collect(); break;
    case 1: Heap::collectIfLow(100); break;
    case 2: Heap::shrink(); break;
    default: break;
  }
}

extern "C" int32_t ZarnKNI_AddHeapBlock(uint32_t address, int32_t byteCount, int32_t flag) noexcept {
  // A negative count is rejected before the unsigned conversion, which would turn it into a huge
  // size. Flag 0 becomes true, the block that may take pinned objects.
  if (byteCount < 0) return 0;
  return HeapChunk::create(address, static_cast<uint32_t>(byteCount), flag == 0) ? 1 : 0;
}

extern "C" int32_t ZarnKNI_ReleaseHeapBlock(uint32_t address) noexcept {
  return Heap::removeMemoryBlock(address) ? 1 : 0;
}

extern "C" int32_t ZarnKNI_ReplaceHeapBlock(uint32_t oldAddress, uint32_t newAddress, int32_t byteCount,
                                            int32_t flag) noexcept {
  if (byteCount < 0) return 0;
  return Heap::replaceMemoryBlock(oldAddress, newAddress, static_cast<uint32_t>(byteCount), flag == 0) ? 1 : 0;
}

extern "C" int32_t ZarnKNI_IsInstance(uint32_t classRecord, uint32_t object) noexcept {
  // TypeCheck takes the object first and the class second.
  return TypeCheck::isInstance(object, classRecord) ? 1 : 0;
}

extern "C" int32_t ZarnKNI_IsAssignableFrom(uint32_t classRecord, uint32_t otherClass) noexcept {
  if (otherClass == 0) {
    Throw::raiseKind(Throw::kNullPointer);
    return 0;
  }
  return TypeCheck::isAssignableFrom(classRecord, otherClass) ? 1 : 0;
}
