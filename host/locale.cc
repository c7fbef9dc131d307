/*
 * Maps language identifiers to a fixed table of 23 locales and loads the localized-text module
 * once. An identifier resolves by exact table match, then the alias list, then the Spanish range,
 * else entry 0. locale_loadTextModule runs under a mutex and makes the user's default language
 * current. It tries that language's module, then the 0x0409 module, then the built-in texts, and
 * publishes the result through an atomic pointer that the lookup functions read, loading on first
 * use.
 */
#include "host/locale.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include "host/properties.h"
#include "host/text_module.h"
#include "platform/debug_output.h"
#include "platform/device_dir.h"
#include "platform/oem_info.h"

namespace {

// Indices are fixed because the aliases and kSpanishIndex refer to them; entry 0 is the answer for
// unknown identifiers and out-of-range indices.
constexpr LocaleEntry kLocales[kLocaleCount] = {
    {0x0409, "en-US"}, {0x040C, "fr-FR"}, {0x0407, "de-DE"}, {0x0410, "it-IT"}, {0x0414, "no-NO"},
    {0x0413, "nl-NL"}, {0x041D, "sv-SE"}, {0x0406, "da-DK"}, {0x0C0A, "es-ES"}, {0x0419, "ru-RU"},
    {0x0804, "zh-CN"}, {0x0404, "zh-TW"}, {0x0816, "pt-PT"}, {0x0412, "ko-KR"}, {0x0411, "ja-JP"},
    {0x0405, "cs-CZ"}, {0x0408, "el-GR"}, {0x0415, "pl-PL"}, {0x040B, "fi_FI"}, {0x040E, "hu_HU"},
    {0x0418, "ro-RO"}, {0x041B, "sk_SK"}, {0x041F, "tr-TR"},
};

// Further language identifiers and the entry each selects.
struct LocaleAlias {
  uint16_t lcid;
  int8_t index;
};

// Searched only when no table entry matches exactly; for example 0x0C07 selects index 2, de-DE.
constexpr LocaleAlias kAliases[] = {
    {0x080C, 1}, {0x0C0C, 1}, {0x100C, 1}, {0x140C, 1}, {0x180C, 1},
    {0x0807, 2}, {0x0C07, 2}, {0x1007, 2}, {0x1407, 2},
    {0x0810, 3}, {0x0814, 4}, {0x0813, 5}, {0x081D, 6},
    {0x040A, 8}, {0x080A, 8},
    {0x0C04, 10}, {0x1004, 10}, {0x1404, 10},
    {0x0416, 12},
};

// Spanish variants 0x100A to 0x500A, in steps of 0x400, also select es-ES.
constexpr uint32_t kSpanishFirst = 0x100A, kSpanishLast = 0x500A, kSpanishStep = 0x400;
constexpr int32_t kSpanishIndex = 8;

constexpr uint16_t kFallbackLcid = 0x0409;
constexpr const char* kModulePrefix = "zarn.exe";
constexpr const char* kModuleDir = "\\Windows\\";
constexpr int32_t kTextBufferChars = 1024;
constexpr char16_t kUnknownText[] = u"<unknown>";

std::atomic<int32_t> gCurrentIndex{0};
std::mutex gModuleMutex;
std::unique_ptr<TextModule> gLoadedModule;
// Points either at gLoadedModule or at the built-in texts; it is read without the lock.
std::atomic<const TextModule*> gModule{nullptr};

std::string moduleName(uint16_t lcid) {
  char name[32];
  // Lower-case, four-digit hex: 0x0C0A gives "zarn.exe.0c0a.mui".
  std::snprintf(name, sizeof name, "%s.%04x.mui", kModulePrefix, lcid);
  return name;
}

std::unique_ptr<TextModule> loadModule(uint16_t lcid, std::string& error) {
  return TextModule::load(platform::mapDevicePath(std::string(kModuleDir) + moduleName(lcid)), &error);
}

}  // namespace

const LocaleEntry& locale_entry(int32_t index) noexcept {
  return kLocales[index >= 0 && index < kLocaleCount ? index : 0];
}

int32_t locale_indexOfLcid(uint32_t lcid) noexcept {
  for (int32_t i = 0; i < kLocaleCount; ++i) {
    if (kLocales[i].lcid == lcid) return i;
  }
  for (const LocaleAlias& alias : kAliases) {
    if (alias.lcid == lcid) return alias.index;
  }
  // 0x140A lies 0x400 past the first and selects es-ES; 0x120A lies 0x200 past, which is not a
  // multiple of the step, so it falls through to 0.
  if (lcid >= kSpanishFirst && lcid <= kSpanishLast && (lcid - kSpanishFirst) % kSpanishStep == 0) {
    return kSpanishIndex;
  }
  return 0;
}

void locale_set(int32_t index) noexcept {
  if (index < 0 || index >= kLocaleCount) return;
  gCurrentIndex.store(index);
  props_set("microedition.locale", kLocales[index].name);
}

int32_t locale_currentIndex() noexcept { return gCurrentIndex.load(); }

void locale_loadTextModule() noexcept {
  std::lock_guard lock(gModuleMutex);
  // Checked again under the lock, so a thread that lost the race does not load a second module.
  if (gModule.load()) return;
  int32_t index = locale_indexOfLcid(platform::userDefaultLangId());
  // The locale becomes current even when no module for it loads.
  locale_set(index);

  uint16_t lcid = kLocales[index].lcid;
  std::string error;
  std::unique_ptr<TextModule> module = loadModule(lcid, error);
  // Skipped when the user's language already is 0x0409, so that module is not tried twice.
  if (!module && lcid != kFallbackLcid) {
    platform::writeDebugLine("zarn: text module not loaded (" + error + "); trying " + moduleName(kFallbackLcid));
    module = loadModule(kFallbackLcid, error);
  }
  if (!module) {
    platform::writeDebugLine("zarn: text module not loaded (" + error + "); using the built-in texts");
    gModule.store(&TextModule::builtin());
    return;
  }
  // Ownership is taken before the pointer is published.
  gLoadedModule = std::move(module);
  gModule.store(gLoadedModule.get());
}

const TextModule* os_getResourceModule() noexcept {
  if (const TextModule* module = gModule.load()) return module;
  locale_loadTextModule();
  // Not null after the load, which stores either a loaded module or the built-in one.
  return gModule.load();
}

std::u16string os_getResourceString(int32_t category, int32_t index) noexcept {
  const TextModule* module = os_getResourceModule();
  bool validCategory = category == 2 || category == 3 || category == 4 || category == 6 || category == 7;
  if (!validCategory) return kUnknownText;
  std::u16string buffer(kTextBufferChars, u'\0');
  // Computed in 64 bits so a large index cannot overflow: category 3 with index 12 asks for text
  // 3012, and a negative result is rejected.
  int64_t number = int64_t{category} * 1000 + index;
  if (number < 0 || number > UINT32_MAX) return kUnknownText;
  int32_t n = module->loadString(static_cast<uint32_t>(number), buffer.data(), kTextBufferChars);
  if (n <= 0) return kUnknownText;
  // Keeps n-1 of the counted units, so a count of 1 yields an empty string.
  buffer.resize(static_cast<size_t>(n - 1));
  return buffer;
}

void locale_resetForTest() noexcept {
  std::lock_guard lock(gModuleMutex);
  // Clearing the published pointer makes the next lookup load again.
  gModule.store(nullptr);
  gLoadedModule.reset();
  gCurrentIndex.store(0);
}
