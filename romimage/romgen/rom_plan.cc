/*
 * Builds the plan of the ROM image from the class files. build() runs the reading, array
 * collection, ordering, class naming, member naming, string collection and export steps in that
 * order, and stops at the first step that fails. fail() keeps the message of that first failure.
 * Until orderClasses runs, ids_ maps names to a class's position + 1. orderClasses then rearranges
 * classes_ into primitives, then classes in static-initialiser order, then arrays, so that each id
 * becomes its final position + 1. The later steps rely on that order, because an array's element
 * always comes before the array.
 */
#include "romimage/romgen/rom_plan.h"

#include <algorithm>
#include <functional>
#include <set>

#include "compiler/codegen/instruction_length.h"
#include "compiler/loader/class_file_reader.h"
#include "compiler/loader/class_file_stream.h"
#include "compiler/loader/link_errors.h"
#include "romimage/asm_writer.h"
#include "romimage/builder/static_initializer_order.h"
#include "romimage/layout/class_record.h"
#include "romimage/romgen/internal_package.h"
#include "romimage/romgen/rom_symbols.h"

namespace zarn::romgen {

namespace {

using compiler::ClassFileData;
using compiler::FieldType;

constexpr std::string_view kObjectClass = "java/lang/Object";
constexpr std::string_view kStringClass = "java/lang/String";
constexpr std::string_view kClassClass = "java/lang/Class";
constexpr std::string_view kInitName = "<init>";
constexpr std::string_view kClinitName = "<clinit>";
constexpr std::string_view kFinalizeName = "finalize";
constexpr std::string_view kVoidNoArguments = "()V";
constexpr std::string_view kMainName = "main";
constexpr std::string_view kMainDescriptor = "([Ljava/lang/String;)V";
constexpr std::string_view kZarnPackagePrefix = "zarn/";
// Its natives are expanded inline by the compiler and have no C functions.
constexpr std::string_view kIntrinsicClass = "zarn/vm/Intrinsic";
// Array types the image itself holds instances of: the intern table, the property table
// and its rows, the interface lists.
constexpr std::string_view kImageArrays[] = {"[Ljava/lang/String;", "[[Ljava/lang/String;", "[Ljava/lang/Class;"};

// These are the JVM opcodes getstatic, putstatic, invokestatic and anewarray; each is followed by
// a two-byte big-endian constant-pool index.
constexpr uint8_t kGetStatic = 0xb2;
constexpr uint8_t kPutStatic = 0xb3;
constexpr uint8_t kInvokeStatic = 0xb8;
constexpr uint8_t kAnewarray = 0xbd;

// Reads a big-endian u2: the bytes 0x01 0x2c give 300. It gives 0 when the operand runs past the
// end of the code, and callers treat 0 as no entry.
uint16_t u2At(const std::vector<uint8_t>& code, size_t at) {
  return at + 2 <= code.size() ? static_cast<uint16_t>(code[at] << 8 | code[at + 1]) : 0;
}

// Gives '?' for a type code that no primitive type has.
char primitiveDescriptor(uint8_t typeCode) {
  for (const auto& p : romimage::kPrimitiveTypes) {
    if (p.typeCode == typeCode) return p.descriptor;
  }
  return '?';
}

// The id of a primitive type by its descriptor letter, 0 for none.
uint32_t primitiveId(char descriptor) {
  for (const auto& p : romimage::kPrimitiveTypes) {
    if (p.descriptor == descriptor) return p.classId;
  }
  return 0;
}

// How the plan names a field type: "I", "java/lang/Object", "[[Ljava/lang/String;", "[I".
std::string descriptorOf(const FieldType& type) {
  // For example, a plain String field gives "java/lang/String" without the L and ;, while a
  // two-dimensional int array gives "[[I".
  if (type.dimensions == 0) {
    return type.className.empty() ? std::string(1, primitiveDescriptor(type.code)) : type.className;
  }
  std::string text(type.dimensions, '[');
  if (type.className.empty()) {
    text += primitiveDescriptor(type.code);
  } else {
    text += "L" + type.className + ";";
  }
  return text;
}

// "java/lang/String" gives "java/lang"; a name without a slash has an empty package.
std::string packageOf(std::string_view name) {
  size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash));
}

std::string simpleNameOf(std::string_view name) {
  size_t slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

}  // namespace

