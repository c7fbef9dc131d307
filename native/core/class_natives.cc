/*
 * Class.registryOf's body raises NullPointerException for a null class record, otherwise returns
 * the address of ClassRegistry::registryOf's registry; ZARN_NATIVE_ENTRY wraps it.
 */
#include "native/core/class_natives.h"

#include "kernel/class_registry.h"
#include "kernel/native_call.h"
#include "kernel/native_interface.h"
#include "native/core/kni_throw_codes.h"

extern "C" uint32_t Class_registryOfBody(uint32_t classRecord) noexcept {
  if (classRecord == 0) {
    ZarnKNI_ThrowByCode(KniThrowCode::kNullPointerException);
    return 0;
  }
  return ClassRegistry::registryOf(classRecord).address();
}

ZARN_NATIVE_ENTRY(Class_registryOf, Class_registryOfBody, 0)
