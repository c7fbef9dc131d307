#pragma once

// Pass 1 of romgen: the plan of the ROM image, made from the class files alone. It reads
// every class file (with the internal package mapped to no package), collects the array types
// the library names, orders the classes (primitive types 1 to 8, java/lang/Object 9, every
// other class after its superclass, its interfaces and the classes its static initialiser
// uses, array types last) and so gives each its class id; then it fills the five name tables
// with every name and signature the classes declare or refer to, lists every class in the
// class lookup table (final class keys), collects every String constant as a ROM string and
// decides what is exported. Ids, keys and string indices are final: the later passes only
// look them up.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/loader/class_file_data.h"
#include "romimage/builder/class_lookup_table_builder.h"
#include "romimage/builder/name_table_builder.h"
#include "romimage/builder/rom_string_builder.h"
#include "romimage/builder/signature_encoder.h"
#include "romimage/romgen/class_directory.h"
#include "romimage/romgen/rom_symbols.h"

namespace zarn::romgen {

enum class ClassKind { Primitive, Array, Class };

struct PlannedMethod {
  uint16_t nameId = 0;
  uint16_t signatureId = 0;
  bool exported = false;
  bool listed = false;       // in the class's member table (private methods are not)
  std::string nativeSymbol;  // the C function of a native, empty otherwise
};

struct PlannedField {
  uint16_t nameId = 0;
  uint32_t typeKey = 0;  // primitive type code or class key
  bool exported = false;
  bool reference = false;
  uint32_t stringConstant = 0;  // ROM string index + 1 of a String constant, else 0
};

struct PlannedClass {
  ClassKind kind = ClassKind::Class;
  std::string name;        // image name, slash form: "java/lang/String", "MainTask", "[I"
  std::string sourceName;  // the class file's own name ("zarn/nopkg/MainTask")
  uint32_t id = 0;         // 1 for the first record
  uint32_t key = 0;        // class key; the type code of a primitive type
  uint16_t packageId = 0;
  uint16_t classNameId = 0;  // the type code for a primitive element type
  uint16_t dimensions = 0;
  bool exported = false;
  bool publicAccess = false;

  // Primitive types.
  uint8_t typeCode = 0;
  uint8_t size = 0;

  // Array types: the element type's id.
  uint32_t element = 0;

  // Classes.
  std::vector<uint8_t> bytes;  // the class file with the internal package mapped
  std::unique_ptr<compiler::ClassFileData> file;
  uint32_t superclass = 0;  // id, 0 for none
  std::vector<uint32_t> interfaces;
  bool hasStaticInitializer = false;
  std::vector<PlannedMethod> methods;  // the class file's methods, in its order
  std::vector<PlannedField> fields;
};

struct RomPlanInput {
  std::vector<ClassFileInput> classes;
  std::string mainClass;  // slash form, before mapping
  // Without it a missing main class is only a warning: the boot then finds no entry.
  bool mainClassRequired = true;
};

class RomPlan {
 public:
  RomPlan();

  // Pass 1. False (see error()) when a class file is refused, a class is missing, a table is
  // full, or the static initialisers cannot be ordered.
  bool build(const RomPlanInput& input);
  const std::string& error() const { return error_; }
  const std::vector<std::string>& warnings() const { return warnings_; }

  // Classes by id: classes()[id - 1].
  const std::vector<PlannedClass>& classes() const { return classes_; }
  std::vector<PlannedClass>& classes() { return classes_; }
  const PlannedClass& byId(uint32_t id) const { return classes_[id - 1]; }
  // The class of an image name ("java/lang/String", "[I", "MainTask"), or null.
  const PlannedClass* find(std::string_view name) const;
  // The class of a field type, or null.
  const PlannedClass* find(const compiler::FieldType& type) const;
  // The image name of the class whose main(String[]) the boot calls.
  const std::string& mainClassName() const { return mainClassName_; }

  romimage::NameTableBuilder& packages() { return packages_; }
  romimage::NameTableBuilder& classNames() { return classNames_; }
  romimage::NameTableBuilder& signatures() { return signatures_; }
  romimage::NameTableBuilder& methodNames() { return methodNames_; }
  romimage::NameTableBuilder& fieldNames() { return fieldNames_; }
  romimage::ClassLookupTableBuilder& lookup() { return lookup_; }
  romimage::RomStringBuilder& strings() { return strings_; }
  // The signature id of a method descriptor or field type in image form; 0 on failure.
  uint16_t signatureOf(std::string_view descriptor);

  // The static fields of reference type that class layout will give slots (constants have none).
  uint32_t referenceStaticCount() const { return referenceStatics_; }

 private:
  bool fail(std::string message);
  bool readClasses(const RomPlanInput& input);
  bool collectArrays();
  bool addArray(const std::string& descriptor);
  bool orderClasses();
  std::vector<uint32_t> initializerNeeds(const PlannedClass& c) const;
  uint32_t declaringClassOfField(uint32_t id, std::string_view name) const;
  uint32_t declaringClassOfMethod(uint32_t id, std::string_view name, std::string_view descriptor) const;
  uint32_t nearestInitializer(uint32_t id) const;
  bool nameClasses();
  bool nameMembers();
  bool collectStrings();
  void decideExports();
  uint32_t classKeyOf(std::string_view typeDescriptor) const;

  std::vector<PlannedClass> classes_;
  std::map<std::string, uint32_t, std::less<>> ids_;
  std::string mainClassName_;
  uint32_t referenceStatics_ = 0;

  romimage::NameTableBuilder packages_;
  romimage::NameTableBuilder classNames_;
  romimage::NameTableBuilder signatures_;
  romimage::NameTableBuilder methodNames_;
  romimage::NameTableBuilder fieldNames_;
  romimage::ClassLookupTableBuilder lookup_;
  romimage::RomStringBuilder strings_;
  romimage::SignatureEncoder encoder_;
  std::string error_;
  std::vector<std::string> warnings_;
};

}  // namespace zarn::romgen
