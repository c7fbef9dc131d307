/*
 * Finds classes by slash name through the boot-time registry and answers member questions about a
 * class record, reading either the image member table of a ROM-like record or the linked method
 * and field descriptor lists of a class defined at run time. Table hits come back as locations and
 * are wrapped in fresh heap descriptors only when a caller wants an object. Code addresses map
 * back to methods through each method's code span, or through range pairs for split code, taken
 * from the member table's tail or from the compiler's pair list kept here. The file also walks
 * throwable backtrace chunks, tracks the current code context and the earlier ones whose memory
 * must outlive it, and reads image class lookup tables with a per-group name cache.
 */
#include "kernel/class_runtime.h"

#include <span>
#include <vector>

#include "kernel/class_registry.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/kernel.h"
#include "kernel/native_call.h"
#include "romimage/layout/class_key.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/image_memory.h"
#include "romimage/layout/object_header.h"
#include "romimage/tables/class_lookup_table.h"

using zarn::romimage::ClassFlag;
using zarn::romimage::ClassRecord;
using zarn::romimage::FieldEntry;
using zarn::romimage::load16;
using zarn::romimage::load32;
using zarn::romimage::MethodEntry;

// Releases the code memory a context owned; the weak empty definition near the end of this file is
// used when no other definition is linked.
extern "C" void CodeMemory_releaseAll(uint32_t codeMemory) noexcept;

namespace {

// Field type keys under this floor are primitive type codes, so forEachReferenceField skips them
// as non-references.
constexpr uint32_t kReferenceTypeKeyFloor = 16;  // primitive type codes lie below, class keys above
// Byte offsets: a throwable's backtrace word points to the first chunk, and each chunk holds four
// entries from offset 16 and the next chunk at offset 12.
constexpr uint32_t kBacktraceField = 12;         // java/lang/Throwable.backtrace
constexpr uint32_t kChunkNext = 12;              // BacktraceChunk.next
constexpr uint32_t kChunkEntries = 16;           // BacktraceChunk.entry0 .. entry3
constexpr uint32_t kChunkEntryCount = 4;
constexpr char kMethodDescriptorClass[] = "MethodDescriptor";
constexpr char kFieldDescriptorClass[] = "FieldDescriptor";
constexpr char kUnnamedClass[] = "UnnamedSystemClass";

// Treats a 32-bit managed address as a host address, giving writable access to the words that the
// descriptor wrappers fill.
uint32_t& word(uint32_t address) { return *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(address)); }
uint16_t& half(uint32_t address) { return *reinterpret_cast<uint16_t*>(static_cast<uintptr_t>(address)); }

const ClassRecord& record(uint32_t address) { return *zarn::romimage::pointerTo<ClassRecord>(address); }

// Spans over a record's member-table entries; callers check hasMemberTable first, except code
// paths that already hold a table entry.
std::span<const MethodEntry> methodsOf(uint32_t c) {
  return {zarn::romimage::methodEntries(&record(c)), record(c).methodCount};
}
std::span<const FieldEntry> fieldsOf(uint32_t c) {
  return {zarn::romimage::fieldEntries(&record(c)), record(c).fieldCount};
}

// The superclass whose members a class inherits: none for arrays (their superclass word holds
// the component) and primitive types.
uint32_t memberSuperclass(uint32_t c) {
  if ((record(c).flags & (ClassFlag::kArray | ClassFlag::kPrimitive)) != 0) return 0;
  return record(c).superclass;
}

// The depth half read as signed; forEachReferenceField stops climbing at the first class whose
// depth is not positive.
int32_t depthOf(uint32_t c) { return static_cast<int16_t>(record(c).depth); }

uint32_t methodList(uint32_t c) { return word(c + RuntimeClassWords::kMethodList); }
uint32_t fieldList(uint32_t c) { return word(c + RuntimeClassWords::kFieldList); }

uint32_t methodNext(uint32_t m) { return word(m + MethodDescriptorWords::kNext); }
uint32_t fieldNext(uint32_t f) { return word(f + FieldDescriptorWords::kNext); }

// The two type codes this treats as long and double, whose constants take two words in a field
// descriptor.
bool isLongOrDouble(uint32_t typeKey) { return typeKey == 7 || typeKey == 11; }

