#pragma once

// Pass 3 of romgen: the ROM image as GNU assembler source, in the placement order of the
// image: the header and the compiled code, the call-site maps, the method data and the
// vtable area, the String objects, the class records with their interface lists and member
// tables, the system property table, the five name tables, the class lookup table, the image
// directory and the static-initialiser list, the character pool, the intern table, the
// code-map list and the code-section list; the static area in .bss. Every word that holds an
// address of the build (a record, a String, code, a vtable, a static, a kernel routine, a
// native's host function) becomes a relocation, so the image lands wherever the program's
// link places it. Also the C++ header of the layouts C++ code reads.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "romimage/image_block.h"
#include "romimage/layout/object_header.h"
#include "romimage/romgen/rom_plan.h"
#include "romimage/romgen/rom_session.h"

namespace zarn::romgen {

struct RomOutputs {
  std::string assembly;
  std::string layoutHeader;
  // The image's blocks in placement order, and the size of the static area after them.
  std::vector<romimage::ImageBlock> blocks;
  uint32_t staticBytes = 0;
};

class RomEmitter {
 public:
  RomEmitter(RomPlan& plan, RomSession& session, uint32_t identity);

  bool emit(RomOutputs* out);
  const std::vector<std::string>& errors() const { return errors_; }
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  struct Range {
    uint32_t start;
    uint32_t size;
    std::string symbol;
  };

  void mapAddresses();
  // The image address of a build-time address; an error naming `where` when it has none.
  romimage::ImageAddress locate(uint32_t address, const std::string& where);
  romimage::ImageAddress vtableOf(std::string_view className);
  romimage::ImageBlock regionBlock(BuildRegion& region, uint32_t alignment);
  romimage::ImageBlock classRecords();
  void putClassRecord(romimage::ImageBlock& block, const PlannedClass& c);
  void putMembers(romimage::ImageBlock& block, const PlannedClass& c);
  std::vector<romimage::ImageBlock> codeSections(std::vector<romimage::ImageAddress>* maps,
                                                 std::vector<std::pair<uint32_t, uint32_t>>* bounds);
  romimage::ImageBlock staticInitializers();
  std::string layoutHeader();

  RomPlan& plan_;
  RomSession& session_;
  uint32_t identity_;
  romimage::RomIdentityHashes hashes_;
  romimage::ImageAddress classVtable_;
  std::vector<Range> ranges_;
  std::vector<std::string> errors_;
  std::vector<std::string> warnings_;
};

}  // namespace zarn::romgen
