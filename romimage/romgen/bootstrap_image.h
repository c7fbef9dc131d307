#pragma once

// What the kernel's loader needs to run at build time, before the image it builds exists: a
// small image in memory with the final name tables (so that every name id the loader gives
// is the image's), a class lookup table that lists only java/lang/Class (whose instances the
// class registry makes class records of) and the arrays of the primitive types (through which
// the registry finds the primitive types), and the few record classes of the loader and the
// heap. None of its records is exported or listed by a name of the library, so the loader
// defines every class of the library itself.

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/symbol_table.h"
#include "romimage/image_block.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/rom_image_header.h"
#include "romimage/romgen/rom_plan.h"

namespace zarn::romgen {

// A class record with a vtable block below its vtable address: the reference-list
// terminator and display (zero), the size word, the record, no interface entry, no slots.
struct BootstrapClass {
  uint32_t block[8] = {};
  romimage::ClassRecord record{};

  uint32_t address() const { return romimage::addressOf(&record); }
  uint32_t vtable() const { return romimage::addressOf(&block[6]); }
  void init(uint32_t flags, uint32_t instanceSize, uint32_t sizeWord, uint32_t classVtable);
};

// Image blocks linked into memory, their address words resolved against their own labels
// and symbols.
class MemoryImage {
 public:
  bool link(const std::vector<romimage::ImageBlock>& blocks, std::string* error);
  uint32_t address(const std::string& symbol) const;

 private:
  std::vector<uint64_t> storage_;
  std::vector<std::pair<std::string, uint32_t>> symbols_;
};

class BootstrapImage {
 public:
  // The plan's name tables must be complete.
  bool build(RomPlan& plan, std::string* error);

  RomNameTables nameTables() const { return names_; }
  uint32_t imageDirectory() const { return directory_; }
  uint32_t header() const { return romimage::addressOf(&headerWords_.header); }

  BootstrapClass classClass;
  BootstrapClass string;
  BootstrapClass methodDescriptor;
  BootstrapClass fieldDescriptor;
  BootstrapClass classArray;
  BootstrapClass outOfMemoryError;
  BootstrapClass primitives[8];  // by id - 1
  BootstrapClass primitiveArrays[8];

 private:
  MemoryImage image_;
  RomNameTables names_{};
  uint32_t directory_ = 0;
  // The heap's free-list sentinel lies in the header's last words and the word after it.
  struct {
    romimage::RomImageHeader header{};
    uint32_t sentinelSize = romimage::kFreeListSentinelSize;
  } headerWords_;
};

}  // namespace zarn::romgen
