#include "native/core/system_natives.h"

#include "host/host_clock.h"
#include "host/properties.h"
#include "kernel/native_call.h"
#include "kernel/native_interface.h"

namespace {

// Room for a key and its terminating zero; longer keys are never found.
constexpr int32_t kKeyBufferBytes = 128;

}  // namespace

extern "C" {

int64_t System_currentTimeMillisBody() noexcept { return os_currentTimeMillis(); }

uint32_t System_getPropertyNativeBody(uint32_t key) noexcept {
  char buffer[kKeyBufferBytes];
  // -1: a null key (NullPointerException pending) or a key that does not fit.
  if (ZarnKNI_StringToUtf8(key, buffer, kKeyBufferBytes) < 0) return 0;
  const char* value = props_get(buffer);
  return value == nullptr ? 0 : ZarnKNI_NewStringCz(value);
}

}  // extern "C"

ZARN_NATIVE_ENTRY(System_currentTimeMillis, System_currentTimeMillisBody, 0)
ZARN_NATIVE_ENTRY(System_getPropertyNative, System_getPropertyNativeBody, 0)
