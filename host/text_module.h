#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// A localized-text module: texts numbered category * 1000 + index. A module file
// is UTF-8 text, one "number=text" per line ('#' starts a comment line; "\n", "\t"
// and "\\" are escapes). The module stores each text with one trailing character
// that is not part of it; readers drop it.
class TextModule {
 public:
  // Reads a module file. Null when it is missing or malformed; *error (when not
  // null) then receives a one-line reason.
  static std::unique_ptr<TextModule> load(const std::string& path, std::string* error) noexcept;

  // Parses module text (the contents of a module file).
  static std::unique_ptr<TextModule> parse(std::string_view text, std::string name,
                                           std::string* error) noexcept;

  // The texts built into the program, used when no module file can be loaded.
  static const TextModule& builtin() noexcept;

  // Copies at most capacity - 1 characters of stored text number id and a 0 into
  // buffer; answers the characters copied, 0 when there is no such text.
  int32_t loadString(uint32_t id, char16_t* buffer, int32_t capacity) const noexcept;

  const std::string& name() const { return name_; }

 private:
  explicit TextModule(std::string name) : name_(std::move(name)) {}

  std::string name_;
  std::map<uint32_t, std::u16string> texts_;  // each with its trailing character
};