// The split code's pairs of a method, read from the table that holds them.
int32_t offsetInRanges(uint32_t pairs, uint32_t pairCount, uint32_t firstPair, uint32_t address) {
  // Sums the lengths of the ranges passed so far, so the offset counts the method's code as one
  // run; a start of 0 ends the method's list. Example: pairs (100,120),(200,260) and address 210
  // give 20 + 10 = 30; an address past every range gives -1.
  int32_t before = 0;
  for (uint32_t pair = firstPair; pair < pairCount; ++pair) {
    const uint32_t start = load32(pairs + 8 * pair);
    const uint32_t end = load32(pairs + 8 * pair + 4);
    if (start == 0) return -1;
    if (address >= start && address < end) return before + static_cast<int32_t>(address - start);
    before += static_cast<int32_t>(end - start);
  }
  return -1;
}

int32_t offsetInCode(uint32_t code, uint32_t size, uint32_t address) {
  // Subtracting before comparing keeps code + size from overflowing; an address outside [code,
  // code + size) or a method without code gives -1.
  if (code == 0 || address < code || address - code >= size) return -1;
  return static_cast<int32_t>(address - code);
}

// A pair index of the ROM table never runs past the table, which ends at the first pair of
// the last list's end; the bound only keeps a broken table from being read without end.
constexpr uint32_t kUnboundedPairs = 0x10000;

// Flat start/end list, pair i at positions 2i and 2i+1; a split-code descriptor keeps its first
// pair index in its code-size half.
std::vector<uint32_t> compilerRanges;  // pairs (start, end)

// A new descriptor of the class, or 0 when the class is unknown or too small for the words
// written here, or the heap has no room (its exception pending).
uint32_t newDescriptor(uint32_t descriptorClass, uint32_t minimumSize) {
  // Checks the instance size so the words written below lie inside the new object.
  if (descriptorClass == 0 || record(descriptorClass).instanceSize < minimumSize) return 0;
  return Heap::newObject(descriptorClass);
}

uint32_t wrapMethod(uint32_t descriptorClass, uint32_t classRecord, const MethodEntry& e) {
  // Copies the table entry into a new heap descriptor tied to its declaring class; a 0 from
  // newDescriptor is passed through.
  const uint32_t m = newDescriptor(descriptorClass, MethodDescriptorWords::kMinimumSize);
  if (m == 0) return 0;
  word(m + MethodDescriptorWords::kDeclaringClass) = classRecord;
  word(m + MethodDescriptorWords::kFlags) = e.flags;
  half(m + MethodDescriptorWords::kName) = e.nameId;
  half(m + MethodDescriptorWords::kSignature) = e.signatureId;
  word(m + MethodDescriptorWords::kCode) = e.code;
  half(m + MethodDescriptorWords::kSlot) = e.vtableSlot;
  half(m + MethodDescriptorWords::kCodeSize) = e.codeSize;
  return m;
}

uint32_t wrapField(uint32_t descriptorClass, uint32_t classRecord, const FieldEntry& e) {
  const uint32_t f = newDescriptor(descriptorClass, FieldDescriptorWords::kMinimumSize);
  if (f == 0) return 0;
  word(f + FieldDescriptorWords::kDeclaringClass) = classRecord;
  word(f + FieldDescriptorWords::kFlags) = e.flags;
  half(f + FieldDescriptorWords::kName) = e.nameId;
  word(f + FieldDescriptorWords::kType) = e.typeKey;
  // A plain field keeps its offset (or static address) in the value; a constant keeps the value
  // itself, long and double with the high word first.
  if ((e.flags & kFieldConstant) == 0) {
    word(f + FieldDescriptorWords::kOffset) = e.value;
  } else if (isLongOrDouble(e.typeKey)) {
    word(f + FieldDescriptorWords::kConstant) = e.highValue;
    word(f + FieldDescriptorWords::kConstant + 4) = e.value;
  } else {
    word(f + FieldDescriptorWords::kConstant) = e.value;
  }
  return f;
}

// A location inside the member table; descriptor stays 0 until descriptorOf wraps the entry.
MethodLocation inTable(uint32_t c, const MethodEntry& e) { return {c, zarn::romimage::addressOf(&e), 0}; }

