#pragma once

// Symbolic resolution and access checks of a compile session. The linker turns the class,
// field and method references of a class's constant pool (ClassData) into class records,
// FieldDescriptors and MethodDescriptors, and decides whether one class may use another
// class or a member of it. The bytecode compiler resolves every reference it translates
// through it, the verifier the classes and members whose types it needs, and layout uses its
// access rules.
//
// Class and field resolution answer the link error that refuses them; method resolution
// never fails (but for lack of memory): a method that cannot be resolved is replaced by a
// substitute MethodDescriptor whose code is a kernel trap stub that throws when called.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "compiler/loader/class_data.h"
#include "compiler/loader/link_errors.h"
#include "compiler/loader/loaded_class.h"
#include "compiler/loader/loader_heap.h"
#include "compiler/loader/member_lookup.h"
#include "compiler/loader/method_descriptor.h"

class ClassRegistry;
class SignatureCoder;

namespace compiler {

// Invoke kinds of method resolution: 0 for invokevirtual, kAccStatic for invokestatic,
// kAccInterface for invokeinterface, and for invokespecial the calling class's kAccSuper bit
// (kInvokeSpecialSuper or kInvokeSpecialPlain).
inline constexpr uint32_t kInvokeVirtual = 0;
inline constexpr uint32_t kInvokeStatic = kAccStatic;
inline constexpr uint32_t kInvokeInterface = kAccInterface;
inline constexpr uint32_t kInvokeSpecialSuper = kAccSuper;
inline constexpr uint32_t kInvokeSpecialPlain = 0;
// Field access kinds: getstatic/putstatic and getfield/putfield.
inline constexpr uint32_t kFieldAccessStatic = kAccStatic;
inline constexpr uint32_t kFieldAccessInstance = 0;

// Kinds of typeKind: a type code 0..15 stands for itself, a class key for a reference.
inline constexpr uint32_t kReferenceKind = 2;

// The kernel's trap stubs (the three entries of Throw_stubErrorClassCastNoClassDef): code
// that may be called with any arguments and throws java/lang/Error or
// java/lang/NoClassDefFoundError.
struct TrapStubs {
  uint32_t error = 0;            // the first entry
  uint32_t noClassDefFound = 0;  // the third, 40 bytes after the first
};

// The answer of a resolution: a record's address, or the error that refused it. A class
// looked up as optional and not found answers address 0 without an error.
struct Resolution {
  uint32_t address = 0;
  std::optional<LinkError> error;

  bool ok() const { return !error.has_value(); }
};

class ClassLinker {
 public:
  // ClassLinker.init: the session's registry and coder (the member names live in the
  // kernel's method-name and field-name tables), the record allocator and the trap stubs.
  // The error context is shared with the rest of the session.
  ClassLinker(ClassRegistry& registry, SignatureCoder& coder, LoaderHeap& heap,
              LinkErrors& errors, TrapStubs stubs) noexcept;

  ClassRegistry& registry() noexcept { return registry_; }
  SignatureCoder& coder() noexcept { return coder_; }
  LinkErrors& errors() noexcept { return errors_; }
  MemberLookup& lookup() noexcept { return lookup_; }
  LoaderHeap& heap() noexcept { return heap_; }
  const TrapStubs& trapStubs() const noexcept { return stubs_; }

  // --- Resolution (the ClassData is the calling class's) ---

  // The class of a Class entry. The first resolution looks the key up in the session
  // registry and checks access; later ones take the record from the entry's object slot. A
  // class that failed its own linking answers its stored error.
  Resolution resolveClass(ClassData& data, uint32_t index, bool optional) noexcept;
  // The class of arrays of the named class (one dimension deeper), created on demand.
  Resolution resolveArrayClass(ClassData& data, uint32_t index) noexcept;
  // The array class of a newarray type code (4 boolean .. 11 long); 0 for any other code.
  uint32_t primitiveArrayClass(uint32_t typeCode) noexcept;
  // The MethodDescriptor of a Methodref or InterfaceMethodref for an invoke kind: the real
  // one, or a substitute bound to a trap stub. Only lack of memory is an error.
  Resolution resolveMethod(ClassData& data, uint32_t index, uint32_t invokeKind) noexcept;
  // What resolveMethod does before it falls back to a substitute: the method, or the link
  // error that refuses the reference. `named` receives the class the reference names once
  // it is resolved (0 before).
  Resolution lookUpMethod(ClassData& data, uint32_t index, uint32_t invokeKind,
                          uint32_t& named) noexcept;
  // The FieldDescriptor of a Fieldref for kFieldAccessStatic or kFieldAccessInstance.
  Resolution resolveField(ClassData& data, uint32_t index, uint32_t staticFlag) noexcept;

