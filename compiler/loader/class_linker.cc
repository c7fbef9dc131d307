/*
 * Turns a calling class's constant-pool references into class records and member descriptors, and
 * records classes that failed. resolveClass is the base of every resolution: the first use looks
 * the key up in the registry and checks access, then caches the record in the entry's object slot
 * and retags the entry as resolved. Method and field searches walk the superclass chain and the
 * interfaces depth first, and fail only for lack of memory. lookUpMethod applies the invoke-kind
 * rules, and resolveMethod replaces any other link error with a substitute descriptor bound to a
 * trap stub. A failed class keeps a negative instance size and its error in failures_, which every
 * later resolution of it answers.
 */
#include "compiler/loader/class_linker.h"

#include "kernel/class_registry.h"
#include "kernel/signature_coder.h"
#include "kernel/symbol_table.h"

namespace compiler {

namespace {

constexpr std::string_view kInitName = "<init>";
constexpr std::string_view kClinitName = "<clinit>";

// The message is empty; isOutOfMemory looks only at the error class.
LinkError outOfMemory() { return LinkError{std::string(kOutOfMemoryErrorClass), ""}; }

bool isOutOfMemory(const LinkError& error) { return error.errorClass == kOutOfMemoryErrorClass; }

// Both kinds pass here; lookUpMethod then matches the named class's interface bit against the
// invoke kind.
bool isMemberRef(uint8_t tag) { return tag == kTagMethodref || tag == kTagInterfaceMethodref; }

}  // namespace

ClassLinker::ClassLinker(ClassRegistry& registry, SignatureCoder& coder, LoaderHeap& heap,
                         LinkErrors& errors, TrapStubs stubs) noexcept
    : registry_(registry), coder_(coder), heap_(heap), errors_(errors), lookup_(heap),
      stubs_(stubs) {
  // Taking the ids once lets lookUpMethod and substituteMethod compare names as plain integers.
  SymbolTable& methodNames = SymbolTable::methodNameTable();
  initName_ = methodNames.lookup(kInitName, true);
  clinitName_ = methodNames.lookup(kClinitName, true);
}

// --- Names ---

std::string ClassLinker::classNameOf(uint32_t key) noexcept { return registry_.nameOfKey(key); }

std::string ClassLinker::methodNameOf(uint16_t name) noexcept {
  // An unknown id gives an empty name in messages instead of failing.
  return SymbolTable::methodNameTable().nameOf(name).value_or("");
}

std::string ClassLinker::fieldNameOf(uint16_t name) noexcept {
  return SymbolTable::fieldNameTable().nameOf(name).value_or("");
}

std::string ClassLinker::descriptorOf(uint16_t signature) noexcept {
  return coder_.toJavaString(signature);
}

uint32_t ClassLinker::errorStubFor(const LinkError& error) const noexcept {
  // Only an exact NoClassDefFoundError class selects the third stub; every other class, out of
  // memory included, gets the Error stub.
  return error.errorClass == kNoClassDefFoundErrorClass ? stubs_.noClassDefFound : stubs_.error;
}

// --- Failed classes ---

void ClassLinker::markFailed(uint32_t classRecord, const LinkError& error) noexcept {
  // failureOf reads the instance size as signed and treats any negative value as failed, so the
  // mark replaces the size.
  int32_t mark = isOutOfMemory(error) ? kClassFailedOutOfMemory : kClassFailed;
  classRecordAt(classRecord).instanceSize = static_cast<uint32_t>(mark);
  // A second failure of the same class overwrites the stored error.
  failures_[classRecord] = error;
}

std::optional<LinkError> ClassLinker::failureOf(uint32_t classRecord) noexcept {
  // A non-negative size means not failed, and the map is not consulted.
  if (static_cast<int32_t>(classRecordAt(classRecord).instanceSize) >= 0) return std::nullopt;
  auto found = failures_.find(classRecord);
  if (found != failures_.end()) return found->second;
  // A negative size with no stored error answers class-not-found with the class's name.
  return errors_.classNotFound(classNameOf(classRecordAt(classRecord).classKey));
}

// --- Access ---

bool ClassLinker::isSubclassOf(uint32_t classRecord, uint32_t ancestor) noexcept {
  // The walk starts at the class itself, so a class counts as its own subclass; it ends at
  // superclass 0.
  for (uint32_t c = classRecord; c != 0; c = superclassOf(c)) {
    if (c == ancestor) return true;
  }
  return false;
}

bool ClassLinker::samePackage(uint32_t classA, uint32_t classB) noexcept {
  return registry_.packageIdOf(classRecordAt(classA).classKey) ==
         registry_.packageIdOf(classRecordAt(classB).classKey);
}

bool ClassLinker::canAccessMember(uint32_t accessor, uint32_t declaringClass,
                                  uint32_t flags) noexcept {
  // The order matters: public, the same class, protected from a subclass, then any non-private
  // member from the same package. A private member of another class in the same package is
  // refused.
  if (flags & kAccPublic) return true;
  if (accessor == declaringClass) return true;
  if ((flags & kAccProtected) && isSubclassOf(accessor, declaringClass)) return true;
  return !(flags & kAccPrivate) && samePackage(declaringClass, accessor);
}

std::optional<LinkError> ClassLinker::checkAccess(uint32_t accessor, uint32_t declaringClass,
                                                  uint32_t flags) noexcept {
  if (canAccessMember(accessor, declaringClass, flags)) return std::nullopt;
  return errors_.incompatibleClassChange(classNameOf(classRecordAt(declaringClass).classKey));
}

// --- Classes ---

Resolution ClassLinker::resolveClass(ClassData& data, uint32_t index, bool optional) noexcept {
  // The entry must be a Class entry, unresolved or resolved; anything else, or a bad index, is a
  // format error.
  if (!data.isIndex(index) ||
      (data.tags[index] != kTagClass && data.tags[index] != kTagResolvedClass)) {
    return {0, errors_.classFormatError()};
  }
  uint32_t record;
  if (data.tags[index] == kTagResolvedClass) {
    // A resolved entry's value is an index into objects, not a key.
    record = data.objects[data.values[index]];
  } else {
    uint32_t key = data.values[index];
    record = registry_.findClass(key);
    if (record == 0) {
      // An optional class that is absent answers address 0 with no error.
      if (optional) return {};
      return {0, errors_.classNotFound(classNameOf(key))};
    }
    // A class is checked like a member with its own flags minus private.
    uint32_t flags = classRecordAt(record).flags & ~kAccPrivate;
    if (auto refused = checkAccess(data.classRecord, record, flags)) return {0, refused};
    // Resizing to objectCount first puts the record at that index: with objectCount 3 the record
    // lands in objects[3], the entry keeps 3, and objectCount becomes 4.
    data.objects.resize(data.objectCount);
    data.objects.push_back(record);
    data.values[index] = data.objectCount++;
    data.tags[index] = kTagResolvedClass;
  }
  // This also runs for cached entries, so a class that fails after its first resolution is still
  // refused.
  if (auto failure = failureOf(record)) return {0, failure};
  return {record, std::nullopt};
}

Resolution ClassLinker::resolveArrayClass(ClassData& data, uint32_t index) noexcept {
  Resolution element = resolveClass(data, index, false);
  if (!element.ok()) return element;
  uint32_t key = registry_.arrayKeyOf(classRecordAt(element.address).classKey);
  uint32_t array = key == 0 ? 0 : registry_.findClass(key);
  // A missing array key or array class is reported as lack of memory.
  if (array == 0) return {0, outOfMemory()};
  uint32_t flags = classRecordAt(array).flags & ~kAccPrivate;
  if (auto refused = checkAccess(data.classRecord, array, flags)) return {0, refused};
  return {array, std::nullopt};
}

uint32_t ClassLinker::primitiveArrayClass(uint32_t typeCode) noexcept {
  // Any code outside boolean..long answers 0.
  if (typeCode < kTypeBoolean || typeCode > kTypeLong) return 0;
  uint32_t key = registry_.makeKey(0, typeCode, 1);
  return key == 0 ? 0 : registry_.findClass(key);
}

// --- Member searches ---

Resolution ClassLinker::findMethodInInterfaces(uint32_t classRecord, uint16_t name,
                                               uint16_t signature) noexcept {
  // Depth first: each listed interface's own methods, then its superinterfaces, before the next
  // listed interface.
  for (uint32_t i = 0, n = interfaceCountOf(classRecord); i < n; i++) {
    uint32_t interface = interfaceOf(classRecord, i);
    MemberAnswer own = lookup_.findMethod(interface, name, signature);
    if (own.outOfMemory) return {0, outOfMemory()};
    if (own.member != 0) return {own.member, std::nullopt};
    Resolution inherited = findMethodInInterfaces(interface, name, signature);
    // An error or a hit ends the search; address 0 without an error moves on.
    if (!inherited.ok() || inherited.address != 0) return inherited;
  }
  return {};
}

Resolution ClassLinker::findMethodInHierarchy(uint32_t classRecord, uint16_t name,
                                              uint16_t signature) noexcept {
  // Every superclass's own methods are searched before any interface, so a class method always
  // wins over an interface method with the same name and signature.
  for (uint32_t c = classRecord; c != 0; c = superclassOf(c)) {
    MemberAnswer own = lookup_.findMethod(c, name, signature);
    if (own.outOfMemory) return {0, outOfMemory()};
    if (own.member != 0) return {own.member, std::nullopt};
  }
  for (uint32_t c = classRecord; c != 0; c = superclassOf(c)) {
    Resolution found = findMethodInInterfaces(c, name, signature);
    if (!found.ok() || found.address != 0) return found;
  }
  return {};
}

Resolution ClassLinker::findFieldInInterfaces(uint32_t classRecord, uint16_t name,
                                              uint32_t type) noexcept {
  for (uint32_t i = 0, n = interfaceCountOf(classRecord); i < n; i++) {
    uint32_t interface = interfaceOf(classRecord, i);
    MemberAnswer own = lookup_.findField(interface, name, type);
    if (own.outOfMemory) return {0, outOfMemory()};
    if (own.member != 0) return {own.member, std::nullopt};
    Resolution inherited = findFieldInInterfaces(interface, name, type);
    if (!inherited.ok() || inherited.address != 0) return inherited;
  }
  return {};
}

Resolution ClassLinker::findFieldInHierarchy(uint32_t classRecord, uint16_t name,
                                             uint32_t type) noexcept {
  // Unlike methods, fields are searched class by class: a class's own fields, then its interfaces,
  // and only then its superclass.
  for (uint32_t c = classRecord; c != 0; c = superclassOf(c)) {
    MemberAnswer own = lookup_.findField(c, name, type);
    if (own.outOfMemory) return {0, outOfMemory()};
    if (own.member != 0) return {own.member, std::nullopt};
    Resolution inherited = findFieldInInterfaces(c, name, type);
    if (!inherited.ok() || inherited.address != 0) return inherited;
  }
  return {};
}

// --- Methods ---

Resolution ClassLinker::lookUpMethod(ClassData& data, uint32_t index, uint32_t invokeKind,
                                     uint32_t& named) noexcept {
  if (!data.isIndex(index) || !isMemberRef(data.tags[index])) {
    return {0, errors_.classFormatError()};
  }
  // The low 16 bits are the name-and-type index, the high bits the Class entry's index.
  uint32_t nat = data.values[index] & 0xffff;
  uint16_t name = data.natName(nat);
  uint16_t signature = data.natSignature(nat);
  Resolution resolved = resolveClass(data, data.values[index] >> 16, false);
  if (!resolved.ok()) return resolved;
  named = resolved.address;
  const auto& namedClass = classRecordAt(named);
  // invokeinterface needs an interface; every other kind needs a class.
  if ((namedClass.flags & kAccInterface) != (invokeKind & kAccInterface)) {
    return {0, errors_.incompatibleClassChange(classNameOf(namedClass.classKey))};
  }

  // invokespecial of a superclass method from an ACC_SUPER class calls the direct
  // superclass's version, whichever ancestor the constant pool names.
  uint32_t start = named;
  uint32_t caller = data.classRecord;
  // With C extends B extends A, an invokespecial of A.m from C starts at B and so finds B's
  // override; constructors and references naming the caller itself keep the named class.
  if (invokeKind == kInvokeSpecialSuper && name != initName_ && caller != named &&
      isSubclassOf(caller, named)) {
    start = superclassOf(caller);
  }

  Resolution found = findMethodInHierarchy(start, name, signature);
  if (!found.ok()) return found;
  const uint32_t startKey = classRecordAt(start).classKey;
  // A constructor is never inherited: one found in an ancestor of the start class is treated as
  // not found.
  if (found.address == 0 || !isAccessibleMethod(found.address) ||
      (MethodDescriptor::at(found.address).isConstructor() &&
       MethodDescriptor::at(found.address).declaringClass != start)) {
    return {0, errors_.methodNotFound(classNameOf(startKey), methodNameOf(name),
                                      descriptorOf(signature))};
  }
  const MethodDescriptor& method = MethodDescriptor::at(found.address);
  // Only invokestatic accepts a static method, and it accepts only static ones.
  if ((method.flags & kAccStatic) != (invokeKind & kAccStatic)) {
    return {0, errors_.incompatibleClassChange(classNameOf(namedClass.classKey))};
  }
  // An abstract method through a non-interface call is allowed only when the start class is
  // abstract.
  if (invokeKind != kInvokeInterface && method.isAbstract() &&
      !(classRecordAt(start).flags & kAccAbstract)) {
    return {0, errors_.abstractMethodCalled(classNameOf(startKey), methodNameOf(name),
                                            descriptorOf(signature))};
  }
  // Access is checked against the declaring class, which may be an ancestor of the start class.
  if (auto refused = checkAccess(caller, method.declaringClass, method.flags)) {
    return {0, refused};
  }
  return found;
}

Resolution ClassLinker::resolveMethod(ClassData& data, uint32_t index,
                                      uint32_t invokeKind) noexcept {
  // named stays 0 when the class itself fails to resolve, so the substitute gets the
  // MethodDescriptor class as its owner.
  uint32_t named = 0;
  Resolution found = lookUpMethod(data, index, invokeKind, named);
  if (found.ok()) return found;
  // Lack of memory is passed on instead of being substituted.
  if (isOutOfMemory(*found.error)) return found;
  uint16_t name = 0;
  uint16_t signature = 0;
  // A malformed entry leaves name and signature 0 in the substitute.
  if (data.isIndex(index) && isMemberRef(data.tags[index])) {
    uint32_t nat = data.values[index] & 0xffff;
    name = data.natName(nat);
    signature = data.natSignature(nat);
  }
  return substituteMethod(named, name, signature, invokeKind, *found.error);
}

Resolution ClassLinker::substituteMethod(uint32_t classRecord, uint16_t name,
                                         uint16_t signature, uint32_t invokeKind,
                                         const LinkError& error) {
  // Without a class, the substitute belongs to the MethodDescriptor class itself, which is
  // no class of the suite.
  uint32_t owner = classRecord != 0 ? classRecord : heap_.classes().methodDescriptor;
  // A 0 answer from the heap means no memory for the descriptor.
  uint32_t substitute = heap_.newMethodDescriptor(owner);
  if (substitute == 0) return {0, outOfMemory()};
  MethodDescriptor& m = MethodDescriptor::at(substitute);
  // The substitute keeps the call's static bit and the constructor mark, has no vtable slot, and
  // its code throws when called.
  m.flags = (invokeKind & kAccStatic) | (name == initName_ ? kMethodConstructor : 0);
  m.name = name;
  m.signature = signature;
  m.code = errorStubFor(error);
  m.slot = kNoSlot;
  return {substitute, std::nullopt};
}

// --- Fields ---

Resolution ClassLinker::resolveField(ClassData& data, uint32_t index,
                                     uint32_t staticFlag) noexcept {
  // Only a Fieldref is accepted.
  if (!data.isIndex(index) || data.tags[index] != kTagFieldref) {
    return {0, errors_.classFormatError()};
  }
  uint32_t nat = data.values[index] & 0xffff;
  uint16_t name = data.natName(nat);
  // The type is a type code or a class key, as findField expects.
  uint32_t type = data.natFieldType(nat);
  Resolution resolved = resolveClass(data, data.values[index] >> 16, false);
  if (!resolved.ok()) return resolved;
  const uint32_t key = classRecordAt(resolved.address).classKey;

  Resolution found = findFieldInHierarchy(resolved.address, name, type);
  if (!found.ok()) return found;
  // Not found and not accessible give the same error, named after the referenced class.
  if (found.address == 0 || !isAccessibleField(found.address)) {
    return {0, errors_.fieldNotFound(classNameOf(key), fieldNameOf(name))};
  }
  const FieldDescriptor& field = FieldDescriptor::at(found.address);
  // The field's static bit must match the access kind: getstatic and putstatic need a static
  // field, getfield and putfield an instance field.
  if ((field.flags & kAccStatic) != (staticFlag & kAccStatic)) {
    return {0, errors_.incompatibleClassChange(classNameOf(key))};
  }
  if (auto refused = checkAccess(data.classRecord, field.declaringClass, field.flags)) {
    return {0, refused};
  }
  return found;
}

}  // namespace compiler
