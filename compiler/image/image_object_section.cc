/*
 * Builds and reads the object part of a compiled image. On the writing side, with an owner Writer,
 * writeTables gives each session class and each referenced string a label, registering
 * superclasses and interfaces before the classes that name them. It writes the name and class
 * tables through scratch rooms, then writes copies of the strings and class records in
 * registration order and collects the intern buckets. writeDirectory emits fields that readFrom
 * reads back in the same order. On the loading side, readFrom checks and translates those fields
 * and creates the pinned static areas. install then attaches names, grows the lock table, installs
 * the intern table and hands over the code memory, with a release hook that undoes the
 * attachments.
 */
#include "compiler/image/image_object_section.h"

#include <deque>

#include "compiler/image/code_memory.h"
#include "compiler/image/compiled_image.h"
#include "compiler/image/writer.h"
#include "compiler/loader/loaded_class.h"
#include "kernel/class_registry.h"
#include "kernel/heap.h"
#include "kernel/object_layout.h"
#include "kernel/object_lock.h"
#include "kernel/symbol_table.h"
#include "romimage/layout/rom_string.h"

namespace compiler {

namespace {

namespace rom = zarn::romimage;

constexpr uint32_t kClassRecordBytes = sizeof(rom::ClassRecord);
constexpr uint32_t kStringBytes = sizeof(rom::RomString);
constexpr uint32_t kImageObjectFlags = 7;  // ROM-like, and of a loaded image
// Lock word given to every copied interface list, unlike the counted lock words of strings and
// class records.
constexpr uint32_t kInterfaceListLockWord = 1;
// writeCodeWord treats the address this far past the error stub the same as the error stub itself.
constexpr uint32_t kNoClassDefFoundStubOffset = 40;
// Bounds of a loaded directory that no image of this system reaches.
constexpr uint32_t kMaxImageObjects = 1u << 20;
constexpr uint32_t kMaxMaps = 1u << 16;

uint32_t& word(uint32_t address) { return ObjectLayout::wordAt(address); }
const void* pointer(uint32_t address) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(address)); }

// The standard Java String hash, h = 31 * h + c over the UTF-16 units with 32-bit wrap; "ab" gives
// 31 * 97 + 98 = 3105.
uint32_t javaStringHash(uint32_t chars, uint32_t count) {
  uint32_t hash = 0;
  for (uint32_t i = 0; i < count; i++) hash = 31 * hash + rom::load16(chars + 2 * i);
  return hash;
}

// The room that the kernel's table writers (name tables, class table) write into: plain
// memory at first, copied into the image once the table is written, with its address words
// and class references recorded meanwhile and stored through the image writer afterwards.
class TableScratch final : public ImageTableWriter, public ImageReferenceWriter {
 public:
  TableScratch(Writer& writer, ImageObjectSection& section) : writer_(writer), section_(section) {}

  // Reserves image space rounded up to whole words and returns the host address of a zeroed word
  // buffer for the table writer to fill; the spare word keeps the one-past-end address inside the
  // buffer.
  uint32_t allocate(uint32_t bytes) noexcept override {
    const uint32_t size = (bytes + 3) & ~3u;
    const uint32_t image = writer_.allocate(0, size);
    if (image == 0 || writer_.failed()) return 0;
    rooms_.push_back(Room{image, size, std::vector<uint32_t>(size / 4 + 1, 0)});
    return rom::addressOf(rooms_.back().words.data());
  }
  // Address words and references are only recorded here as host addresses; flush converts them to
  // image addresses.
  void putAddress(uint32_t at, uint32_t target) noexcept override { addresses_.push_back({at, target}); }
  void writeReference(uint32_t at, uint32_t record) noexcept override { references_.push_back({at, record}); }

  // The image address of a real address inside one of the rooms (0 outside them).
  uint32_t imageOf(uint32_t real) const {
    for (const Room& room : rooms_) {
      const uint32_t start = rom::addressOf(room.words.data());
      // A room's end counts as inside it, so a table's end pointer maps to the end of the room's
      // image space.
      if (real >= start && real - start <= room.size) return room.image + (real - start);
    }
    return 0;
  }

