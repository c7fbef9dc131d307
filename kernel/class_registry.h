#pragma once

// Class keys and the classes behind them. A class key is a 32-bit name of a (package id,
// class-name id, array dimensions) triple (romimage/layout/class_key.h):
//   primitive type   its type code 4 to 11
//   image key        (image index << 16) | id in that image's class lookup table; image 0 is
//                    the ROM image
//   registry key     0xfffe0000 | (group << 8) | slot, for a triple that no image table lists;
//                    group = classTripleHash & 0xff (the next group with room when it is
//                    full), slot = index in the group + 1
// Names come in slash form ("java/lang/String", "[Ljava/lang/String;", "[I"); nameOfKey gives
// the dotted form.
//
// The kernel keeps one global registry (sees every class of the image tables) and the
// class-name and package-name tables; a compile session makes its own registry (sees only
// exported classes and classes defined at run time) and installs it as the global one when it
// commits. Classes the registry defines are pinned java/lang/Class objects allocated through
// Heap; the registry keeps them in C++ memory and hands them to the collector through
// visitRoots. A registry is used by one thread at a time; the image tables that all registries
// share are guarded by one lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/symbol_table.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/object_header.h"

// The words that the registry fills in every class record it defines, after the 14 words that
// run-time records share with ROM records. The record's size is the instance size of
// java/lang/Class, so the class loader's own words follow these.
struct RegistryRecordWords {
  uint32_t registry;      // +0x38 the ClassRegistry that defined the class
  uint16_t packageId;     // +0x3c
  uint16_t classNameId;   // +0x3e
  uint16_t dimensions;    // +0x40
  uint16_t reserved;      // +0x42
};
inline constexpr uint32_t kRegistryRecordWordsOffset = 0x38;
inline constexpr uint32_t kRegistryRecordEnd = kRegistryRecordWordsOffset + sizeof(RegistryRecordWords);
static_assert(sizeof(RegistryRecordWords) == 12);

// Flags of an array class the registry defines: array type, defined at run time,
// instantiable, linked, abstract and final; the element's public bit is added.
inline constexpr uint32_t kRegistryArrayClassFlags = 0x2c80410;
// Flags of a fresh class record that the class loader fills.
inline constexpr uint32_t kRegistryFreshClassFlags = 0x800000;

// A triple as a key names it.
struct DecodedKey {
  uint16_t packageId = 0;
  uint16_t classNameId = 0;   // the type code for a primitive (element) type
  uint16_t dimensions = 0;
  bool known = false;         // false: the key names no triple (ids then 0)

  // The packed form: class-name id << 16 | package id.
  uint32_t ids() const { return uint32_t{classNameId} << 16 | packageId; }
};

// Room for the image-table writer's class references (the writer of a compiled image's
// object section).
class ImageReferenceWriter {
 public:
  // Stores at `at` a reference to the class record, as the image's objects refer to it.
  virtual void writeReference(uint32_t at, uint32_t record) noexcept = 0;

 protected:
  ~ImageReferenceWriter() = default;
};

class ClassRegistry {
 public:
  static constexpr uint32_t kMaxDimensions = 255;
  // More classes than a class lookup table can number.
  static constexpr uint32_t kMaxImageTableClasses = 32768;

  // --- Start and images ---

  // Builds the class-name and package-name tables and the member tables from the ROM's name
  // tables, makes the global registry (sees all), and the ROM image's class table from image 0
  // of the image directory. Runs again when the virtual machine restarts: every registry made
  // by the kernel before is dropped.
  static void boot(const RomNameTables& rom, uint32_t imageDirectory) noexcept;
  static ClassRegistry& global() noexcept;
  // The registry made at boot, which sees every class of the image tables (also those a
  // suite may not see). It stays when a committed session's registry becomes the global one,
  // so the runtime's own lookups of its classes keep working after a suite was compiled.
  static ClassRegistry& system() noexcept;
  // The committed registry of a compile session becomes the global one. The one it replaces
  // stays alive (its classes may still be in use) until the next boot.
  static void installGlobal(std::unique_ptr<ClassRegistry> registry) noexcept;

  static SymbolTable& classNameTable() noexcept;
  static SymbolTable& packageNameTable() noexcept;

  // The next free image index, counting up from the image directory's count.
  static uint32_t nextImageIndex() noexcept;
  // Makes a loaded image's classes found by name and key: its package-name and class-name
  // tables become the secondary parts of the two tables, its lookup table the image's class
  // table.
  static void addImage(uint32_t index, uint32_t lookupTable, uint32_t packageNameTable,
                       uint32_t classNameTable) noexcept;
  // Forgets a loaded image whose memory is given back: its class table, and its package-name
  // and class-name tables where they are still the attached secondary parts.
  static void removeImage(uint32_t index, uint32_t packageNameTable, uint32_t classNameTable) noexcept;
  // The class table of a directory image, built when the index has none yet.
  static void buildImageTable(uint32_t index) noexcept;
  // Rolls back the names of a suite compilation that did not complete: drops the run-time and
  // secondary parts of the class-name and package-name tables and sets the next image index
  // back to the directory's count.
  static void reset() noexcept;

  // For the collector: every reference that a live registry holds (the class records it
  // defined), as a slot the compactor may update.
  using RootVisitor = void (*)(uint32_t* slot, void* context);
  static void visitRoots(RootVisitor visit, void* context) noexcept;

  // --- A registry ---

  // seesAll: the registry finds every class of the image tables, not only exported ones.
  explicit ClassRegistry(bool seesAll) noexcept;
  ~ClassRegistry();
  ClassRegistry(const ClassRegistry&) = delete;
  ClassRegistry& operator=(const ClassRegistry&) = delete;

