#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The device's OEM information text: the environment variable ZARN_OEM_INFO when set,
// else a fixed name. Absent when the device reports none.
std::optional<std::u16string> oemInfo() noexcept;

// The user's default language identifier (16 bits): the environment variable
// ZARN_USER_LANGID (hexadecimal, e.g. "0407") when set and valid, else 0x0409.
uint16_t userDefaultLangId() noexcept;

// Tests configure both answers; nullopt restores the environment/default behaviour.
// setOemInfoForTest(u"") with reportNone = true makes oemInfo() answer nothing.
void setOemInfoForTest(std::optional<std::u16string> text, bool reportNone = false) noexcept;
void setUserDefaultLangIdForTest(std::optional<uint16_t> langId) noexcept;

}  // namespace platform
