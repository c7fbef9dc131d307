#pragma once

#include <cstdint>
#include <string>

class TextModule;

// The locales the runtime knows and the localized-text module of the user's language.

inline constexpr int32_t kLocaleCount = 23;

struct LocaleEntry {
  uint16_t lcid;
  const char* name;
};

// The table entry at index 0..22.
const LocaleEntry& locale_entry(int32_t index) noexcept;

// The index of the locale for a language identifier; 0 ("en-US") for any identifier
// the table does not list.
int32_t locale_indexOfLcid(uint32_t lcid) noexcept;

// Makes the entry current and sets "microedition.locale" to its name; an index
// outside 0..22 is ignored.
void locale_set(int32_t index) noexcept;
int32_t locale_currentIndex() noexcept;

// Loads the text module of the user's default language once: "zarn.exe.<lcid>.mui",
// else "zarn.exe.0409.mui", from the device's "\Windows\" directory, else the texts
// built into the program. Sets the current locale.
void locale_loadTextModule() noexcept;

// The text module, loaded on first use.
const TextModule* os_getResourceModule() noexcept;

// The text category * 1000 + index of the text module (loaded on first use), or
// "<unknown>" for a category other than 2, 3, 4, 6, 7 or a text that is missing.
std::u16string os_getResourceString(int32_t category, int32_t index) noexcept;

// Tests only: unloads the text module and makes entry 0 current.
void locale_resetForTest() noexcept;
