/*
 * Runs one compile session over a suite's class files: beginSession builds a fresh class registry,
 * signature coder, heap, linker and layout, and must come before any definition or link.
 * defineClassFromBytes parses each class file, and defineFromData turns its constant pool and
 * members into kernel keys, symbol ids and descriptor chains that point into a ClassData kept
 * alive in classData_. linkAll then runs prepare, verify, compile and finish over every class,
 * each recursing to superclasses first. With swap streams installed, bringIn and putAway move a
 * class's ClassData to and from the swap file around each phase, checked by length and CRC-32.
 * endSession either hands the registry over as the global one or rolls the name tables back to the
 * marks taken at the start.
 */
#include "compiler/loader/app_class_loader.h"

#include <zlib.h>

#include <cstdio>
#include <limits>

#include "compiler/loader/class_file_reader.h"
#include "compiler/loader/class_file_stream.h"
#include "kernel/class_registry.h"
#include "kernel/object_layout.h"
#include "kernel/signature_coder.h"
#include "kernel/symbol_table.h"
#include "romimage/layout/vtable.h"

namespace compiler {

namespace {

using zarn::romimage::ClassRecord;

constexpr std::string_view kObjectClassName = "java/lang/Object";
constexpr std::string_view kSystemPackagesRefused = "System packages not allowed for loaded class ";
constexpr std::string_view kMissingClass = "missing class";
constexpr std::string_view kNoSuperclass = "no superclass";
// The link share of each class's progress is split over four steps, one each for prepare, verify,
// compile and finish.
constexpr int64_t kLinkSteps = 4;
// Stored in the class record's noArgConstructor word, which doubles as the swap position;
// swapInClass reads that word as int32_t, so this value reads as negative and means there is no
// usable record.
constexpr uint32_t kNoSwapPosition = 0xffffffff;  // -1: the record is not (completely) written

// Every non-memory failure built here uses kErrorClass, so a failed class is reported as that
// error class with the given message.
LinkError plainError(std::string_view message) {
  return LinkError{std::string(kErrorClass), std::string(message)};
}

// The empty message keeps memory failures recognisable only by their class; isOutOfMemory tests
// nothing else.
LinkError outOfMemory() { return LinkError{std::string(kOutOfMemoryErrorClass), ""}; }

// What ends a link run after the listener refused a step.
LinkError cancelled() { return plainError("cancelled"); }

// Callers use this to separate failures that end a run (memory) from failures that only fail one
// class.
bool isOutOfMemory(const std::optional<LinkError>& error) {
  return error && error->errorClass == kOutOfMemoryErrorClass;
}

bool has(uint32_t flags, uint32_t bits) { return (flags & bits) != 0; }

// Standard zlib CRC-32, seeded with the library's initial value for an empty buffer.
uint32_t crcOf(const uint8_t* bytes, uint32_t length) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes, length));
}

// For example, "p.q.Main" becomes "p/q/Main"; the argument is taken by value and edited in place.
std::string slashName(std::string dotted) {
  for (char& c : dotted) {
    if (c == '.') c = '/';
  }
  return dotted;
}

// Converts the parsed names and descriptors of a class file into the kernel's symbol ids,
// class keys and signature ids.
class NameConverter {
 public:
  NameConverter(ClassRegistry& registry, SignatureCoder& coder)
      : registry_(registry), coder_(coder) {}

  // A primitive with no dimensions is keyed by its type code alone, and a primitive array gets a
  // key built by the registry. A class type passes its bytes with the last slash as the package
  // split, e.g. "p/q/C" splits at 3, and 0 when there is no package.
  uint32_t keyOf(const FieldType& type) {
    if (type.className.empty()) {
      return type.dimensions == 0 ? type.code : registry_.makeKey(0, type.code, type.dimensions);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(type.className.data());
    size_t slash = type.className.rfind('/');
    return registry_.keyOfBytes(bytes, 0, static_cast<uint32_t>(type.className.size()),
                                slash == std::string::npos ? 0 : static_cast<uint32_t>(slash),
                                type.dimensions);
  }

  // The coder is shared by the session, so it is reset before each signature: parameters go in
  // first, then either the void end marker or the result type, and finish returns the signature
  // id.
  uint32_t signatureOf(const MethodSignature& signature) {
    coder_.reset();
    for (const FieldType& parameter : signature.parameters) putType(parameter);
    if (signature.returnsVoid) {
      coder_.endParameters();
    } else {
      putType(signature.result);
    }
    return coder_.finish();
  }

  // Static because these go to the process-wide symbol tables, not to session objects;
  // endSession's rollback is what removes names added here.
  static uint16_t methodName(std::string_view name) {
    return SymbolTable::methodNameTable().lookup(name, true);
  }
  static uint16_t fieldName(std::string_view name) {
    return SymbolTable::fieldNameTable().lookup(name, true);
  }

 private:
  void putType(const FieldType& type) {
    if (type.className.empty()) {
      coder_.putType(type.dimensions, type.code);
    } else {
      coder_.putClassName(type.className, type.dimensions);
    }
  }

  ClassRegistry& registry_;
  SignatureCoder& coder_;
};

}  // namespace

