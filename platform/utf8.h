#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Decodes the one UTF-8 character that starts at text[i] and appends it to out as UTF-16 (a
// surrogate pair above U+FFFF), moving i past it. Refuses (false, nothing appended) truncated
// or malformed sequences, overlong forms, surrogates and values above U+10FFFF.
bool appendUtf8Char(std::string_view text, std::size_t& i, std::u16string& out) noexcept;

}  // namespace platform