RomPlan::RomPlan()
    : packages_(kPackageNamesSymbol, romimage::kPackageNamesShape),
      classNames_(kClassNamesSymbol, romimage::kClassNamesShape),
      signatures_(kSignaturesSymbol, romimage::kSignaturesShape),
      methodNames_(kMethodNamesSymbol, romimage::kMethodNamesShape),
      fieldNames_(kFieldNamesSymbol, romimage::kFieldNamesShape),
      lookup_(kLookupTableSymbol, romimage::kRomClassLookupShape),
      strings_(kStringsSymbol),
      encoder_(signatures_, [this](std::string_view type) { return classKeyOf(type); }) {}

bool RomPlan::fail(std::string message) {
  // Only the first failure is kept, so a later one cannot hide the cause.
  if (error_.empty()) error_ = std::move(message);
  return false;
}

const PlannedClass* RomPlan::find(std::string_view name) const {
  auto found = ids_.find(name);
  // ids_ stores position + 1, hence the - 1.
  return found == ids_.end() ? nullptr : &classes_[found->second - 1];
}

const PlannedClass* RomPlan::find(const FieldType& type) const {
  // Primitive types never enter ids_, so they are found by scanning for their type code.
  if (type.className.empty() && type.dimensions == 0) {
    for (const PlannedClass& c : classes_) {
      if (c.kind == ClassKind::Primitive && c.typeCode == type.code) return &c;
    }
    return nullptr;
  }
  return find(descriptorOf(type));
}

uint32_t RomPlan::classKeyOf(std::string_view typeDescriptor) const {
  std::string_view name = typeDescriptor;
  // Strips "L...;" so that "Ljava/lang/String;" and "java/lang/String" both find the class; array
  // descriptors are looked up as they stand. An unknown type gives key 0.
  if (name.size() >= 2 && name.front() == 'L' && name.back() == ';') name = name.substr(1, name.size() - 2);
  const PlannedClass* c = find(name);
  return c == nullptr ? 0 : c->key;
}

uint16_t RomPlan::signatureOf(std::string_view descriptor) { return encoder_.idOf(descriptor); }

bool RomPlan::build(const RomPlanInput& input) {
  // The && chain stops at the first false; decideExports returns nothing, so the comma makes it
  // count as true.
  return readClasses(input) && collectArrays() && orderClasses() && nameClasses() && nameMembers() &&
         collectStrings() && (decideExports(), true);
}

// --- Reading ---

bool RomPlan::readClasses(const RomPlanInput& input) {
  // Ids are given once the order is known; until then a class's index + 1 stands for it.
  for (const auto& p : romimage::kPrimitiveTypes) {
    PlannedClass c;
    c.kind = ClassKind::Primitive;
    c.name = p.name;
    c.sourceName = p.name;
    c.typeCode = p.typeCode;
    c.size = p.size;
    // A primitive's key is its type code; other classes get their keys from the lookup table in
    // nameClasses.
    c.key = p.typeCode;
    c.publicAccess = true;
    classes_.push_back(std::move(c));
  }
  compiler::LinkErrors errors;
  compiler::ClassFileReader reader(errors);
  for (const ClassFileInput& in : input.classes) {
    PlannedClass c;
    c.sourceName = in.name;
    // Checks work on the image name, while sourceName keeps the name as given for the prefix and
    // intrinsic tests in decideExports.
    c.name = imageClassName(in.name);
    c.bytes = in.bytes;
    std::string why;
    if (!mapInternalPackage(c.bytes, &why)) return fail("class file " + in.path + ": " + why);
    c.file = std::make_unique<ClassFileData>();
    compiler::ClassFileBytes bytes(c.bytes);
    if (auto error = reader.readClass(bytes, c.name, *c.file)) {
      return fail("class file " + in.path + ": " + error->errorClass + ": " + error->message);
    }
    c.publicAccess = (c.file->flags & compiler::kAccPublic) != 0;
    for (const compiler::MethodInfo& m : c.file->methods) {
      // Every bit of kMethodClassInitialiser must be set, not just one of them.
      if ((m.flags & compiler::kMethodClassInitialiser) == compiler::kMethodClassInitialiser) {
        c.hasStaticInitializer = true;
      }
    }
    // The check runs on the image name, so two different source names that map to one image name
    // also fail here.
    if (find(c.name) != nullptr) return fail("two class files define " + c.name);
    classes_.push_back(std::move(c));
    // Since the class was just pushed, the size equals its position + 1.
    ids_.emplace(classes_.back().name, static_cast<uint32_t>(classes_.size()));
  }
  if (find(kObjectClass) == nullptr) return fail("the classes lack java/lang/Object");

  mainClassName_ = imageClassName(input.mainClass);
  const PlannedClass* main = find(mainClassName_);
  // A missing main class is allowed only when none is required; the checks of main below are then
  // skipped.
  if (main == nullptr && !input.mainClassRequired) {
    warnings_.push_back("no main class " + input.mainClass + ": the boot will find no entry");
    return true;
  }
  // The name must belong to an ordinary class, not to a primitive or array entry.
  if (main == nullptr || main->kind != ClassKind::Class) return fail("no main class " + input.mainClass);
  bool hasMain = false;
  for (const compiler::MethodInfo& m : main->file->methods) {
    const uint32_t publicStatic = compiler::kAccPublic | compiler::kAccStatic;
    if (m.name == kMainName && m.descriptor == kMainDescriptor && (m.flags & publicStatic) == publicStatic) {
      hasMain = true;
    }
  }
  if (!hasMain) return fail("main class " + input.mainClass + " has no public static void main(String[])");
  return true;
}

