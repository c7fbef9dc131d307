#pragma once

// Support for the compiler's translation tests: a code writer over executable memory, a tiny
// bytecode assembler with StackMap frames, a class fixture of loader records, a resolver
// that answers from tables, and a trampoline that runs compiled code from C++.

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "compiler/codegen/arm_encoding.h"
#include "compiler/codegen/bytecode_compiler.h"
#include "compiler/codegen/code_writer.h"
#include "compiler/codegen/kernel_routines.h"
#include "compiler/codegen/resolver.h"
#include "compiler/loader/class_data.h"
#include "compiler/loader/loaded_class.h"
#include "compiler/loader/method_descriptor.h"

namespace compiler::testing {

using namespace arm;

inline uint32_t& word(uint32_t address) { return *reinterpret_cast<uint32_t*>(address); }

inline bool mapFixed(uint32_t address, uint32_t size) {
  void* p = mmap(reinterpret_cast<void*>(address), size, PROT_READ | PROT_WRITE | PROT_EXEC,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  return p == reinterpret_cast<void*>(address);
}

// Code is written from kCodeBase on; the test routines lie 32 MB away, out of a branch's
// reach, so calls to them and to the kernel's helpers go through veneers.
inline constexpr uint32_t kCodeBase = 0x28000000;
inline constexpr uint32_t kCodeSize = 0x800000;
inline constexpr uint32_t kRoutineBase = 0x2A000000;
inline constexpr uint32_t kRoutineSize = 0x1000;
// Data words of the routines.
inline constexpr uint32_t kTargetWord = kRoutineBase;
inline constexpr uint32_t kFlagWord = kRoutineBase + 12;
inline constexpr uint32_t kYieldCount = kRoutineBase + 16;
inline constexpr uint32_t kTrampoline = kRoutineBase + 0x100;
inline constexpr uint32_t kYield = kRoutineBase + 0x200;
// Trap stubs: an undefined instruction each, so that a trap that fires ends the test.
inline constexpr uint32_t kStubs = kRoutineBase + 0x300;
inline constexpr uint32_t kUndefined = 0xE7F000F0;

inline uint32_t stub(int n) { return kStubs + 0x40 + 4 * static_cast<uint32_t>(n); }

// Maps the code space and writes the routines once.
inline bool prepareMemory() {
  static const bool ready = [] {
    if (!mapFixed(kCodeBase, kCodeSize) || !mapFixed(kRoutineBase, kRoutineSize)) return false;
    for (uint32_t a = kStubs; a < kRoutineBase + kRoutineSize; a += 4) word(a) = kUndefined;
    // trampoline: keeps r10 and lr, runs the target with no stack limit (r10 = 0), restores.
    const uint32_t trampoline[] = {
        0xE59FC000 | 32,                             // LDR ip, =data
        wordTransfer(kAlways, kStr, sl, ip, 4),      // STR r10, [ip, #4]
        wordTransfer(kAlways, kStr, lr, ip, 8),      // STR lr, [ip, #8]
        instruction(kAlways, kMov + kImmediate, 0, sl, 0),
        wordTransfer(kAlways, kLdr, ip, ip, 0),      // LDR ip, [ip]: the target
        kMovLrPc,
        instruction(kAlways, kMov, 0, pc, ip),
        0xE59FC000 | 4,                              // LDR ip, =data
        wordTransfer(kAlways, kLdr, sl, ip, 4),
        wordTransfer(kAlways, kLdr, pc, ip, 8),
        kRoutineBase,
    };
    std::copy(std::begin(trampoline), std::end(trampoline), &word(kTrampoline));
    // yield: counts its calls and clears the flag; keeps r0-r3.
    const uint32_t yield[] = {
        blockTransfer(kAlways, kStmdbWriteBack, sp, 1u << r0),
        0xE59FC000 | 24,  // LDR ip, =data
        wordTransfer(kAlways, kLdr, r0, ip, 16),
        instruction(kAlways, kAdd + kImmediate, r0, r0, 1),
        wordTransfer(kAlways, kStr, r0, ip, 16),
        instruction(kAlways, kMov + kImmediate, 0, r0, 0),
        wordTransfer(kAlways, kStr, r0, ip, 12),
        blockTransfer(kAlways, kLdmiaWriteBack, sp, 1u << r0),
        instruction(kAlways, kMov, 0, pc, lr),
        kRoutineBase,
    };
    std::copy(std::begin(yield), std::end(yield), &word(kYield));
    __builtin___clear_cache(reinterpret_cast<char*>(kRoutineBase),
                            reinterpret_cast<char*>(kRoutineBase + kRoutineSize));
    return true;
  }();
  return ready;
}

// The kernel routines of the tests: the real arithmetic helpers, the test's yield and flag,
// and a distinct trap stub for everything else.
inline KernelRoutines testRoutines() {
  KernelRoutines routines = arithmeticRoutines();
  routines.nullPointer = stub(0);
  routines.arrayIndex = stub(1);
  routines.stackOverflow = stub(2);
  routines.stackOverflowFromFrame = stub(3);
  routines.athrow = stub(4);
  routines.newObject = stub(5);
  routines.newArray = stub(6);
  routines.newArrayOfArrays = stub(7);
  routines.checkCast = stub(8);
  routines.isInstance = stub(9);
  routines.storeArrayElement = stub(10);
  routines.monitorEnter = stub(11);
  routines.monitorExit = stub(12);
  routines.lookupInterfaceMethod = stub(13);
  routines.enterNative = stub(14);
  routines.initializeClass = stub(15);
  routines.errorStub = kStubs;  // + 40: the NoClassDefFoundError entry
  routines.yieldOnTick = kYield;
  routines.preemptionFlag = kFlagWord;
  return routines;
}

// Runs compiled code with argument words (words 4 and up on the stack); answers r0:r1.
inline uint64_t run(uint32_t code, const std::vector<uint32_t>& args) {
  using Entry = uint64_t (*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                             uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                             uint32_t, uint32_t, uint32_t, uint32_t);
  uint32_t w[16] = {};
  std::copy(args.begin(), args.end(), w);
  word(kTargetWord) = code;
  auto entry = reinterpret_cast<Entry>(kTrampoline);
  return entry(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12],
               w[13], w[14], w[15]);
}

// A code writer over plain memory: blocks one after the other, at most `blockLimit` bytes
// each. It keeps what it was told (call sites, labels, stores by kind).
class MemoryCodeWriter final : public CodeWriter {
 public:
  struct CallSite {
    uint32_t returnAddress;
    std::vector<uint32_t> words;
    bool pooled;
  };
  struct Block {
    uint32_t start, end;
  };

