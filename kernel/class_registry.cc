/*
 * Maps class names to 32-bit class keys and class keys to class records, for the classes listed in
 * the lookup tables of loaded images and for classes a registry defines at run time. All
 * registries share one set of globals under a single mutex: the per-image tables, the package and
 * class name symbol tables, the list of live registries and an epoch that changes whenever the
 * image tables change. ClassRegistry::boot must run first; it resets those globals, builds the ROM
 * image's table and finds the java/lang/Class record that run-time records are allocated as. After
 * that, parseName and keyOfBytes feed makeKey, which returns an image key when some image lists
 * the triple and otherwise a registry key from the registry's own 256 groups. findClass and
 * findOrDefineClass turn keys back into records, creating pinned records for registry keys on
 * demand, and writeImageTable packs a registry's defined classes into a lookup table for a
 * compiled image and gives them image keys.
 */
#include "kernel/class_registry.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "kernel/heap.h"
#include "kernel/object_layout.h"
#include "kernel/signature_coder.h"
#include "romimage/layout/class_key.h"
#include "romimage/layout/image_directory.h"
#include "romimage/layout/image_hash.h"
#include "romimage/layout/image_memory.h"
#include "romimage/tables/class_lookup_table.h"

using zarn::romimage::ClassFlag;
using zarn::romimage::ClassLookupEntry;
using zarn::romimage::ClassLookupTableView;
using zarn::romimage::ClassRecord;
using zarn::romimage::classTripleHash;
using zarn::romimage::isPrimitiveTypeCode;

namespace {

// A registry key keeps its group in bits 8-15 and a 1-based slot in the low byte (see
// registryEntry), so slot 0 means none and each group holds at most 255 keys.
constexpr uint32_t kRegistryGroups = 256;
constexpr uint32_t kGroupCapacity = 255;       // slots 1 to 255 of a registry key
constexpr uint32_t kMinImageSlots = 16;
constexpr uint32_t kMinTableBits = 5;
constexpr uint32_t kTablePositionBitsBase = 17;
constexpr char kUnnamedClass[] = "UnnamedSystemClass";
constexpr char kJavaLangPackage[] = "java/lang";
constexpr char kClassClassName[] = "Class";

// Descriptor characters of the primitive type codes 4 to 11.
constexpr char kPrimitiveDescriptors[] = "ZCFDBSIJ";

// Maps a descriptor byte to kFirstPrimitiveTypeCode plus its index in kPrimitiveDescriptors; 'I'
// sits at index 6. Any other byte gives 0, which parseName treats as a failure.
uint32_t typeCodeOfDescriptor(uint8_t c) {
  for (uint32_t i = 0; i < 8; ++i) {
    if (kPrimitiveDescriptors[i] == c) return zarn::romimage::kFirstPrimitiveTypeCode + i;
  }
  return 0;
}

ClassRecord& recordAt(uint32_t address) {
  return *reinterpret_cast<ClassRecord*>(static_cast<uintptr_t>(address));
}

// The registry's words live inside the record at kRegistryRecordWordsOffset; boot accepts
// java/lang/Class only when its instances are large enough to hold them.
RegistryRecordWords& registryWords(uint32_t record) {
  return *reinterpret_cast<RegistryRecordWords*>(static_cast<uintptr_t>(record + kRegistryRecordWordsOffset));
}

// java/lang/Class.isSystemOrPublic: visible to application code (arrays by their innermost
// element).
bool isSystemOrPublic(uint32_t record) {
  // An array record's superclass is its element record (defineRegistryClass sets it so), so this
  // walks down to the innermost element and stops at a record whose superclass is 0.
  while ((recordAt(record).flags & ClassFlag::kArray) != 0 && recordAt(record).superclass != 0) {
    record = recordAt(record).superclass;
  }
  return (recordAt(record).flags & (ClassFlag::kDefinedAtRunTime | ClassFlag::kExported)) != 0;
}

// The run-time class table of one image: its class lookup table and the names of its keys.
struct ImageTable {
  explicit ImageTable(uint32_t lookupTable) : view(lookupTable) {}

  // The record of a triple, or 0; hidden (not exported) classes only when seesAll.
  uint32_t find(uint32_t hash, uint32_t p, uint32_t c, uint32_t d, bool seesAll) const {
    // The ids are narrowed to 16 bits for the view; an entry whose record is 0 counts as absent.
    const ClassLookupEntry* entry = view.find(hash, static_cast<uint16_t>(p), static_cast<uint16_t>(c),
                                              static_cast<uint16_t>(d));
    if (entry == nullptr || entry->classRecord == 0) return 0;
    if (!seesAll && !isSystemOrPublic(entry->classRecord)) return 0;
    return entry->classRecord;
  }

