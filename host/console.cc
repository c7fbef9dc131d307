#include "host/console.h"

#include "host/text_convert.h"
#include "platform/debug_output.h"

namespace {

constexpr char16_t kPrefix[] = u"[JAVA]";
constexpr int32_t kPrefixLength = 6;
constexpr int32_t kLineCapacity = 512;  // characters, the terminator included

// Written only from the virtual-machine thread.
char16_t gLine[kLineCapacity] = {u'[', u'J', u'A', u'V', u'A', u']'};
int32_t gCount = kPrefixLength;

void writeLine() {
  // At most three bytes per character, plus the terminator.
  static char utf8[kLineCapacity * 3 + 1];
  int32_t n = text_utf16ToUtf8(gLine, gCount, utf8, sizeof utf8);
  if (n > 0) platform::writeDebugLine(std::string_view(utf8, static_cast<size_t>(n - 1)));
}

}  // namespace

void os_debugPutChar(int32_t c) noexcept {
  gLine[gCount++] = static_cast<char16_t>(c & 0xFFFF);
  if (c == '\n' || gCount == kLineCapacity - 1) {
    gLine[gCount] = 0;
    writeLine();
    gCount = kPrefixLength;
  }
}

void os_resetConsoleForTest() noexcept {
  for (int32_t i = 0; i < kPrefixLength; ++i) gLine[i] = kPrefix[i];
  gCount = kPrefixLength;
}