// The dotted name of a class as java/lang/Class.getName gives it.
std::string classNameOf(uint32_t c) {
  // A record without a key has no name to look up.
  const uint32_t key = record(c).classKey;
  if (key == 0) return kUnnamedClass;
  return ClassRegistry::registryOf(c).nameOfKey(key);
}

struct CodeContextState {
  bool current = false;
  int32_t id = 0;
  // Both words are visited as collector roots by visitRoots, so the compactor may update them.
  uint32_t image = 0;       // references: roots
  uint32_t codeMemory = 0;
  // Ids start at 1 and keep counting across release, so no id is handed out twice in a run.
  int32_t nextId = 1;
  // The contexts that were current before, while the task lasts: their classes stay
  // registered and may still run, so their static areas and code memory stay as well.
  std::vector<std::pair<uint32_t, uint32_t>> earlier;  // image, code memory
};
CodeContextState codeContext;

}  // namespace

namespace {

// The descriptor of a located member; a member-table entry is wrapped in a descriptor of the
// image's own MethodDescriptor or FieldDescriptor class.
uint32_t systemDescriptorOf(const MethodLocation& at) {
  // A descriptor-list hit is returned as it is, a miss (both 0) gives 0, and each table hit gets a
  // newly allocated descriptor per call.
  if (at.entry == 0) return at.descriptor;
  return ClassRuntime::descriptorOf(at, ClassRuntime::systemClass(kMethodDescriptorClass));
}

uint32_t systemDescriptorOf(const FieldLocation& at) {
  if (at.entry == 0) return at.descriptor;
  return ClassRuntime::descriptorOf(at, ClassRuntime::systemClass(kFieldDescriptorClass));
}

}  // namespace

// --- Classes by name ---

uint32_t ClassRuntime::systemClass(std::string_view slashName) noexcept {
  // Not the global registry: once a compile session committed, that is the session's, which
  // sees only exported image classes.
  ClassRegistry& registry = ClassRegistry::system();
  // Lookups never intern a name: an unknown name yields key 0 and so class 0.
  const uint32_t key = registry.keyOfName(slashName, false);
  return key == 0 ? 0 : registry.findClass(key);
}

uint32_t ClassRuntime::systemStaticAddress(std::string_view className, std::string_view fieldName,
                                           std::string_view fieldClass) noexcept {
  const uint32_t c = systemClass(className);
  if (c == 0) return 0;
  // Unknown field names are not added to the field-name table; kNoName then ends the search below.
  const uint16_t name = fieldNameTable().lookup(fieldName, false);
  uint32_t typeKey = 0;
  // A one-character field class is a primitive descriptor letter matched to its type code;
  // anything longer is a slash-form class name.
  if (fieldClass.size() == 1) {
    for (const auto& p : zarn::romimage::kPrimitiveTypes) {
      if (p.descriptor == fieldClass[0]) typeKey = p.typeCode;
    }
  } else {
    typeKey = ClassRegistry::system().keyOfName(fieldClass, false);
  }
  if (name == SymbolTable::kNoName || typeKey == 0) return 0;
  // Only static fields match; -1 for no match becomes 0, so 0 means not found.
  const int32_t address = findFieldAddress(c, name, typeKey, kFieldStatic);
  return address == -1 ? 0 : static_cast<uint32_t>(address);
}

// --- Members ---

bool ClassRuntime::hasMemberTable(uint32_t classRecord) noexcept {
  // Records carrying the ROM object flags have an image member table; any other record keeps its
  // members in descriptor lists.
  return (record(classRecord).object.headerWord & zarn::romimage::kRomObjectFlags) ==
         zarn::romimage::kRomObjectFlags;
}

// Searches this class only; inherited methods are not found here.
MethodLocation ClassRuntime::locateOwnMethod(uint32_t c, uint16_t nameId, uint16_t signatureId) noexcept {
  if (!hasMemberTable(c)) {
    for (uint32_t m = methodList(c); m != 0; m = methodNext(m)) {
      if (load16(m + MethodDescriptorWords::kName) == nameId &&
          load16(m + MethodDescriptorWords::kSignature) == signatureId) {
        return {c, 0, m};
      }
    }
    return {};
  }
  for (const MethodEntry& e : methodsOf(c)) {
    if (e.nameId == nameId && e.signatureId == signatureId) return inTable(c, e);
  }
  return {};
}