  explicit MemoryCodeWriter(uint32_t base = 0) {
    static uint32_t next = kCodeBase;
    if (base == 0) {
      top_ = next;
      next += 0x10000;
    } else {
      top_ = base;
    }
    start_ = top_;
  }

  uint32_t blockLimit = 0x10000;
  std::vector<CallSite> callSites;
  std::vector<Block> blocks;
  std::map<int, uint32_t> labels;
  std::map<uint32_t, uint32_t> references;  // location -> object of putReference

  uint32_t start() const { return start_; }
  uint32_t top() const { return top_; }

  uint32_t beginCode(uint32_t, uint32_t size, uint32_t minimum) override {
    limit_ = top_ + std::max(minimum, std::min(size, blockLimit));
    blocks.push_back({top_, limit_});
    return top_;
  }
  uint32_t codeLimit() override { return limit_; }
  void endCode(uint32_t, uint32_t end) override {
    blocks.back().end = end;
    // A gap of undefined instructions between blocks.
    uint32_t next = ((end + 3) & ~3u);
    for (uint32_t a = next; a < next + 16; a += 4) word(a) = kUndefined;
    top_ = next + 16;
  }
  void putWord(uint32_t address, uint32_t value) override { word(address) = value; }
  uint32_t getWord(uint32_t address) override { return word(address); }
  void putReference(uint32_t address, uint32_t object) override {
    word(address) = object;
    references[address] = object;
  }
  void putImageAddress(uint32_t location, uint32_t target, bool) override { word(location) = target; }
  void putStaticAddress(uint32_t location, uint32_t value) override { word(location) = value; }
  void putBranch(uint32_t location, uint32_t instruction, bool) override { word(location) = instruction; }
  void defineLabel(int label, uint32_t value) override { labels[label] = value; }
  int storeLabelBranch(uint32_t, uint32_t, int label) override { return label != 0 ? label : nextLabel_++; }
  uint32_t allocate(uint32_t, uint32_t size) override {
    uint32_t at = top_;
    top_ += (size + 3) & ~3u;
    return at;
  }
  int storeLabelRef(uint32_t, int label) override { return label != 0 ? label : nextLabel_++; }
  bool isRelocatable() override { return false; }
  void addCallSite(uint32_t returnAddress, uint32_t bitmap) override {
    callSites.push_back({returnAddress, {bitmap}, false});
  }
  void addCallSitePooled(uint32_t returnAddress, const uint32_t* words, uint32_t count) override {
    callSites.push_back({returnAddress, std::vector<uint32_t>(words, words + count), true});
  }

