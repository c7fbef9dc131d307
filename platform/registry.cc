/*
 * Keeps registry keys with named string, dword and binary values in one text file below the device
 * directory. Every public call takes the object's mutex and calls refresh(), which reparses the
 * file only when its modification time, size or inode has changed. Reads use keys_, and changes
 * edit keys_ and call save(), which writes the whole file to a temporary file and renames it over
 * the old one. A file that cannot be parsed reads as empty and is never overwritten.
 */
#include "platform/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "platform/debug_output.h"
#include "platform/device_dir.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// The file is UTF-8 text: a header line, then one record per line with tab-separated
// fields. "key" <path> opens a key; "sz" <name> <text>, "dword" <name> <decimal> and
// "binary" <name> <hex> are values of the last key. Text fields escape '\', tab,
// newline and carriage return as \\ \t \n \r, and characters UTF-8 cannot carry
// (unpaired surrogates) as \uXXXX; a key path is written as it is (it holds no
// control characters).
constexpr std::string_view kHeader = "zarn-registry 1";
constexpr const char* kRootFileName = "registry";

// Only ASCII letters fold, so 'a' matches 'A' but a non-ASCII letter matches only itself.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

std::string_view trimKey(std::string_view key) {
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  return key;
}

bool sameKey(std::string_view a, std::string_view b) {
  a = trimKey(a);
  b = trimKey(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

bool sameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

// Encodes one code point; U+00E9 becomes 0xC3 0xA9, and U+1F600 becomes four bytes.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string escape(std::u16string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    bool high = c >= 0xD800 && c <= 0xDBFF;
    bool low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // For D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (c == u'\\') {
      out += "\\\\";
    } else if (c == u'\t') {
      out += "\\t";
    } else if (c == u'\n') {
      out += "\\n";
    } else if (c == u'\r') {
      out += "\\r";
    } else if (high || low || c < 0x20) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    } else {
      appendUtf8(out, c);
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = asciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes an escaped UTF-8 field; false when it is malformed.
bool unescape(std::string_view field, std::u16string& out) {
  out.clear();
  size_t i = 0;
  while (i < field.size()) {
    unsigned char c = static_cast<unsigned char>(field[i]);
    if (c == '\\') {
      if (i + 1 >= field.size()) return false;
      char e = field[i + 1];
      i += 2;
      if (e == '\\') out += u'\\';
      else if (e == 't') out += u'\t';
      else if (e == 'n') out += u'\n';
      else if (e == 'r') out += u'\r';
      else if (e == 'u') {
        if (i + 4 > field.size()) return false;
        uint32_t unit = 0;
        for (int k = 0; k < 4; ++k) {
          int d = hexDigit(field[i + k]);
          if (d < 0) return false;
          unit = unit << 4 | static_cast<uint32_t>(d);
        }
        out += static_cast<char16_t>(unit);
        i += 4;
      } else {
        return false;
      }
      continue;
    }
    if (!platform::appendUtf8Char(field, i, out)) return false;
  }
  return true;
}

// Splits at every tab and keeps empty fields: "a<tab>b<tab>" gives three fields, the last one
// empty, and an empty line gives one empty field, so fields[0] always exists.
std::vector<std::string_view> splitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// A key path is not empty and holds no control characters.
bool validKey(std::string_view key) {
  // A path made only of backslashes trims to empty and is refused.
  if (trimKey(key).empty()) return false;
  for (char c : key) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

// Creates the directories above path, as mkdir -p does.
void makeParents(const std::string& path) {
  // The loop starts after the first character so that an absolute path never calls mkdir on an
  // empty string; mkdir errors are ignored, and a real failure shows when save() opens the file.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
  }
}

}  // namespace

Registry::Registry(std::string filePath) : path_(std::move(filePath)) {}