uint32_t ClassRuntime::findMethod(uint32_t c, uint16_t nameId, uint16_t signatureId) noexcept {
  return systemDescriptorOf(ClassRuntime::locateOwnMethod(c, nameId, signatureId));
}

uint32_t ClassRuntime::methodCode(uint32_t c, uint16_t nameId, uint16_t signatureId) noexcept {
  // Only member-table classes answer; a class defined at run time always gives 0.
  if (!hasMemberTable(c)) return 0;
  for (const MethodEntry& e : methodsOf(c)) {
    if (e.nameId == nameId && e.signatureId == signatureId) return e.code;
  }
  return 0;
}

MethodLocation ClassRuntime::locateMethodBySlot(uint32_t c, int32_t slot) noexcept {
  // No method has a negative slot; -1 marks the methods no vtable reaches.
  if (slot < 0) return {};
  // Climbs superclasses from the class itself, so an overriding method in a subclass is found
  // before the one it overrides.
  for (; c != 0; c = memberSuperclass(c)) {
    if (!hasMemberTable(c)) {
      for (uint32_t m = methodList(c); m != 0; m = methodNext(m)) {
        // The slot half is read as signed, so 0xffff becomes -1 and never equals a non-negative
        // slot.
        if (static_cast<int16_t>(load16(m + MethodDescriptorWords::kSlot)) == slot) return {c, 0, m};
      }
      continue;
    }
    for (const MethodEntry& e : methodsOf(c)) {
      if (static_cast<int16_t>(e.vtableSlot) == slot) return inTable(c, e);
    }
  }
  return {};
}

uint32_t ClassRuntime::findMethodBySlot(uint32_t c, int32_t slot) noexcept {
  return systemDescriptorOf(ClassRuntime::locateMethodBySlot(c, slot));
}

FieldLocation ClassRuntime::locateOwnField(uint32_t c, uint16_t nameId, uint32_t typeKey) noexcept {
  if (!hasMemberTable(c)) {
    // In descriptor lists a zero name or type never matches.
    if (nameId == 0 || typeKey == 0) return {};
    for (uint32_t f = fieldList(c); f != 0; f = fieldNext(f)) {
      if (load16(f + FieldDescriptorWords::kName) == nameId && load32(f + FieldDescriptorWords::kType) == typeKey) {
        return {c, 0, f};
      }
    }
    return {};
  }
  for (const FieldEntry& e : fieldsOf(c)) {
    if (e.nameId == nameId && e.typeKey == typeKey) return {c, zarn::romimage::addressOf(&e), 0};
  }
  return {};
}

uint32_t ClassRuntime::findField(uint32_t c, uint16_t nameId, uint32_t typeKey) noexcept {
  return systemDescriptorOf(ClassRuntime::locateOwnField(c, nameId, typeKey));
}

uint32_t ClassRuntime::descriptorOf(const MethodLocation& at, uint32_t descriptorClass) noexcept {
  if (at.descriptor != 0 || at.entry == 0) return at.descriptor;
  return wrapMethod(descriptorClass, at.declaringClass, *zarn::romimage::pointerTo<MethodEntry>(at.entry));
}

uint32_t ClassRuntime::descriptorOf(const FieldLocation& at, uint32_t descriptorClass) noexcept {
  if (at.descriptor != 0 || at.entry == 0) return at.descriptor;
  return wrapField(descriptorClass, at.declaringClass, *zarn::romimage::pointerTo<FieldEntry>(at.entry));
}

// Reads the member table only; staticBit is kFieldStatic to ask for statics, 0 for instance
// fields.
int32_t ClassRuntime::findFieldAddress(uint32_t c, uint16_t nameId, uint32_t typeKey,
                                       uint32_t staticBit) noexcept {
  for (const FieldEntry& e : fieldsOf(c)) {
    if (e.nameId != nameId || e.typeKey != typeKey || (e.flags & kFieldStatic) != staticBit) continue;
    // A constant lives in the table entry itself, so its address is that of the entry's value
    // word; otherwise the value is the field's offset or static address.
    if ((e.flags & kFieldConstant) != 0) return static_cast<int32_t>(zarn::romimage::addressOf(&e.value));
    return static_cast<int32_t>(e.value);
  }
  return -1;
}

