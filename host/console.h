#pragma once

#include <cstdint>

// The debug console line of System.out/err: characters are collected behind the
// prefix "[JAVA]" and the line is written to the debug output at a newline (which
// belongs to the line) or when it holds 511 characters.
void os_debugPutChar(int32_t c) noexcept;

// Tests only: drops what is collected and starts a new line.
void os_resetConsoleForTest() noexcept;
