/*
 * Parses module files of "number=text" lines into a map of UTF-16 texts and copies single texts
 * out by number. load reads a whole file and hands it to parse with the file's path as the name,
 * which error messages then quote. builtin parses the embedded texts once, on first use.
 * decodeText turns the part after '=' into UTF-16, and parse appends kStoredTextEnd to each result
 * before storing it. One malformed line fails the whole module instead of being skipped.
 */
#include "host/text_module.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/utf8.h"

namespace {

// The texts built into the program, in the module file format; they serve when no
// module file of the user's language or of English can be loaded.
constexpr std::string_view kBuiltinTexts = R"(# Built-in English texts.
)";

constexpr char16_t kStoredTextEnd = 0;  // the extra character stored behind every text

// Decodes one line's text: UTF-8 with the escapes \n, \t and \\; false when malformed.
bool decodeText(std::string_view in, std::u16string& out) {
  out.clear();
  size_t i = 0;
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == '\\') {
      // A backslash as the line's last character is malformed.
      if (i + 1 >= in.size()) return false;
      char e = in[i + 1];
      if (e == 'n') out += u'\n';
      else if (e == 't') out += u'\t';
      else if (e == '\\') out += u'\\';
      else return false;
      i += 2;
      continue;
    }
    if (!platform::appendUtf8Char(in, i, out)) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<TextModule> TextModule::parse(std::string_view text, std::string name,
                                              std::string* error) noexcept {
  std::unique_ptr<TextModule> module(new TextModule(std::move(name)));
  int lineNumber = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line needs no newline; after it, text becomes empty and the loop ends.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    // Strips the '\r' of CRLF line ends before the checks, so blank and comment lines still match.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    size_t equals = line.find('=');
    uint64_t number = 0;
    // Needs one to ten digits before the first '='. Ten digits fit uint64_t without overflow but
    // may exceed 32 bits, hence the later check against 0xFFFFFFFF: "4294967296=x" fails.
    bool ok = equals != std::string_view::npos && equals > 0 && equals <= 10;
    for (size_t i = 0; ok && i < equals; ++i) {
      ok = line[i] >= '0' && line[i] <= '9';
      number = number * 10 + static_cast<uint64_t>(line[i] - '0');
    }
    std::u16string decoded;
    ok = ok && number <= 0xFFFFFFFFu && decodeText(line.substr(equals + 1), decoded);
    if (!ok) {
      if (error) *error = module->name_ + " line " + std::to_string(lineNumber) + " is not \"number=text\"";
      return nullptr;
    }
    decoded += kStoredTextEnd;
    // A number that appears twice keeps its later text.
    module->texts_[static_cast<uint32_t>(number)] = std::move(decoded);
  }
  return module;
}

std::unique_ptr<TextModule> TextModule::load(const std::string& path, std::string* error) noexcept {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    if (error) *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::string contents;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) contents.append(chunk, n);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    if (error) *error = path + ": read error";
    return nullptr;
  }
  return parse(contents, path, error);
}

const TextModule& TextModule::builtin() noexcept {
  // A function-local static, so parsing happens on the first call only, and C++11 makes that
  // initialisation thread-safe.
  static const std::unique_ptr<TextModule> module = parse(kBuiltinTexts, "<built-in>", nullptr);
  return *module;
}

int32_t TextModule::loadString(uint32_t id, char16_t* buffer, int32_t capacity) const noexcept {
  auto it = texts_.find(id);
  if (it == texts_.end() || capacity <= 0) return 0;
  const std::u16string& stored = it->second;
  // Takes at most capacity - 1 characters, so buffer[n] always has room for the 0.
  size_t n = stored.size() < static_cast<size_t>(capacity - 1) ? stored.size() : static_cast<size_t>(capacity - 1);
  std::copy(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(n), buffer);
  buffer[n] = 0;
  return static_cast<int32_t>(n);
}