  void flush() {
    // Blocks are copied first; the recorded words are then stored at their places as relocatable
    // image addresses and section references.
    for (const Room& room : rooms_) writer_.writeBlock(room.image, room.words.data(), room.size);
    for (auto [at, target] : addresses_) writer_.putImageAddress(imageOf(at), imageOf(target), false);
    // writeReference may label new classes or strings, which the object loop in writeTables then
    // writes.
    for (auto [at, record] : references_) section_.writeReference(imageOf(at), record);
    // Rooms are dropped here, so imageOf cannot find them once flush has run.
    rooms_.clear();
    addresses_.clear();
    references_.clear();
  }

 private:
  struct Room {
    uint32_t image;
    uint32_t size;
    std::vector<uint32_t> words;
  };
  Writer& writer_;
  ImageObjectSection& section_;
  std::deque<Room> rooms_;
  std::vector<std::pair<uint32_t, uint32_t>> addresses_;
  std::vector<std::pair<uint32_t, uint32_t>> references_;
};

}  // namespace

// Writing side: labels, words and addresses go through owner.
ImageObjectSection::ImageObjectSection(Writer& owner, const ImageSystem& system) noexcept
    : owner_(&owner), system_(system) {}

// Loading side: there is no owner, and readFrom fills the fields.
ImageObjectSection::ImageObjectSection(const ImageSystem& system) noexcept : system_(system) {}

ImageObjectSection::~ImageObjectSection() = default;

void ImageObjectSection::setStaticSizes(uint32_t primitive, uint32_t reference) noexcept {
  primitiveSize_ = primitive;
  referenceSize_ = reference;
}

// 0 means unlabelled; -1 marks a class whose registration is still in progress.
int ImageObjectSection::labelOf(uint32_t object) const noexcept {
  auto it = labelOf_.find(object);
  return it == labelOf_.end() ? 0 : it->second;
}

void ImageObjectSection::registerClass(uint32_t classRecord) noexcept {
  // Skips null, classes for which isDefinedAtRunTime does not hold, and classes that are already
  // labelled or in progress.
  if (classRecord == 0 || !isDefinedAtRunTime(classRecord) || labelOf(classRecord) != 0) return;
  const rom::ClassRecord& c = classRecordAt(classRecord);
  // A placeholder label first, so that a cycle of references ends here.
  labelOf_[classRecord] = -1;
  // The superclass and interfaces are registered first, so they get smaller labels and come before
  // this class in objects_ and therefore in the image.
  registerClass(c.superclass);
  for (uint32_t i = 0, n = rom::interfaceCount(&c); i < n; i++) registerClass(rom::interfaceAt(&c, i));
  const int label = owner_->newLabel();
  labelOf_[classRecord] = label;
  objects_.push_back(classRecord);
  labels_.push_back(label);
  // classCount_ sizes the class-state area at one state byte per class.
  classCount_++;
}

int ImageObjectSection::objectLabel(uint32_t object) noexcept {
  // Only a positive label is reused, so each string gets one label however often it is referenced.
  if (const int label = labelOf(object); label > 0) return label;
  const int label = owner_->newLabel();
  labelOf_[object] = label;
  objects_.push_back(object);
  labels_.push_back(label);
  return label;
}

bool ImageObjectSection::isString(uint32_t object) const noexcept {
  return system_.stringClass != 0 && ObjectLayout::classOf(object) == system_.stringClass;
}