AppClassLoader::AppClassLoader() noexcept = default;

// A loader destroyed in mid-session rolls the session back rather than committing it.
AppClassLoader::~AppClassLoader() { endSession(false); }

// Without a console callback, each line goes to stdout with a newline and is flushed at once, so
// warnings appear in order with other output.
void AppClassLoader::print(const std::string& line) {
  if (setup_.console) {
    setup_.console(line);
  } else {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
}

std::string AppClassLoader::classNameOf(uint32_t classRecord) {
  return registry_->nameOfKey(classRecordAt(classRecord).classKey);
}

// --- Session ---

bool AppClassLoader::beginSession(const SessionSetup& setup) noexcept {
  // One session at a time, and a writer is required because the layout is built over it below.
  if (inSession() || setup.writer == nullptr) return false;
  setup_ = setup;
  // Each class is worth 100 progress units. With the default defineWeight of 30, a definition adds
  // 30 and each of the four link steps adds (100 - 30) / 4 = 17, so a class reaches 98, and only
  // progressEnd reports 100.
  total_ = 100 * int64_t(setup.classCount);
  done_ = 0;
  cancelled_ = false;
  errors_.setContext("", "");
  // The marks are taken before anything else touches the tables, so a rollback removes exactly
  // what this session interned.
  nameMarks_ = {SymbolTable::fieldNameTable().runtimeMark(), SymbolTable::methodNameTable().runtimeMark(),
                SymbolTable::signatureTable().runtimeMark(), ClassRegistry::classNameTable().runtimeMark(),
                ClassRegistry::packageNameTable().runtimeMark()};
  // The order matters: each object is built over the ones before it, and endSession releases them
  // in the reverse order.
  registry_ = std::make_unique<ClassRegistry>(false);
  coder_ = std::make_unique<SignatureCoder>(*registry_);
  heap_ = std::make_unique<LoaderHeap>(setup.classes);
  linker_ = std::make_unique<ClassLinker>(*registry_, *coder_, *heap_, errors_, setup.trapStubs);
  layout_ = std::make_unique<ClassLayout>(*linker_, *setup.writer);
  return true;
}

void AppClassLoader::endSession(bool commit) noexcept {
  if (!inSession()) return;
  // Reports 100 and detaches the listener, so no report follows the end of the session.
  progressEnd();
  // Method descriptors are cleared before their ClassData is freed, so no descriptor keeps
  // pointing into freed data.
  for (uint32_t cls : registry_->classes()) dropClassData(cls);
  classData_.clear();
  clearSwapStreams();
  swapRecords_.clear();
  swappedInterfaceKeys_.clear();
  layout_.reset();
  linker_.reset();
  heap_.reset();
  coder_.reset();
  if (commit) {
    // Ownership moves away, which leaves registry_ empty, so inSession is false after a commit
    // just as after a rollback.
    ClassRegistry::installGlobal(std::move(registry_));
  } else {
    // Replaced before the symbol rollback, so strings interned during the session are dropped as
    // well.
    if (setup_.newInternTable) setup_.newInternTable();
    // Exactly the names the session added go: those of earlier committed sessions and of a
    // loaded image stay.
    SymbolTable::fieldNameTable().rollbackTo(nameMarks_[0]);
    SymbolTable::methodNameTable().rollbackTo(nameMarks_[1]);
    SymbolTable::signatureTable().rollbackTo(nameMarks_[2]);
    ClassRegistry::classNameTable().rollbackTo(nameMarks_[3]);
    ClassRegistry::packageNameTable().rollbackTo(nameMarks_[4]);
    registry_.reset();
  }
  errors_.setContext("", "");
}

// --- Progress ---

bool AppClassLoader::progressStep(bool linkStep) noexcept {
  // Without a listener nothing is counted and cancellation can never be set.
  if (setup_.listener == nullptr) return true;
  const int64_t weight = setup_.defineWeight;
  done_ += linkStep ? (100 - weight) / kLinkSteps : weight;
  // With classCount 0, total_ is 0, and the report is 100 rather than a division by zero.
  const int64_t percent = total_ > 0 ? done_ * 100 / total_ : 100;
  const bool goOn = setup_.listener->report(static_cast<int32_t>(percent));
  if (!goOn) cancelled_ = true;
  return goOn;
}

void AppClassLoader::progressEnd() noexcept {
  if (setup_.listener == nullptr) return;
  setup_.listener->report(100);
  setup_.listener = nullptr;
}

// --- Failures ---

void AppClassLoader::warn(const LinkError& error, uint32_t classRecord,
                          std::string_view phase) noexcept {
  // Without a class record nothing is printed and nothing is marked failed.
  if (classRecord != 0) {
    print(std::string(kWarningPrefix) + std::string(phase) + " " + classNameOf(classRecord) +
          ": " + error.message);
    linker_->markFailed(classRecord, error);
  }
}

std::optional<LinkError> AppClassLoader::checkFailed(uint32_t classRecord) noexcept {
  return linker_->failureOf(classRecord);
}

// --- Definition ---

Resolution AppClassLoader::defineClassFromBytes(std::string_view className,
                                                std::span<const uint8_t> bytes) noexcept {
  // Outside a session there is no registry, and the caller gets the same answer as for exhausted
  // memory.
  if (!inSession()) return {0, outOfMemory()};
  uint32_t key = registry_->keyOfName(className, true);
  // A key of 0 means the name could not be entered, which is treated as lack of memory.
  if (key == 0) return {0, outOfMemory()};
  return defineClassFromBytes(key, bytes, 0, bytes.size());
}

Resolution AppClassLoader::defineClassFromBytes(uint32_t key, std::span<const uint8_t> bytes,
                                                size_t offset, size_t length) noexcept {
  if (!inSession()) return {0, outOfMemory()};
  const std::string dotted = registry_->nameOfKey(key);

  // Suites may not add classes to the system packages. The refusal names the class but
  // marks nothing: no record is made for it.
  if (!setup_.allowSystemPackages) {
    // Packages are compared in slash form, so only classes under java/ or javax/ are refused; the
    // result is record 0 with no error.
    std::string package = registry_->packageNameOf(key);
    if (package.starts_with("java/") || package.starts_with("javax/")) {
      print(std::string(kWarningPrefix) + std::string(kPhaseDefine) + " " + dotted + ": " +
            std::string(kSystemPackagesRefused) + dotted);
      return {};
    }
  }

  // Built before the record is looked up so both memory-failure paths can print it; the line is
  // printed only while swapping.
  const std::string outOfMemoryLine =
      std::string(kWarningPrefix) + "Out of memory. Unable to define class '" + dotted + "'.";
  const uint32_t record = registry_->findOrDefineClass(key);
  if (record == 0) {
    if (swapping_) print(outOfMemoryLine);
    return {0, outOfMemory()};
  }
  ClassRecord& c = classRecordAt(record);
  // The registry allocates records as java/lang/Class instances; the loader's words must
  // fit in them.
  if (zarn::romimage::VtableView(c.object.vtable).sizeWord() < kLoadedClassSize) {
    warn(plainError("class records too small for loaded classes"), record, kPhaseDefine);
    return {record, std::nullopt};
  }
  // Flags other than the registry's fresh value mean the class is already defined, and a fresh but
  // failed record means an earlier attempt failed. Either way the bytes are not parsed again.
  if (c.flags != kRegistryFreshClassFlags || LoadedClass::at(record).hasFailed()) {
    return {record, std::nullopt};  // already defined
  }

  // The ClassData is kept even when reading or defining fails, because descriptors made before the
  // failure may point into it.
  auto data = std::make_unique<ClassData>();
  ClassFileReader reader(errors_);
  ClassFileBytes in(bytes, offset, length);
  std::optional<LinkError> error = reader.readClass(in, slashName(dotted), data->file);
  if (!error) {
    // The report's answer is not checked here; a refusal shows up through isCancelled.
    progressStep(false);
    error = defineFromData(record, *data);
  }
  classData_.push_back(std::move(data));
  // The record exists, but a memory failure is reported as record 0 so the caller stops.
  if (isOutOfMemory(error)) {
    if (swapping_) print(outOfMemoryLine);
    return {0, error};
  }
  if (error) warn(*error, record, kPhaseDefine);
  // With swapping the data waits in the swap file until layout needs it.
  if (swapOutput_ != nullptr && LoadedClass::at(record).data() != nullptr) {
    swapOutClass(record);
    dropClassData(record);
  }
  return {record, std::nullopt};
}

std::optional<LinkError> AppClassLoader::defineFromData(uint32_t record, ClassData& data) {
  const ClassFileData& file = data.file;
  NameConverter names(*registry_, *coder_);
  data.classRecord = record;
  data.count = file.count;
  data.tags = file.tags;
  data.values.assign(file.count, 0);

  // String constants: one interned String per character run, in pool order.
  std::vector<uint32_t> strings(file.strings.size(), 0);
  for (uint32_t s = 0; s < strings.size(); s++) {
    if (setup_.internString) strings[s] = setup_.internString(file.stringAt(s));
  }

  // Index 0 of a class-file constant pool holds no entry, so conversion starts at 1.
  for (uint32_t i = 1; i < file.count; i++) {
    uint32_t& value = data.values[i];
    switch (file.tags[i]) {
      case kTagInteger:
      case kTagFloat:
      case kTagLong:
      case kTagDouble:
      case kTagSecondSlot:
      case kTagFieldref:
      case kTagMethodref:
      case kTagInterfaceMethodref:
        value = file.values[i];
        break;
      case kTagClass:
        value = names.keyOf(*file.classAt(i));
        if (value == 0) return errors_.classFormatError();
        break;
      // The value becomes the position in data.objects: the third String constant met gets 2.
      case kTagString:
        data.objects.push_back(strings[file.values[i]]);
        value = data.objectCount++;
        break;
      case kTagNameAndType: {
        // A NameAndType value packs the name's pool index in the high 16 bits and the descriptor's
        // in the low 16.
        const uint32_t nameIndex = file.values[i] >> 16;
        const uint32_t descriptorIndex = file.values[i] & 0xffff;
        const Utf8Entry& descriptor = file.utf8[file.values[descriptorIndex]];
        // How the pair is converted depends on whether fields or methods refer to it; a pair used
        // by neither keeps its raw value.
        if (file.uses[i] & kUseByField) {
          uint32_t name = NameConverter::fieldName(file.utf8At(nameIndex));
          uint32_t type = names.keyOf(descriptor.fieldType);
          if (name == 0 || type == 0) return errors_.classFormatError();
          // A type key of 0x8000 or more does not fit beside the flag bit, so it goes to wideTypes
          // and the value holds 0x8000 plus its index: the first such key is stored as 0x8000.
          if (type >= 0x8000) {
            data.wideTypes.push_back(type);
            type = 0x8000 + static_cast<uint32_t>(data.wideTypes.size() - 1);
          }
          value = name << 16 | type;
        } else if (file.uses[i] & kUseByMethod) {
          uint32_t name = NameConverter::methodName(file.utf8At(nameIndex));
          uint32_t signature = names.signatureOf(descriptor.signature);
          // The method signature id must fit in the low 16 bits of the packed value.
          if (name == 0 || signature == 0 || signature > 0xffff) return errors_.classFormatError();
          value = name << 16 | signature;
        } else {
          value = file.values[i];
        }
        break;
      }
      default:
        break;  // Utf8: the names live in the symbol tables
    }
  }

  // Class entries now hold keys, so the interface list becomes a list of class keys.
  for (uint32_t index : file.interfaces) data.interfaceKeys.push_back(data.values[index]);

  // The member records, linked in declaration order.
  uint32_t* link = &LoadedClass::at(record).fieldList;
  for (const FieldInfo& info : file.fields) {
    uint32_t f = heap_->newFieldDescriptor(record);
    if (f == 0) return outOfMemory();
    FieldDescriptor& field = FieldDescriptor::at(f);
    field.flags = info.flags;
    field.name = NameConverter::fieldName(info.name);
    field.type = names.keyOf(info.type);
    if (field.name == 0 || field.type == 0) return errors_.classFormatError();
    // A String constant stores the interned String in the first word; any other constant copies
    // both words as parsed, e.g. a long's two halves.
    if (info.constantIndex != 0 && file.constantKind(info.constantIndex) == kKindString) {
      field.constant[0] = strings[info.constant[0]];
    } else {
      field.constant[0] = info.constant[0];
      field.constant[1] = info.constant[1];
    }
    *link = f;
    link = &field.next;
  }
  link = &LoadedClass::at(record).methodList;
  for (const MethodInfo& info : file.methods) {
    uint32_t m = heap_->newMethodDescriptor(record);
    if (m == 0) return outOfMemory();
    MethodDescriptor& method = MethodDescriptor::at(m);
    method.flags = info.flags;
    method.name = NameConverter::methodName(info.name);
    uint32_t signature = names.signatureOf(info.signature);
    if (method.name == 0 || signature == 0 || signature > 0xffff) {
      return errors_.classFormatError();
    }
    method.signature = static_cast<uint16_t>(signature);
    method.slot = static_cast<int16_t>(info.slot);
    method.localsOrCodeSize = info.maxLocals;
    method.maxStack = info.maxStack;
    // These addresses point into data, which is why dropClassData zeroes them before the ClassData
    // is freed.
    if (info.hasBytecode) method.bytecode = zarn::romimage::addressOf(&info.bytecode);
    if (info.handlers.entryCount() != 0) {
      method.handlerTable = zarn::romimage::addressOf(&info.handlers);
    }
    if (info.hasStackMap) method.stackMapTable = zarn::romimage::addressOf(&info.stackMap);
    *link = m;
    link = &method.next;
  }

  LoadedClass& loaded = LoadedClass::at(record);
  ClassRecord& c = loaded.record;
  c.flags = file.flags;
  // Until preparation the vtable word carries the superclass key, and 0 when there is none;
  // prepareSteps moves it into superclass.
  c.vtable = file.superClass == 0 ? 0 : data.values[file.superClass];  // the superclass key
  c.methodCount = file.methodsCount;
  c.fieldCount = static_cast<uint16_t>(file.fields.size());
  // Set last, so a non-null data pointer marks a class whose definition completed.
  loaded.classData = data.address();
  return std::nullopt;
}

void AppClassLoader::dropClassData(uint32_t classRecord) noexcept {
  // Classes not defined at run time and array classes have no parsed data to drop.
  if (!isDefinedAtRunTime(classRecord) || has(classRecordAt(classRecord).flags, kClassArray)) {
    return;
  }
  LoadedClass& loaded = LoadedClass::at(classRecord);
  for (uint32_t m = loaded.methodList; m != 0; m = MethodDescriptor::at(m).next) {
    MethodDescriptor& method = MethodDescriptor::at(m);
    method.bytecode = 0;
    method.handlerTable = 0;
    method.stackMapTable = 0;
  }
  ClassData* data = loaded.data();
  loaded.classData = 0;
  // A swapped-out class has no data, but its method pointers were still cleared above.
  if (data == nullptr) return;
  std::erase_if(classData_, [data](const std::unique_ptr<ClassData>& d) { return d.get() == data; });
}

// --- Swapping ---

void AppClassLoader::setSwapStreams(SwapOutput* output, SwapInput* input) noexcept {
  swapOutput_ = output;
  swapInput_ = input;
  swapping_ = true;
}

void AppClassLoader::clearSwapStreams() noexcept {
  swapOutput_ = nullptr;
  swapInput_ = nullptr;
  swapping_ = false;
}

void AppClassLoader::swapOutClass(uint32_t classRecord) noexcept {
  LoadedClass& loaded = LoadedClass::at(classRecord);
  const ClassData* data = loaded.data();
  if (swapOutput_ == nullptr || data == nullptr) return;
  // The position is invalid while writing and becomes the record's start only after the append
  // succeeds; any earlier return leaves it at kNoSwapPosition with a zero length.
  loaded.record.noArgConstructor = kNoSwapPosition;
  SwapEntry& entry = swapRecords_[classRecord];
  entry = SwapEntry{};
  // The interface keys are kept in memory because preparation needs them while the data is in the
  // swap file.
  swappedInterfaceKeys_[classRecord] = data->interfaceKeys;

  std::vector<SwappedMethod> methods;
  for (uint32_t m = loaded.methodList; m != 0; m = MethodDescriptor::at(m).next) {
    const MethodDescriptor& method = MethodDescriptor::at(m);
    methods.push_back({method.bytecodeBytes(), method.handlers(), method.stackMap()});
  }
  const std::vector<uint8_t> bytes = writeSwap(*data, methods);
  const uint32_t start = swapOutput_->length();
  const auto limit = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  // Positions stay within int32_t so swapInClass can read them back as non-negative: a start of
  // 0x7ffffff0 with 0x20 bytes would pass the limit and is refused.
  if (bytes.empty() || start > limit || bytes.size() > limit - start) return;
  const auto length = static_cast<uint32_t>(bytes.size());
  if (!swapOutput_->append(bytes.data(), length)) return;
  entry.length = length;
  entry.crc = crcOf(bytes.data(), length);
  loaded.record.noArgConstructor = start;
}

std::optional<LinkError> AppClassLoader::swapInClass(uint32_t classRecord) noexcept {
  LoadedClass& loaded = LoadedClass::at(classRecord);
  // Read as signed, so kNoSwapPosition fails the check below.
  const auto position = static_cast<int32_t>(loaded.record.noArgConstructor);
  const auto entry = swapRecords_.find(classRecord);
  if (position < 0 || entry == swapRecords_.end() || swapInput_ == nullptr) return plainError("");
  const uint32_t length = entry->second.length;
  std::vector<uint8_t> bytes(length);
  if (!swapInput_->readAt(static_cast<uint32_t>(position), bytes.data(), length) ||
      crcOf(bytes.data(), length) != entry->second.crc) {
    return plainError("");
  }
  uint32_t methodCount = 0;
  // readSwap is told how many methods the record must hold, counted along the descriptor chain.
  for (uint32_t m = loaded.methodList; m != 0; m = MethodDescriptor::at(m).next) methodCount++;
  std::unique_ptr<ClassData> data = readSwap(bytes.data(), length, methodCount);
  if (data == nullptr) return plainError("");

  // Any data still attached is dropped first. Descriptors are then matched to data->file.methods
  // by position, which relies on the chain being in declaration order as built in defineFromData.
  dropClassData(classRecord);
  data->classRecord = classRecord;
  uint32_t i = 0;
  for (uint32_t m = loaded.methodList; m != 0; m = MethodDescriptor::at(m).next, i++) {
    MethodDescriptor& method = MethodDescriptor::at(m);
    const MethodInfo& info = data->file.methods[i];
    method.bytecode = info.hasBytecode ? zarn::romimage::addressOf(&info.bytecode) : 0;
    method.handlerTable = info.handlers.entryCount() != 0 ? zarn::romimage::addressOf(&info.handlers) : 0;
    method.stackMapTable = info.hasStackMap ? zarn::romimage::addressOf(&info.stackMap) : 0;
  }
  loaded.classData = data->address();
  classData_.push_back(std::move(data));
  return std::nullopt;
}

std::optional<LinkError> AppClassLoader::bringIn(uint32_t classRecord) {
  // Nothing to read when the data is already present or the class was never swapped out.
  if (LoadedClass::at(classRecord).data() != nullptr || !swapRecords_.contains(classRecord)) {
    return std::nullopt;
  }
  return swapInClass(classRecord);
}

void AppClassLoader::putAway(uint32_t classRecord) {
  if (swapOutput_ == nullptr || LoadedClass::at(classRecord).data() == nullptr) return;
  // A class already in the swap file keeps its existing record; only its memory copy is dropped.
  if (!swapRecords_.contains(classRecord)) swapOutClass(classRecord);
  dropClassData(classRecord);
}

// --- Linking ---

std::optional<LinkError> AppClassLoader::linkAll() noexcept {
  if (!inSession()) return outOfMemory();
  errors_.setContext("", "");  // a failed definition leaves its class as the context
  // However the run ends, the swap streams are forgotten (the swapping flag stays).
  struct ForgetStreams {
    AppClassLoader& loader;
    ~ForgetStreams() {
      loader.swapOutput_ = nullptr;
      loader.swapInput_ = nullptr;
    }
  } forgetStreams{*this};
  // The list is copied so the passes see a fixed set even if the registry grows; the finish pass
  // reads the list again.
  const std::vector<uint32_t> classes(registry_->classes().begin(), registry_->classes().end());
  LayoutWriter& writer = *setup_.writer;

  for (uint32_t cls : classes) {
    ClassRecord& c = classRecordAt(cls);
    // Still fresh and not failed means the class was named somewhere but never defined; the
    // warning marks it failed.
    if (c.flags == kRegistryFreshClassFlags && !LoadedClass::at(cls).hasFailed()) {
      warn(plainError(kMissingClass), cls, kPhasePrepare);  // named but never defined
      continue;
    }
    // prepareClass turns every other failure into a warning, so only lack of memory comes back
    // here.
    if (auto error = prepareClass(cls)) return error;
    if (!progressStep(true)) return cancelled();
  }
  writer.beginLink();
  for (uint32_t cls : classes) {
    if (auto error = verifyClass(cls)) return error;
    if (!progressStep(true)) return cancelled();
  }
  for (uint32_t cls : classes) {
    if (auto error = compileClass(cls)) return error;
    // compileClass makes its own progress report and ignores the answer, so a refusal is picked up
    // here.
    if (cancelled_) return cancelled();
    writer.classCompiled(cls);
  }
  // Classes added while compiling (array classes) are finished too.
  const std::vector<uint32_t> all(registry_->classes().begin(), registry_->classes().end());
  for (uint32_t cls : all) {
    // Failed classes get no vtable block and are never flagged finished.
    if (LoadedClass::at(cls).hasFailed()) continue;
    if (auto error = layout_->finishClass(cls)) return error;
    classRecordAt(cls).flags |= kClassFinished;
    if (!progressStep(true)) return cancelled();
  }
  writer.finish();
  return std::nullopt;
}

std::optional<LinkError> AppClassLoader::prepareClass(uint32_t classRecord) {
  ClassRecord& c = classRecordAt(classRecord);
  // The flag lets classes reached again through subclasses or interfaces return at once.
  if (has(c.flags, kClassPrepared)) return std::nullopt;
  const bool isArray = has(c.flags, kClassArray);
  if (LoadedClass::at(classRecord).hasFailed() && !isArray) return std::nullopt;

  if (isArray) {
    // An array takes its innermost element's visibility and failure.
    uint32_t element = c.superclass;
    while (has(classRecordAt(element).flags, kClassArray)) element = classRecordAt(element).superclass;
    c.flags |= (classRecordAt(element).flags & kAccPublic) | kClassPrepared;
    if (auto failure = checkFailed(element)) {
      linker_->markFailed(classRecord, *failure);
    } else {
      c.instanceSize = zarn::romimage::kArrayInstanceSize;
    }
    return std::nullopt;
  }

  std::optional<LinkError> error = prepareSteps(classRecord);
  if (!error || isOutOfMemory(error)) return error;
  warn(*error, classRecord, kPhasePrepare);
  // Both flags are cleared on failure; later calls stop early because the class is now marked
  // failed.
  c.flags &= ~(kClassPreparing | kClassPrepared);
  return std::nullopt;
}

std::optional<LinkError> AppClassLoader::prepareSteps(uint32_t classRecord) {
  ClassRecord& c = classRecordAt(classRecord);
  const uint32_t objectKey = registry_->keyOfName(kObjectClassName, false);

  // The preparing flag is still set only while this class's own superclasses are being prepared,
  // so meeting it again means a cycle. The class is pointed at java/lang/Object before the error
  // is returned.
  if (has(c.flags, kClassPreparing)) {
    // Met again while preparing its own superclasses: a cycle.
    c.superclass = registry_->findClass(objectKey);
    c.interfaces = 0;
    return errors_.circularSuperClass(registry_->nameOfKey(c.classKey));
  }
  c.flags |= kClassPreparing;

  const uint32_t superKey = c.vtable;
  if (superKey == 0) {
    // Only the class library's own java/lang/Object has no superclass.
    if (c.classKey != objectKey) return plainError(kNoSuperclass);
  } else {
    const uint32_t super = registry_->findClass(superKey);
    if (super == 0) return errors_.classNotFound(registry_->nameOfKey(superKey));
    c.superclass = super;
    // The superclass key has been moved to superclass, so the vtable word is cleared.
    c.vtable = 0;
    if (auto error = prepareClass(super)) return error;
    if (auto failure = checkFailed(super)) return failure;
  }

  std::vector<uint32_t> interfaces;
  const std::vector<uint32_t>* interfaceKeys = nullptr;
  if (const ClassData* data = LoadedClass::at(classRecord).data()) {
    interfaceKeys = &data->interfaceKeys;
  } else if (auto swapped = swappedInterfaceKeys_.find(classRecord); swapped != swappedInterfaceKeys_.end()) {
    interfaceKeys = &swapped->second;
  }
  if (interfaceKeys != nullptr) {
    for (uint32_t key : *interfaceKeys) {
      const uint32_t interface = registry_->findClass(key);
      // A missing interface is skipped rather than failing the class.
      if (interface == 0) continue;  // a missing interface is left out
      if (auto error = prepareClass(interface)) return error;
      if (auto failure = checkFailed(interface)) return failure;
      interfaces.push_back(interface);
    }
  }
  c.interfaces = 0;
  if (!interfaces.empty()) {
    uint32_t list = heap_->newClassArray(static_cast<uint32_t>(interfaces.size()));
    if (list == 0) return outOfMemory();
    for (uint32_t i = 0; i < interfaces.size(); i++) {
      ObjectLayout::arrayElement(list, i) = interfaces[i];
    }
    c.interfaces = list;
  }
  // Once the interfaces are resolved, the swapped keys are no longer needed.
  swappedInterfaceKeys_.erase(classRecord);
  if (auto error = bringIn(classRecord)) return error;
  // Layout needs the parsed data: it is read back from the swap file first and put away even when
  // layout fails, and the layout error is returned only after that.
  std::optional<LinkError> error = layout_->layoutClass(classRecord);
  putAway(classRecord);
  return error;
}

std::optional<LinkError> AppClassLoader::verifyClass(uint32_t classRecord) {
  ClassRecord& c = classRecordAt(classRecord);
  // Arrays are not verified, and the verifying flag keeps each class to one visit.
  if (has(c.flags, kClassArray | kClassVerifying) || LoadedClass::at(classRecord).hasFailed()) {
    return std::nullopt;
  }
  c.flags |= kClassVerifying;
  const uint32_t super = superclassOf(classRecord);
  if (super != 0) {
    if (auto error = verifyClass(super)) return error;
    // A class whose superclass failed is failed too, with the superclass's error.
    if (auto failure = checkFailed(super)) {
      warn(*failure, classRecord, kPhaseVerify);
      return std::nullopt;
    }
  }
  if (setup_.phases == nullptr) return std::nullopt;
  std::optional<LinkError> error = bringIn(classRecord);
  if (!error) {
    // putAway runs only when bringIn succeeded. A swap-read failure goes through the same warning
    // path as a verifier error.
    error = setup_.phases->verifyClass(classRecord);
    putAway(classRecord);
  }
  if (isOutOfMemory(error)) return error;
  if (error) warn(*error, classRecord, kPhaseVerify);
  return std::nullopt;
}

std::optional<LinkError> AppClassLoader::compileClass(uint32_t classRecord) {
  ClassRecord& c = classRecordAt(classRecord);
  if (has(c.flags, kClassCompiling) || LoadedClass::at(classRecord).hasFailed()) {
    return std::nullopt;
  }
  c.flags |= kClassCompiling;
  const bool isArray = has(c.flags, kClassArray);
  // The superclass and the interfaces are compiled before the class itself; arrays skip their
  // interfaces.
  if (const uint32_t super = superclassOf(classRecord)) {
    if (auto error = compileClass(super)) return error;
  }
  if (!isArray) {
    for (uint32_t i = 0, n = interfaceCountOf(classRecord); i < n; i++) {
      if (auto error = compileClass(interfaceOf(classRecord, i))) return error;
    }
  }
  // A record that cannot be read back ends the run: the class's superclass and interfaces
  // are compiled against it already.
  if (auto error = bringIn(classRecord)) return error;
  // The swap position is not needed once the data is in memory, so the field goes back to its real
  // use before compiling.
  c.noArgConstructor = 0;  // the swap position until now
  if (setup_.phases != nullptr) {
    if (auto error = setup_.phases->compileClass(classRecord)) return error;
  }
  progressStep(true);
  dropClassData(classRecord);
  // A class failed for lack of memory is marked through its instance size.
  if (auto failure = checkFailed(classRecord); isOutOfMemory(failure)) {
    c.instanceSize = static_cast<uint32_t>(kClassFailedOutOfMemory);
  }
  return std::nullopt;
}

}  // namespace compiler