// The root argument is not used, so every root maps to the same file. One Registry exists per file
// path, so a different device directory between calls gives a different object.
Registry& Registry::forRoot(RegistryRoot) noexcept {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Registry>> registries;
  std::string path = deviceDir() + "/" + kRootFileName;
  std::lock_guard lock(mutex);
  std::unique_ptr<Registry>& registry = registries[path];
  if (!registry) registry = std::make_unique<Registry>(path);
  return *registry;
}

// Parses the whole file into keys; it answers false, with a reason in error, on a read failure, a
// wrong first line, an empty file or any bad record.
bool Registry::load(std::vector<Key>& keys, std::string& error) const {
  FILE* file = std::fopen(path_.c_str(), "rb");
  if (!file) {
    error = std::string("unreadable: ") + std::strerror(errno);
    return false;
  }
  std::string contents;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) contents.append(chunk, n);
  bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) {
    error = "unreadable: read error";
    return false;
  }

  std::string_view rest = contents;
  int lineNumber = 0;
  Key* current = nullptr;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lineNumber == 1) {
      if (line != kHeader) {
        error = "corrupt: it does not begin with \"" + std::string(kHeader) + "\"";
        return false;
      }
      continue;
    }
    if (line.empty()) continue;
    std::vector<std::string_view> fields = splitTabs(line);
    std::u16string first;
    auto bad = [&](const char* what) {
      error = "corrupt at line " + std::to_string(lineNumber) + ": " + what;
      return false;
    };
    if (fields[0] == "key") {
      if (fields.size() != 2 || !validKey(fields[1])) return bad("bad key record");
      std::string_view path = fields[1];
      // Key records that differ only in case or in trailing backslashes merge into one key.
      // current points into keys, which grows only here and is pointed at again right after, so
      // the pointer never outlives a reallocation.
      current = nullptr;
      for (Key& key : keys) {
        if (sameKey(key.path, path)) current = &key;
      }
      if (!current) {
        keys.push_back({std::string(trimKey(path)), {}});
        current = &keys.back();
      }
      continue;
    }
    if (!current) return bad("value before any key");
    // A value record has exactly three fields: the type, the escaped name and the data.
    if (fields.size() != 3 || !unescape(fields[1], first)) return bad("bad value record");
    RegistryValue value;
    value.name = first;
    if (fields[0] == "sz") {
      value.type = RegistryType::String;
      if (!unescape(fields[2], value.text)) return bad("bad string data");
    } else if (fields[0] == "dword") {
      value.type = RegistryType::Dword;
      std::string digits(fields[2]);
      char* endp = nullptr;
      errno = 0;
      unsigned long long number = std::strtoull(digits.c_str(), &endp, 10);
      // strtoull accepts a leading minus and negates, so "-0" would pass as 0 without the explicit
      // check; "4294967296" fails the 32-bit range test.
      if (digits.empty() || *endp || errno || number > 0xFFFFFFFFull || digits[0] == '-') {
        return bad("bad dword data");
      }
      value.dword = static_cast<uint32_t>(number);
    } else if (fields[0] == "binary") {
      value.type = RegistryType::Binary;
      std::string_view hex = fields[2];
      // Two hex digits make each byte, in either case: "0aFF" gives 0x0A 0xFF, and an odd length
      // is refused.
      if (hex.size() % 2) return bad("bad binary data");
      for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return bad("bad binary data");
        value.bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
      }
    } else {
      return bad("unknown record type");
    }
    bool replaced = false;
    for (RegistryValue& old : current->values) {
      // A later record for the same name replaces the earlier one, so the last one wins.
      if (sameName(old.name, value.name)) {
        old = value;
        replaced = true;
      }
    }
    if (!replaced) current->values.push_back(std::move(value));
  }
  // Only a zero-byte file gets here with no lines; a file holding just the header is a valid empty
  // registry.
  if (lineNumber == 0) {
    error = "corrupt: it is empty";
    return false;
  }
  return true;
}

