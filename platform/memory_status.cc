/*
 * Reads the available-memory figure from /proc/meminfo, falling back from MemAvailable to MemFree,
 * unless a test has forced an answer through two atomics.
 */
#include "platform/memory_status.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

std::atomic<bool> forced{false};
std::atomic<uint32_t> forcedBytes{0};

constexpr uint32_t kUnknown = 0xFFFFFFFF;

// The value of one "Name:   123 kB" line in bytes, capped to 32 bits; -1 when absent.
int64_t meminfoBytes(const char* text, const char* name) {
  const char* line = strstr(text, name);
  while (line != nullptr && line != text && line[-1] != '\n') line = strstr(line + 1, name);
  if (line == nullptr) return -1;
  unsigned long long kib = 0;
  if (sscanf(line + strlen(name), " %llu", &kib) != 1) return -1;
  // 2000000 kB gives 2048000000 bytes; 5000000 kB gives 5120000000, which is over 32 bits, so the
  // answer is 0xFFFFFFFF.
  unsigned long long bytes = kib * 1024ULL;
  return bytes > kUnknown ? kUnknown : static_cast<int64_t>(bytes);
}

}  // namespace

uint32_t availablePhysicalMemory() noexcept {
  if (forced.load()) return forcedBytes.load();
  FILE* file = fopen("/proc/meminfo", "re");
  if (file == nullptr) return kUnknown;
  char text[4096];
  // One byte is kept free for the terminating zero.
  size_t length = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  text[length] = '\0';
  int64_t bytes = meminfoBytes(text, "MemAvailable:");
  if (bytes < 0) bytes = meminfoBytes(text, "MemFree:");
  return bytes < 0 ? kUnknown : static_cast<uint32_t>(bytes);
}

void setAvailablePhysicalMemoryForTest(std::optional<uint32_t> bytes) noexcept {
  forcedBytes.store(bytes.value_or(0));
  // The value is stored before the flag, so a reader that sees the flag set also sees the value.
  forced.store(bytes.has_value());
}

}  // namespace platform
