#pragma once

// One JAR of a suite as the compilation driver reads it: its entries by index, each with a
// name, its bytes (CRC-checked by the archive reader) and a deleted flag that the repacked
// copy of the archive honours, so that compiled classes are left out of it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace compiler {

class SuiteJar {
 public:
  virtual ~SuiteJar() = default;
  virtual uint32_t entryCount() = 0;
  virtual std::string entryName(uint32_t index) = 0;
  // The entry's bytes; nothing when they cannot be read.
  virtual std::optional<std::vector<uint8_t>> entryBytes(uint32_t index) = 0;
  virtual void markDeleted(uint32_t index) = 0;
};

// A JAR whose entries the caller has already read.
class MemoryJar final : public SuiteJar {
 public:
  struct Entry {
    std::string name;
    std::optional<std::vector<uint8_t>> bytes;  // nothing: unreadable
    bool deleted = false;
  };

  void add(std::string name, std::optional<std::vector<uint8_t>> bytes) {
    entries_.push_back({std::move(name), std::move(bytes), false});
  }
  const std::vector<Entry>& entries() const { return entries_; }

  uint32_t entryCount() override { return static_cast<uint32_t>(entries_.size()); }
  std::string entryName(uint32_t index) override { return entries_[index].name; }
  std::optional<std::vector<uint8_t>> entryBytes(uint32_t index) override { return entries_[index].bytes; }
  void markDeleted(uint32_t index) override { entries_[index].deleted = true; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace compiler
