/*
 * Runs pass 2 as a fixed sequence: run() calls boot(), defineClasses(), bindNatives() and
 * linkClasses() in that order, stopping at the first that fails. boot() installs heap hooks that
 * feed errors_ through the global gHeapProblems, builds the ROM String objects, starts the loader
 * session and wires RomResolver, the verifier and the compiler into it. RomPhases reports each
 * compiled plan class back to checkCompiledMethods. Every problem ends up in errors_: resolver
 * errors directly, and loader console lines through warnings_, which are moved over after
 * definition and after linking. The destructor ends the loader session and restores the heap hooks
 * this session replaced.
 */
#include "romimage/romgen/rom_session.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <utility>

#include "compiler/codegen/linker_resolver.h"
#include "compiler/loader/loaded_class.h"
#include "compiler/loader/method_descriptor.h"
#include "kernel/class_registry.h"
#include "kernel/heap.h"

namespace zarn::romgen {

namespace {

namespace rom = romimage;
using compiler::LinkError;
using compiler::LoadedClass;
using compiler::MethodDescriptor;
using compiler::Resolution;

// The build heap is 32 MiB; heapBlock_ holds it as 64-bit words, so kHeapBytes / 8 = 4194304
// entries.
constexpr uint32_t kHeapBytes = 32u << 20;
constexpr uint32_t kCodeCapacity = 16u << 20;
constexpr uint32_t kMethodDataCapacity = 4u << 20;
constexpr uint32_t kVtableCapacity = 4u << 20;
// The statics region is aligned to its own size limit.
constexpr uint32_t kStaticAlignment = rom::kStaticAreaLimit;
// Classes whose records get an inherited-kind flag in defineClasses(); a name the plan lacks is
// skipped, because find() then returns null.
constexpr std::pair<std::string_view, uint32_t> kKindRoots[] = {
    {"java/lang/Throwable", compiler::kClassThrowable},
    {"Finalizable", compiler::kClassFinalizable},
};

// Formats a value as eight zero-padded hex digits, so 4096 gives "0x00001000"; ten characters plus
// the terminator fit in the 16-byte buffer.
std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
  return text;
}

// Out-of-memory link errors are never recorded by RomResolver::note().
bool isOutOfMemory(const LinkError& error) { return error.errorClass == compiler::kOutOfMemoryErrorClass; }

// What the heap raises while romgen runs: there is no managed thread to throw to.
std::vector<std::string>* gHeapProblems = nullptr;

// Does nothing while no session has installed its error list, before boot() or after the
// destructor; otherwise the text lands in that session's errors_, which makes run() fail.
void raiseHeapError(HeapError error, const char* message) noexcept {
  if (gHeapProblems == nullptr) return;
  std::string text = "the build heap raised error " + std::to_string(static_cast<uint32_t>(error));
  if (message != nullptr) text += ": " + std::string(message);
  gHeapProblems->push_back(text);
}

// Returns the throwable unchanged, so no backtrace is attached.
uint32_t keepBacktrace(uint32_t throwable) noexcept { return throwable; }

}  // namespace

// The linker's answers to the compiler, with every failure noted: in the image a reference
// that does not resolve would be a trap at run time.
class RomResolver final : public compiler::Resolver {
 public:
  // problems_ is the session's errors_, so every noted link error makes run() fail.
  RomResolver(compiler::ClassLinker& linker, std::vector<std::string>& problems)
      : linker_(linker), inner_(linker), problems_(problems) {}