  ClassLookupTableView view;
  // Cache of built names for this image's keys, filled by nameOfKey and guarded by the global
  // lock.
  std::unordered_map<uint32_t, std::string> names;
};

struct RegistryGlobals {
  // Guards the image tables, their name caches and the list of live registries.
  std::mutex lock;
  // Head of a singly linked list, threaded through nextLive_, of every registry constructed and
  // not yet destroyed.
  ClassRegistry* live = nullptr;
  SymbolTable classNames;
  SymbolTable packageNames;
  std::vector<std::unique_ptr<ImageTable>> images;
  // allClasses compares this against a registry's allClassesEpoch_; defineRegistryClass sets that
  // to 0, which this counter starts above.
  uint32_t imagesEpoch = 1;  // changes whenever the image tables change
  uint32_t imageDirectory = 0;
  uint32_t directoryCount = 0;
  // Indexes handed to images added at run time; they start after the directory's images.
  uint32_t nextImageIndex = 0;
  uint32_t classClass = 0;  // the record of java/lang/Class, whose instances the records are
  std::unique_ptr<ClassRegistry> global;
  std::vector<std::unique_ptr<ClassRegistry>> retired;
  // The registry made at boot: it sees every class of the image tables and stays alive (the
  // global one first, then among the retired) until the next boot.
  ClassRegistry* system = nullptr;
};

// Built on first use, so any static-time caller still finds the globals constructed.
RegistryGlobals& globals() {
  static RegistryGlobals g;
  return g;
}

ImageTable* imageTable(RegistryGlobals& g, uint32_t index) {
  return index < g.images.size() ? g.images[index].get() : nullptr;
}

// The first growth allocates at least 16 slots (n = 3 gives 16, n = 20 gives 21); later calls grow
// only to n + 1.
void ensureImageSlot(RegistryGlobals& g, uint32_t n) {
  if (g.images.empty()) {
    g.images.resize(n >= kMinImageSlots ? n + 1 : kMinImageSlots);
  } else if (g.images.size() <= n) {
    g.images.resize(n + 1);
  }
}

// The primitive type's record: the element of the one-dimensional array of it that an image
// table lists.
uint32_t primitiveRecord(RegistryGlobals& g, uint32_t code) {
  // Takes the global lock itself, so callers must not hold it; std::mutex is not recursive. The
  // lookup is the triple (0, code, 1), the one-dimensional array, whose superclass is the
  // primitive's record.
  std::lock_guard guard(g.lock);
  const uint32_t hash = classTripleHash(0, code);
  for (const auto& table : g.images) {
    if (table == nullptr) continue;
    const uint32_t array = table->find(hash, 0, code, 1, true);
    if (array != 0) return recordAt(array).superclass;
  }
  return 0;
}

}  // namespace

// --- Start and images ---

void ClassRegistry::boot(const RomNameTables& rom, uint32_t imageDirectory) noexcept {
  // Old registries are moved out under the lock and destroyed after it is released, because each
  // destructor takes the same lock to unlink itself.
  RegistryGlobals& g = globals();
  std::unique_ptr<ClassRegistry> oldGlobal;
  std::vector<std::unique_ptr<ClassRegistry>> oldRetired;
  {
    std::lock_guard guard(g.lock);
    oldGlobal = std::move(g.global);
    oldRetired = std::move(g.retired);
    g.images.clear();
    ++g.imagesEpoch;
    g.imageDirectory = imageDirectory;
    // The directory's first word is its image count; a directory address of 0 means no images.
    g.directoryCount = imageDirectory == 0 ? 0 : zarn::romimage::load32(imageDirectory);
    g.nextImageIndex = g.directoryCount;
    g.classClass = 0;
    g.system = nullptr;
  }
  oldGlobal.reset();
  oldRetired.clear();

  g.classNames.init(rom.classNames);
  g.packageNames.init(rom.packageNames);
  auto registry = std::make_unique<ClassRegistry>(true);
  {
    std::lock_guard guard(g.lock);
    g.system = registry.get();
    g.global = std::move(registry);
  }
  SymbolTable::createMemberTables(rom);
  // This builds a table only when the ROM image index lies below the directory's count and its
  // record names a lookup table.
  buildImageTable(zarn::romimage::kRomImageIndex);

  // Records defined at run time are instances of java/lang/Class, as the ROM's records are.
  const uint16_t p = g.packageNames.lookup(kJavaLangPackage, false);
  const uint16_t c = g.classNames.lookup(kClassClassName, false);
  if (p != SymbolTable::kNoName && c != SymbolTable::kNoName) {
    std::lock_guard guard(g.lock);
    const ImageTable* rom = imageTable(g, zarn::romimage::kRomImageIndex);
    const uint32_t record = rom == nullptr ? 0 : rom->find(classTripleHash(p, c), p, c, 0, true);
    // The registry's words must fit in the record.
    if (record != 0 && recordAt(record).instanceSize >= kRegistryRecordEnd) g.classClass = record;
  }
  SignatureCoder::initWellKnownKeys();
}

