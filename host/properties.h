#pragma once

#include <cstdint>

// The host's list of system properties: key/value byte strings (UTF-8) in native
// memory, filled before the virtual machine starts and read by natives directly.
// Setting a key again hides the older value; nothing is ever removed. Readers need
// no lock: a node is complete before it is linked in by one store.

// The newest value set for key, else its built-in default, else null.
const char* props_get(const char* key) noexcept;

// Stores a copy of key and value; answers the stored copy of the value, or null
// when memory is exhausted (then nothing is stored) or an argument is null.
const char* props_set(const char* key, const char* value) noexcept;

// props_get("File.basedir").
const char* os_getBaseDir() noexcept;

// True for the device features 1 and 6, false for every other id.
bool os_isFeatureSupported(int32_t id) noexcept;

// Tests only: forgets every property set so far (the defaults remain). No other
// thread may be reading the list.
void props_resetForTest() noexcept;
