/*
 * Copies the host's UTF-16 resource text into a new String; its char16_t units are passed as
 * uint16_t, which has the same width.
 */
#include "native/core/resources_natives.h"

#include <string>

#include "host/locale.h"
#include "kernel/native_call.h"
#include "kernel/native_interface.h"

extern "C" uint32_t Resources_getStringBody(int32_t category, int32_t index) noexcept {
  const std::u16string text = os_getResourceString(category, index);
  return ZarnKNI_NewStringUtf16(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int32_t>(text.size()));
}

ZARN_NATIVE_ENTRY_ON_SYSTEM_STACK(Resources_getString, Resources_getStringBody, 0)