// Dereferences without a check, so it is valid only after boot.
ClassRegistry& ClassRegistry::global() noexcept { return *globals().global; }

ClassRegistry& ClassRegistry::system() noexcept {
  RegistryGlobals& g = globals();
  return g.system != nullptr ? *g.system : *g.global;
}

// The lock is taken before the null check. The displaced global goes to retired instead of being
// destroyed, so it stays on the live list and records naming it still resolve through at().
void ClassRegistry::installGlobal(std::unique_ptr<ClassRegistry> registry) noexcept {
  RegistryGlobals& g = globals();
  std::lock_guard guard(g.lock);
  if (registry == nullptr) return;
  if (g.global != nullptr) g.retired.push_back(std::move(g.global));
  g.global = std::move(registry);
}

SymbolTable& ClassRegistry::classNameTable() noexcept { return globals().classNames; }
SymbolTable& ClassRegistry::packageNameTable() noexcept { return globals().packageNames; }

// Returns the current index, then advances it; concurrent callers get distinct indexes.
uint32_t ClassRegistry::nextImageIndex() noexcept {
  RegistryGlobals& g = globals();
  std::lock_guard guard(g.lock);
  return g.nextImageIndex++;
}

// Replaces any table already at this index and bumps the epoch so every registry rebuilds its
// allClasses list.
void ClassRegistry::addImage(uint32_t index, uint32_t lookupTable, uint32_t packageNameTable,
                             uint32_t classNameTable) noexcept {
  RegistryGlobals& g = globals();
  std::lock_guard guard(g.lock);
  ensureImageSlot(g, index);
  g.packageNames.attachSecondary(packageNameTable);
  g.classNames.attachSecondary(classNameTable);
  g.images[index] = std::make_unique<ImageTable>(lookupTable);
  ++g.imagesEpoch;
}

// The name tables are always detached, but a table is dropped only for indexes at or above the
// directory count, so directory images keep theirs.
void ClassRegistry::removeImage(uint32_t index, uint32_t packageNameTable, uint32_t classNameTable) noexcept {
  RegistryGlobals& g = globals();
  std::lock_guard guard(g.lock);
  g.packageNames.detachSecondary(packageNameTable);
  g.classNames.detachSecondary(classNameTable);
  if (index >= g.directoryCount && index < g.images.size() && g.images[index] != nullptr) {
    g.images[index].reset();
    ++g.imagesEpoch;
  }
}

void ClassRegistry::buildImageTable(uint32_t index) noexcept {
  RegistryGlobals& g = globals();
  std::lock_guard guard(g.lock);
  // Directory images only, and never twice; a directory record with no lookup table leaves the
  // slot empty.
  if (index >= g.directoryCount || imageTable(g, index) != nullptr) return;
  const uint32_t lookupTable = zarn::romimage::imageDirectoryRecord(g.imageDirectory, index)->classLookupTable;
  if (lookupTable == 0) return;
  ensureImageSlot(g, index);
  g.images[index] = std::make_unique<ImageTable>(lookupTable);
  ++g.imagesEpoch;
}

// Drops the run-time names and rewinds the run-time image numbering; image tables and registries
// are left as they are.
void ClassRegistry::reset() noexcept {
  RegistryGlobals& g = globals();
  g.classNames.clearRuntimePart();
  g.packageNames.clearRuntimePart();
  std::lock_guard guard(g.lock);
  g.nextImageIndex = g.directoryCount;
}

// Each record slot is passed by address so the visitor can update it, both in classes_ and in the
// allClasses_ cache.
void ClassRegistry::visitRoots(RootVisitor visit, void* context) noexcept {
  RegistryGlobals& g = globals();
  std::lock_guard guard(g.lock);
  for (ClassRegistry* r = g.live; r != nullptr; r = r->nextLive_) {
    for (uint32_t& record : r->classes_) visit(&record, context);
    for (uint32_t& record : r->allClasses_) visit(&record, context);
  }
}

// --- A registry ---