int32_t ClassRuntime::fieldTypeAt(uint32_t c, uint32_t offset) noexcept {
  // Finds the first non-static field at the offset, walking up the superclass chain;
  // descriptor-list classes also skip constants; -1 when no class has one.
  for (; c != 0; c = memberSuperclass(c)) {
    if (!hasMemberTable(c)) {
      for (uint32_t f = fieldList(c); f != 0; f = fieldNext(f)) {
        const uint32_t flags = load32(f + FieldDescriptorWords::kFlags);
        if ((flags & (kFieldStatic | kFieldConstant)) == 0 && load32(f + FieldDescriptorWords::kOffset) == offset) {
          return static_cast<int32_t>(load32(f + FieldDescriptorWords::kType));
        }
      }
      continue;
    }
    for (const FieldEntry& e : fieldsOf(c)) {
      if ((e.flags & kFieldStatic) == 0 && e.value == offset) return e.typeKey;
    }
  }
  return -1;
}

std::optional<int32_t> ClassRuntime::forEachReferenceField(uint32_t c, int32_t index,
                                                           ReferenceFieldVisitor visit,
                                                           void* context) noexcept {
  // Offsets above 0x7fff abort the walk with nullopt; a null visitor only counts. Each reported
  // field advances the index by 2: starting at 0 with two reference fields, the visitor sees 0
  // then 2 and the result is 4.
  auto report = [&](uint32_t offset) -> bool {
    if (offset > 0x7fff) return false;
    if (visit != nullptr) visit(context, index, offset);
    index += 2;
    return true;
  };
  // Subclass fields are reported before superclass fields; the climb stops at a class whose depth
  // is not positive.
  for (; c != 0 && depthOf(c) > 0; c = memberSuperclass(c)) {
    if (!hasMemberTable(c)) {
      for (uint32_t f = fieldList(c); f != 0; f = fieldNext(f)) {
        const uint32_t flags = load32(f + FieldDescriptorWords::kFlags);
        if ((flags & (kFieldStatic | kFieldConstant)) != 0) continue;
        if (load32(f + FieldDescriptorWords::kType) < kReferenceTypeKeyFloor) continue;
        if (!report(load32(f + FieldDescriptorWords::kOffset))) return std::nullopt;
      }
      continue;
    }
    for (const FieldEntry& e : fieldsOf(c)) {
      if ((e.flags & (kFieldStatic | kFieldConstant)) != 0 || e.typeKey < kReferenceTypeKeyFloor) continue;
      if (!report(e.value)) return std::nullopt;
    }
  }
  return index;
}

// --- Code addresses ---

int32_t ClassRuntime::entryOffsetOf(uint32_t c, uint32_t methodEntry, uint32_t address) noexcept {
  // Unsplit code is a single block; split code keeps its first pair index in the code-size half.
  const MethodEntry& e = *zarn::romimage::pointerTo<MethodEntry>(methodEntry);
  if ((e.flags & kMethodSplitCode) == 0) return offsetInCode(e.code, e.codeSize, address);
  // An image class's range pairs follow its member table.
  return offsetInRanges(zarn::romimage::memberTableEnd(&record(c)), kUnboundedPairs, e.codeSize, address);
}

int32_t ClassRuntime::descriptorOffsetOf(uint32_t m, uint32_t address) noexcept {
  const uint32_t flags = load32(m + MethodDescriptorWords::kFlags);
  const uint32_t code = load32(m + MethodDescriptorWords::kCode);
  const uint32_t sizeOrPair = load16(m + MethodDescriptorWords::kCodeSize);
  if ((flags & kMethodSplitCode) == 0) return offsetInCode(code, sizeOrPair, address);
  // With no compiler pairs recorded a split-code descriptor contains no address.
  if (compilerRanges.empty()) return -1;
  return offsetInRanges(zarn::romimage::addressOf(compilerRanges.data()),
                        static_cast<uint32_t>(compilerRanges.size() / 2), sizeOrPair, address);
}

