#pragma once

// Natives of java/lang/System: the host clock and the host's property list.

#include <cstdint>

extern "C" {

// Entry stubs over the bodies below.
void System_currentTimeMillis() noexcept;
void System_getPropertyNative() noexcept;

// The host clock in milliseconds since 1970 (os_currentTimeMillis).
int64_t System_currentTimeMillisBody() noexcept;
// The host property list's value of the key as a new String, or null: absent, or a key whose
// modified UTF-8 form does not fit the 128-byte lookup buffer. The ROM image's property table
// is the library's next step (System.getProperty), not this native's. A null key throws
// NullPointerException.
uint32_t System_getPropertyNativeBody(uint32_t key) noexcept;

}  // extern "C"