ClassRegistry::ClassRegistry(bool seesAll) noexcept
    : face_{{0, zarn::romimage::kRomObjectFlags, 0}, this}, seesAll_(seesAll ? 1 : 0) {
  // face_ is an object header with ROM object flags followed by this; its address is what
  // address() returns and what defined records store as their registry.
  RegistryGlobals& g = globals();
  std::lock_guard guard(g.lock);
  nextLive_ = g.live;
  g.live = this;
}

ClassRegistry::~ClassRegistry() {
  RegistryGlobals& g = globals();
  std::lock_guard guard(g.lock);
  // Walks the links by pointer-to-pointer so unlinking the head and an inner node take the same
  // path.
  for (ClassRegistry** link = &g.live; *link != nullptr; link = &(*link)->nextLive_) {
    if (*link == this) {
      *link = nextLive_;
      break;
    }
  }
}

uint32_t ClassRegistry::address() const noexcept { return zarn::romimage::addressOf(&face_); }

// A linear search of the live list; an address of a destroyed registry gives nullptr.
ClassRegistry* ClassRegistry::at(uint32_t address) noexcept {
  RegistryGlobals& g = globals();
  std::lock_guard guard(g.lock);
  for (ClassRegistry* r = g.live; r != nullptr; r = r->nextLive_) {
    if (r->address() == address) return r;
  }
  return nullptr;
}

// Only records defined at run time carry a registry address; any other record, or one whose
// registry is gone, resolves to the global registry.
ClassRegistry& ClassRegistry::registryOf(uint32_t record) noexcept {
  if (record != 0 && (recordAt(record).flags & ClassFlag::kDefinedAtRunTime) != 0) {
    if (ClassRegistry* defining = at(registryWords(record).registry)) return *defining;
  }
  return global();
}

std::string ClassRegistry::classNameOf(uint32_t record) noexcept {
  const uint32_t key = recordAt(record).classKey;
  if (key == 0) return kUnnamedClass;
  return registryOf(record).nameOfKey(key);
}

// --- Names to keys ---

uint32_t ClassRegistry::keyOfName(std::string_view name, bool create) noexcept {
  return parseName(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size()), create);
}

uint32_t ClassRegistry::keyOfCBytes(const uint8_t* bytes, uint32_t length, bool create) noexcept {
  return parseName(bytes, length, create);
}

// Examples: "[[I" gives dims 2 and returns makeKey(0, code of 'I', 2); "[Ljava/lang/String;" gives
// package "java/lang" and class "String" with dims 1; "java/lang/Object" gives dims 0. Only the
// last slash splits, so inner slashes stay in the package name.
uint32_t ClassRegistry::parseName(const uint8_t* name, uint32_t length, bool create) noexcept {
  uint32_t dims = 0;
  while (dims < length && name[dims] == '[') ++dims;
  // dims == length rejects both an empty name and a name of only '[' characters.
  if (dims == length || dims > kMaxDimensions) return 0;

  uint32_t begin = 0;
  uint32_t end = length;
  if (dims > 0) {
    const uint8_t kind = name[dims];
    if (kind == 'L') {
      // The class name runs up to the closing ';'.
      if (name[length - 1] != ';') return 0;
      begin = dims + 1;
      end = length - 1;
    } else {
      const uint32_t code = typeCodeOfDescriptor(kind);
      if (code == 0 || dims + 1 != length) return 0;
      return makeKey(0, code, dims);
    }
  }
  // Catches "[L;", whose name between 'L' and ';' is empty.
  if (begin >= end) return 0;

  uint32_t lastSlash = end;
  for (uint32_t i = begin; i < end; ++i) {
    if (name[i] == '/') lastSlash = i;
  }
  RegistryGlobals& g = globals();
  uint16_t packageId = 0;
  uint32_t classStart = begin;
  if (lastSlash != end) {
    // Both sides of the last slash must be names.
    if (lastSlash == begin || lastSlash + 1 == end) return 0;
    packageId = g.packageNames.lookup(name + begin, lastSlash - begin, create);
    if (packageId == SymbolTable::kNoName) return 0;
    classStart = lastSlash + 1;
  }
  const uint16_t classNameId = g.classNames.lookup(name + classStart, end - classStart, create);
  if (classNameId == SymbolTable::kNoName) return 0;
  return makeKey(packageId, classNameId, dims);
}

// The caller has already found the bounds, the last slash and the dimension count; a lastSlash at
// or before start means no package. Names are always created.
uint32_t ClassRegistry::keyOfBytes(const uint8_t* bytes, uint32_t start, uint32_t end, uint32_t lastSlash,
                                   uint32_t dims) noexcept {
  if (end <= start) return 0;
  RegistryGlobals& g = globals();
  uint16_t packageId = 0;
  uint32_t classStart = start;
  if (lastSlash > start) {
    if (lastSlash + 1 >= end) return 0;
    packageId = g.packageNames.lookup(bytes + start, lastSlash - start, true);
    if (packageId == SymbolTable::kNoName) return 0;
    classStart = lastSlash + 1;
  }
  const uint16_t classNameId = g.classNames.lookup(bytes + classStart, end - classStart, true);
  if (classNameId == SymbolTable::kNoName) return 0;
  return makeKey(packageId, classNameId, dims);
}

