#pragma once

// What the kernel answers about classes at run time: lookup of methods and fields by symbol
// ids, the descriptor objects those lookups return, the method that contains a code address
// (stack traces), the code-range tables of methods whose code is split into pieces, the
// reference fields of a class, the code context that tags loaded code, the backtrace entries
// of a Throwable, and the run-time class table of an image.
//
// Classes of an image (the ROM image and loaded compiled images; their records carry the
// ROM-like header bits) keep member tables of 16-byte entries; classes defined at run time
// keep lists of descriptor objects that the class loader makes. Lookups compare 16-bit ids,
// never names, and scan linearly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/symbol_table.h"

// The words of a MethodDescriptor object the kernel reads and writes (byte offsets; the class
// loader's record has further words of its own between them).
struct MethodDescriptorWords {
  static constexpr uint32_t kDeclaringClass = 12;
  static constexpr uint32_t kFlags = 16;
  static constexpr uint32_t kName = 20;        // u16
  static constexpr uint32_t kSignature = 22;   // u16
  static constexpr uint32_t kCode = 24;
  static constexpr uint32_t kSlot = 28;        // s16
  static constexpr uint32_t kCodeSize = 30;    // u16: size, or the first code-range pair
  static constexpr uint32_t kNext = 52;
  static constexpr uint32_t kMinimumSize = 56;
};

// The words of a FieldDescriptor object the kernel reads and writes.
struct FieldDescriptorWords {
  static constexpr uint32_t kDeclaringClass = 12;
  static constexpr uint32_t kFlags = 16;
  static constexpr uint32_t kName = 20;        // u16
  static constexpr uint32_t kType = 24;        // type key
  static constexpr uint32_t kOffset = 28;      // instance offset or static address
  static constexpr uint32_t kConstant = 32;    // one word, or the high and then the low word
  static constexpr uint32_t kNext = 40;
  static constexpr uint32_t kMinimumSize = 44;
};

// The descriptor lists of a class record defined at run time.
struct RuntimeClassWords {
  static constexpr uint32_t kFieldList = 0x4c;
  static constexpr uint32_t kMethodList = 0x50;
};

// Flags read here.
inline constexpr uint32_t kMethodSplitCode = 0x80000;
inline constexpr uint32_t kMemberExported = 0x80000000;
inline constexpr uint32_t kFieldStatic = 0x8;
inline constexpr uint32_t kFieldConstant = 0x1000000;
inline constexpr uint32_t kClassDefinedAtRunTime = 0x800000;

// A method found without allocating: its class and either its member-table entry (image
// classes) or its descriptor (classes defined at run time).
struct MethodLocation {
  uint32_t declaringClass = 0;
  uint32_t entry = 0;       // address of the MethodEntry, or 0
  uint32_t descriptor = 0;  // the MethodDescriptor, or 0
  bool found() const { return declaringClass != 0; }
};

// The same for a field.
struct FieldLocation {
  uint32_t declaringClass = 0;
  uint32_t entry = 0;       // address of the FieldEntry, or 0
  uint32_t descriptor = 0;  // the FieldDescriptor, or 0
  bool found() const { return declaringClass != 0; }
};

class ClassRuntime {
 public:
  // The member-name symbol tables.
  static SymbolTable& methodNameTable() noexcept { return SymbolTable::methodNameTable(); }
  static SymbolTable& fieldNameTable() noexcept { return SymbolTable::fieldNameTable(); }

  // The class record of a slash-form name from the system registry (it sees every image
  // class, also after a compile session committed its own registry), or 0. The kernel's own
  // C++ finds the classes it allocates or throws this way.
  static uint32_t systemClass(std::string_view slashName) noexcept;
  // The static slot of a field of a class found by name (fieldClass: the slash-form name of
  // the field's declared class, or a one-letter primitive descriptor), or 0.
  static uint32_t systemStaticAddress(std::string_view className, std::string_view fieldName,
                                      std::string_view fieldClass) noexcept;

  // Whether a record's members are kept in a member table (image classes) rather than in
  // descriptor lists (classes defined at run time).
  static bool hasMemberTable(uint32_t classRecord) noexcept;