void ImageObjectSection::writeReference(uint32_t location, uint32_t object) noexcept {
  // Null and ROM objects keep their address as a plain word.
  if (object == 0 || Heap::isRomObject(object)) {
    owner_->putWord(location, object);
    return;
  }
  int label;
  // Strings are labelled for copying; anything else goes through registerClass, which labels it
  // only as a run-time class.
  if (isString(object)) {
    label = objectLabel(object);
  } else {
    registerClass(object);
    label = labelOf(object);
  }
  if (label <= 0) {
    owner_->putWord(location, object);  // an object the image cannot hold keeps its address
    return;
  }
  // A labelled reference is stored as a label reference and resolved through the image's labels
  // when it is loaded.
  owner_->storeLabelRef(location, label);
}

uint32_t ImageObjectSection::headerWord(uint32_t hash) const noexcept {
  // The masked identity hash is shifted into place, with the flag value 7 filling the low bits.
  return (hash & rom::kIdentityHashMask) << rom::kIdentityHashShift | kImageObjectFlags;
}

void ImageObjectSection::writeCodeWord(uint32_t location, uint32_t code) noexcept {
  // Code inside the image is stored as a relocatable image address; null, the two stub addresses
  // and outside code keep their raw value.
  const bool stub = code == system_.errorStub || code == system_.errorStub + kNoClassDefFoundStubOffset;
  if (code != 0 && !stub && isImageCodeOrData(code)) {
    owner_->putImageAddress(location, code, false);
  } else {
    owner_->putWord(location, code);
  }
}

void ImageObjectSection::writeTables() noexcept {
  Writer& w = *owner_;
  // Lock words continue numbering from the ROM's object count: each string and class record takes
  // the next one, and lockEnd_ records where they stop.
  lockCounter_ = system_.romObjectCount;
  imageIndex_ = system_.nextImageIndex ? system_.nextImageIndex() : 0;

  // Every class of the session goes into the image, so that the class table refers only to
  // image objects and the class-state area is sized before any record is written.
  if (registry_ != nullptr) {
    // The registry's classes are copied into a vector before any of them is registered.
    const std::vector<uint32_t> classes(registry_->classes().begin(), registry_->classes().end());
    for (uint32_t c : classes) registerClass(c);
  }
  // Class-state room for every registered class is reserved before any record is written; a failed
  // reservation stops here unless there are no classes.
  if (w.allocateClassStates(classCount_) == 0 && classCount_ != 0) return;

  TableScratch scratch(w, *this);
  // The name tables are written into scratch rooms and return host addresses.
  classNames_ = ClassRegistry::classNameTable().writeImage(scratch);
  packageNames_ = ClassRegistry::packageNameTable().writeImage(scratch);
  if (classNames_ == 0 || packageNames_ == 0) {
    w.fail(CompileFailure::codeMemory());
    return;
  }
  if (registry_ != nullptr) {
    // The class table stores its class references through scratch, which records them for flush.
    classTable_ = registry_->writeImageTable(scratch, scratch, imageIndex_);
    if (classTable_ == 0) {
      w.fail(CompileFailure::codeMemory());
      return;
    }
  }
  // Host addresses must become image addresses before flush drops the rooms; a table that was
  // never written stays 0.
  classNames_ = scratch.imageOf(classNames_);
  packageNames_ = scratch.imageOf(packageNames_);
  classTable_ = scratch.imageOf(classTable_);
  scratch.flush();

  std::vector<int> buckets(system_.internBucketCount, 0);
  // objects_ can grow during this loop, since writeReference may label new strings, so its size is
  // read on every pass; the loop stops once the writer fails.
  for (size_t i = 0; i < objects_.size() && !w.failed(); i++) {
    if (isString(objects_[i])) {
      writeString(objects_[i], labels_[i], buckets);
    } else {
      writeClassRecord(objects_[i], labels_[i]);
    }
  }
  // Each bucket holds the label of the last string written to it, which heads that bucket's chain.
  buckets_.assign(buckets.begin(), buckets.end());
  lockEnd_ = lockCounter_;
}