// Primitive types at dimension 0 use the type code itself as key. Otherwise the image tables are
// searched in index order and the first match's key wins, with hidden classes seen only by a
// registry that sees all.
uint32_t ClassRegistry::makeKey(uint32_t packageId, uint32_t classNameId, uint32_t dims) noexcept {
  if (dims > kMaxDimensions) return 0;
  if (dims == 0 && packageId == 0 && isPrimitiveTypeCode(classNameId)) return classNameId;
  const uint32_t hash = classTripleHash(packageId, classNameId);
  {
    RegistryGlobals& g = globals();
    std::lock_guard guard(g.lock);
    for (const auto& table : g.images) {
      if (table == nullptr) continue;
      const uint32_t record = table->find(hash, packageId, classNameId, dims, seesAll());
      if (record != 0) return recordAt(record).classKey;
    }
  }

  // A registry key: the triple's group, or the next one with room when it is full.
  const uint32_t first = hash & (kRegistryGroups - 1);
  uint32_t group = first;
  do {
    std::vector<KeyEntry>& entries = keyTables_[group];
    for (uint32_t i = 0; i < entries.size(); ++i) {
      const KeyEntry& e = entries[i];
      if (e.packageId == packageId && e.classNameId == classNameId && e.dimensions == dims) {
        return zarn::romimage::registryClassKey(group, i + 1);
      }
    }
    if (entries.size() < kGroupCapacity) {
      entries.push_back({packageId, classNameId, dims, 0});
      ++keyCount_;
      return zarn::romimage::registryClassKey(group, static_cast<uint32_t>(entries.size()));
    }
    group = (group + 1) & (kRegistryGroups - 1);
  } while (group != first);
  return 0;
}

// Adds one dimension; makeKey returns 0 past kMaxDimensions, as does an unknown key here.
uint32_t ClassRegistry::arrayKeyOf(uint32_t key) noexcept {
  const DecodedKey t = decodeKey(key);
  if (!t.known) return 0;
  return makeKey(t.packageId, t.classNameId, t.dimensions + 1u);
}

// --- Keys to classes ---

const ClassRegistry::KeyEntry* ClassRegistry::registryEntry(uint32_t key) const noexcept {
  if (!isRegistryKey(key)) return nullptr;
  const std::vector<KeyEntry>& entries = keyTables_[(key >> 8) & 0xff];
  const uint32_t slot = key & 0xff;
  if (slot == 0 || slot > entries.size()) return nullptr;
  return &entries[slot - 1];
}

ClassRegistry::KeyEntry* ClassRegistry::registryEntry(uint32_t key) noexcept {
  return const_cast<KeyEntry*>(std::as_const(*this).registryEntry(key));
}

// classIndex is 1-based into classes_, 0 meaning not yet defined; unlike findClass this never
// creates an array class.
uint32_t ClassRegistry::registryClassOf(uint32_t key) noexcept {
  const KeyEntry* entry = registryEntry(key);
  return entry == nullptr || entry->classIndex == 0 ? 0 : classes_[entry->classIndex - 1];
}

uint32_t ClassRegistry::findClass(uint32_t key) noexcept {
  if (key == 0) return 0;
  RegistryGlobals& g = globals();
  // Primitives are handled before the lock is taken, since primitiveRecord takes it.
  if (isPrimitiveTypeCode(key)) return primitiveRecord(g, key);
  if (isRegistryKey(key)) {
    const KeyEntry* entry = registryEntry(key);
    if (entry == nullptr) return 0;
    if (entry->classIndex != 0) return classes_[entry->classIndex - 1];
    // A registry key with no record yet is built here when it is an array; for dimension 0,
    // makeArrayClass returns 0.
    return makeArrayClass(key);
  }
  std::lock_guard guard(g.lock);
  const ImageTable* table = imageTable(g, zarn::romimage::imageIndexOfKey(key));
  if (table == nullptr) return 0;
  const ClassLookupEntry* entry = table->view.entryOfKey(key);
  return entry == nullptr ? 0 : entry->classRecord;
}