  // A MethodDescriptor of one of the class's own methods, or 0: a new object wrapping the
  // entry for an image class (a new one on every call; 0 when the heap is exhausted, its
  // exception pending), the descriptor itself for a class defined at run time.
  static uint32_t findMethod(uint32_t classRecord, uint16_t nameId, uint16_t signatureId) noexcept;
  // The method with the vtable slot in the class or the nearest superclass that has one.
  static uint32_t findMethodBySlot(uint32_t classRecord, int32_t slot) noexcept;
  // A FieldDescriptor of one of the class's own fields, as findMethod does; for a class
  // defined at run time a name id or type key of 0 gives 0 at once.
  static uint32_t findField(uint32_t classRecord, uint16_t nameId, uint32_t typeKey) noexcept;

  // The searches of findMethod, findMethodBySlot and findField, without the allocation: where
  // the member is. The class loader wraps what they find in descriptors of its own session's
  // classes (compiler/loader/member_lookup.h).
  static MethodLocation locateOwnMethod(uint32_t classRecord, uint16_t nameId, uint16_t signatureId) noexcept;
  static MethodLocation locateMethodBySlot(uint32_t classRecord, int32_t slot) noexcept;
  static FieldLocation locateOwnField(uint32_t classRecord, uint16_t nameId, uint32_t typeKey) noexcept;
  // The descriptor of a located member: the descriptor itself, or a new object of
  // descriptorClass wrapping the entry (0 when that class is too small for a descriptor or the
  // heap has no room).
  static uint32_t descriptorOf(const MethodLocation& at, uint32_t descriptorClass) noexcept;
  static uint32_t descriptorOf(const FieldLocation& at, uint32_t descriptorClass) noexcept;

  // The code address of one of an image class's own methods, without allocating; 0 when
  // absent (or when the class keeps descriptor lists: their descriptors hold the address).
  static uint32_t methodCode(uint32_t classRecord, uint16_t nameId, uint16_t signatureId) noexcept;

  // The address word of the class's first field entry with the name, type key and static bit
  // (flags & 8 equal to staticBit): an instance offset or a static address, or for a constant
  // the address of the entry's value word; -1 when there is none. Member tables only.
  static int32_t findFieldAddress(uint32_t classRecord, uint16_t nameId, uint32_t typeKey,
                                  uint32_t staticBit) noexcept;
  // The type key of the first instance field at that offset, in the class and then its
  // superclasses; -1 when there is none.
  static int32_t fieldTypeAt(uint32_t classRecord, uint32_t offset) noexcept;

  // Visits the reference-typed instance fields of the class, then of each superclass down to
  // depth 1, in declaration order: (index, offset) with the index advancing by 2 per field.
  // Answers the final index, or nothing when an offset does not fit in a signed 16-bit value.
  using ReferenceFieldVisitor = void (*)(void* context, int32_t index, uint32_t offset);
  static std::optional<int32_t> forEachReferenceField(uint32_t classRecord, int32_t index,
                                                      ReferenceFieldVisitor visit,
                                                      void* context) noexcept;

  // The method whose code holds the address, scanning every class the registry knows.
  static MethodLocation locateMethod(uint32_t codeAddress) noexcept;
  // As a descriptor (a new one for an image class), or 0.
  static uint32_t methodContaining(uint32_t codeAddress) noexcept;
  // The declaring class's dotted name directly followed by the method's name, or the class
  // name alone when the name id is unknown; nothing when no method holds the address.
  static std::optional<std::string> methodNameAt(uint32_t codeAddress) noexcept;

  // The offset of a code address in a method given by its entry or descriptor: -1 when the
  // method's code does not hold it. Split code adds the lengths of the pieces before the one
  // that holds it.
  static int32_t entryOffsetOf(uint32_t classRecord, uint32_t methodEntry, uint32_t codeAddress) noexcept;
  static int32_t descriptorOffsetOf(uint32_t descriptor, uint32_t codeAddress) noexcept;

