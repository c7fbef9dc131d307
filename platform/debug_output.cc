#include "platform/debug_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {
namespace {

std::mutex gMutex;
DebugLineSink gSink = nullptr;
FILE* gLog = nullptr;     // the open log file, or null for standard error
std::string gLogPath;     // the ZARN_DEBUG_LOG value gLog was opened for
bool gLogFailed = false;  // gLogPath could not be opened; already reported

// The stream for the current ZARN_DEBUG_LOG setting; called with gMutex held.
FILE* currentStream() {
  const char* env = std::getenv("ZARN_DEBUG_LOG");
  std::string path = env ? env : "";
  if (path != gLogPath) {
    if (gLog) std::fclose(gLog);
    gLog = nullptr;
    gLogFailed = false;
    gLogPath = path;
  }
  if (path.empty() || gLogFailed) return stderr;
  if (!gLog) {
    gLog = std::fopen(path.c_str(), "a");
    if (!gLog) {
      gLogFailed = true;
      std::fprintf(stderr, "zarn: cannot open debug log %s: %s; writing to standard error\n",
                   path.c_str(), std::strerror(errno));
      return stderr;
    }
  }
  return gLog;
}

}  // namespace

void writeDebugLine(std::string_view line) noexcept {
  std::lock_guard lock(gMutex);
  if (gSink) {
    gSink(line.ends_with('\n') ? line.substr(0, line.size() - 1) : line);
    return;
  }
  FILE* out = currentStream();
  std::fwrite(line.data(), 1, line.size(), out);
  if (!line.ends_with('\n')) std::fputc('\n', out);
  std::fflush(out);
}

DebugLineSink setDebugLineSinkForTest(DebugLineSink sink) noexcept {
  std::lock_guard lock(gMutex);
  DebugLineSink previous = gSink;
  gSink = sink;
  return previous;
}

}  // namespace platform
