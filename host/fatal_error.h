#pragma once

#include <cstddef>
#include <string_view>

// Writes the fatal-error line of the kernel to the debug output: "Zarn_os_fatalError: "
// followed by at most 1005 characters of the message, as Latin-1 (other characters
// become '?').
void os_writeFatalError(std::u16string_view message) noexcept;
void os_writeFatalError(std::string_view latin1Message) noexcept;

// A failed native-side assertion: writes the assertion text to the debug output and
// stops with a trap.
[[noreturn]] void os_assertFailed(const char* file, int line, const char* expression) noexcept;

#define ZARN_ASSERT(expression) \
  ((expression) ? static_cast<void>(0) : os_assertFailed(__FILE__, __LINE__, #expression))