  Resolution resolveClass(compiler::ClassData& data, uint32_t index) override {
    return noted(inner_.resolveClass(data, index));
  }
  Resolution resolveArrayClass(compiler::ClassData& data, uint32_t index) override {
    return noted(inner_.resolveArrayClass(data, index));
  }
  uint32_t primitiveArrayClass(uint32_t typeCode) override { return inner_.primitiveArrayClass(typeCode); }
  // The linker's own lookup runs only so its error can be noted; its result and the named
  // out-value are discarded, and the compiler gets inner_'s answer.
  Resolution resolveMethod(compiler::ClassData& data, uint32_t index, uint32_t invokeKind) override {
    uint32_t named = 0;
    noted(linker_.lookUpMethod(data, index, invokeKind, named));
    return inner_.resolveMethod(data, index, invokeKind);
  }
  Resolution resolveField(compiler::ClassData& data, uint32_t index, uint32_t staticFlag) override {
    return noted(inner_.resolveField(data, index, staticFlag));
  }
  Resolution staticInitialiserOf(uint32_t classRecord) override { return inner_.staticInitialiserOf(classRecord); }
  void readSignature(uint16_t signature, std::vector<uint32_t>& parameters, uint32_t& result) override {
    inner_.readSignature(signature, parameters, result);
  }
  // Noted before the stub is handed out, since a stub in the image would trap at run time.
  uint32_t errorStubFor(const LinkError& error) override {
    note(error);
    return inner_.errorStubFor(error);
  }
  LinkError incompatibleClassChange(uint32_t classRecord) override {
    return inner_.incompatibleClassChange(classRecord);
  }
  // Builds the prefix for noted errors: class 0 clears it, and a method of 0 leaves only the class
  // name, otherwise "Class.method".
  void setErrorContext(uint32_t classRecord, uint32_t method) override {
    context_.clear();
    if (classRecord != 0) {
      context_ = ClassRegistry::classNameOf(classRecord);
      if (method != 0) context_ += "." + linker_.methodNameOf(MethodDescriptor::at(method).name);
    }
    inner_.setErrorContext(classRecord, method);
  }
  uint32_t newInstanceVariant(uint32_t method) override { return inner_.newInstanceVariant(method); }
  compiler::Intrinsic intrinsicOf(uint32_t method) override { return inner_.intrinsicOf(method); }

 private:
  // Passes the resolution through unchanged, noting its error if it has one.
  Resolution noted(Resolution resolution) {
    if (resolution.error) note(*resolution.error);
    return resolution;
  }
  // Identical texts are kept once (linear search), so a reference that fails at many call sites
  // gives one error.
  void note(const LinkError& error) {
    if (isOutOfMemory(error)) return;
    std::string text = context_.empty() ? std::string() : context_ + ": ";
    text += error.errorClass + ": " + error.message;
    if (std::find(problems_.begin(), problems_.end(), text) == problems_.end()) problems_.push_back(text);
  }

  compiler::ClassLinker& linker_;
  compiler::LinkerResolver inner_;
  std::vector<std::string>& problems_;
  std::string context_;
};

// The session's verifier and compiler.
class RomPhases final : public compiler::ClassPhases {
 public:
  // compiled is called with each class record that compiled successfully.
  explicit RomPhases(std::function<void(uint32_t)> compiled) : compiled_(std::move(compiled)) {}

  // Both exist once the session does (they need the session's linker).
  void setPhases(compiler::Verifier* verifier, compiler::BytecodeCompiler* compiler) {
    verifier_ = verifier;
    compiler_ = compiler;
  }

  // The root class's constructor has no superclass constructor to call, which the
  // verifier's rules for constructors presuppose; the root class is taken as it is.
  std::optional<LinkError> verifyClass(uint32_t classRecord) override {
    const auto& c = compiler::classRecordAt(classRecord);
    // A class with no superclass that is not an interface is the root class, which skips
    // verification.
    if (c.superclass == 0 && (c.flags & compiler::kAccInterface) == 0) return std::nullopt;
    return verifier_->verifyClass(classRecord);
  }
  std::optional<LinkError> compileClass(uint32_t classRecord) override {
    // Array classes have no bytecode, so there is nothing to compile.
    if (compiler::classRecordAt(classRecord).flags & compiler::kClassArray) return std::nullopt;
    // A compile failure is reported to the loader as an out-of-memory error with an empty message.
    if (!compiler_->compileClass(classRecord)) return LinkError{std::string(compiler::kOutOfMemoryErrorClass), ""};
    compiled_(classRecord);
    return std::nullopt;
  }

 private:
  compiler::Verifier* verifier_ = nullptr;
  compiler::BytecodeCompiler* compiler_ = nullptr;
  std::function<void(uint32_t)> compiled_;
};

// Code blocks are aligned to 4096 bytes and method data and vtables to 8; the layout writer gets
// the plan's count of reference statics to size their slots.
RomSession::RomSession(RomPlan& plan)
    : plan_(plan),
      code_(kCodeSymbol, kCodeCapacity, 4096),
      methodData_("zarn_romMethodData", kMethodDataCapacity, 8),
      vtables_(kVtablesSymbol, kVtableCapacity, 8),
      statics_(kStaticsSymbol, rom::kStaticAreaLimit, kStaticAlignment),
      layoutWriter_(statics_, vtables_, plan.referenceStaticCount()),
      codeWriter_(code_, methodData_) {}

