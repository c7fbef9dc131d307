/*
 * Holds the kernel's global object references and a copy of the ROM image header, and serves the
 * natives that read or set them. Kernel::start calls resetStatics first and then
 * VMGlobals::install. From then on, header fields are read from headerCopy, while romImageHeader
 * and freeListSentinel work from the header's address in the image. The collector reaches the
 * reference fields through visitRoots. ROM system properties come from a hash table of rows, each
 * holding key/value pairs, hashed as String.hashCode does.
 */
#include "kernel/kernel_statics.h"

#include <cstring>

#include "kernel/class_runtime.h"
#include "kernel/exceptions.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "romimage/layout/image_memory.h"
#include "romimage/layout/object_header.h"
#include "romimage/layout/rom_string.h"

using zarn::romimage::load32;
using zarn::romimage::load8;
using zarn::romimage::StringView;

namespace {

// The only instance; statics() answers it and resetStatics overwrites it whole.
KernelStatics kernelStatics;

// The copy of the ROM header and where it came from.
zarn::romimage::RomImageHeader headerCopy;
// Stays 0 when no image is installed, and then romImageHeader and freeListSentinel answer 0.
uint32_t headerAddress = 0;

uint32_t& word(uint32_t address) { return *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(address)); }

uint32_t arrayLength(uint32_t array) { return load32(array + zarn::romimage::kArrayLengthOffset); }
uint32_t arrayElement(uint32_t array, uint32_t index) {
  return load32(array + zarn::romimage::kArrayElementsOffset + 4 * index);
}

// java/lang/String.hashCode and equals over the characters of two Strings.
uint32_t stringHash(uint32_t s) {
  StringView view(s);
  uint32_t h = 0;
  // Wraps modulo 2^32 like Java int arithmetic; for "ab" h is 97 * 31 + 98 = 3105.
  for (uint32_t i = 0; i < view.count(); ++i) h = 31 * h + view.charAt(i);
  return h;
}

bool stringsEqual(uint32_t a, uint32_t b) {
  // The same reference, or two nulls, is equal; exactly one null is not.
  if (a == b) return true;
  if (a == 0 || b == 0) return false;
  StringView x(a);
  StringView y(b);
  // Comparing lengths first keeps every charAt index below both counts.
  if (x.count() != y.count()) return false;
  for (uint32_t i = 0; i < x.count(); ++i) {
    if (x.charAt(i) != y.charAt(i)) return false;
  }
  return true;
}

// Stores a console stream into its static field of java/lang/System as well, which is what
// System.out and System.err answer.
void storeSystemStream(const char* field, uint32_t stream) {
  // When the field is not found, the stream is kept only in kernelStatics.
  uint32_t slot = ClassRuntime::systemStaticAddress("java/lang/System", field, "java/io/PrintStream");
  if (slot != 0) word(slot) = stream;
}

}  // namespace

namespace Kernel {

KernelStatics& statics() noexcept { return kernelStatics; }

void resetStatics() noexcept {
  kernelStatics = KernelStatics{};
  // exitCode() answers this -1 until the machine exits.
  kernelStatics.exitCode = -1;
  kernelStatics.nativeWorkBufferSize = kNativeWorkBufferSize;
}

void visitRoots(RootVisitor visit, void* context) noexcept {
  KernelStatics& s = kernelStatics;
  // These fields hold heap references; visit gets each slot's address, so it can read or rewrite
  // the reference.
  for (uint32_t* slot : {&s.mainTask, &s.systemOut, &s.systemErr, &s.uncaughtReceiver,
                         &s.propertyProvider, &s.eventQueues, &s.romLockTable}) {
    visit(slot, context);
  }
}

bool bytesEqual(uint32_t a, uint32_t b, int32_t n) noexcept {
  if (n <= 0) return true;
  uint32_t remaining = static_cast<uint32_t>(n);
  // Words are compared only when both addresses have the same alignment; for a = 0x1001, b =
  // 0x2001, n = 10 there are 3 leading bytes, one word and 3 trailing bytes.
  if (remaining > 3 && (a & 3) == (b & 3)) {
    while ((a & 3) != 0) {
      if (load8(a++) != load8(b++)) return false;
      --remaining;
    }
    for (; remaining >= 4; remaining -= 4, a += 4, b += 4) {
      if (word(a) != word(b)) return false;
    }
  }
  // Also compares everything when alignments differ or fewer than 4 bytes were asked for.
  for (; remaining > 0; --remaining) {
    if (load8(a++) != load8(b++)) return false;
  }
  return true;
}

}  // namespace Kernel