bool RomPlan::addArray(const std::string& descriptor) {
  if (find(descriptor) != nullptr) return true;
  // Counts the leading '[': "[[I" gives 2. A name with no '[' gives 0, and a name made only of '['
  // gives npos; both fail.
  size_t dims = descriptor.find_first_not_of('[');
  if (dims == 0 || dims == std::string::npos) return fail("malformed array type " + descriptor);
  std::string component = descriptor.substr(1);
  // Recursing adds "[I" before "[[I", so each component array exists before the array that holds
  // it.
  if (dims > 1) {
    if (!addArray(component)) return false;
  } else {
    std::string_view element(component);
    if (element.size() >= 2 && element.front() == 'L') {
      // An array of a class outside the image is left out without an error.
      if (find(element.substr(1, element.size() - 2)) == nullptr) return true;  // of a class the image lacks
    } else if (element.size() != 1) {
      return fail("malformed array type " + descriptor);
    }
  }
  PlannedClass c;
  c.kind = ClassKind::Array;
  c.name = descriptor;
  c.sourceName = descriptor;
  c.dimensions = static_cast<uint16_t>(dims);
  classes_.push_back(std::move(c));
  ids_.emplace(descriptor, static_cast<uint32_t>(classes_.size()));
  return true;
}

bool RomPlan::collectArrays() {
  std::set<std::string> named;
  auto note = [&](const FieldType& type) {
    if (type.dimensions > 0) named.insert(descriptorOf(type));
  };
  for (const PlannedClass& c : classes_) {
    if (c.kind != ClassKind::Class) continue;
    const ClassFileData& f = *c.file;
    // Constant-pool entries start at index 1.
    for (uint32_t i = 1; i < f.count; i++) {
      if (f.tags[i] == compiler::kTagClass) note(*f.classAt(i));
      if (f.tags[i] != compiler::kTagUtf8) continue;
      const compiler::Utf8Entry& u = f.utf8[f.values[i]];
      if (f.uses[i] & compiler::kUseFieldDescriptor) note(u.fieldType);
      if (f.uses[i] & compiler::kUseMethodDescriptor) {
        for (const FieldType& p : u.signature.parameters) note(p);
        if (!u.signature.returnsVoid) note(u.signature.result);
      }
    }
    // anewarray names the element type: the array of it is made at run time.
    for (const compiler::MethodInfo& m : f.methods) {
      const std::vector<uint8_t>& code = m.bytecode;
      for (size_t pc = 0; pc < code.size();) {
        const size_t length = compiler::bc::instructionLength(code, static_cast<uint32_t>(pc));
        // A length of 0 ends the scan of this method's code.
        if (length == 0) break;
        if (code[pc] == kAnewarray) {
          if (const FieldType* element = f.classAt(u2At(code, pc + 1))) {
            FieldType array = *element;
            array.dimensions++;
            note(array);
          }
        }
        pc += length;
      }
    }
  }
  // Every one-dimensional primitive array and the image's own array types are always added. The
  // set makes each name unique and gives them in sorted order.
  for (const auto& p : romimage::kPrimitiveTypes) named.insert(std::string("[") + p.descriptor);
  for (std::string_view a : kImageArrays) named.insert(std::string(a));
  for (const std::string& descriptor : named) {
    if (!addArray(descriptor)) return false;
  }
  return true;
}