void ImageObjectSection::writeString(uint32_t object, int label, std::vector<int>& buckets) noexcept {
  Writer& w = *owner_;
  // value + offset is read as the address of the first character.
  const rom::RomString& s = *rom::pointerTo<rom::RomString>(object);
  const uint32_t chars = s.value + s.offset;
  const uint32_t count = s.count;
  const uint32_t hash = javaStringHash(chars, count);
  uint32_t imageChars = 0;
  if (count != 0) {
    // The characters are copied into the image's data space at two bytes each; an empty string
    // gets no copy.
    imageChars = w.allocateData(0, 2 * count);
    if (imageChars == 0) return;
    w.writeBlock(imageChars, pointer(chars), 2 * count);
  }
  const uint32_t at = w.allocate(0, kStringBytes);
  if (at == 0) return;
  w.putWord(at, s.object.vtable);
  w.putWord(at + 4, headerWord(hash));
  w.putWord(at + 8, rom::romLockWord(lockCounter_++));
  // The copy carries its characters' image address in the offset word, with value set to 0.
  w.putWord(at + offsetof(rom::RomString, value), 0);
  if (count != 0) {
    w.putImageAddress(at + offsetof(rom::RomString, offset), imageChars, false);
  } else {
    w.putWord(at + offsetof(rom::RomString, offset), 0);
  }
  w.putWord(at + offsetof(rom::RomString, count), count);
  // The bucket index comes from the hash's low bits: with 512 buckets, hash 3105 lands in bucket
  // 3105 & 511 = 33.
  int& bucket = buckets[hash & (system_.internBucketCount - 1)];
  // Each string links to the previous head of its bucket, so a bucket is a list running from the
  // newest string back to the first.
  if (bucket != 0) {
    w.storeLabelRef(at + offsetof(rom::RomString, internNext), bucket);
  } else {
    w.putWord(at + offsetof(rom::RomString, internNext), 0);
  }
  bucket = label;
  w.putByte(at + offsetof(rom::RomString, interned), 1);
  w.putByte(at + offsetof(rom::RomString, romMark), 0);
  w.putHalf(at + offsetof(rom::RomString, padding), 0);
  // Defining the label at the copy's address resolves every reference stored to it.
  w.defineLabel(label, at);
}

void ImageObjectSection::writeClassRecord(uint32_t record, int label) noexcept {
  Writer& w = *owner_;
  const rom::ClassRecord& c = classRecordAt(record);
  const uint32_t at = w.allocate(0, kClassRecordBytes);
  if (at == 0) return;
  w.putWord(at + offsetof(rom::ClassRecord, object.vtable), c.object.vtable);
  w.putWord(at + offsetof(rom::ClassRecord, object.headerWord),
            headerWord(static_cast<uint32_t>(ObjectLock::identityHash(record))));
  w.putWord(at + offsetof(rom::ClassRecord, object.lockWord), rom::romLockWord(lockCounter_++));
  w.putWord(at + offsetof(rom::ClassRecord, flags), c.flags);
  w.putWord(at + offsetof(rom::ClassRecord, classKey), c.classKey);
  writeReference(at + offsetof(rom::ClassRecord, superclass), c.superclass);
  if (const uint32_t n = rom::interfaceCount(&c); n != 0) {
    // The interface list is a new array object: its class word is taken from the original list,
    // its hash is 0, its lock word is kInterfaceListLockWord and its length is n, followed by one
    // reference per interface.
    const uint32_t list = w.allocate(0, rom::kArrayElementsOffset + 4 * n);
    if (list == 0) return;
    w.putWord(list, word(c.interfaces));
    w.putWord(list + 4, headerWord(0));
    w.putWord(list + 8, kInterfaceListLockWord);
    w.putWord(list + rom::kArrayLengthOffset, n);
    for (uint32_t i = 0; i < n; i++) {
      writeReference(list + rom::kArrayElementsOffset + 4 * i, rom::interfaceAt(&c, i));
    }
    w.putImageAddress(at + offsetof(rom::ClassRecord, interfaces), list, false);
  } else {
    w.putWord(at + offsetof(rom::ClassRecord, interfaces), 0);
  }
  w.putWord(at + offsetof(rom::ClassRecord, instanceSize), c.instanceSize);
  // A negative instance size marks a class that is not laid out; its depth, slot count and code
  // words are then written as 0.
  const bool laidOut = static_cast<int32_t>(c.instanceSize) >= 0;
  w.putHalf(at + offsetof(rom::ClassRecord, depth), laidOut ? c.depth : 0);
  w.putHalf(at + offsetof(rom::ClassRecord, vtableSlotCount), laidOut ? c.vtableSlotCount : 0);
  writeCodeWord(at + offsetof(rom::ClassRecord, vtable), laidOut ? c.vtable : 0);
  writeCodeWord(at + offsetof(rom::ClassRecord, noArgConstructor), laidOut ? c.noArgConstructor : 0);
  writeCodeWord(at + offsetof(rom::ClassRecord, staticInitializer), laidOut ? c.staticInitializer : 0);
  // Each class takes the next byte of the class-state area for its init state.
  w.putStaticAddress(at + offsetof(rom::ClassRecord, initStateByte),
                     staticAreaBase(kClassStateArea) + nextClassState_++);
  w.putWord(at + offsetof(rom::ClassRecord, methodCount), 0);
  w.defineLabel(label, at);
}