void VMGlobals::install(uint32_t header) noexcept {
  headerAddress = header;
  // Without an image, the copy is reset so that no fields from an earlier boot remain.
  if (header == 0) {
    headerCopy = zarn::romimage::RomImageHeader{};
    return;
  }
  std::memcpy(&headerCopy, zarn::romimage::bytesAt(header), sizeof headerCopy);
}

const zarn::romimage::RomImageHeader& VMGlobals::header() noexcept { return headerCopy; }

uint32_t VMGlobals::romImageHeader() noexcept { return headerAddress; }

uint32_t VMGlobals::freeListSentinel() noexcept {
  // The sentinel lies inside the header in the image, not in the copy.
  return headerAddress == 0 ? 0 : headerAddress + zarn::romimage::kFreeListSentinelOffset;
}

uint32_t VMGlobals::staticAddress(int32_t k) noexcept {
  return headerCopy.staticAreaStart + static_cast<uint32_t>(k) - zarn::romimage::kStaticBaseBias;
}

uint32_t VMGlobals::romProperty(uint32_t key) noexcept {
  const uint32_t table = headerCopy.systemPropertyTable;
  // A missing table, a null key or an empty table answers 0.
  if (table == 0 || key == 0) return 0;
  const uint32_t rows = arrayLength(table);
  if (rows == 0) return 0;
  // The hash is masked with rows - 1; with 8 rows, a hash of 3105 picks row 3105 & 7 = 1.
  const uint32_t row = arrayElement(table, stringHash(key) & (rows - 1));
  if (row == 0) return 0;
  const uint32_t length = arrayLength(row);
  // Keys and values alternate; an unpaired last element is skipped, and the first equal key wins.
  for (uint32_t i = 0; i + 1 < length; i += 2) {
    if (stringsEqual(arrayElement(row, i), key)) return arrayElement(row, i + 1);
  }
  return 0;
}

extern "C" {

void Kernel_setSystemOut(uint32_t stream) noexcept {
  // Kept in the kernel statics as well, which printOnSystemErr reads for err.
  kernelStatics.systemOut = stream;
  storeSystemStream("out", stream);
}

void Kernel_setSystemErr(uint32_t stream) noexcept {
  kernelStatics.systemErr = stream;
  storeSystemStream("err", stream);
}

uint32_t Kernel_setPropertyProvider(uint32_t provider) noexcept {
  // The previous provider is returned, so the caller can put it back.
  const uint32_t previous = kernelStatics.propertyProvider;
  kernelStatics.propertyProvider = provider;
  return previous;
}

int32_t Kernel_exitCode() noexcept { return kernelStatics.exitCode; }

int32_t Kernel_exitCodeFromNative() noexcept {
  // The host reaches this between slices, so the current frame's saved frame pointer is cleared as
  // on every host return.
  if (Zarn_nativeCallStateFrame != 0) {
    NativeCallState::saveArea(Zarn_nativeCallStateFrame)[NativeCallSaveArea::kFramePointer] = 0;
  }
  return kernelStatics.exitCode;
}

int32_t Kernel_bytesEqual(uint32_t a, uint32_t b, int32_t n) noexcept { return Kernel::bytesEqual(a, b, n); }

void MainTask_setUncaughtReceiver(uint32_t receiver) noexcept { kernelStatics.uncaughtReceiver = receiver; }

uint32_t VMGlobals_internTable() noexcept { return VMGlobals::internTable(); }

uint32_t VMGlobals_romPropertyBody(uint32_t key) noexcept {
  if (key == 0) {
    // A null key raises the null-pointer kind and answers 0.
    Throw::raiseKind(Throw::kNullPointer);
    return 0;
  }
  return VMGlobals::romProperty(key);
}

int32_t VMGlobals_romImageId() noexcept { return static_cast<int32_t>(VMGlobals::romImageId()); }

uint32_t VMGlobals_romImageHeader() noexcept { return VMGlobals::romImageHeader(); }

int32_t VMGlobals_romObjectCount() noexcept { return static_cast<int32_t>(VMGlobals::romObjectCount()); }

int32_t VMGlobals_staticAddress(int32_t k) noexcept { return static_cast<int32_t>(VMGlobals::staticAddress(k)); }

}  // extern "C"

ZARN_NATIVE_ENTRY(VMGlobals_romProperty, VMGlobals_romPropertyBody, 0)