// --- Order ---

// The nearest class on the superclass chain (the class itself first) that has a static
// initialiser; 0 when none has. Indices are positions + 1 until ids are given.
uint32_t RomPlan::nearestInitializer(uint32_t id) const {
  // The walk ends at 0, at an entry that is not a class, or at a superclass missing from the
  // image.
  while (id != 0) {
    const PlannedClass& c = classes_[id - 1];
    if (c.kind != ClassKind::Class) return 0;
    if (c.hasStaticInitializer) return id;
    const FieldType* super = c.file->classAt(c.file->superClass);
    const PlannedClass* s = super == nullptr ? nullptr : find(super->className);
    id = s == nullptr ? 0 : static_cast<uint32_t>(s - classes_.data()) + 1;
  }
  return 0;
}

uint32_t RomPlan::declaringClassOfField(uint32_t id, std::string_view name) const {
  if (id == 0) return 0;
  const PlannedClass& c = classes_[id - 1];
  if (c.kind != ClassKind::Class) return 0;
  for (const compiler::FieldInfo& f : c.file->fields) {
    if (f.name == name) return id;
  }
  // Searches the interfaces before the superclass, each one depth-first, the order that JVM field
  // resolution uses.
  std::vector<uint16_t> supers(c.file->interfaces);
  if (c.file->superClass != 0) supers.push_back(c.file->superClass);
  for (uint16_t index : supers) {
    const PlannedClass* s = find(c.file->classAt(index)->className);
    if (s == nullptr) continue;
    if (uint32_t found = declaringClassOfField(static_cast<uint32_t>(s - classes_.data()) + 1, name)) return found;
  }
  return 0;
}

uint32_t RomPlan::declaringClassOfMethod(uint32_t id, std::string_view name, std::string_view descriptor) const {
  while (id != 0) {
    const PlannedClass& c = classes_[id - 1];
    if (c.kind != ClassKind::Class) return 0;
    for (const compiler::MethodInfo& m : c.file->methods) {
      if (m.name == name && m.descriptor == descriptor) return id;
    }
    const FieldType* super = c.file->classAt(c.file->superClass);
    const PlannedClass* s = super == nullptr ? nullptr : find(super->className);
    id = s == nullptr ? 0 : static_cast<uint32_t>(s - classes_.data()) + 1;
  }
  return 0;
}

// The classes whose static initialisers must have run before this class's: those of the
// statics it reads or writes and of the static methods it calls, each taken at the nearest
// class of its chain that has an initialiser. Making an instance is no use of the class's
// statics: a superclass's initialiser may make instances of its subclasses, which come after it.
std::vector<uint32_t> RomPlan::initializerNeeds(const PlannedClass& c) const {
  std::vector<uint32_t> needs;
  // Only classes with a static initialiser get needs; this also guarantees that clinit below is
  // found.
  if (!c.hasStaticInitializer) return needs;
  const ClassFileData& f = *c.file;
  const compiler::MethodInfo* clinit = nullptr;
  for (const compiler::MethodInfo& m : f.methods) {
    if ((m.flags & compiler::kMethodClassInitialiser) == compiler::kMethodClassInitialiser) clinit = &m;
  }
  const std::vector<uint8_t>& code = clinit->bytecode;
  auto classIdOf = [&](uint32_t classIndex) -> uint32_t {
    const FieldType* type = f.classAt(classIndex);
    if (type == nullptr || type->dimensions != 0) return 0;
    const PlannedClass* target = find(type->className);
    return target == nullptr ? 0 : static_cast<uint32_t>(target - classes_.data()) + 1;
  };
  for (size_t pc = 0; pc < code.size();) {
    const uint8_t op = code[pc];
    const size_t length = compiler::bc::instructionLength(code, static_cast<uint32_t>(pc));
    if (length == 0) break;
    uint32_t target = 0;
    if (op == kGetStatic || op == kPutStatic || op == kInvokeStatic) {
      const uint16_t ref = u2At(code, pc + 1);
      if (ref != 0 && ref < f.count) {
        // A field or method ref packs its class index in the high 16 bits and its NameAndType
        // index in the low 16 bits. A NameAndType packs its name index in the high bits and its
        // descriptor index in the low bits.
        const uint32_t owner = classIdOf(f.values[ref] >> 16);
        const uint32_t nat = f.values[ref] & 0xffff;
        const std::string_view name = f.utf8At(f.values[nat] >> 16);
        if (op == kInvokeStatic) {
          target = declaringClassOfMethod(owner, name, f.utf8At(f.values[nat] & 0xffff));
        } else {
          target = declaringClassOfField(owner, name);
        }
      }
    }
    // For any other opcode target stays 0, and nearestInitializer(0) gives 0, so nothing is added.
    if (uint32_t initialised = nearestInitializer(target)) needs.push_back(initialised);
    pc += length;
  }
  return needs;
}