// Hooks are restored only if this session is the one that installed them, which boot() marks by
// pointing gHeapProblems at errors_.
RomSession::~RomSession() {
  loader_.endSession(false);
  if (gHeapProblems == &errors_) {
    Heap::setThrowHooksForTest(previousHooks_);
    gHeapProblems = nullptr;
  }
}

bool RomSession::fail(std::string message) {
  errors_.push_back(std::move(message));
  return false;
}

// Prefers the plan's image name; records outside the plan fall back to the registry's name.
std::string RomSession::nameOf(uint32_t record) const {
  auto id = idOfRecord_.find(record);
  return id != idOfRecord_.end() ? plan_.byId(id->second).name : ClassRegistry::classNameOf(record);
}

// One zeroed record slot per plan class, indexed by id - 1.
bool RomSession::run() {
  records_.assign(plan_.classes().size(), 0);
  if (!boot() || !defineClasses()) return false;
  bindNatives();
  if (!linkClasses()) return false;
  for (const std::string& p : codeWriter_.problems()) errors_.push_back(p);
  for (const std::string& p : layoutWriter_.problems()) errors_.push_back(p);
  // A region's nonzero stray store address is reported in hex together with the region's symbol.
  for (const BuildRegion* r : {&code_, &methodData_, &vtables_, &statics_}) {
    if (r->strayStore() != 0) errors_.push_back("a store at " + hex(r->strayStore()) + " missed " + r->symbol());
  }
  return errors_.empty();
}

// The kernel's heap, symbol tables and class registry over the bootstrap image.
bool RomSession::boot() {
  std::string error;
  if (!bootstrap_.build(plan_, &error)) return fail(error);
  // Set only after the bootstrap image builds; the replaced hooks are kept for the destructor.
  gHeapProblems = &errors_;
  previousHooks_ = Heap::setThrowHooksForTest({raiseHeapError, keepBacktrace});
  heapBlock_.assign(kHeapBytes / 8, 0);
  HeapStart start{bootstrap_.header(), rom::addressOf(heapBlock_.data()), kHeapBytes,
                  bootstrap_.outOfMemoryError.address(), HeapHost{nullptr, nullptr}};
  if (!Heap::init(start)) return fail("the build heap does not start");
  ClassRegistry::boot(bootstrap_.nameTables(), bootstrap_.imageDirectory());

  // The ROM strings as the loader's String constants: the image's String objects, at
  // build-time addresses.
  const rom::RomStringBuilder& strings = plan_.strings();
  // Reserving first matters: each String object stores the address of its text, and a reallocation
  // of stringChars_ could move that text.
  stringChars_.reserve(strings.count());
  // Sized to its full count before any address is taken, so internString's addresses stay valid.
  stringObjects_.assign(strings.count(), rom::RomString{});
  for (uint32_t i = 0; i < strings.count(); i++) {
    stringChars_.push_back(strings.text(i));
    // For duplicate texts emplace keeps the first index.
    stringIndex_.emplace(strings.text(i), i);
    rom::RomString& s = stringObjects_[i];
    s.object = {bootstrap_.string.vtable(), rom::romHeaderWord(1), rom::kUnnumberedRomLockWord};
    s.offset = rom::addressOf(stringChars_.back().data());
    s.count = static_cast<uint32_t>(stringChars_.back().size());
    s.interned = 1;
    s.romMark = 1;
  }

  compiler::KernelRoutines routines;
  if (!symbols_.kernelRoutines(&routines, &error)) return fail(error);
  // Nothing of the build may lie where the symbols stand.
  const std::pair<uint32_t, uint32_t> memory[] = {
      {code_.base(), code_.end()},
      {methodData_.base(), methodData_.end()},
      {vtables_.base(), vtables_.end()},
      {statics_.base(), statics_.end()},
      {rom::addressOf(heapBlock_.data()), rom::addressOf(heapBlock_.data()) + kHeapBytes},
      {stringObjectsBase(), stringObjectsBase() + stringObjectsSize()},
  };
  // Half-open ranges intersect when each starts before the other ends; any overlap with the
  // external-symbol window fails boot().
  for (const auto& [start, end] : memory) {
    if (end > ExternalSymbols::kWindowBase && start < ExternalSymbols::kWindowBase + ExternalSymbols::kWindowBytes) {
      return fail("build memory at " + hex(start) + " overlaps the window of the external symbols");
    }
  }

  compiler::SessionSetup setup;
  setup.classes = {bootstrap_.methodDescriptor.address(), bootstrap_.fieldDescriptor.address(),
                   bootstrap_.classArray.address()};
  const uint32_t stub = symbols_.errorStub();
  // Both trap stubs lie inside the single error-stub slot: the plain one and the NoClassDefFound
  // one at its fixed offset.
  setup.trapStubs = {stub, stub + compiler::kNoClassDefFoundStubOffset};
  setup.writer = &layoutWriter_;
  setup.classCount = static_cast<uint32_t>(plan_.classes().size());
  setup.allowSystemPackages = true;
  // Every String constant must already be a ROM string from pass 1; an unknown text becomes an
  // error and yields address 0.
  setup.internString = [this](std::u16string_view text) -> uint32_t {
    auto found = stringIndex_.find(std::u16string(text));
    if (found != stringIndex_.end()) return rom::addressOf(&stringObjects_[found->second]);
    errors_.push_back("a String constant that pass 1 did not collect");
    return 0;
  };
  // Loader console lines are collected and later turned into errors.
  setup.console = [this](const std::string& line) { warnings_.push_back(line); };
  phases_ = std::make_unique<RomPhases>([this](uint32_t record) {
    // Only records of plan classes are checked.
    auto id = idOfRecord_.find(record);
    if (id != idOfRecord_.end()) checkCompiledMethods(id->second);
  });
  setup.phases = phases_.get();
  if (!loader_.beginSession(setup)) return fail("the class loader's session does not start");
  // The resolver and verifier need the linker, which exists only once beginSession() succeeds, so
  // this order is required.
  resolver_ = std::make_unique<RomResolver>(loader_.linker(), errors_);
  compiler_ =
      std::make_unique<compiler::BytecodeCompiler>(codeWriter_, *resolver_, routines, compiler::CompilerOptions{});
  verifier_ = std::make_unique<compiler::Verifier>(loader_.linker());
  // RomPhases is given its verifier and compiler only here, after both exist.
  phases_->setPhases(verifier_.get(), compiler_.get());
  return true;
}

