/*
 * Converts between Java Strings and keys of the class registry. A name is converted to modified
 * UTF-8 in a std::string before the global registry looks it up. A key comes back as a new String
 * made from the registry's name for it. ZARN_NATIVE_ENTRY wraps each body in an entry stub.
 */
#include "native/core/class_registry_natives.h"

#include <string>

#include "kernel/class_registry.h"
#include "kernel/native_call.h"
#include "kernel/native_interface.h"
#include "native/core/kni_throw_codes.h"

extern "C" {

int32_t ClassRegistry_keyOfNameBody(uint32_t name, int32_t create) noexcept {
  if (name == 0) {
    ZarnKNI_ThrowByCode(KniThrowCode::kNullPointerException);
    return 0;
  }
  // Names are kept as modified UTF-8; the first call only counts (the zero included).
  const int32_t size = ZarnKNI_StringToUtf8(name, nullptr, 0);
  // A count of zero or less means the conversion failed, and 0 is returned as the no-key answer.
  if (size <= 0) return 0;
  std::string bytes(static_cast<size_t>(size), '\0');
  // The second conversion must fill exactly the counted bytes. size - 1 then drops the terminating
  // zero: "[I" counts 3 and passes 2.
  if (ZarnKNI_StringToUtf8(name, bytes.data(), size) != size) return 0;
  const uint32_t key = ClassRegistry::global().keyOfCBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                           static_cast<uint32_t>(size - 1), create != 0);
  return static_cast<int32_t>(key);
}

uint32_t ClassRegistry_findClassBody(int32_t key) noexcept {
  return ClassRegistry::global().findClass(static_cast<uint32_t>(key));
}

uint32_t ClassRegistry_nameOfKeyBody(uint32_t registry, int32_t key) noexcept {
  ClassRegistry* named = ClassRegistry::at(registry);
  // An address that names no live registry falls back to the global one.
  if (named == nullptr) named = &ClassRegistry::global();
  const std::string name = named->nameOfKey(static_cast<uint32_t>(key));
  return ZarnKNI_NewStringUtf8(name.data(), static_cast<int32_t>(name.size()));
}

}  // extern "C"

ZARN_NATIVE_ENTRY(ClassRegistry_keyOfName, ClassRegistry_keyOfNameBody, 0)
ZARN_NATIVE_ENTRY(ClassRegistry_findClass, ClassRegistry_findClassBody, 0)
ZARN_NATIVE_ENTRY(ClassRegistry_nameOfKey, ClassRegistry_nameOfKeyBody, 0)
