#pragma once

// Pass 2 of romgen: every class of the plan defined, laid out, verified and compiled by the
// kernel's own class loader, class layout, verifier and bytecode compiler, as on the device. The records come
// from the kernel's heap over a block of the build; the ROM name tables of the plan serve as
// the image part of the run-time symbol tables, so every name id in every record is final.
// Code, method data, vtable blocks and statics go into build regions that remember their
// address words; kernel routines and the host functions of natives stand at the addresses
// of their symbols (ExternalSymbols). Anything that would leave the image broken fails the
// pass: a class that does not define, link or compile, a reference that does not resolve, a
// method left with a trap stub.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/codegen/bytecode_compiler.h"
#include "compiler/loader/app_class_loader.h"
#include "compiler/loader/verifier.h"
#include "kernel/heap.h"
#include "romimage/layout/rom_string.h"
#include "romimage/romgen/bootstrap_image.h"
#include "romimage/romgen/build_region.h"
#include "romimage/romgen/external_symbols.h"
#include "romimage/romgen/rom_code_writer.h"
#include "romimage/romgen/rom_layout_writer.h"
#include "romimage/romgen/rom_plan.h"

namespace zarn::romgen {

class RomResolver;
class RomPhases;

class RomSession {
 public:
  explicit RomSession(RomPlan& plan);
  ~RomSession();
  RomSession(const RomSession&) = delete;
  RomSession& operator=(const RomSession&) = delete;

  // Pass 2. False with every problem found (see errors()).
  bool run();
  const std::vector<std::string>& errors() const { return errors_; }

  // The record the loader made for a class of the plan (the bootstrap's for a primitive).
  uint32_t recordOf(uint32_t id) const { return records_[id - 1]; }

  BuildRegion& code() { return code_; }
  BuildRegion& methodData() { return methodData_; }
  BuildRegion& vtables() { return vtables_; }
  BuildRegion& statics() { return statics_; }
  const RomCodeWriter& codeWriter() const { return codeWriter_; }
  const RomLayoutWriter& layoutWriter() const { return layoutWriter_; }
  ExternalSymbols& symbols() { return symbols_; }
  const BootstrapImage& bootstrap() const { return bootstrap_; }
  // The build-time String objects, one per ROM string of the plan.
  uint32_t stringObjectsBase() const { return romimage::addressOf(stringObjects_.data()); }
  uint32_t stringObjectsSize() const { return static_cast<uint32_t>(32 * stringObjects_.size()); }

 private:
  bool fail(std::string message);
  bool boot();
  bool defineClasses();
  void bindNatives();
  bool linkClasses();
  void checkCompiledMethods(uint32_t id);
  std::string nameOf(uint32_t record) const;

  RomPlan& plan_;
  BootstrapImage bootstrap_;
  std::vector<uint64_t> heapBlock_;
  HeapThrowHooks previousHooks_{};
  BuildRegion code_;
  BuildRegion methodData_;
  BuildRegion vtables_;
  BuildRegion statics_;
  ExternalSymbols symbols_;
  RomLayoutWriter layoutWriter_;
  RomCodeWriter codeWriter_;
  std::vector<std::u16string> stringChars_;
  std::unordered_map<std::u16string, uint32_t> stringIndex_;
  std::vector<romimage::RomString> stringObjects_;
  std::vector<std::string> warnings_;
  std::vector<uint32_t> records_;
  std::unordered_map<uint32_t, uint32_t> idOfRecord_;
  compiler::AppClassLoader loader_;
  std::unique_ptr<RomResolver> resolver_;
  std::unique_ptr<compiler::Verifier> verifier_;
  std::unique_ptr<compiler::BytecodeCompiler> compiler_;
  std::unique_ptr<RomPhases> phases_;
  std::vector<std::string> errors_;
};

}  // namespace zarn::romgen