MethodLocation ClassRuntime::locateMethod(uint32_t address) noexcept {
  // Linear search over every class the global registry lists; the first method whose code holds
  // the address wins.
  for (uint32_t c : ClassRegistry::global().allClasses()) {
    // Entries may be 0 in the listed classes, and are skipped.
    if (c == 0) continue;
    if (!hasMemberTable(c)) {
      for (uint32_t m = methodList(c); m != 0; m = methodNext(m)) {
        if (descriptorOffsetOf(m, address) >= 0) return {c, 0, m};
      }
      continue;
    }
    for (const MethodEntry& e : methodsOf(c)) {
      const uint32_t entry = zarn::romimage::addressOf(&e);
      if (entryOffsetOf(c, entry, address) >= 0) return {c, entry, 0};
    }
  }
  return {};
}

uint32_t ClassRuntime::methodContaining(uint32_t address) noexcept {
  return systemDescriptorOf(ClassRuntime::locateMethod(address));
}

std::optional<std::string> ClassRuntime::methodNameAt(uint32_t address) noexcept {
  const MethodLocation at = locateMethod(address);
  if (!at.found()) return std::nullopt;
  const uint16_t nameId = at.entry != 0 ? zarn::romimage::pointerTo<MethodEntry>(at.entry)->nameId
                                        : load16(at.descriptor + MethodDescriptorWords::kName);
  // The method name is appended straight after the dotted class name with no separator; an unknown
  // name id leaves only the class name.
  std::string text = classNameOf(at.declaringClass);
  if (std::optional<std::string> name = methodNameTable().nameOf(nameId)) text += *name;
  return text;
}

// --- Code ranges ---

int32_t ClassRuntime::addCodeRange(uint32_t start, uint32_t end) noexcept {
  // Answers the index of the pair just added, which a split-code method records as its first pair.
  const int32_t index = static_cast<int32_t>(compilerRanges.size() / 2);
  compilerRanges.push_back(start);
  compilerRanges.push_back(end);
  return index;
}

void ClassRuntime::clearCodeRanges() noexcept {
  compilerRanges.clear();
  // Also gives the memory back, not only the contents.
  compilerRanges.shrink_to_fit();
}

const std::vector<uint32_t>& ClassRuntime::codeRanges() noexcept { return compilerRanges; }

void ClassRuntime::moveCodeRanges(uint32_t m, std::vector<uint32_t>& target, uint32_t* used) noexcept {
  // Only split-code methods own pairs here; others are left as they are.
  if ((load32(m + MethodDescriptorWords::kFlags) & kMethodSplitCode) == 0) return;
  uint32_t n = *used;
  uint32_t pair = load16(m + MethodDescriptorWords::kCodeSize);
  // Repoints the method at its copy: with *used 4 the code-size half becomes pair 2 of target.
  half(m + MethodDescriptorWords::kCodeSize) = static_cast<uint16_t>(n / 2);
  // Copies pairs until and including the one whose start is 0, or until compilerRanges ends; *used
  // then points past the last copied word.
  for (; 2 * pair + 1 < compilerRanges.size(); ++pair) {
    const uint32_t start = compilerRanges[2 * pair];
    if (target.size() < n + 2) target.resize(n + 2);
    target[n++] = start;
    target[n++] = compilerRanges[2 * pair + 1];
    if (start == 0) break;
  }
  *used = n;
}

uint32_t ClassRuntime::backtraceEntry(uint32_t throwable, int32_t index) noexcept {
  // Example: index 9 skips 9 / 4 = 2 chunks and reads entry 9 % 4 = 1 at chunk offset 20; a
  // negative index or a chain that ends early gives 0.
  if (index < 0) return 0;
  uint32_t chunk = load32(throwable + kBacktraceField);
  for (int32_t skip = index / kChunkEntryCount; chunk != 0 && skip > 0; --skip) chunk = load32(chunk + kChunkNext);
  if (chunk == 0) return 0;
  return load32(chunk + kChunkEntries + 4 * static_cast<uint32_t>(index % kChunkEntryCount));
}

// --- Code contexts ---

void CodeContext::makeCurrent(int32_t id, uint32_t image, uint32_t codeMemory) noexcept {
  // A context without image or code memory has nothing to keep alive, so it is not remembered.
  if (codeContext.current && (codeContext.image != 0 || codeContext.codeMemory != 0)) {
    codeContext.earlier.emplace_back(codeContext.image, codeContext.codeMemory);
  }
  codeContext.current = true;
  codeContext.id = id;
  codeContext.image = image;
  codeContext.codeMemory = codeMemory;
}