  // --- Access ---

  // Both classes' keys name the same package.
  bool samePackage(uint32_t classA, uint32_t classB) noexcept;
  // May the accessor use a member with these flags declared in declaringClass? (For a
  // class itself: its flags without kAccPrivate.)
  bool canAccessMember(uint32_t accessor, uint32_t declaringClass, uint32_t flags) noexcept;
  // "incompatible class change in " + the declaring class when access is refused.
  std::optional<LinkError> checkAccess(uint32_t accessor, uint32_t declaringClass,
                                       uint32_t flags) noexcept;

  // --- Member searches ---

  // The superclass chain from the class up (own methods only), then each class's
  // interfaces depth first; 0 when none. Answers an error only for lack of memory (ROM
  // members are wrapped in new descriptors).
  Resolution findMethodInHierarchy(uint32_t classRecord, uint16_t name,
                                   uint16_t signature) noexcept;
  Resolution findMethodInInterfaces(uint32_t classRecord, uint16_t name,
                                    uint16_t signature) noexcept;
  // Each class from the class up: its own fields, then its interfaces depth first.
  Resolution findFieldInHierarchy(uint32_t classRecord, uint16_t name, uint32_t type) noexcept;
  Resolution findFieldInInterfaces(uint32_t classRecord, uint16_t name, uint32_t type) noexcept;

  // --- Small helpers of the compiler ---

  // The type code for codes 0..15, else kReferenceKind.
  static uint32_t typeKind(uint32_t type) noexcept { return type < 16 ? type : kReferenceKind; }
  // The trap stub that throws an error of this class: the NoClassDefFoundError stub for a
  // java/lang/NoClassDefFoundError, the Error stub otherwise.
  uint32_t errorStubFor(const LinkError& error) const noexcept;

  // Names for messages: the internal form of a key's class, a member name, a descriptor in
  // class-file form.
  std::string classNameOf(uint32_t key) noexcept;
  std::string methodNameOf(uint16_t name) noexcept;
  std::string fieldNameOf(uint16_t name) noexcept;
  std::string descriptorOf(uint16_t signature) noexcept;

  // Symbol ids of "<init>" and "<clinit>" in the method-name table.
  uint16_t initName() const noexcept { return initName_; }
  uint16_t clinitName() const noexcept { return clinitName_; }

  // --- Failed classes ---

  // Marks the class failed: instance size kClassFailed (kClassFailedOutOfMemory for lack
  // of memory) and its error stored, so that later uses of the class answer it.
  void markFailed(uint32_t classRecord, const LinkError& error) noexcept;
  // The stored error of a failed class (a generic one when none was stored); nothing for a
  // class that has not failed.
  std::optional<LinkError> failureOf(uint32_t classRecord) noexcept;

  // Is `classRecord` the ancestor or one of its subclasses?
  static bool isSubclassOf(uint32_t classRecord, uint32_t ancestor) noexcept;

 private:
  Resolution substituteMethod(uint32_t classRecord, uint16_t name, uint16_t signature,
                              uint32_t invokeKind, const LinkError& error);

  ClassRegistry& registry_;
  SignatureCoder& coder_;
  LoaderHeap& heap_;
  LinkErrors& errors_;
  MemberLookup lookup_;
  TrapStubs stubs_;
  uint16_t initName_ = 0;
  uint16_t clinitName_ = 0;
  std::unordered_map<uint32_t, LinkError> failures_;
};

}  // namespace compiler
