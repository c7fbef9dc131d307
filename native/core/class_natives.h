#pragma once

// The native of java/lang/Class.

#include <cstdint>

extern "C" {

// Entry stub over the body.
void Class_registryOf() noexcept;

// The ClassRegistry object that names the class (ClassRegistry::registryOf): the defining
// registry of a class defined at run time while it lives, the global registry otherwise. A null
// class throws NullPointerException.
uint32_t Class_registryOfBody(uint32_t classRecord) noexcept;

}  // extern "C"