int32_t CodeContext::currentId() noexcept {
  // Lazily opens an empty context with a fresh id on first use.
  if (!codeContext.current) makeCurrent(nextId(), 0, 0);
  return codeContext.id;
}

int32_t CodeContext::nextId() noexcept { return codeContext.nextId++; }

void CodeContext::release() noexcept {
  const uint32_t memory = codeContext.codeMemory;
  // State is taken and cleared before the release hooks run, with nextId carried over so later ids
  // stay unique.
  const std::vector<std::pair<uint32_t, uint32_t>> earlier = std::move(codeContext.earlier);
  const int32_t next = codeContext.nextId;
  codeContext = CodeContextState{};
  codeContext.nextId = next;
  // The newest first: each release hook forgets what its image installed.
  if (memory != 0) CodeMemory_releaseAll(memory);
  for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
    if (it->second != 0) CodeMemory_releaseAll(it->second);
  }
}

// Unlike release, this also restarts ids at 1 and releases no code memory.
void CodeContext::reset() noexcept { codeContext = CodeContextState{}; }

void CodeContext::visitRoots(RootVisitor visit, void* context) noexcept {
  // The image and code memory words of the current and every earlier context are handed over as
  // slots the compactor may rewrite.
  visit(&codeContext.image, context);
  visit(&codeContext.codeMemory, context);
  for (auto& [image, memory] : codeContext.earlier) {
    visit(&image, context);
    visit(&memory, context);
  }
}

// --- Image class tables ---

ImageClassTable::ImageClassTable(uint32_t lookupTable) noexcept : data_(lookupTable) {
  zarn::romimage::ClassLookupTableView view(lookupTable);
  shift_ = view.keyShift();
  // Using count - 1 as a mask requires the group count to be a power of two.
  groupMask_ = view.groupCount() - 1;
  positionMask_ = view.positionMask();
  entryCount_ = view.entryCount();
  // One name-cache row per group, sized lazily by storeName.
  names_.resize(view.groupCount());
}

uint32_t ImageClassTable::groupTable(uint32_t group) const noexcept {
  // A group word of 0 means the group has no table; a group table starts with its entry count,
  // then the entries.
  return load32(data_ + zarn::romimage::kClassLookupGroupsOffset + 4 * group);
}

uint32_t ImageClassTable::groupCount(uint32_t group) const noexcept {
  const uint32_t table = groupTable(group);
  return table == 0 ? 0 : load32(table);
}

uint32_t ImageClassTable::find(uint32_t hash, uint16_t packageId, uint16_t classNameId,
                               uint16_t dimensions, bool seesAll) const noexcept {
  // Probes from the hash's group onward, wrapping around, and stops after one full circle.
  const uint32_t first = hash & groupMask_;
  uint32_t group = first;
  do {
    const uint32_t table = groupTable(group);
    if (table == 0) return 0;
    const uint32_t count = load32(table);
    for (uint32_t i = 0; i < count; ++i) {
      const auto* e = zarn::romimage::pointerTo<zarn::romimage::ClassLookupEntry>(
          table + 4 + sizeof(zarn::romimage::ClassLookupEntry) * i);
      if (e->packageId != packageId || e->classNameId != classNameId || e->dimensions != dimensions) continue;
      // A registry that does not see all returns 0 for a class, or array of a class, neither
      // exported nor defined at run time; the array chain is followed through its superclass word
      // to the innermost component.
      if (!seesAll && e->classRecord != 0) {
        // java/lang/Class.isSystemOrPublic: arrays by their innermost component.
        uint32_t c = e->classRecord;
        while ((record(c).flags & ClassFlag::kArray) != 0 && record(c).superclass != 0) c = record(c).superclass;
        if ((record(c).flags & (ClassFlag::kDefinedAtRunTime | ClassFlag::kExported)) == 0) return 0;
      }
      return e->classRecord;
    }
    // Only a full group may have sent classes of this hash on to the following groups.
    if (count != positionMask_) return 0;
    group = (group + 1) & groupMask_;
  } while (group != first);
  return 0;
}

