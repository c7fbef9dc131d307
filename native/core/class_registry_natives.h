#pragma once

// Natives of zarn.nopkg.ClassRegistry over the kernel's class registry (kernel/class_registry.h).

#include <cstdint>

extern "C" {

// Entry stubs over the bodies below.
void ClassRegistry_keyOfName() noexcept;
void ClassRegistry_findClass() noexcept;
void ClassRegistry_nameOfKey() noexcept;

// The global registry's key of a slash-form name ("java/lang/String", "[I"); 0 when the name
// does not parse or, with create 0, a part of it is unknown. A null name throws
// NullPointerException.
int32_t ClassRegistry_keyOfNameBody(uint32_t name, int32_t create) noexcept;
// The global registry's class record of a key, or null; an array class of a known element type
// is made on first use.
uint32_t ClassRegistry_findClassBody(int32_t key) noexcept;
// The dotted name of a key ("java.lang.String", "[[I") as a new String, as the registry names
// it; a registry object that no live registry answers to (null included) names it as the
// global registry does. "" for a key that names nothing.
uint32_t ClassRegistry_nameOfKeyBody(uint32_t registry, int32_t key) noexcept;

}  // extern "C"
