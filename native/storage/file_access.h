#pragma once

#include <cstdint>

// What the file connections may name and reach.

constexpr int32_t kCheckListFilter = 3;  // file_checkName mode of a list filter
constexpr int32_t kAccessNone = 0;
constexpr int32_t kAccessReadWrite = 3;

// 0 when the text (a whole native path, a list filter or a new name) is acceptable:
// 1 to 259 units, no 0 and no '\', a ':' only at index 1, and a '*' only in a list
// filter (mode kCheckListFilter; other callers pass the kind of the path). Else -1.
int32_t file_checkName(const char16_t* text, int32_t length, int32_t mode) noexcept;

// The access a file connection gets on the path: kAccessNone for the application
// manager's base directory ("File.basedir") and everything below it (policy files,
// the suites' stores and compiled images), and for paths the back end refuses;
// kAccessReadWrite for the rest. Components compare ASCII case-insensitively, after
// "." and ".." are resolved, so no spelling of a path below the base directory gets
// through. Without a base directory nothing is accessible.
int32_t file_accessMode(const char16_t* path, int32_t length) noexcept;
