#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The device's registry: keys named by paths ("SOFTWARE\Apps\...\"), each holding
// named values, kept in one file below the device directory. Key paths and value
// names compare ignoring ASCII case; a trailing '\' on a key path does not matter.
// Values enumerate in the order they were first set.

enum class RegistryRoot { LocalMachine };

enum class RegistryType : uint32_t { String = 1, Binary = 3, Dword = 4 };

struct RegistryValue {
  std::u16string name;
  RegistryType type = RegistryType::String;
  std::u16string text;         // String
  std::vector<uint8_t> bytes;  // Binary
  uint32_t dword = 0;          // Dword
};

enum class RegistryOpen { Created, OpenedExisting, Failed };

enum class RegistryStatus { Ok, NotFound, NoMoreItems, InsufficientBuffer, WrongType };

class Registry {
 public:
  // A registry over the given file. Nothing is read until the first operation.
  explicit Registry(std::string filePath);

  // The registry of a root: for LocalMachine the file "registry" in the current
  // device directory (followed when the device directory changes).
  static Registry& forRoot(RegistryRoot root) noexcept;

  const std::string& filePath() const { return path_; }

  // Opens the key, creating it (and saving the file) when it does not exist.
  RegistryOpen createKey(std::string_view key) noexcept;
  bool keyExists(std::string_view key) noexcept;

  // The value at index (0, 1, ...) of the key in enumeration order; NoMoreItems past
  // the last one, NotFound when the key does not exist.
  RegistryStatus enumValue(std::string_view key, uint32_t index, RegistryValue& out) noexcept;

  // Copies a String value and its terminating 0 into buffer (capacity in characters).
  // InsufficientBuffer when it does not fit; *needed (when not null) then receives the
  // capacity it needs. WrongType for a value of another type.
  RegistryStatus getString(std::string_view key, std::u16string_view name, char16_t* buffer,
                           size_t capacity, size_t* needed = nullptr) noexcept;

  // Store a value (creating the key), replacing one of the same name in its place.
  // The file is written to a temporary file and renamed over the old one; false when
  // that fails or when the file could not be read (it is then left untouched).
  bool setString(std::string_view key, std::u16string_view name, std::u16string_view text) noexcept;
  bool setDword(std::string_view key, std::u16string_view name, uint32_t value) noexcept;
  bool setBinary(std::string_view key, std::u16string_view name, std::span<const uint8_t> bytes) noexcept;

 private:
  struct Key {
    std::string path;
    std::vector<RegistryValue> values;
  };

  bool refresh() noexcept;  // (re)loads the file when it changed; false when unusable
  bool load(std::vector<Key>& keys, std::string& error) const;
  bool save() noexcept;
  Key* findKey(std::string_view key) noexcept;
  Key& addKey(std::string_view key);
  bool setValue(std::string_view key, RegistryValue value) noexcept;

  std::string path_;
  std::mutex mutex_;
  std::vector<Key> keys_;
  bool loaded_ = false;
  bool corrupt_ = false;  // the file exists but could not be read: never overwrite it
  // Identity of the file last read, so a change on disk is noticed.
  int64_t fileTime_ = -1;
  int64_t fileSize_ = -1;
  uint64_t fileInode_ = 0;
};

}  // namespace platform