  void flush() const {
    __builtin___clear_cache(reinterpret_cast<char*>(start_), reinterpret_cast<char*>(top_ + 16));
  }

 private:
  uint32_t start_ = 0;
  uint32_t top_ = 0;
  uint32_t limit_ = 0;
  int nextLabel_ = 1000;
};

// StackMap items.
struct Frame {
  std::vector<uint16_t> locals;
  std::vector<uint16_t> stack;
};
inline constexpr uint16_t I = kItemInteger;
inline constexpr uint16_t F = kItemFloat;
inline constexpr uint16_t D = kItemDouble;
inline constexpr uint16_t J = kItemLong;
inline constexpr uint16_t A = kItemObject + 1;  // some class

// Bytecode of one method, with labels for branches and the StackMap frames at them.
class Code {
 public:
  std::vector<uint8_t> bytes;
  std::map<uint32_t, Frame> frames;
  std::vector<uint32_t> handlers;  // start, end, handler, catch type per entry

  Code() = default;
  Code(std::initializer_list<int> b) { op(b); }

  Code& op(std::initializer_list<int> b) {
    for (int x : b) bytes.push_back(static_cast<uint8_t>(x));
    return *this;
  }
  uint32_t here() const { return static_cast<uint32_t>(bytes.size()); }
  int label() {
    labels_.push_back(-1);
    return static_cast<int>(labels_.size() - 1);
  }
  // Binds a label here, with the StackMap frame of the merge point.
  Code& bind(int l, Frame frame) {
    labels_[static_cast<size_t>(l)] = static_cast<int32_t>(here());
    frames[here()] = std::move(frame);
    return *this;
  }
  // A branch with a 16-bit offset.
  Code& branch(int opcode, int l) {
    fixups_.push_back({here(), here() + 1, l, 2});
    return op({opcode, 0, 0});
  }
  // A 4-byte offset at the current position, counted from the instruction at `from`.
  Code& offset32(uint32_t from, int l) {
    fixups_.push_back({from, here(), l, 4});
    return op({0, 0, 0, 0});
  }
  Code& s4(int32_t v) {
    return op({static_cast<int>((v >> 24) & 0xff), static_cast<int>((v >> 16) & 0xff),
               static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff)});
  }
  Code& pad() {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
    return *this;
  }
  Code& handler(uint32_t start, uint32_t end, int handlerLabel, uint32_t catchType) {
    handlerFixups_.push_back({handlers.size() + 2, handlerLabel});
    handlers.insert(handlers.end(), {start, end, 0, catchType});
    return *this;
  }
  int32_t at(int l) const { return labels_[static_cast<size_t>(l)]; }