  // The registry as managed code holds it (the registry word of the records it defines). It
  // carries a ROM-like object header, so the collector never marks through it or moves it.
  uint32_t address() const noexcept;
  // The live registry at an address, or null.
  static ClassRegistry* at(uint32_t address) noexcept;
  // The registry that names a class: the defining registry of a class defined at run time, the
  // global registry for any other class (or when the defining one is gone).
  static ClassRegistry& registryOf(uint32_t record) noexcept;
  // A class's dotted name as its registry gives it; "UnnamedSystemClass" for a record without
  // a key.
  static std::string classNameOf(uint32_t record) noexcept;
  bool seesAll() const noexcept { return seesAll_ != 0; }

  // --- Names to keys ---

  // The key of a slash-form name, or 0 when the name does not parse or, with create unset, a
  // part of it is unknown.
  uint32_t keyOfName(std::string_view name, bool create) noexcept;
  uint32_t keyOfCBytes(const uint8_t* bytes, uint32_t length, bool create) noexcept;
  // The key of the class named by bytes[start, end) with `dims` array dimensions, interning
  // the class name after the last slash and the package before it (lastSlash <= start: no
  // package). 0 for an empty name part or a full name table.
  uint32_t keyOfBytes(const uint8_t* bytes, uint32_t start, uint32_t end, uint32_t lastSlash,
                      uint32_t dims) noexcept;
  // The key of a triple: a primitive type's code, the key of an image class this registry
  // sees, or a registry key (made when new). 0 only when every registry group is full or dims
  // exceeds kMaxDimensions.
  uint32_t makeKey(uint32_t packageId, uint32_t classNameId, uint32_t dims) noexcept;
  // The key of the array type with one more dimension; 0 for an unknown key.
  uint32_t arrayKeyOf(uint32_t key) noexcept;

  // --- Keys to classes and names ---

  // The class record of a key, or 0. An array key without a class gets its class made from
  // its element class (which must exist); a primitive key gives the primitive type's record.
  uint32_t findClass(uint32_t key) noexcept;
  // The class record of a key, defining a fresh pinned record (flags 0x800000 only) under a
  // registry key when none exists; for an array key the element classes are found or defined
  // first. 0 for a key that names nothing or when the heap is exhausted (its exception pending).
  uint32_t findOrDefineClass(uint32_t key) noexcept;

  DecodedKey decodeKey(uint32_t key) const noexcept;
  uint32_t packageIdOf(uint32_t key) const noexcept { return decodeKey(key).packageId; }
  uint32_t dimensionsOf(uint32_t key) const noexcept { return decodeKey(key).dimensions; }
  static bool isRegistryKey(uint32_t key) noexcept;

  // The dotted name ("java.lang.String", "[Ljava.lang.String;", "[[I"); "" for a key that names
  // nothing.
  std::string nameOfKey(uint32_t key) noexcept;
  // The package in slash form ("java/lang"), "" when there is none.
  std::string packageNameOf(uint32_t key) const noexcept;
  // The slash-form name of a record's key, zero-terminated, when capacity holds it; else only a
  // zero byte when capacity > 0. Answers the length needed with the zero, or 0 when the
  // record's key names nothing.
  uint32_t classNameToCBuffer(uint32_t record, uint8_t* buffer, uint32_t capacity) const noexcept;
  uint32_t nameToCBuffer(uint32_t packageId, uint32_t classNameId, uint32_t dims, uint8_t* buffer,
                         uint32_t capacity) const noexcept;

  // Every class of every image table, in image and group order, then this registry's classes.
  std::span<const uint32_t> allClasses() noexcept;
  // The classes this registry defined, in definition order.
  std::span<const uint32_t> classes() const noexcept { return classes_; }
  uint32_t keyCount() const noexcept { return keyCount_; }

  // Writes the class lookup table of a compiled image listing this registry's classes, and
  // gives each class its key in that image. Answers the table's address; 0 when the registry
  // holds more classes than a table can number, or the writer had no room (the caller raises
  // the code-memory error).
  uint32_t writeImageTable(ImageTableWriter& writer, ImageReferenceWriter& references,
                           uint32_t imageIndex) noexcept;

 private:
  struct KeyEntry {
    uint32_t packageId;
    uint32_t classNameId;
    uint32_t dimensions;
    uint32_t classIndex;  // index of the defined class + 1, or 0
  };

  const KeyEntry* registryEntry(uint32_t key) const noexcept;
  KeyEntry* registryEntry(uint32_t key) noexcept;
  uint32_t parseName(const uint8_t* name, uint32_t length, bool create) noexcept;
  uint32_t registryClassOf(uint32_t key) noexcept;
  uint32_t makeArrayClass(uint32_t key) noexcept;
  uint32_t defineRegistryClass(uint32_t key, const DecodedKey& triple, uint32_t element) noexcept;
  std::string buildName(const DecodedKey& triple) const noexcept;

  // What managed code holds: an object header that marks it ROM-like (the collector never
  // marks through it or moves it), then the way back to the registry.
  struct ManagedFace {
    zarn::romimage::ObjectHeader header;
    ClassRegistry* registry;
  };

  ManagedFace face_;
  uint8_t seesAll_;
  std::vector<uint32_t> classes_;
  std::array<std::vector<KeyEntry>, 256> keyTables_;
  uint32_t keyCount_ = 0;
  std::unordered_map<uint32_t, std::string> nameCache_;
  std::vector<uint32_t> allClasses_;
  uint32_t allClassesEpoch_ = 0;
  ClassRegistry* nextLive_ = nullptr;
};