void ImageObjectSection::writeDirectory(std::vector<uint8_t>& out) const {
  // The field order here is the order in which readFrom reads them back.
  appendWord(out, flags_);
  appendWord(out, lockEnd_);
  appendWord(out, primitiveSize_);
  appendWord(out, referenceSize_);
  appendWord(out, classStatesSize_);
  appendWord(out, static_cast<uint32_t>(buckets_.size()));
  for (uint32_t label : buckets_) appendWord(out, label);
  appendWord(out, static_cast<uint32_t>(maps_.size()));
  for (uint32_t map : maps_) appendWord(out, map);
  appendWord(out, packageNames_);
  appendWord(out, classNames_);
  appendWord(out, classTable_);
  // Member tables are written whatever the flags say; readFrom reads all of them and translates
  // them only when kMemberTablesKept is set.
  for (uint32_t table : memberTables_) appendWord(out, table);
  appendWord(out, imageIndex_);
}

// --- Static areas ---

uint32_t ImageObjectSection::areaData(uint32_t index) const noexcept {
  // areas_ holds three areas, primitive, reference and class state; the result is the address of
  // an area's first element, or 0.
  const uint32_t areas = areas_.get();
  if (areas == 0) return 0;
  const uint32_t area = ObjectLayout::arrayElement(areas, index);
  return area == 0 ? 0 : area + rom::kArrayElementsOffset;
}

std::optional<CompileFailure> ImageObjectSection::makeStaticAreas() noexcept {
  // All three areas are pinned arrays; the outer array is stored in areas_ before its elements are
  // made.
  const uint32_t areas = newPinnedArray(3, system_.objectArrayClass);
  if (areas == 0) return CompileFailure::outOfMemory();
  areas_.set(areas);
  const uint32_t primitive = newPinnedArray(static_cast<int32_t>(primitiveSize_), system_.byteArrayClass);
  if (primitive == 0) return CompileFailure::outOfMemory();
  ObjectLayout::arrayElement(areas_.get(), 0) = primitive;
  // Reference statics take one word per slot, so the slot count is the byte size divided by 4.
  const uint32_t references = newPinnedArray(static_cast<int32_t>(referenceSize_ / 4), system_.objectArrayClass);
  if (references == 0) return CompileFailure::outOfMemory();
  ObjectLayout::arrayElement(areas_.get(), 1) = references;
  return std::nullopt;
}

std::optional<CompileFailure> ImageObjectSection::makeClassStates() noexcept {
  // Needs the outer array from makeStaticAreas; element 2 holds one byte per class.
  if (areas_.get() == 0) return CompileFailure::outOfMemory();
  const uint32_t states = newPinnedArray(static_cast<int32_t>(classStatesSize_), system_.byteArrayClass);
  if (states == 0) return CompileFailure::outOfMemory();
  ObjectLayout::arrayElement(areas_.get(), 2) = states;
  return std::nullopt;
}

