#pragma once

// The native of ConsoleOutputStream, the stream behind System.out and System.err.

#include <cstdint>

extern "C" {

// Entry stub over the body.
void ConsoleOutputStream_write() noexcept;

// write(int) of the stream: the value goes to the host's debug console line, which keeps its
// low 16 bits as one character (os_debugPutChar).
void ConsoleOutputStream_writeBody(uint32_t stream, int32_t value) noexcept;

}  // extern "C"