// Brings keys_ in line with the file, and answers false only when the file is corrupt.
bool Registry::refresh() noexcept {
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0) {
    // No file: an empty registry that the first write creates.
    keys_.clear();
    loaded_ = true;
    corrupt_ = false;
    fileTime_ = fileSize_ = -1;
    fileInode_ = 0;
    return true;
  }
  // The time is kept with nanoseconds, so writes in the same second are told apart where the file
  // system records them.
  int64_t time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // An unchanged file keeps the cached keys and its earlier verdict, so a corrupt file is reported
  // once until it changes.
  if (loaded_ && time == fileTime_ && st.st_size == fileSize_ && st.st_ino == fileInode_) return !corrupt_;
  fileTime_ = time;
  fileSize_ = st.st_size;
  fileInode_ = st.st_ino;
  loaded_ = true;
  std::vector<Key> keys;
  std::string error;
  if (load(keys, error)) {
    keys_ = std::move(keys);
    corrupt_ = false;
    return true;
  }
  keys_.clear();
  corrupt_ = true;
  writeDebugLine("zarn: registry file " + path_ + " is " + error + "; it is treated as empty");
  return false;
}

bool Registry::save() noexcept {
  // A corrupt file is kept as found and never replaced by the empty registry held in memory.
  if (corrupt_) {
    writeDebugLine("zarn: registry file " + path_ + " is not changed because it could not be read");
    return false;
  }
  std::string text(kHeader);
  text += '\n';
  for (const Key& key : keys_) {
    // The path gets one trailing backslash, which load() trims again; it is not escaped, because
    // validKey() admits no control characters.
    text += "key\t" + key.path + "\\\n";
    for (const RegistryValue& value : key.values) {
      switch (value.type) {
        case RegistryType::String:
          text += "sz\t" + escape(value.name) + "\t" + escape(value.text) + "\n";
          break;
        case RegistryType::Dword:
          text += "dword\t" + escape(value.name) + "\t" + std::to_string(value.dword) + "\n";
          break;
        case RegistryType::Binary: {
          static const char kHex[] = "0123456789abcdef";
          text += "binary\t" + escape(value.name) + "\t";
          for (uint8_t b : value.bytes) {
            text += kHex[b >> 4];
            text += kHex[b & 15];
          }
          text += "\n";
          break;
        }
      }
    }
  }

  makeParents(path_);
  // The process id keeps two processes from sharing a temporary file; rename() then swaps in the
  // complete file in one step, so a reader sees either the old contents or the new.
  std::string temp = path_ + ".tmp" + std::to_string(getpid());
  FILE* file = std::fopen(temp.c_str(), "wb");
  bool ok = file != nullptr;
  // errno is kept right after fopen so that a failed open reports its own reason.
  int error = errno;
  if (file) {
    ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fflush(file) == 0 && ok;
    // The data reaches the disk before the rename, so the name never points at unwritten contents.
    ok = fsync(fileno(file)) == 0 && ok;
    error = errno;
    ok = std::fclose(file) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path_.c_str()) != 0) {
      ok = false;
      error = errno;
    }
    // A failed write or rename leaves the old file untouched and removes the temporary one.
    if (!ok) std::remove(temp.c_str());
  }
  if (!ok) {
    writeDebugLine("zarn: cannot write registry file " + path_ + ": " + std::strerror(error));
    fileTime_ = -2;  // read the file again next time
    return false;
  }
  struct stat st {};
  // Recording the new stamp stops the next refresh() from reparsing the file that was just
  // written.
  if (stat(path_.c_str(), &st) == 0) {
    fileTime_ = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    fileSize_ = st.st_size;
    fileInode_ = st.st_ino;
  }
  return true;
}

Registry::Key* Registry::findKey(std::string_view key) noexcept {
  for (Key& k : keys_) {
    if (sameKey(k.path, key)) return &k;
  }
  return nullptr;
}

Registry::Key& Registry::addKey(std::string_view key) {
  keys_.push_back({std::string(trimKey(key)), {}});
  return keys_.back();
}