bool RomPlan::orderClasses() {
  // Nodes: the classes, java/lang/Object first, the others in name order.
  std::vector<uint32_t> nodes;  // node -> index + 1
  // java/lang/Object is node 0.
  nodes.push_back(static_cast<uint32_t>(find(kObjectClass) - classes_.data()) + 1);
  for (uint32_t i = 0; i < classes_.size(); i++) {
    if (classes_[i].kind == ClassKind::Class && i + 1 != nodes[0]) nodes.push_back(i + 1);
  }
  // Only classes get a node; the needs added below always name classes, because supers are checked
  // to be classes and nearestInitializer returns only classes.
  std::vector<uint32_t> nodeOf(classes_.size() + 1, UINT32_MAX);
  for (uint32_t n = 0; n < nodes.size(); n++) nodeOf[nodes[n]] = n;

  std::vector<romimage::InitializationNode> graph;
  for (uint32_t index : nodes) {
    const PlannedClass& c = classes_[index - 1];
    romimage::InitializationNode node{c.name, {}};
    std::vector<uint16_t> supers(c.file->interfaces);
    if (c.file->superClass != 0) supers.push_back(c.file->superClass);
    for (uint16_t s : supers) {
      const FieldType* type = c.file->classAt(s);
      const PlannedClass* super = find(type->className);
      // A missing superclass or interface is an error here, unlike a missing array element type.
      if (super == nullptr || super->kind != ClassKind::Class) {
        return fail("class " + c.name + " needs " + type->className + ", which the classes lack");
      }
      node.needs.push_back(nodeOf[static_cast<uint32_t>(super - classes_.data()) + 1]);
    }
    for (uint32_t need : initializerNeeds(c)) node.needs.push_back(nodeOf[need]);
    graph.push_back(std::move(node));
  }
  romimage::InitializationOrder order = romimage::orderStaticInitializers(graph);
  if (!order.ok()) return fail(order.error);

  // Arrays after the classes: fewer dimensions first, then by element.
  std::vector<uint32_t> arrays;
  for (uint32_t i = 0; i < classes_.size(); i++) {
    if (classes_[i].kind == ClassKind::Array) arrays.push_back(i + 1);
  }
  // Primitive types come first, then the classes in the order orderStaticInitializers gives, and
  // the arrays are appended below.
  std::vector<uint32_t> sequence;  // new id - 1 -> old index + 1
  for (uint32_t i = 0; i < classes_.size(); i++) {
    if (classes_[i].kind == ClassKind::Primitive) sequence.push_back(i + 1);
  }
  for (uint32_t n : order.order) sequence.push_back(nodes[n]);
  std::vector<uint32_t> rank(classes_.size() + 1, 0);
  // rank gives each old position + 1 its place in the sequence, which sorts arrays by their
  // innermost class.
  for (uint32_t k = 0; k < sequence.size(); k++) rank[sequence[k]] = k;
  // Primitive types come first, in the order of their ids.
  auto innermost = [&](uint32_t index) -> uint32_t {
    const std::string& name = classes_[index - 1].name;
    const size_t at = name.find_first_not_of('[');
    // A primitive element sorts by its id - 1, which matches its rank because primitives take the
    // first places.
    if (name[at] != 'L') return primitiveId(name[at]) - 1;
    const PlannedClass* element = find(std::string_view(name).substr(at + 1, name.size() - at - 2));
    return rank[static_cast<uint32_t>(element - classes_.data()) + 1];
  };
  std::stable_sort(arrays.begin(), arrays.end(), [&](uint32_t a, uint32_t b) {
    const PlannedClass& x = classes_[a - 1];
    const PlannedClass& y = classes_[b - 1];
    // Fewer dimensions come first, so "[I" always precedes "[[I", and an array's component array
    // comes before it.
    if (x.dimensions != y.dimensions) return x.dimensions < y.dimensions;
    return innermost(a) < innermost(b);
  });
  sequence.insert(sequence.end(), arrays.begin(), arrays.end());

  std::vector<uint32_t> newId(classes_.size() + 1, 0);
  for (uint32_t k = 0; k < sequence.size(); k++) newId[sequence[k]] = k + 1;
  std::vector<PlannedClass> ordered;
  // Moving leaves the old entries empty; the whole vector is replaced on the next line.
  for (uint32_t index : sequence) ordered.push_back(std::move(classes_[index - 1]));
  classes_ = std::move(ordered);
  ids_.clear();
  for (uint32_t i = 0; i < classes_.size(); i++) {
    classes_[i].id = i + 1;
    // Primitives stay out of ids_ here too, so find by name never returns them.
    if (classes_[i].kind != ClassKind::Primitive) ids_.emplace(classes_[i].name, i + 1);
  }

  // Superclasses, interfaces and elements by id.
  for (PlannedClass& c : classes_) {
    if (c.kind == ClassKind::Class) {
      const FieldType* super = c.file->classAt(c.file->superClass);
      // A class that names no superclass gets superclass 0.
      c.superclass = super == nullptr ? 0 : find(super->className)->id;
      for (uint16_t index : c.file->interfaces) c.interfaces.push_back(find(c.file->classAt(index)->className)->id);
    } else if (c.kind == ClassKind::Array) {
      std::string_view component = std::string_view(c.name).substr(1);
      // "[I" takes the primitive id of I, "[[I" looks up "[I" as an array, and
      // "[Ljava/lang/String;" looks up java/lang/String.
      if (component.size() == 1) {
        c.element = primitiveId(component[0]);
      } else {
        c.element = find(component.front() == 'L' ? component.substr(1, component.size() - 2) : component)->id;
      }
    }
  }
  return true;
}

