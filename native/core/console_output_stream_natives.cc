#include "native/core/console_output_stream_natives.h"

#include "host/console.h"
#include "kernel/native_call.h"

extern "C" void ConsoleOutputStream_writeBody(uint32_t, int32_t value) noexcept { os_debugPutChar(value); }

// The console line is written to the debug output at a newline: a stub, so that the write
// runs as C code does, on an aligned stack.
ZARN_NATIVE_ENTRY(ConsoleOutputStream_write, ConsoleOutputStream_writeBody, 0)