// Image keys are never defined here. A plain registry class gets a fresh record; an array has its
// base class defined first, and findClass then builds the array levels through makeArrayClass.
uint32_t ClassRegistry::findOrDefineClass(uint32_t key) noexcept {
  const uint32_t found = findClass(key);
  if (found != 0 || !isRegistryKey(key)) return found;
  const DecodedKey t = decodeKey(key);
  if (!t.known) return 0;
  if (t.dimensions == 0) return defineRegistryClass(key, t, 0);
  // An array of a class not defined yet: the class first, then the arrays up to this one.
  const uint32_t baseKey = makeKey(t.packageId, t.classNameId, 0);
  if (!isRegistryKey(baseKey) || findOrDefineClass(baseKey) == 0) return 0;
  return findClass(key);
}

// For [[[X with only X defined, the search tries dimensions 2 and 1, finds X at 0, then defines [X
// and [[X and finally [[[X itself.
uint32_t ClassRegistry::makeArrayClass(uint32_t key) noexcept {
  const DecodedKey t = decodeKey(key);
  if (!t.known || t.dimensions == 0) return 0;

  // The element class of the deepest dimension that has one.
  uint32_t element = 0;
  int32_t found = -1;
  for (int32_t e = t.dimensions - 1; e >= 0; --e) {
    const uint32_t elementKey = makeKey(t.packageId, t.classNameId, static_cast<uint32_t>(e));
    // Registry element keys go through registryClassOf, so the search does not make an array class
    // at every level it tries.
    element = isRegistryKey(elementKey) ? registryClassOf(elementKey) : findClass(elementKey);
    if (element != 0) {
      found = e;
      break;
    }
  }
  if (found < 0) return 0;
  for (uint32_t e = static_cast<uint32_t>(found) + 1; e < t.dimensions; ++e) {
    const DecodedKey level{t.packageId, t.classNameId, static_cast<uint16_t>(e), true};
    element = defineRegistryClass(makeKey(t.packageId, t.classNameId, e), level, element);
    if (element == 0) return 0;
  }
  return defineRegistryClass(key, t, element);
}

// Needs java/lang/Class from boot and a registry key, and an array needs its element. The new
// record is registered in classes_ and linked from the key's entry by 1-based index.
uint32_t ClassRegistry::defineRegistryClass(uint32_t key, const DecodedKey& triple, uint32_t element) noexcept {
  RegistryGlobals& g = globals();
  if (g.classClass == 0 || !isRegistryKey(key)) return 0;
  if (triple.dimensions > 0 && element == 0) return 0;

  // Class records never move: compiled code and vtables hold their addresses.
  Heap::pinNextAllocation();
  const uint32_t record = Heap::newObject(g.classClass);
  if (record == 0) return 0;

  ClassRecord& r = recordAt(record);
  RegistryRecordWords& words = registryWords(record);
  words.registry = address();
  words.packageId = triple.packageId;
  words.classNameId = triple.classNameId;
  words.dimensions = triple.dimensions;
  r.classKey = key;
  if (triple.dimensions >= 1) {
    const ClassRecord& e = recordAt(element);
    r.superclass = element;
    r.vtableSlotCount = e.vtableSlotCount;
    r.instanceSize = zarn::romimage::kArrayInstanceSize;
    r.depth = zarn::romimage::kArrayDepth;
    // An array is public only when its element is.
    r.flags = kRegistryArrayClassFlags | (e.flags & ClassFlag::kPublic);
  } else {
    r.flags = kRegistryFreshClassFlags;
  }

  KeyEntry* entry = registryEntry(key);
  classes_.push_back(record);
  entry->classIndex = static_cast<uint32_t>(classes_.size());
  // Forces the next allClasses call to rebuild so the new record appears.
  allClassesEpoch_ = 0;
  return record;
}

// --- Keys to names ---

DecodedKey ClassRegistry::decodeKey(uint32_t key) const noexcept {
  if (isPrimitiveTypeCode(key)) return {0, static_cast<uint16_t>(key), 0, true};
  if (isRegistryKey(key)) {
    const KeyEntry* e = registryEntry(key);
    if (e == nullptr) return {};
    return {static_cast<uint16_t>(e->packageId), static_cast<uint16_t>(e->classNameId),
            static_cast<uint16_t>(e->dimensions), true};
  }
  if (key == 0) return {};
  RegistryGlobals& g = globals();
  std::lock_guard guard(g.lock);
  const ImageTable* table = imageTable(g, zarn::romimage::imageIndexOfKey(key));
  if (table == nullptr) return {};
  const ClassLookupEntry* e = table->view.entryOfKey(key);
  if (e == nullptr) return {};
  return {e->packageId, e->classNameId, e->dimensions, true};
}

bool ClassRegistry::isRegistryKey(uint32_t key) noexcept { return zarn::romimage::isRegistryKey(key); }

