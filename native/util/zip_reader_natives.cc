#include "native/util/zip_reader_natives.h"

#include "host/crc32.h"
#include "kernel/native_call.h"
#include "kernel/native_interface.h"
#include "native/util/managed_array.h"

namespace {

constexpr int32_t kNullPointerCode = 0;
constexpr int32_t kIndexOutOfBoundsCode = 20;

}  // namespace

extern "C" int32_t ZipReader_crc32Body(uint32_t array, int32_t offset, int32_t length) noexcept {
  if (array == 0) {
    ZarnKNI_ThrowByCode(kNullPointerCode);
    return 0;
  }
  if (!ManagedArray::holds(array, offset, length)) {
    ZarnKNI_ThrowByCode(kIndexOutOfBoundsCode);
    return 0;
  }
  return static_cast<int32_t>(crc32_update(0, ManagedArray::elements<const uint8_t>(array) + offset, length));
}

// A body that throws needs the entry stub: the stub throws the pending exception at the call.
ZARN_NATIVE_ENTRY(ZipReader_crc32, ZipReader_crc32Body, 0)
