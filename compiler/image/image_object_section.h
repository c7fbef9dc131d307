#pragma once

// The objects of a compiled image and what installs them. On the writing side it collects
// the session's classes and the strings the code refers to, gives each a label, and at the
// end of the image writes them as objects of the ROM image's shapes (class records of 56
// bytes, strings of 32 bytes with their characters), with the session's name tables and
// class table; the directory then lists their addresses, the intern buckets and the call-site
// maps. On the loading side it reads that part of the directory back, makes the image's
// static areas (pinned heap arrays) and installs the image into the running system: lock
// slots, intern table, call-site maps, class table, and finally the code context that keeps
// the static areas and owns the code memory.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "compiler/image/compile_failure.h"
#include "compiler/image/image_roots.h"
#include "compiler/image/image_system.h"
#include "compiler/image/image_words.h"

class ClassRegistry;

namespace compiler {

class CodeMemory;
class Writer;

// Image addresses to real ones.
class AddressTranslator {
 public:
  // 0 stays 0.
  virtual uint32_t translate(uint32_t imageAddress) = 0;
  // The real address of a label's object.
  virtual uint32_t objectAddress(int label) = 0;

 protected:
  ~AddressTranslator() = default;
};

class ImageObjectSection {
 public:
  // The writing side, owned by a writer.
  ImageObjectSection(Writer& owner, const ImageSystem& system) noexcept;
  ~ImageObjectSection();
  ImageObjectSection(const ImageObjectSection&) = delete;
  ImageObjectSection& operator=(const ImageObjectSection&) = delete;

  // --- Writing ---

  // The session's class registry: its classes all go into the image, with its class table.
  void setRegistry(ClassRegistry* registry) noexcept { registry_ = registry; }
  void setStaticSizes(uint32_t primitive, uint32_t reference) noexcept;
  void setClassStateSize(uint32_t count) noexcept { classStatesSize_ = count; }
  // A class defined at run time (others are ignored), after its superclass and interfaces.
  void registerClass(uint32_t classRecord) noexcept;
  // The label of an object (a string), appended when new.
  int objectLabel(uint32_t object) noexcept;
  void addMap(uint32_t imageAddress) noexcept { maps_.push_back(imageAddress); }
  // A reference as image objects hold it: 0, the absolute address of a ROM object, or a
  // label reference to an object of the image.
  void writeReference(uint32_t location, uint32_t object) noexcept;
  // Writes the name tables, the class table and every object; labels get their addresses.
  void writeTables() noexcept;
  // The object section of the directory.
  void writeDirectory(std::vector<uint8_t>& out) const;

  uint32_t objectCount() const noexcept { return static_cast<uint32_t>(objects_.size()); }
  uint32_t classCount() const noexcept { return classCount_; }
  int labelOf(uint32_t object) const noexcept;

  // --- Static areas: pinned heap arrays (area 1 bytes, area 0 references, area 3 bytes) ---

  // Makes areas 1 and 0 of the recorded sizes and the array that keeps all three.
  std::optional<CompileFailure> makeStaticAreas() noexcept;
  // Makes area 3 of the recorded size.
  std::optional<CompileFailure> makeClassStates() noexcept;
  // Data addresses of the areas (0 before they exist).
  uint32_t primitiveStatics() const noexcept { return areaData(0); }
  uint32_t referenceStatics() const noexcept { return areaData(1); }
  uint32_t classStates() const noexcept { return areaData(2); }
  uint32_t primitiveStaticsSize() const noexcept { return primitiveSize_; }
  uint32_t referenceStaticsSize() const noexcept { return referenceSize_; }
  uint32_t classStatesSize() const noexcept { return classStatesSize_; }

  // --- Loading ---

  // Reads the object section of a directory and makes the static areas; the section's
  // addresses are translated. Nothing on success.
  static std::optional<CompileFailure> readFrom(WordReader& directory, AddressTranslator& translator,
                                                const ImageSystem& system,
                                                std::unique_ptr<ImageObjectSection>& section) noexcept;
  // The written section's addresses as real ones (the direct writer's code memory).
  void translateInPlace(AddressTranslator& translator) noexcept;
  // Installs the image; the code context made current takes the code memory over.
  std::optional<CompileFailure> install(std::unique_ptr<CodeMemory> memory) noexcept;

  // What the directory holds (real addresses once loaded or translated).
  uint32_t imageIndex() const noexcept { return imageIndex_; }
  uint32_t lockEnd() const noexcept { return lockEnd_; }
  const std::vector<uint32_t>& maps() const noexcept { return maps_; }
  uint32_t classTable() const noexcept { return classTable_; }
  uint32_t packageNameTable() const noexcept { return packageNames_; }
  uint32_t classNameTable() const noexcept { return classNames_; }
  uint32_t staticAreas() const noexcept { return areas_.get(); }

 private:
  explicit ImageObjectSection(const ImageSystem& system) noexcept;
  // The image's name tables can be attached: no name this run added would change its id.
  bool namesAttachable() const noexcept;
  uint32_t areaData(uint32_t index) const noexcept;
  bool isString(uint32_t object) const noexcept;
  void writeString(uint32_t object, int label, std::vector<int>& buckets) noexcept;
  void writeClassRecord(uint32_t record, int label) noexcept;
  void writeCodeWord(uint32_t location, uint32_t code) noexcept;
  uint32_t headerWord(uint32_t hash) const noexcept;

  Writer* owner_ = nullptr;
  ImageSystem system_;
  ClassRegistry* registry_ = nullptr;

  std::vector<uint32_t> objects_;
  std::vector<int> labels_;
  std::unordered_map<uint32_t, int> labelOf_;
  uint32_t classCount_ = 0;
  uint32_t nextClassState_ = 0;
  uint32_t lockCounter_ = 0;

  uint32_t flags_ = 0;
  uint32_t lockEnd_ = 0;
  uint32_t primitiveSize_ = 0;
  uint32_t referenceSize_ = 0;
  uint32_t classStatesSize_ = 0;
  std::vector<uint32_t> buckets_;  // labels while writing, addresses once loaded
  std::vector<uint32_t> maps_;
  uint32_t packageNames_ = 0;
  uint32_t classNames_ = 0;
  uint32_t classTable_ = 0;
  uint32_t memberTables_[3] = {};
  uint32_t imageIndex_ = 0;

  HeldReference areas_;  // Object[3]: areas 1, 0 and 3
};

}  // namespace compiler