uint32_t ImageClassTable::collect(std::vector<uint32_t>& out, uint32_t start) const noexcept {
  // Writes each entry's class record (entry offset 8) from out[start] on, growing out as needed;
  // answers the table's entry count.
  for (uint32_t group = 0; group <= groupMask_; ++group) {
    const uint32_t table = groupTable(group);
    const uint32_t count = groupCount(group);
    for (uint32_t i = 0; i < count; ++i) {
      if (out.size() <= start) out.resize(start + 1);
      out[start++] = load32(table + 4 + sizeof(zarn::romimage::ClassLookupEntry) * i + 8);
    }
  }
  return entryCount_;
}

uint32_t ImageClassTable::entryAddress(uint32_t key) const noexcept {
  // The key packs group and 1-based position; for example with shift_ 8 and positionMask_ 0xff,
  // key 0x0305 is the fifth entry of group 3. Position 0 or past the group's count gives 0.
  const uint32_t group = (key >> shift_) & groupMask_;
  const uint32_t position = key & positionMask_;
  if (position == 0 || position > groupCount(group)) return 0;
  return groupTable(group) + 4 + sizeof(zarn::romimage::ClassLookupEntry) * (position - 1);
}

uint32_t ImageClassTable::classOfKey(uint32_t key) const noexcept {
  const uint32_t entry = entryAddress(key);
  return entry == 0 ? 0 : load32(entry + 8);
}

std::optional<std::pair<uint32_t, uint32_t>> ImageClassTable::entryIds(uint32_t key) const noexcept {
  const uint32_t entry = entryAddress(key);
  if (entry == 0) return std::nullopt;
  // Answers (class-name id << 16 | package id), the packed form of DecodedKey::ids, and the
  // dimensions half at entry offset 4.
  return std::pair<uint32_t, uint32_t>{load16(entry) | uint32_t{load16(entry + 2)} << 16, load16(entry + 4)};
}

const std::string* ImageClassTable::cachedName(uint32_t key) const noexcept {
  if (entryAddress(key) == 0) return nullptr;
  const auto& row = names_[(key >> shift_) & groupMask_];
  const uint32_t position = key & positionMask_;
  // Null when the group's row has not been sized yet or the position holds no name.
  if (position > row.size() || !row[position - 1]) return nullptr;
  return &*row[position - 1];
}

void ImageClassTable::storeName(uint32_t key, std::string name) noexcept {
  if (entryAddress(key) == 0) return;
  const uint32_t group = (key >> shift_) & groupMask_;
  auto& row = names_[group];
  // The row is sized to the group's count on the first name stored in it.
  if (row.empty()) row.resize(groupCount(group));
  row[(key & positionMask_) - 1] = std::move(name);
}

// --- Natives ---

extern "C" {

// Without the compiler's code memory linked, no context owns any.
[[gnu::weak]] void CodeMemory_releaseAll(uint32_t) noexcept {}

uint32_t ClassRuntime_methodNameAtBody(int32_t codeAddress) noexcept {
  const std::optional<std::string> text = ClassRuntime::methodNameAt(static_cast<uint32_t>(codeAddress));
  // 0 when no method holds the address; otherwise a new managed string of the class and method
  // name.
  if (!text) return 0;
  return Kernel::newString(*text);
}

uint32_t ClassRuntime_methodContainingBody(int32_t codeAddress) noexcept {
  return ClassRuntime::methodContaining(static_cast<uint32_t>(codeAddress));
}

int32_t Throw_backtraceEntryBody(uint32_t throwable, int32_t index) noexcept {
  // A null throwable raises NullPointerException and answers 0.
  if (throwable == 0) {
    Throw::raiseKind(Throw::kNullPointer);
    return 0;
  }
  return static_cast<int32_t>(ClassRuntime::backtraceEntry(throwable, index));
}

}  // extern "C"

// Binds each native name to its body function above.
ZARN_NATIVE_ENTRY(ClassRuntime_methodNameAt, ClassRuntime_methodNameAtBody, 0)
ZARN_NATIVE_ENTRY(ClassRuntime_methodContaining, ClassRuntime_methodContainingBody, 0)
ZARN_NATIVE_ENTRY(Throw_backtraceEntry, Throw_backtraceEntryBody, 0)