  void finish() {
    for (const Fixup& f : fixups_) {
      int32_t offset = labels_[static_cast<size_t>(f.label)] - static_cast<int32_t>(f.from);
      for (int k = 0; k < f.size; k++) {
        bytes[f.at + k] = static_cast<uint8_t>(offset >> (8 * (f.size - 1 - k)));
      }
    }
    for (auto [index, l] : handlerFixups_) handlers[index] = static_cast<uint32_t>(labels_[static_cast<size_t>(l)]);
    fixups_.clear();
    handlerFixups_.clear();
  }

  StackMapTable stackMap() const {
    StackMapTable table;
    if (frames.empty()) return table;
    uint32_t n = static_cast<uint32_t>(frames.size());
    std::vector<uint16_t>& u = table.units;
    u.resize(1 + 3 * n);
    u[0] = static_cast<uint16_t>(n);
    uint32_t k = 0;
    for (const auto& [offset, frame] : frames) {
      u[1 + k] = static_cast<uint16_t>(offset);
      for (int which = 0; which < 2; which++) {
        const std::vector<uint16_t>& list = which == 0 ? frame.locals : frame.stack;
        uint16_t index = 0;
        if (!list.empty()) {
          index = static_cast<uint16_t>(u.size());
          u.push_back(static_cast<uint16_t>(list.size()));
          u.insert(u.end(), list.begin(), list.end());
        }
        u[n + 1 + 2 * k + static_cast<uint32_t>(which)] = index;
      }
      k++;
    }
    return table;
  }

 private:
  struct Fixup {
    uint32_t from;
    uint32_t at;
    int label;
    int size;
  };
  std::vector<int32_t> labels_;
  std::vector<Fixup> fixups_;
  std::vector<std::pair<size_t, int>> handlerFixups_;
};

// Loader records of one class: the class record with its ClassData, and its methods and
// fields, kept at stable addresses.
class TestClass {
 public:
  explicit TestClass(uint32_t flags = kClassDefinedAtRunTime | kAccPublic) {
    record_ = std::make_unique<LoadedClass>();
    *record_ = LoadedClass{};
    record_->record.flags = flags;
    record_->classData = data_.address();
    data_.classRecord = address();
    setConstants({});
  }

  uint32_t address() const { return record_->address(); }
  LoadedClass& record() { return *record_; }
  ClassData& data() { return data_; }

  // Constant pool entries 1.. as (tag, value) pairs.
  void setConstants(const std::vector<std::pair<uint8_t, uint32_t>>& entries) {
    uint16_t count = static_cast<uint16_t>(entries.size() + 1);
    data_.count = data_.file.count = count;
    data_.tags.assign(1, 0);
    data_.values.assign(1, 0);
    for (auto [tag, value] : entries) {
      data_.tags.push_back(tag);
      data_.values.push_back(value);
    }
    data_.file.tags = data_.tags;
    data_.file.values = data_.values;
  }

