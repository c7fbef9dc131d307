#pragma once

// The native of Resources: localized texts of the host's text module by number.

#include <cstdint>

extern "C" {

// Entry stub over the body; the body runs on the system stack (the first call loads the text
// module).
void Resources_getString() noexcept;

// Text number category * 1000 + index as a new String; "<unknown>" for a category other than
// 2, 3, 4, 6 or 7 and for a text the module lacks (os_getResourceString).
uint32_t Resources_getStringBody(int32_t category, int32_t index) noexcept;

}  // extern "C"
