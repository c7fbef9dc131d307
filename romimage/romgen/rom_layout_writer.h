#pragma once

// What class layout writes in the ROM build: the static fields of every class in the one
// static area (the reference statics first, as the collector's roots, the others after
// them) and the vtable blocks in the vtable area. Classes whose instances the image itself
// holds (class records, ROM strings) get a vtable even when no code could create one.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "compiler/loader/layout_writer.h"
#include "romimage/romgen/build_region.h"

namespace zarn::romgen {

class RomLayoutWriter final : public compiler::LayoutWriter {
 public:
  // referenceStatics: how many reference statics the classes declare; the other statics
  // follow them.
  RomLayoutWriter(BuildRegion& statics, BuildRegion& vtables, uint32_t referenceStatics);

  void giveVtable(uint32_t classRecord) { needsVtable_.insert(classRecord); }

  void classCompiled(uint32_t classRecord) override;
  uint32_t allocateStatics(uint32_t classRecord, uint32_t bytes) override;
  uint32_t allocateRefStatics(uint32_t classRecord, uint32_t count) override;
  uint32_t allocate(uint32_t classRecord, uint32_t bytes) override;
  void putHalf(uint32_t address, uint16_t value) override;
  void putWord(uint32_t address, uint32_t value) override;
  void putReference(uint32_t address, uint32_t object) override;
  void putImageAddress(uint32_t location, uint32_t target, bool absolute) override;

  // The end of the reference statics and of all statics, as offsets in the area.
  uint32_t referenceEnd() const { return referenceBytes_; }
  uint32_t staticEnd() const { return otherTop_; }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  BuildRegion& regionOf(uint32_t address) { return statics_.contains(address) ? statics_ : vtables_; }

  BuildRegion& statics_;
  BuildRegion& vtables_;
  uint32_t referenceBytes_;
  uint32_t referenceTop_ = 0;
  uint32_t otherTop_;
  std::set<uint32_t> needsVtable_;
  std::vector<std::string> problems_;
};

}  // namespace zarn::romgen