// Builds the dotted form: "[Ljava.lang.String;" for package java/lang, class String and one
// dimension, "[I" for an int array, "java.lang.Object" without dimensions. Unknown ids contribute
// empty text.
std::string ClassRegistry::buildName(const DecodedKey& t) const noexcept {
  std::string name(t.dimensions, '[');
  if (t.packageId == 0 && isPrimitiveTypeCode(t.classNameId)) {
    name += kPrimitiveDescriptors[t.classNameId - zarn::romimage::kFirstPrimitiveTypeCode];
    return name;
  }
  RegistryGlobals& g = globals();
  if (t.dimensions > 0) name += 'L';
  if (t.packageId != 0) {
    std::string package = g.packageNames.nameOf(t.packageId).value_or(std::string());
    for (char& c : package) {
      if (c == '/') c = '.';
    }
    name += package;
    name += '.';
  }
  name += g.classNames.nameOf(t.classNameId).value_or(std::string());
  if (t.dimensions > 0) name += ';';
  return name;
}

// Registry keys are cached per registry, image keys in their image table under the global lock,
// and primitive names are built every time.
std::string ClassRegistry::nameOfKey(uint32_t key) noexcept {
  if (isRegistryKey(key)) {
    auto cached = nameCache_.find(key);
    if (cached != nameCache_.end()) return cached->second;
    const DecodedKey t = decodeKey(key);
    if (!t.known) return std::string();
    return nameCache_.emplace(key, buildName(t)).first->second;
  }
  const DecodedKey t = decodeKey(key);
  if (!t.known) return std::string();
  if (isPrimitiveTypeCode(key)) return buildName(t);

  RegistryGlobals& g = globals();
  {
    std::lock_guard guard(g.lock);
    ImageTable* table = imageTable(g, zarn::romimage::imageIndexOfKey(key));
    if (table != nullptr) {
      auto cached = table->names.find(key);
      if (cached != table->names.end()) return cached->second;
    }
  }
  // The name is built outside the lock and the table fetched again, since it may have been removed
  // meanwhile; emplace keeps a name another thread stored first.
  std::string name = buildName(t);
  std::lock_guard guard(g.lock);
  if (ImageTable* table = imageTable(g, zarn::romimage::imageIndexOfKey(key))) table->names.emplace(key, name);
  return name;
}

// Returns the slash-separated package name, or empty when there is no package or the key is
// unknown.
std::string ClassRegistry::packageNameOf(uint32_t key) const noexcept {
  const DecodedKey t = decodeKey(key);
  if (t.packageId == 0) return std::string();
  return globals().packageNames.nameOf(t.packageId).value_or(std::string());
}

// Writes the slashed internal form, such as "[Ljava/lang/String;". The result is the size needed
// including the terminator ("java/lang/Object" needs 17); when capacity is too small only an empty
// string is written, and with capacity 0 nothing is.
uint32_t ClassRegistry::nameToCBuffer(uint32_t packageId, uint32_t classNameId, uint32_t dims, uint8_t* buffer,
                                      uint32_t capacity) const noexcept {
  RegistryGlobals& g = globals();
  std::string name(dims, '[');
  if (packageId == 0 && isPrimitiveTypeCode(classNameId)) {
    name += kPrimitiveDescriptors[classNameId - zarn::romimage::kFirstPrimitiveTypeCode];
  } else {
    if (dims > 0) name += 'L';
    if (packageId != 0) {
      name += g.packageNames.nameOf(static_cast<uint16_t>(packageId)).value_or(std::string());
      name += '/';
    }
    name += g.classNames.nameOf(static_cast<uint16_t>(classNameId)).value_or(std::string());
    if (dims > 0) name += ';';
  }
  const uint32_t needed = static_cast<uint32_t>(name.size()) + 1;
  if (capacity >= needed) {
    std::memcpy(buffer, name.c_str(), needed);
  } else if (capacity > 0) {
    buffer[0] = 0;
  }
  return needed;
}

// Returns 0 for an unknown key, which no successful call returns.
uint32_t ClassRegistry::classNameToCBuffer(uint32_t record, uint8_t* buffer, uint32_t capacity) const noexcept {
  const DecodedKey t = decodeKey(recordAt(record).classKey);
  if (!t.known) return 0;
  return nameToCBuffer(t.packageId, t.classNameId, t.dimensions, buffer, capacity);
}