  uint32_t addMethod(Code code, uint32_t flags, uint16_t signature, uint16_t maxStack,
                     uint16_t maxLocals) {
    code.finish();
    auto& method = methods_.emplace_back(std::make_unique<MethodDescriptor>());
    *method = MethodDescriptor{};
    method->declaringClass = address();
    method->flags = flags;
    method->signature = signature;
    method->slot = -1;
    method->maxStack = maxStack;
    method->localsOrCodeSize = maxLocals;
    bytecode_.push_back(code.bytes);
    method->bytecode = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&bytecode_.back()));
    if (!code.handlers.empty()) {
      HandlerTable& table = handlerTables_.emplace_back();
      table.words = code.handlers;
      table.words.push_back(0);
      method->handlerTable = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&table));
      method->flags |= kMethodHasHandlers;
    }
    if (!code.frames.empty()) {
      stackMaps_.push_back(code.stackMap());
      method->stackMapTable = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&stackMaps_.back()));
    }
    link(record_->methodList, method->address(), [](uint32_t a) -> uint32_t& { return MethodDescriptor::at(a).next; });
    return method->address();
  }

  // A method without bytecode (abstract, native or of another class) for calls to it.
  uint32_t addMethodStub(uint32_t flags, uint16_t signature, int16_t slot, uint32_t code = 0) {
    auto& method = methods_.emplace_back(std::make_unique<MethodDescriptor>());
    *method = MethodDescriptor{};
    method->declaringClass = address();
    method->flags = flags;
    method->signature = signature;
    method->slot = slot;
    method->code = code;
    return method->address();
  }

  uint32_t addField(uint32_t flags, uint32_t type, uint32_t offset) {
    auto& field = fields_.emplace_back(std::make_unique<FieldDescriptor>());
    *field = FieldDescriptor{};
    field->declaringClass = address();
    field->flags = flags;
    field->type = type;
    field->offset = offset;
    link(record_->fieldList, field->address(), [](uint32_t a) -> uint32_t& { return FieldDescriptor::at(a).next; });
    return field->address();
  }

  MethodDescriptor& method(uint32_t address) { return MethodDescriptor::at(address); }

 private:
  template <typename Next>
  static void link(uint32_t& head, uint32_t item, Next next) {
    if (head == 0) {
      head = item;
      return;
    }
    uint32_t last = head;
    while (next(last) != 0) last = next(last);
    next(last) = item;
  }

  std::unique_ptr<LoadedClass> record_;
  ClassData data_;
  std::vector<std::unique_ptr<MethodDescriptor>> methods_;
  std::vector<std::unique_ptr<FieldDescriptor>> fields_;
  std::deque<std::vector<uint8_t>> bytecode_;
  std::deque<HandlerTable> handlerTables_;
  std::deque<StackMapTable> stackMaps_;
};

// Answers resolution from tables filled by the test.
class TableResolver final : public Resolver {
 public:
  std::map<uint32_t, Resolution> classes;  // by constant-pool index
  std::map<uint32_t, Resolution> fields;
  std::map<uint32_t, uint32_t> methods;
  std::map<uint32_t, uint32_t> initialisers;  // class record -> <clinit>
  std::map<uint32_t, uint32_t> arrayClasses;  // newarray type code -> class
  std::map<uint32_t, Intrinsic> intrinsics;   // method -> operation
  std::map<uint32_t, uint32_t> variants;      // method -> the method calls go to instead

  // A signature id for parameter kinds and a result kind (0 for void).
  uint16_t signature(std::vector<uint32_t> parameters, uint32_t result) {
    uint16_t id = nextSignature_++;
    signatures_[id] = {std::move(parameters), result};
    return id;
  }

