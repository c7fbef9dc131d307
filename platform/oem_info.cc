/*
 * Answers the OEM text and the language identifier from test overrides first, then the
 * environment, then fixed defaults; the overrides sit behind one mutex.
 */
#include "platform/oem_info.h"

#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

constexpr char16_t kDefaultOemInfo[] = u"Zarn Linux Device";
constexpr uint16_t kDefaultLangId = 0x0409;

std::mutex gMutex;
std::optional<std::u16string> gTestOemInfo;
bool gTestReportNone = false;
std::optional<uint16_t> gTestLangId;

// The environment's bytes widened one to one (the variable is meant to hold ASCII).
std::u16string widen(const char* text) {
  std::u16string wide;
  // Going through unsigned char maps bytes 0x80..0xFF to U+0080..U+00FF instead of to
  // sign-extended values.
  for (const char* p = text; *p; ++p) wide += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return wide;
}

}  // namespace

std::optional<std::u16string> oemInfo() noexcept {
  std::lock_guard lock(gMutex);
  // reportNone wins over any override text.
  if (gTestReportNone) return std::nullopt;
  if (gTestOemInfo) return gTestOemInfo;
  if (const char* env = std::getenv("ZARN_OEM_INFO")) return widen(env);
  return std::u16string(kDefaultOemInfo);
}

uint16_t userDefaultLangId() noexcept {
  {
    std::lock_guard lock(gMutex);
    // Only the override is read under the lock; the environment is looked up after the lock is
    // released.
    if (gTestLangId) return *gTestLangId;
  }
  if (const char* env = std::getenv("ZARN_USER_LANGID"); env && *env) {
    char* end = nullptr;
    unsigned long value = std::strtoul(env, &end, 16);
    // "0407" gives 0x0407, while "04x7" stops early and "12345" exceeds 0xFFFF, so both of those
    // give the default.
    if (*end == '\0' && value <= 0xFFFF) return static_cast<uint16_t>(value);
  }
  return kDefaultLangId;
}

void setOemInfoForTest(std::optional<std::u16string> text, bool reportNone) noexcept {
  std::lock_guard lock(gMutex);
  gTestOemInfo = std::move(text);
  gTestReportNone = reportNone;
}

void setUserDefaultLangIdForTest(std::optional<uint16_t> langId) noexcept {
  std::lock_guard lock(gMutex);
  gTestLangId = langId;
}

}  // namespace platform