RegistryOpen Registry::createKey(std::string_view key) noexcept {
  std::lock_guard lock(mutex_);
  if (!validKey(key)) return RegistryOpen::Failed;
  refresh();
  if (corrupt_) return RegistryOpen::Failed;
  if (findKey(key)) return RegistryOpen::OpenedExisting;
  addKey(key);
  // On a failed save the key just added is removed, so memory matches the file again.
  if (!save()) {
    keys_.pop_back();
    return RegistryOpen::Failed;
  }
  return RegistryOpen::Created;
}

bool Registry::keyExists(std::string_view key) noexcept {
  std::lock_guard lock(mutex_);
  refresh();
  // A corrupt file leaves no keys, so every key then reads as missing.
  return findKey(key) != nullptr;
}

RegistryStatus Registry::enumValue(std::string_view key, uint32_t index, RegistryValue& out) noexcept {
  std::lock_guard lock(mutex_);
  refresh();
  Key* k = findKey(key);
  if (!k) return RegistryStatus::NotFound;
  // Values come in file order, followed by any added later; an index past the end answers
  // NoMoreItems.
  if (index >= k->values.size()) return RegistryStatus::NoMoreItems;
  out = k->values[index];
  return RegistryStatus::Ok;
}

RegistryStatus Registry::getString(std::string_view key, std::u16string_view name, char16_t* buffer,
                                   size_t capacity, size_t* needed) noexcept {
  std::lock_guard lock(mutex_);
  refresh();
  Key* k = findKey(key);
  if (!k) return RegistryStatus::NotFound;
  for (const RegistryValue& value : k->values) {
    if (!sameName(value.name, name)) continue;
    // The first value of that name decides, and a value of another type answers WrongType.
    if (value.type != RegistryType::String) return RegistryStatus::WrongType;
    // needed counts the text and its terminating zero in UTF-16 units and is set even when the
    // buffer is short: "abc" needs 4, so a capacity of 3 answers InsufficientBuffer.
    if (needed) *needed = value.text.size() + 1;
    if (!buffer || capacity < value.text.size() + 1) return RegistryStatus::InsufficientBuffer;
    std::copy(value.text.begin(), value.text.end(), buffer);
    buffer[value.text.size()] = 0;
    return RegistryStatus::Ok;
  }
  return RegistryStatus::NotFound;
}

bool Registry::setValue(std::string_view key, RegistryValue value) noexcept {
  std::lock_guard lock(mutex_);
  if (!validKey(key)) return false;
  refresh();
  if (corrupt_) {
    writeDebugLine("zarn: registry file " + path_ + " is not changed because it could not be read");
    return false;
  }
  // The copy lets a failed save restore keys_ exactly, which also drops a key that this call
  // added.
  std::vector<Key> before = keys_;
  Key* k = findKey(key);
  if (!k) k = &addKey(key);
  bool replaced = false;
  for (RegistryValue& old : k->values) {
    if (sameName(old.name, value.name)) {
      old = value;
      replaced = true;
    }
  }
  if (!replaced) k->values.push_back(std::move(value));
  if (save()) return true;
  keys_ = std::move(before);
  return false;
}

bool Registry::setString(std::string_view key, std::u16string_view name, std::u16string_view text) noexcept {
  RegistryValue value;
  value.name = name;
  value.type = RegistryType::String;
  value.text = text;
  return setValue(key, std::move(value));
}

bool Registry::setDword(std::string_view key, std::u16string_view name, uint32_t dword) noexcept {
  RegistryValue value;
  value.name = name;
  value.type = RegistryType::Dword;
  value.dword = dword;
  return setValue(key, std::move(value));
}

bool Registry::setBinary(std::string_view key, std::u16string_view name,
                         std::span<const uint8_t> bytes) noexcept {
  RegistryValue value;
  value.name = name;
  value.type = RegistryType::Binary;
  value.bytes.assign(bytes.begin(), bytes.end());
  return setValue(key, std::move(value));
}

}  // namespace platform