bool RomSession::defineClasses() {
  for (const PlannedClass& c : plan_.classes()) {
    if (c.kind != ClassKind::Class) continue;
    // Defined in plan order, so superclasses, interfaces and initialiser dependencies come first.
    Resolution r = loader_.defineClassFromBytes(c.name, c.bytes);
    if (!r.ok()) return fail("class " + c.name + ": " + r.error->errorClass + " " + r.error->message);
    if (r.address == 0) return fail("class " + c.name + " was refused");
    records_[c.id - 1] = r.address;
    idOfRecord_[r.address] = c.id;
  }
  // Any loader output during definition fails the pass.
  for (const std::string& line : warnings_) errors_.push_back(line);
  warnings_.clear();
  if (!errors_.empty()) return false;

  ClassRegistry& registry = loader_.registry();
  for (const PlannedClass& c : plan_.classes()) {
    if (c.kind == ClassKind::Primitive) {
      // Primitive types have ids 1 to 8, so the bootstrap's primitives are indexed by id - 1 as
      // well.
      records_[c.id - 1] = bootstrap_.primitives[c.id - 1].address();
    } else if (c.kind == ClassKind::Array) {
      // The array class is looked up by the key of its name; 0 means the registry has no such
      // class.
      records_[c.id - 1] = registry.findClass(registry.keyOfName(c.name, true));
      if (records_[c.id - 1] == 0) return fail("array class " + c.name + " cannot be made");
    }
  }
  // Every concrete class gets a vtable whether or not code could make an instance: the image
  // holds instances of java/lang/Class and java/lang/String, and the kernel makes instances
  // without a constructor (MainTask, VMThread, Signal, StackOverflowError, ...).
  for (const PlannedClass& c : plan_.classes()) {
    // Vtables are given in plan order.
    if (c.kind == ClassKind::Class) layoutWriter_.giveVtable(records_[c.id - 1]);
  }
  // Classes defined at run time may extend an exported class that is not final and override
  // its public and protected methods, so calls to those go through the vtable even where no
  // class of the image overrides them.
  for (const PlannedClass& c : plan_.classes()) {
    if (c.kind != ClassKind::Class || !c.exported) continue;
    // Final classes cannot be extended, so their methods keep direct calls.
    if ((compiler::classRecordAt(records_[c.id - 1]).flags & compiler::kAccFinal) != 0) continue;
    for (uint32_t m = LoadedClass::at(records_[c.id - 1]).methodList; m != 0; m = MethodDescriptor::at(m).next) {
      MethodDescriptor& method = MethodDescriptor::at(m);
      constexpr uint32_t kVisible = compiler::kAccPublic | compiler::kAccProtected;
      constexpr uint32_t kBound = compiler::kAccStatic | compiler::kAccPrivate | compiler::kAccFinal;
      // Only public or protected methods that are not static, private or final can be overridden;
      // constructors are excluded below.
      const bool overridable = (method.flags & kVisible) != 0 && (method.flags & kBound) == 0;
      if (overridable && !method.isConstructor()) method.flags |= compiler::kMethodVirtualDispatch;
    }
  }
  // The roots of the two inherited kinds; layout passes them on to subclasses and implementers.
  for (const auto& [name, kind] : kKindRoots) {
    // Setting the flag on the root is enough, since layout passes it to subclasses and
    // implementers.
    if (const PlannedClass* c = plan_.find(name)) compiler::classRecordAt(records_[c->id - 1]).flags |= kind;
  }
  // The image's classes are initialised at start, in the order of the static-initialiser list,
  // and their records say so from the start: compiled code never asks for their initialisation.
  for (const PlannedClass& c : plan_.classes()) {
    if (c.kind == ClassKind::Class)
      compiler::classRecordAt(records_[c.id - 1]).flags |= compiler::kClassNoInitialisation;
  }
  return true;
}