  Resolution resolveClass(ClassData&, uint32_t index) override { return find(classes, index); }
  Resolution resolveArrayClass(ClassData&, uint32_t index) override { return find(classes, index); }
  uint32_t primitiveArrayClass(uint32_t code) override {
    auto it = arrayClasses.find(code);
    return it == arrayClasses.end() ? 0 : it->second;
  }
  Resolution resolveMethod(ClassData&, uint32_t index, uint32_t) override {
    auto it = methods.find(index);
    if (it == methods.end()) return {0, LinkError{"java/lang/Error", "method"}};
    return {it->second, std::nullopt};
  }
  Resolution resolveField(ClassData&, uint32_t index, uint32_t) override { return find(fields, index); }
  Resolution staticInitialiserOf(uint32_t classRecord) override {
    auto it = initialisers.find(classRecord);
    return {it == initialisers.end() ? 0 : it->second, std::nullopt};
  }
  void readSignature(uint16_t id, std::vector<uint32_t>& parameters, uint32_t& result) override {
    auto it = signatures_.find(id);
    parameters = it == signatures_.end() ? std::vector<uint32_t>{} : it->second.first;
    result = it == signatures_.end() ? 0 : it->second.second;
  }
  uint32_t errorStubFor(const LinkError& error) override {
    return error.errorClass == kNoClassDefFoundErrorClass ? kStubs + kNoClassDefFoundStubOffset : kStubs;
  }
  LinkError incompatibleClassChange(uint32_t) override { return {"java/lang/Error", "incompatible"}; }
  void setErrorContext(uint32_t, uint32_t) override {}
  uint32_t newInstanceVariant(uint32_t method) override {
    auto it = variants.find(method);
    return it == variants.end() ? 0 : it->second;
  }
  Intrinsic intrinsicOf(uint32_t method) override {
    auto it = intrinsics.find(method);
    return it == intrinsics.end() ? Intrinsic::kNone : it->second;
  }

 private:
  static Resolution find(const std::map<uint32_t, Resolution>& table, uint32_t index) {
    auto it = table.find(index);
    if (it == table.end()) return {0, LinkError{"java/lang/Error", "unresolved"}};
    return it->second;
  }

  std::map<uint16_t, std::pair<std::vector<uint32_t>, uint32_t>> signatures_;
  uint16_t nextSignature_ = 0x100;
};

// Kinds of signatures.
inline constexpr uint32_t kI = 10, kJ = 11, kF = 6, kD = 7, kL = 2;

// The words of the method's code, from its address to the end of its block.
inline std::vector<uint32_t> codeWords(const MemoryCodeWriter& writer, uint32_t code) {
  for (const auto& block : writer.blocks) {
    if (code >= block.start && code < block.end) {
      return std::vector<uint32_t>(&word(code), &word(code) + (block.end - code) / 4);
    }
  }
  return {};
}

// Instruction patterns.
inline bool isBranchLink(uint32_t w, int cond) { return (w & 0xFF000000) == (static_cast<uint32_t>(cond) << 28 | 0x0B000000); }
inline uint32_t branchTarget(uint32_t at) { return at + 8 + static_cast<uint32_t>(branchField(word(at)) * 4); }
// The final target of a branch at `at`: through a veneer (LDR pc, [pc, #-4]; address) when
// it goes to one.
inline uint32_t finalTarget(uint32_t at) {
  uint32_t t = branchTarget(at);
  return word(t) == kLdrPcPcMinus4 ? word(t + 4) : t;
}
// Conditional BLs (cond) in the code words at `code` that reach `target`.
inline int countCalls(const MemoryCodeWriter& writer, uint32_t code, int cond, uint32_t target) {
  std::vector<uint32_t> words = codeWords(writer, code);
  int n = 0;
  for (size_t k = 0; k < words.size(); k++) {
    uint32_t at = code + 4 * static_cast<uint32_t>(k);
    if (isBranchLink(words[k], cond) && finalTarget(at) == target) n++;
  }
  return n;
}
inline int countWords(const std::vector<uint32_t>& words, uint32_t mask, uint32_t value) {
  return static_cast<int>(std::count_if(words.begin(), words.end(),
                                        [&](uint32_t w) { return (w & mask) == value; }));
}

// A compile session over a fresh writer: the class's methods are compiled and the code
// flushed; methods' code addresses are then theirs.
struct Session {
  explicit Session(uint32_t base = 0) : writer(base) {}

  MemoryCodeWriter writer;
  TableResolver resolver;
  KernelRoutines routines = testRoutines();
  CompilerOptions options;

  bool compile(TestClass& c) {
    BytecodeCompiler compiler(writer, resolver, routines, options);
    bool ok = compiler.compileClass(c.address());
    writer.flush();
    return ok;
  }
};

}  // namespace compiler::testing