// --- Loading ---

std::optional<CompileFailure> ImageObjectSection::readFrom(WordReader& in, AddressTranslator& translator,
                                                           const ImageSystem& system,
                                                           std::unique_ptr<ImageObjectSection>& out) noexcept {
  // The section is built locally and handed to out only when every check passes.
  std::unique_ptr<ImageObjectSection> s(new ImageObjectSection(system));
  s->flags_ = in.next();
  s->lockEnd_ = in.next();
  s->primitiveSize_ = in.next();
  s->referenceSize_ = in.next();
  s->classStatesSize_ = in.next();
  const uint32_t buckets = in.next();
  // Checks that the area sizes are bounded, that the reference area is made of whole words, that
  // the lock range starts at or past the ROM's objects, and that the bucket count equals the
  // running system's, the count the strings were hashed into.
  if (!in.ok() || s->primitiveSize_ > kStaticAreaSize || s->referenceSize_ > kStaticAreaSize ||
      s->referenceSize_ % 4 != 0 || s->classStatesSize_ > kStaticAreaSize ||
      s->lockEnd_ < system.romObjectCount || s->lockEnd_ - system.romObjectCount > kMaxImageObjects ||
      buckets != system.internBucketCount || buckets > in.remaining() / 4) {
    return CompileFailure::corrupt();
  }
  for (uint32_t k = 0; k < buckets; k++) {
    const uint32_t label = in.next();
    // Bucket heads arrive as labels and become object addresses; 0 marks an empty bucket.
    s->buckets_.push_back(label == 0 ? 0 : translator.objectAddress(static_cast<int>(label)));
  }
  const uint32_t maps = in.next();
  if (!in.ok() || maps > kMaxMaps || maps > in.remaining() / 4) return CompileFailure::corrupt();
  // Translation failures only set the translator's flag, which the loader checks afterwards.
  for (uint32_t k = 0; k < maps; k++) s->maps_.push_back(translator.translate(in.next()));
  s->packageNames_ = translator.translate(in.next());
  s->classNames_ = translator.translate(in.next());
  s->classTable_ = translator.translate(in.next());
  for (uint32_t& table : s->memberTables_) {
    const uint32_t address = in.next();
    // Every member-table word is consumed to keep the reader in step, but it is kept only when the
    // flag says the tables were written.
    table = (s->flags_ & kMemberTablesKept) != 0 ? translator.translate(address) : 0;
  }
  s->imageIndex_ = in.next();
  // The section must end the directory exactly.
  if (!in.ok() || !in.atEnd()) return CompileFailure::corrupt();
  // The static areas exist before the body is read, so that static chains can be relocated against
  // them.
  if (auto failure = s->makeStaticAreas()) return failure;
  if (auto failure = s->makeClassStates()) return failure;
  out = std::move(s);
  return std::nullopt;
}

bool ImageObjectSection::namesAttachable() const noexcept {
  // When the class table is going to be added, both name tables must accept this image's names.
  if (classTable_ != 0 && system_.addImage &&
      (!ClassRegistry::packageNameTable().canAttach(packageNames_) ||
       !ClassRegistry::classNameTable().canAttach(classNames_))) {
    return false;
  }
  // Member tables are checked only when the image kept them.
  if ((flags_ & kMemberTablesKept) == 0) return true;
  SymbolTable* const tables[] = {&SymbolTable::fieldNameTable(), &SymbolTable::methodNameTable(),
                                 &SymbolTable::signatureTable()};
  for (size_t i = 0; i < 3; ++i) {
    if (memberTables_[i] != 0 && !tables[i]->canAttach(memberTables_[i])) return false;
  }
  return true;
}