  // The compiler's code-range table: pairs (start, end exclusive); each split method's list
  // ends with a pair whose start is 0. addCodeRange answers the new pair's index.
  static int32_t addCodeRange(uint32_t start, uint32_t end) noexcept;
  static void clearCodeRanges() noexcept;
  static const std::vector<uint32_t>& codeRanges() noexcept;
  // Copies a split method's pairs, up to and including the ending pair, into target from
  // element *used on and makes the descriptor's pair index *used / 2; *used advances. Other
  // methods leave both unchanged.
  static void moveCodeRanges(uint32_t descriptor, std::vector<uint32_t>& target, uint32_t* used) noexcept;

  // Entry index of a Throwable's backtrace: skip one chunk per 4 positions; 0 past the end or
  // for a negative index. The caller checks for a null Throwable.
  static uint32_t backtraceEntry(uint32_t throwable, int32_t index) noexcept;
};

// The code context: the id that tags code loaded for one suite, the image it belongs to and
// its code memory. The kernel keeps the current one; the main task releases it at its end.
class CodeContext {
 public:
  // A new context becomes current (always a new one).
  static void makeCurrent(int32_t id, uint32_t image, uint32_t codeMemory) noexcept;
  // The current context's id; without one, a new context with the next id becomes current.
  static int32_t currentId() noexcept;
  static int32_t nextId() noexcept;
  // Releases the current context's code memory (when it has some) and forgets the context.
  static void release() noexcept;
  // Boot: no context, ids from 1.
  static void reset() noexcept;

  using RootVisitor = void (*)(uint32_t* slot, void* context);
  static void visitRoots(RootVisitor visit, void* context) noexcept;
};

// The run-time class table of one image, over its class lookup table: the key of the entry at
// position p (from 1) of group g is (g << shift) | p, the image index and the ROM bit 1 << P
// being ignored. A group holds at most positionMask entries; a full one may have sent classes
// of its hash on to the following groups.
class ImageClassTable {
 public:
  explicit ImageClassTable(uint32_t lookupTable) noexcept;

  // The class of the triple, searched from the group of hash; with seesAll false a class that
  // application code may not see (java/lang/Class.isSystemOrPublic) gives 0.
  uint32_t find(uint32_t hash, uint16_t packageId, uint16_t classNameId, uint16_t dimensions,
                bool seesAll) const noexcept;
  // Stores every class, group by group, from start on; answers the table's entry count.
  uint32_t collect(std::vector<uint32_t>& out, uint32_t start) const noexcept;
  // The class of a key, or 0.
  uint32_t classOfKey(uint32_t key) const noexcept;
  // (package id | class-name id << 16, dimensions) of a key's entry; nothing for an unknown key.
  std::optional<std::pair<uint32_t, uint32_t>> entryIds(uint32_t key) const noexcept;
  // The name cache, one slot per entry.
  const std::string* cachedName(uint32_t key) const noexcept;
  void storeName(uint32_t key, std::string name) noexcept;

  uint32_t entryCount() const noexcept { return entryCount_; }
  uint32_t shift() const noexcept { return shift_; }
  uint32_t groupMask() const noexcept { return groupMask_; }
  uint32_t positionMask() const noexcept { return positionMask_; }

 private:
  uint32_t groupTable(uint32_t group) const noexcept;
  uint32_t groupCount(uint32_t group) const noexcept;
  uint32_t entryAddress(uint32_t key) const noexcept;

  uint32_t data_;
  uint32_t shift_;
  uint32_t groupMask_;
  uint32_t positionMask_;
  uint32_t entryCount_;
  std::vector<std::vector<std::optional<std::string>>> names_;
};

// Natives of zarn.nopkg.ClassRuntime and the kernel's throw class: entry stubs (they allocate
// or throw; only their addresses are taken) over their bodies.
extern "C" {
void ClassRuntime_methodNameAt() noexcept;
void ClassRuntime_methodContaining() noexcept;
void Throw_backtraceEntry() noexcept;
uint32_t ClassRuntime_methodNameAtBody(int32_t codeAddress) noexcept;
uint32_t ClassRuntime_methodContainingBody(int32_t codeAddress) noexcept;
int32_t Throw_backtraceEntryBody(uint32_t throwable, int32_t index) noexcept;
}