// Natives are bound to their host functions before layout puts their addresses in vtables.
void RomSession::bindNatives() {
  // Pairs the plan's methods with the loader's method list by position, stopping when the loader's
  // list runs out.
  for (const PlannedClass& c : plan_.classes()) {
    if (c.kind != ClassKind::Class) continue;
    uint32_t m = LoadedClass::at(records_[c.id - 1]).methodList;
    for (const PlannedMethod& planned : c.methods) {
      if (m == 0) break;
      MethodDescriptor& method = MethodDescriptor::at(m);
      if (!planned.nativeSymbol.empty()) {
        // The code address becomes the symbol's address, where the native's host function stands.
        method.flags |= rom::MethodFlag::kHostFunction;
        method.code = symbols_.addressOf(planned.nativeSymbol);
      }
      m = method.next;
    }
  }
}

bool RomSession::linkClasses() {
  // Linking is where layout, verification and compilation run through RomPhases.
  if (auto error = loader_.linkAll()) {
    return fail("linking the classes: " + error->errorClass + " " + error->message);
  }
  for (const std::string& line : warnings_) errors_.push_back(line);
  warnings_.clear();
  ClassRegistry& registry = loader_.registry();
  // Includes primitive records, so only classes the loader made beyond the plan are reported.
  std::set<uint32_t> planned(records_.begin(), records_.end());
  for (uint32_t record : registry.classes()) {
    if (planned.count(record) == 0)
      errors_.push_back("the loader made class " + nameOf(record) + ", which the plan lacks");
  }
  for (const PlannedClass& c : plan_.classes()) {
    // Primitive records come from the bootstrap and are not loaded classes.
    if (c.kind == ClassKind::Primitive) continue;
    const LoadedClass& loaded = LoadedClass::at(records_[c.id - 1]);
    if (loaded.hasFailed()) errors_.push_back("class " + c.name + " failed to link");
  }
  return errors_.empty();
}

// A method that still holds a trap stub could not be compiled.
void RomSession::checkCompiledMethods(uint32_t id) {
  const PlannedClass& c = plan_.byId(id);
  const LoadedClass& loaded = LoadedClass::at(records_[id - 1]);
  const uint32_t stub = symbols_.errorStub();
  // A code address anywhere in the error-stub slot, from stub up to stub + kSlotBytes, counts as a
  // stub.
  auto isStub = [&](uint32_t code) { return code >= stub && code < stub + ExternalSymbols::kSlotBytes; };
  for (uint32_t m = loaded.methodList; m != 0; m = MethodDescriptor::at(m).next) {
    const MethodDescriptor& method = MethodDescriptor::at(m);
    // Native and abstract methods have no compiled body to check.
    if (method.flags & (compiler::kAccNative | compiler::kAccAbstract)) continue;
    // A class initialiser is also stubbed when the record's static-initialiser entry points into
    // the stub slot.
    const bool stubbed =
        isStub(method.code) || (method.isClassInitialiser() && isStub(loaded.record.staticInitializer));
    if (stubbed) {
      errors_.push_back("method " + c.name + "." + loader_.linker().methodNameOf(method.name) +
                        loader_.linker().descriptorOf(method.signature) + " could not be compiled");
    }
  }
}

}  // namespace zarn::romgen