// --- Names ---

bool RomPlan::nameClasses() {
  for (PlannedClass& c : classes_) {
    if (c.kind == ClassKind::Class) {
      std::string package = packageOf(c.name);
      // A class with no package gets package id 0.
      c.packageId = package.empty() ? 0 : packages_.intern(package);
      c.classNameId = classNames_.intern(simpleNameOf(c.name));
    } else if (c.kind == ClassKind::Array) {
      const PlannedClass* inner = &c;
      while (inner->kind == ClassKind::Array) inner = &byId(inner->element);
      if (inner->kind == ClassKind::Primitive) {
        c.packageId = 0;
        // A primitive array uses the type code as its class-name id.
        c.classNameId = inner->typeCode;
      } else {
        c.packageId = inner->packageId;
        c.classNameId = inner->classNameId;
      }
    }
  }
  // Errors in a table are reported once all names are interned.
  for (auto* table : {&packages_, &classNames_}) {
    if (!table->ok()) return fail(table->error());
  }
  for (PlannedClass& c : classes_) {
    if (c.kind == ClassKind::Primitive) continue;
    c.key = lookup_.add(c.packageId, c.classNameId, c.dimensions, romimage::ImageAddress{classRecordSymbol(c.name), 0});
    // A key of 0 means the lookup table refused the entry.
    if (c.key == 0) return fail(lookup_.error());
  }
  return true;
}

