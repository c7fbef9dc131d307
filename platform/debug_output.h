#pragma once

#include <string_view>

namespace platform {

// Writes one line to the debug output: standard error, or the file named by the
// environment variable ZARN_DEBUG_LOG (appended to). A newline is added unless the
// line already ends with one. Safe to call from any thread.
void writeDebugLine(std::string_view line) noexcept;

// Tests capture the debug output: while a sink is installed every line goes to it
// (without the added newline) instead of the file. Returns the previous sink.
using DebugLineSink = void (*)(std::string_view line);
DebugLineSink setDebugLineSinkForTest(DebugLineSink sink) noexcept;

}  // namespace platform