void ImageObjectSection::translateInPlace(AddressTranslator& translator) noexcept {
  // Turns bucket labels into object addresses and image addresses into real ones, for a section
  // that still holds image values.
  for (uint32_t& head : buckets_) head = head == 0 ? 0 : translator.objectAddress(static_cast<int>(head));
  for (uint32_t& map : maps_) map = translator.translate(map);
  packageNames_ = translator.translate(packageNames_);
  classNames_ = translator.translate(classNames_);
  classTable_ = translator.translate(classTable_);
}

std::optional<CompileFailure> ImageObjectSection::install(std::unique_ptr<CodeMemory> memory) noexcept {
  // Attachability is checked before anything changes, so a refusal leaves the running system as it
  // was.
  if (!namesAttachable()) return CompileFailure::imageFormat(kNamesInUse);
  // Every lock slot that the image's objects name must exist.
  const int32_t slots = static_cast<int32_t>(lockEnd_ - system_.romObjectCount);
  if (slots > 0 && system_.growLockTable && !system_.growLockTable(slots)) {
    return CompileFailure::outOfMemory();
  }
  // The intern table is a new pinned string array holding each bucket's head string.
  const uint32_t table = newPinnedArray(static_cast<int32_t>(buckets_.size()), system_.stringArrayClass);
  if (table == 0) return CompileFailure::outOfMemory();
  for (uint32_t k = 0; k < buckets_.size(); k++) ObjectLayout::arrayElement(table, k) = buckets_[k];
  if (system_.installInternTable) system_.installInternTable(table);

  // One context id ties the image's maps to the code memory passed to makeCurrent.
  const int32_t id = system_.nextContextId ? system_.nextContextId() : 0;
  if (system_.registerMap) {
    for (uint32_t map : maps_) system_.registerMap(map, id);
  }
  if (classTable_ != 0 && system_.addImage) system_.addImage(imageIndex_, classTable_, packageNames_, classNames_);
  if ((flags_ & kMemberTablesKept) != 0) {
    if (memberTables_[0] != 0) SymbolTable::fieldNameTable().attachSecondary(memberTables_[0]);
    if (memberTables_[1] != 0) SymbolTable::methodNameTable().attachSecondary(memberTables_[1]);
    if (memberTables_[2] != 0) SymbolTable::signatureTable().attachSecondary(memberTables_[2]);
  }
  // The tables live in the image's code memory: they are forgotten before it goes back.
  // So are the image's strings: the intern table, while it is still the one installed here,
  // is emptied.
  const bool members = (flags_ & kMemberTablesKept) != 0;
  // The hook captures plain values rather than the section, which is freed once the loader's
  // install call returns. It detaches what was attached here, and empties the intern table only if
  // it is still the one installed here.
  memory->setReleaseHook([removeImage = system_.removeImage, currentInternTable = system_.internTable,
                          table, index = imageIndex_, packages = packageNames_, classes = classNames_,
                          fields = members ? memberTables_[0] : 0, methods = members ? memberTables_[1] : 0,
                          signatures = members ? memberTables_[2] : 0] {
    if (fields != 0) SymbolTable::fieldNameTable().detachSecondary(fields);
    if (methods != 0) SymbolTable::methodNameTable().detachSecondary(methods);
    if (signatures != 0) SymbolTable::signatureTable().detachSecondary(signatures);
    if (removeImage) removeImage(index, packages, classes);
    if (currentInternTable && currentInternTable() == table) {
      const uint32_t length = static_cast<uint32_t>(ObjectLayout::arrayLength(table));
      for (uint32_t k = 0; k < length; k++) ObjectLayout::arrayElement(table, k) = 0;
    }
  });
  memory->flush();
  if (system_.makeCurrent) {
    // release() gives up ownership, so the CodeMemory is not freed when install returns;
    // makeCurrent receives its address together with the context id and the static areas.
    system_.makeCurrent(id, areas_.get(), memory.release()->address());
  }
  return std::nullopt;
}

}  // namespace compiler