bool RomPlan::nameMembers() {
  // <init> and <clinit> are interned before any class's own names.
  methodNames_.intern(kInitName);
  methodNames_.intern(kClinitName);
  for (PlannedClass& c : classes_) {
    if (c.kind != ClassKind::Class) continue;
    const ClassFileData& f = *c.file;
    auto inClass = [&](const std::string& what) { return fail("class " + c.name + ": " + what); };
    for (const compiler::FieldInfo& info : f.fields) {
      PlannedField field;
      field.nameId = fieldNames_.intern(info.name);
      const PlannedClass* type = find(info.type);
      if (type == nullptr) return inClass("field " + info.name + " has a type the classes lack");
      field.typeKey = type->key;
      field.reference = type->kind != ClassKind::Primitive;
      c.fields.push_back(field);
    }
    for (const compiler::MethodInfo& info : f.methods) {
      PlannedMethod method;
      method.nameId = methodNames_.intern(info.name);
      method.signatureId = signatureOf(info.descriptor);
      if (method.signatureId == 0) return inClass(encoder_.error());
      c.methods.push_back(method);
    }
    // Names and signatures of the members the class refers to.
    for (uint32_t i = 1; i < f.count; i++) {
      if (f.tags[i] != compiler::kTagNameAndType) continue;
      const std::string_view name = f.utf8At(f.values[i] >> 16);
      if (f.uses[i] & compiler::kUseByField) fieldNames_.intern(name);
      if (f.uses[i] & compiler::kUseByMethod) {
        methodNames_.intern(name);
        if (signatureOf(f.utf8At(f.values[i] & 0xffff)) == 0) return inClass(encoder_.error());
      }
    }
  }
  for (auto* table : {&signatures_, &methodNames_, &fieldNames_}) {
    if (!table->ok()) return fail(table->error());
  }
  return true;
}

bool RomPlan::collectStrings() {
  for (PlannedClass& c : classes_) {
    if (c.kind != ClassKind::Class) continue;
    const ClassFileData& f = *c.file;
    for (uint32_t slot = 0; slot < f.strings.size(); slot++) strings_.add(f.stringAt(slot));
    for (uint32_t i = 0; i < f.fields.size(); i++) {
      const compiler::FieldInfo& info = f.fields[i];
      if (info.constantIndex != 0 && f.constantKind(info.constantIndex) == compiler::kKindString) {
        // Stores the string's index + 1, so that 0 means the field has no string constant.
        c.fields[i].stringConstant = strings_.add(f.stringAt(info.constant[0])) + 1;
      }
      const uint32_t staticField = compiler::kAccStatic;
      // Counts only non-constant static fields of reference type.
      if ((info.flags & staticField) && !(info.flags & compiler::kFieldConstant) && c.fields[i].reference) {
        ++referenceStatics_;
      }
    }
  }
  return true;
}

void RomPlan::decideExports() {
  for (PlannedClass& c : classes_) {
    switch (c.kind) {
      case ClassKind::Primitive:
        c.exported = true;
        break;
      case ClassKind::Array:
        // An array copies its element's visibility. The element is always earlier in classes_, so
        // it was decided earlier in this loop.
        c.exported = byId(c.element).exported;
        c.publicAccess = byId(c.element).publicAccess;
        break;
      case ClassKind::Class: {
        // A class is exported only when it is public and its source name is outside the zarn/
        // packages.
        c.exported = c.publicAccess && !c.sourceName.starts_with(kZarnPackagePrefix);
        const ClassFileData& f = *c.file;
        for (uint32_t i = 0; i < f.methods.size(); i++) {
          const compiler::MethodInfo& info = f.methods[i];
          PlannedMethod& m = c.methods[i];
          const bool visible = (info.flags & (compiler::kAccPublic | compiler::kAccProtected)) != 0;
          // finalize()V is never exported, whatever its access.
          const bool finalizer = info.name == kFinalizeName && info.descriptor == kVoidNoArguments;
          m.exported = c.exported && visible && !finalizer;
          // Every non-private method is listed, whether or not it is exported.
          m.listed = (info.flags & compiler::kAccPrivate) == 0;
          if ((info.flags & compiler::kAccNative) && c.sourceName != kIntrinsicClass) {
            // For example, a native sleep in java/lang/Thread gets "Thread_sleep"; natives of the
            // intrinsic class get no symbol.
            m.nativeSymbol = simpleNameOf(c.name) + "_" + info.name;
          }
        }
        for (uint32_t i = 0; i < f.fields.size(); i++) {
          const bool visible = (f.fields[i].flags & (compiler::kAccPublic | compiler::kAccProtected)) != 0;
          c.fields[i].exported = c.exported && visible;
        }
        break;
      }
    }
  }
}

}  // namespace zarn::romgen