// Rebuilt only when the image epoch moved or a class was defined: every image table's entries
// group by group, then this registry's own records. The span refers to allClasses_ and holds until
// the next rebuild.
std::span<const uint32_t> ClassRegistry::allClasses() noexcept {
  RegistryGlobals& g = globals();
  std::lock_guard guard(g.lock);
  if (allClassesEpoch_ != g.imagesEpoch) {
    allClasses_.clear();
    for (const auto& table : g.images) {
      if (table == nullptr) continue;
      const ClassLookupTableView& view = table->view;
      for (uint32_t group = 0; group < view.groupCount(); ++group) {
        const uint32_t count = view.groupEntryCount(group);
        for (uint32_t i = 0; i < count; ++i) allClasses_.push_back(view.groupEntry(group, i)->classRecord);
      }
    }
    allClasses_.insert(allClasses_.end(), classes_.begin(), classes_.end());
    allClassesEpoch_ = g.imagesEpoch;
  }
  return allClasses_;
}

// --- The class lookup table of a compiled image ---

uint32_t ClassRegistry::writeImageTable(ImageTableWriter& writer, ImageReferenceWriter& references,
                                        uint32_t imageIndex) noexcept {
  const uint32_t n = static_cast<uint32_t>(classes_.size());
  if (n > kMaxImageTableClasses) return 0;
  // Sizing: n = 100 gives bits 7, 32 groups, positionBits 10 and 1023 entries per group; n = 10
  // gives bits 5, 8 groups, positionBits 12 and capacity 4095.
  uint32_t bits = kMinTableBits;
  while ((1u << bits) < n) ++bits;
  const uint32_t groups = 1u << (bits - 2);
  const uint32_t positionBits = kTablePositionBitsBase - bits;
  const uint32_t capacity = (1u << positionBits) - 1;
  // Full groups pass classes on to the next group; beyond this count there is no group left.
  if (n > groups * capacity) return 0;

  std::vector<uint32_t> groupCounts(groups, 0);
  std::vector<uint32_t> groupOf(n);
  std::vector<uint32_t> positionOf(n);
  for (uint32_t i = 0; i < n; ++i) {
    const RegistryRecordWords& words = registryWords(classes_[i]);
    uint32_t group = classTripleHash(words.packageId, words.classNameId) & (groups - 1);
    while (groupCounts[group] == capacity) group = (group + 1) & (groups - 1);
    groupOf[i] = group;
    positionOf[i] = ++groupCounts[group];
  }

  // groups * 8 covers a 4-byte pointer slot and a 4-byte count word for each group, including
  // empty ones.
  const uint32_t table = writer.allocate(groups * 8 + zarn::romimage::kClassLookupGroupsOffset +
                                         static_cast<uint32_t>(sizeof(ClassLookupEntry)) * n);
  if (table == 0) return 0;
  auto* header = reinterpret_cast<zarn::romimage::ClassLookupTableHeader*>(static_cast<uintptr_t>(table));
  // The high nibble holds positionBits and the low nibble bits - 2; n = 100 gives 0xA5.
  header->shape = static_cast<uint8_t>(positionBits << 4 | (bits - 2));
  header->zero = 0;
  header->entryCount = static_cast<uint16_t>(n);

  std::vector<uint32_t> groupTables(groups, 0);
  // Group tables start after the pointer array; an empty group gets no table and its pointer slot
  // is not written.
  uint32_t cursor = table + zarn::romimage::kClassLookupGroupsOffset + 4 * groups;
  for (uint32_t group = 0; group < groups; ++group) {
    if (groupCounts[group] == 0) continue;
    groupTables[group] = cursor;
    writer.putAddress(table + zarn::romimage::kClassLookupGroupsOffset + 4 * group, cursor);
    ObjectLayout::wordAt(cursor) = groupCounts[group];
    cursor += 4 + static_cast<uint32_t>(sizeof(ClassLookupEntry)) * groupCounts[group];
  }

  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t record = classes_[i];
    const RegistryRecordWords& words = registryWords(record);
    const uint32_t at = groupTables[groupOf[i]] + 4 + static_cast<uint32_t>(sizeof(ClassLookupEntry)) * (positionOf[i] - 1);
    auto* entry = reinterpret_cast<ClassLookupEntry*>(static_cast<uintptr_t>(at));
    entry->packageId = words.packageId;
    entry->classNameId = words.classNameId;
    entry->dimensions = words.dimensions;
    entry->zero = 0;
    // The record address is written through the reference writer rather than stored directly.
    references.writeReference(at + offsetof(ClassLookupEntry, classRecord), record);
    // With image 3, group 2, positionBits 10 and position 1 the key is 0x31001. The group bits end
    // just below bit 16, and the bit above the position stays 0.
    recordAt(record).classKey = imageIndex << 16 | groupOf[i] << (positionBits + 1) | positionOf[i];
  }
  return table;
}
