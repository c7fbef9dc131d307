/*
 * Tests the ARM assembler by emitting code into memory mapped at fixed addresses and calling it as
 * native functions, which needs an ARM process. When a directory is given, it also writes the
 * bytes for an outside listing check. MemoryCodeBuffer acts as the code writer: it stores each
 * word straight into memory and logs which operation wrote it. TestHost acts as the compiler: it
 * opens blocks of askFor bytes through the buffer and records block ends, call sites and
 * descriptors. ArmAssembler keeps static state, so each case goes through SetUp and begin() before
 * emitting and ends a method with closeMethodCode.
 */
#include "compiler/codegen/arm_assembler.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace compiler {
namespace {

using namespace arm;

// Code is written at fixed addresses so that its listing is the same on every run; the far
// routines lie 64 MB away, out of a branch's reach.
constexpr uint32_t kCodeBase = 0x20000000;
constexpr uint32_t kCodeSize = 0x40000;
// 0x24000000 − 0x20000000 is 64 MB, beyond the ±32 MB that the 24-bit word offset of a B or BL
// reaches, so calls into this region need veneers.
constexpr uint32_t kFarBase = 0x24000000;
constexpr uint32_t kFarSize = 0x1000;
// The null-pointer routine, the two stubs and the far function all lie in the far region; kKernel
// passes the first two to the assembler.
constexpr uint32_t kNullPointer = kFarBase;
constexpr uint32_t kErrorStub = kFarBase + 0x100;
constexpr uint32_t kNoClassDefStub = kErrorStub + kNoClassDefStubOffset;
constexpr uint32_t kFarFunction = kFarBase + 0x200;
constexpr KernelEntries kKernel{kNullPointer, kErrorStub};
// Fills code space that nothing should reach.
constexpr uint32_t kTrap = 0xE7F000F0;
constexpr uint32_t kReturn = 0xE1A0F00E;  // MOV pc, lr

// Reads or writes the word at a raw 32-bit address, which is valid only inside the two mapped
// regions.
uint32_t& word(uint32_t address) { return *reinterpret_cast<uint32_t*>(address); }

// The target of the branch word at `at`.
uint32_t branchTarget(uint32_t at) { return at + 8 + branchField(word(at)) * 4; }

// Bits 27–24 equal to 1010 mean B under any condition; BL, which has 1011 there, does not match.
bool isBranch(uint32_t w) { return (w & 0x0F000000) == 0x0A000000; }

bool mapFixed(uint32_t address, uint32_t size) {
  // MAP_FIXED_NOREPLACE refuses to replace an existing mapping. A kernel that treats the address
  // only as a hint may map elsewhere, and the comparison turns that into failure.
  void* p = mmap(reinterpret_cast<void*>(address), size, PROT_READ | PROT_WRITE | PROT_EXEC,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  return p == reinterpret_cast<void*>(address);
}

// Maps the code space and the far routines once: MOV r0, #n; MOV pc, lr returns 7 from the
// Error stub, 8 from the NoClassDefFoundError stub and 42 from the far function.
bool mapMemory() {
  // The initialiser runs once per process, so every later SetUp reuses the mapping, which is never
  // unmapped.
  static const bool mapped = [] {
    if (!mapFixed(kCodeBase, kCodeSize) || !mapFixed(kFarBase, kFarSize)) return false;
    const std::pair<uint32_t, uint32_t> routines[] = {
        {kNullPointer, 1}, {kErrorStub, 7}, {kNoClassDefStub, 8}, {kFarFunction, 42}};
    for (auto [address, result] : routines) {
      // instruction() builds MOV r0, #result, and with the MOV pc, lr after it each routine
      // returns its own number.
      word(address) = instruction(kAlways, kMov + kImmediate, 0, r0, result);
      word(address + 4) = kReturn;
    }
    return true;
  }();
  return mapped;
}

// Writes the bytes of [from, to) for the listing check, which disassembles them and compares
// the text with the checked-in listing; only when ZARN_ASM_LISTING_DIR names a directory.
void listing(const std::string& name, uint32_t from, uint32_t to) {
  const char* dir = std::getenv("ZARN_ASM_LISTING_DIR");
  // Without the variable nothing is written, so the tests also pass without a listing check.
  if (dir == nullptr) return;
  std::string base = std::string(dir) + "/" + name;
  if (FILE* f = std::fopen((base + ".bin").c_str(), "wb")) {
    std::fwrite(reinterpret_cast<const void*>(from), 1, to - from, f);
    std::fclose(f);
  }
  // The index gets one line per listing with its start address, so the bytes can be disassembled
  // at the address they were written for.
  if (FILE* f = std::fopen((std::string(dir) + "/index").c_str(), "a")) {
    std::fprintf(f, "%s %08x\n", name.c_str(), from);
    std::fclose(f);
  }
}

// A code writer over plain memory. Blocks are handed out one after the other, at most
// `blockLimit` bytes each, with `gap` bytes of trap words left between them.
class MemoryCodeBuffer final : public CodeBuffer {
 public:
  // Which writer operation made each store, so that tests can check the route a literal or a
  // branch took.
  enum class Store { kWord, kReference, kImageAddress, kStaticAddress, kBranch };
  struct Entry {
    Store store;
    uint32_t location;
    uint32_t value;
    bool absolute;
  };
  // A branch given to the writer to be resolved later, together with the label number it carries.
  struct Handed {
    uint32_t location;
    uint32_t instruction;
    int label;
  };

  uint32_t blockLimit = 0x10000;
  uint32_t gap = 0;
  std::vector<Entry> stores;
  std::vector<Handed> handed;
  std::map<int, uint32_t> labels;

  // The block is `size` bytes cut to blockLimit, but never below `minimum`: asking for 0x8000 with
  // blockLimit 128 and minimum 0 gives 128 bytes. The first argument is ignored.
  uint32_t beginCode(uint32_t, uint32_t size, uint32_t minimum) override {
    limit_ = top_ + std::max(minimum, std::min(size, blockLimit));
    return top_;
  }
  uint32_t codeLimit() override { return limit_; }
  // The next block starts at `end` rounded up to a word, plus `gap`: end 0x20000102 with gap 64
  // gives 0x20000144.
  void endCode(uint32_t, uint32_t end) override { top_ = ((end + 3) & ~3u) + gap; }

  void putWord(uint32_t address, uint32_t value) override {
    store(Store::kWord, address, value, false);
  }
  uint32_t getWord(uint32_t address) override { return word(address); }
  void putReference(uint32_t address, uint32_t object) override {
    store(Store::kReference, address, object, false);
  }
  void putImageAddress(uint32_t location, uint32_t target, bool absolute) override {
    store(Store::kImageAddress, location, target, absolute);
  }
  void putStaticAddress(uint32_t location, uint32_t value) override {
    store(Store::kStaticAddress, location, value, false);
  }
  void putBranch(uint32_t location, uint32_t instruction, bool absolute) override {
    store(Store::kBranch, location, instruction, absolute);
  }
  void defineLabel(int label, uint32_t value) override { labels[label] = value; }
  int storeLabelBranch(uint32_t location, uint32_t instruction, int label) override {
    // Label 0 asks for a new label, numbered from 100 on; the number returned is passed back for
    // later branches to the same label.
    if (label == 0) label = nextLabel_++;
    handed.push_back({location, instruction, label});
    return label;
  }

  // The last store at `location`.
  const Entry* lastStoreAt(uint32_t location) const {
    // Scanned from the newest store, because a location may be written more than once.
    for (auto it = stores.rbegin(); it != stores.rend(); ++it) {
      if (it->location == location) return &*it;
    }
    return nullptr;
  }

 private:
  void store(Store how, uint32_t location, uint32_t value, bool absolute) {
    // Writes memory so the code can run, and logs the store so it can be inspected.
    word(location) = value;
    stores.push_back({how, location, value, absolute});
  }

  uint32_t top_ = kCodeBase;
  uint32_t limit_ = 0;
  int nextLabel_ = 100;
};

// The compiler's side: blocks through the writer, asked for `askFor` bytes each.
class TestHost final : public AssemblerHost {
 public:
  explicit TestHost(MemoryCodeBuffer& buffer) : buffer_(buffer) {}

  uint32_t askFor = 0x8000;
  std::vector<uint32_t> closedAt;
  std::vector<CodeBlock> opened;
  std::vector<uint32_t> callSitesAgain;
  std::vector<std::pair<uint32_t, uint32_t>> descriptors;

  void closeCodeBlock(uint32_t end) override {
    closedAt.push_back(end);
    // Ending the buffer's block makes the next block start after it and its gap.
    buffer_.endCode(0, end);
  }
  CodeBlock openCodeBlock(uint32_t minimum) override {
    opened.push_back(buffer_.openBlock(0, askFor, minimum));
    return opened.back();
  }
  void recordCallSiteAgain(uint32_t address) override { callSitesAgain.push_back(address); }
  void descriptorPlaced(uint32_t position, uint32_t flags) override {
    descriptors.push_back({position, flags});
  }
  // Hands out ip, or r3 when ip must be avoided.
  int scratchRegister(int exclude) override { return exclude == ip ? r3 : ip; }

 private:
  MemoryCodeBuffer& buffer_;
};

class ArmAssemblerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mapMemory()) << "cannot map code memory at fixed addresses";
    // Refills the whole code space with trap words, so a stray jump faults and code left by an
    // earlier case can neither run nor pass a check.
    for (uint32_t a = kCodeBase; a < kCodeBase + kCodeSize; a += 4) word(a) = kTrap;
    // Passes the far null-pointer routine and error stub addresses to the assembler.
    ArmAssembler::init(kKernel);
  }

  // Starts a method; returns its first address.
  uint32_t begin() {
    ArmAssembler::beginMethod(&buffer, &host);
    return ArmAssembler::position;
  }

  // MOV pc, lr, then the method's pool and veneers.
  void endWithReturn() {
    ArmAssembler::emitMove(pc, lr);
    ArmAssembler::closeMethodCode();
  }

  static uint32_t run(uint32_t entry, uint32_t argument = 0) {
    // The instruction cache must see the freshly written words before they run.
    __builtin___clear_cache(reinterpret_cast<char*>(kCodeBase),
                            reinterpret_cast<char*>(kCodeBase + kCodeSize));
    // The argument goes in r0, and the result comes back in r0.
    return reinterpret_cast<uint32_t (*)(uint32_t)>(entry)(argument);
  }

  static void nops(uint32_t untilPosition) {
    // Stopping on failure is required, not only tidy: a failed assembler no longer advances
    // position, so the loop would otherwise never end. MOV r1, r1 changes nothing the tests read.
    while (ArmAssembler::position < untilPosition && !ArmAssembler::failed) {
      ArmAssembler::emitMove(r1, r1);
    }
  }

  MemoryCodeBuffer buffer;
  TestHost host{buffer};
};

using ArmAssemblerListing = ArmAssemblerTest;

TEST_F(ArmAssemblerListing, EncodesEveryInstructionForm) {
  uint32_t start = begin();
  for (int op : {kAnd, kEor, kSub, kSubs, kRsb, kAdd, kAdds, kOrr, kBic}) {
    // Register forms with Rd r1, Rn r0 and Rm r2; the compares below pass 0 as Rd and the moves
    // pass 0 as Rn.
    ArmAssembler::emitDataProcessing(op, r1, r0, r2);
  }
  for (int op : {kCmp, kCmn}) ArmAssembler::emitDataProcessing(op, r1, 0, r2);
  for (int op : {kMov, kMovs, kMvn}) ArmAssembler::emitDataProcessing(op, 0, r0, r1);
  ArmAssembler::emitDataProcessing(kAnds + kImmediate, r1, r0, immediateOperand(0, 0x1F));
  ArmAssembler::emitDataProcessing(kAdd + kImmediate, r1, r0, immediateOperand(4, 0xFF));
  ArmAssembler::emitDataProcessing(kAdd, r1, r0, shiftedOperand(r2, kLsl, 3));
  ArmAssembler::emitDataProcessing(kMov, 0, r0, shiftedOperand(r1, kAsr, 31));
  ArmAssembler::emitDataProcessing(kMov, 0, r0, registerShiftedOperand(r1, kLsr, r2));
  // ADDLS pc, pc, r0, LSL #2, the dispatch form of a jump table.
  ArmAssembler::emitConditional(kLs, kAdd, pc, pc, shiftedOperand(r0, kLsl, 2));
  ArmAssembler::emitMultiply(kAlways, r0, r1, r2);
  ArmAssembler::emitMultiply(kAlways, r0, r0, r2);  // operands swapped: MUL may not write Rm
  for (int op : {kLdr, kStr, kLdrb, kStrb}) {
    ArmAssembler::emitLoadStore(kAlways, op, r0, r1, 4095);
    ArmAssembler::emitLoadStore(kAlways, op, r0, r1, -4);
  }
  ArmAssembler::emitLoadStore(kAlways, kLdrUp, r0, sp, 8);
  ArmAssembler::emitLoadStore(kAlways, kStrUp, r0, sp, 0);
  ArmAssembler::emitLoadStoreHalf(kAlways, kLdrh, kHalf, r0, r1, 0x12);
  ArmAssembler::emitLoadStoreHalf(kAlways, kLdrh, kSignedByte, r0, r1, -255);
  ArmAssembler::emitLoadStoreHalf(kAlways, kLdrh, kSignedHalf, r0, r1, 16);
  ArmAssembler::emitLoadStoreHalf(kAlways, kStrh, kHalf, r0, r1, -2);
  // Register lists are bit masks: 1 << r0 | 1 << r1 transfers r0 and r1.
  ArmAssembler::emitBlockTransfer(kAlways, kStmia, r2, 1 << r0 | 1 << r1);
  ArmAssembler::emitBlockTransfer(kAlways, kLdmia, r2, 1 << r0 | 1 << r1);
  ArmAssembler::emitBlockTransfer(kAlways, kStmdbWriteBack, sp, 0x5800 | 1 << r4);
  ArmAssembler::emitBlockTransfer(kAlways, kLdmiaWriteBack, sp, 0x9800 | 1 << r4);
  ArmAssembler::emitWord(kMovLrPc);
  ArmAssembler::emitWord(kLdrPcPcMinus4);
  ArmAssembler::emitBranch(kNe, kB, start);
  ArmAssembler::emitCallTo(kLe, start);
  ArmAssembler::emitNullCheck(r3);  // far: through a veneer
  ArmAssembler::closeMethodCode();
  ASSERT_FALSE(ArmAssembler::failed);
  // Nothing here is run: the listing check disassembles these bytes and compares them with the
  // checked-in text.
  listing("encodings", start, ArmAssembler::position);
}

TEST_F(ArmAssemblerListing, SynthesisedConstantsAndImmediatesCompute) {
  struct Case {
    std::string name;
    std::function<void()> emit;
    std::vector<std::pair<uint32_t, uint32_t>> argumentAndResult;
  };
  // Loads v into r0 and returns it, whatever the argument.
  auto constant = [](uint32_t v) {
    char name[32];
    std::snprintf(name, sizeof name, "constant_%08x", v);
    return Case{name, [v] { ArmAssembler::loadConstant(r0, v); }, {{0, v}}};
  };
  // Adds v to the argument, modulo 2^32: from 5 the result is 5 + v, and from 0 it is v, so a
  // negative v wraps.
  auto add = [](const char* name, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    return Case{name, [v] { ArmAssembler::addImmediate(r0, r0, v); }, {{5, 5 + u}, {0, u}}};
  };
  // Leaves 1 in r0 when the argument equals v and 0 otherwise. The arguments v, v + 1 and v − 1
  // check that the comparison is exact, and `scratch` is the register handed to compareImmediate.
  auto equals = [](const char* name, int32_t v, int scratch) {
    uint32_t u = static_cast<uint32_t>(v);
    return Case{name,
                [v, scratch] {
                  ArmAssembler::compareImmediate(r0, v, scratch);
                  ArmAssembler::emitConditional(kNe, kMov + kImmediate, 0, r0, 0);
                  ArmAssembler::emitConditional(kEq, kMov + kImmediate, 0, r0, 1);
                },
                {{u, 1}, {u + 1, 0}, {u - 1, 0}}};
  };
  const Case cases[] = {
      constant(0xFF000000),  // MOV
      constant(0xFFFFFF00),  // MVN #0xFF
      constant(0x00FF00FF),  // MOV #0xFF, ORR #0xFF0000
      constant(0x0001FFFE),  // MOV #0x20000, SUB #2
      constant(0x3FFEBFDE),  // MVN, BIC
      constant(0x12345678),  // from the pool
      add("add_immediate", 0x7B),
      add("add_negated", -67),
      add("add_split", 0xFFF),
      add("add_round_up", 0xFFFFF),
      add("add_split_negated", -0x10001),
      add("add_register", 0x2F508FE1),
      equals("compare_immediate", 0xFF, ip),
      equals("compare_negated", -1, ip),
      equals("compare_split", 0xFFF, ip),
      equals("compare_round_up", 0xFFFFF, ip),
      equals("compare_split_negated", -0x10001, ip),
      equals("compare_register_literal", 0x2F508FE1, ip),
      equals("compare_register_inverted", 0x00FFFFFF, -1),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is a method of its own, listed and then run once per argument pair.
    uint32_t start = begin();
    c.emit();
    endWithReturn();
    ASSERT_FALSE(ArmAssembler::failed);
    listing(c.name, start, ArmAssembler::position);
    for (auto [argument, result] : c.argumentAndResult) EXPECT_EQ(run(start, argument), result);
  }
}

TEST_F(ArmAssemblerListing, LoadsOfOneConstantShareOneLiteralWord) {
  uint32_t start = begin();
  ArmAssembler::loadConstant(r0, 0x12345678);
  ArmAssembler::loadConstant(r1, 0x12345678);
  ArmAssembler::loadLiteralKind(r2, 0x12345678, LiteralKind::kReference);  // a word of its own
  ArmAssembler::emitDataProcessing(kAdd, r0, r0, r1);
  ArmAssembler::emitDataProcessing(kAdd, r0, r0, r2);
  ArmAssembler::emitMove(pc, lr);
  uint32_t pool = ArmAssembler::position;
  ArmAssembler::closeMethodCode();
  ASSERT_FALSE(ArmAssembler::failed);
  listing("shared_literal", start, ArmAssembler::position);

  // The pool is 4 + 4 bytes: the word the two plain loads share and the reference's own word. Two
  // 8-byte stub veneers add 16 more.
  EXPECT_EQ(ArmAssembler::position - pool, 8u + 2 * 8);  // two pool words, the stub veneers
  EXPECT_EQ(word(pool), 0x12345678u);
  EXPECT_EQ(word(pool + 4), 0x12345678u);
  // The LDR at start reads pc as start + 8, so its 12-bit offset is pool − start − 8; the second
  // load, at start + 4, reaches the same word with 4 less.
  EXPECT_EQ(word(start) & 0xFFF, pool - start - 8);
  EXPECT_EQ(word(start + 4) & 0xFFF, pool - start - 4 - 8);
  // r0 + r1 + r2 holds three copies, summed modulo 2^32.
  EXPECT_EQ(run(start), 3 * 0x12345678u);
}

TEST_F(ArmAssemblerListing, PoolGoesBehindABranchOnceCodeWouldEndMoreThan4000BytesAfterItsLoad) {
  uint32_t start = begin();
  ArmAssembler::loadConstant(r0, 0x12345678);
  uint32_t load = start;
  // The load sits at start, so after these moves the next instruction begins at load + 3996.
  nops(load + 3996);
  ArmAssembler::emitMove(r1, r1);  // ends exactly 4000 bytes after the load: no pool yet
  ASSERT_EQ(ArmAssembler::literalCount, 1u);
  ASSERT_EQ(ArmAssembler::position, load + 4000);
  ArmAssembler::emitMove(r1, r1);  // would end 4004 bytes after it: the pool comes first
  EXPECT_EQ(ArmAssembler::literalCount, 0u);
  EXPECT_EQ(word(load + 4000), kBranchAlways);  // over the one pool word
  EXPECT_EQ(word(load + 4004), 0x12345678u);
  // LDR r0, [pc, #3996]: pc reads load + 8, and the pool word sits at load + 4004.
  EXPECT_EQ(word(load), 0xE59F0000u | 3996);
  // 4000 bytes, then the branch, the pool word and the delayed MOV: 4012 in all.
  EXPECT_EQ(ArmAssembler::position, load + 4012);
  endWithReturn();
  ASSERT_FALSE(ArmAssembler::failed);
  listing("pool_first_load", load, load + 4);
  listing("pool_at_4000", load + 3992, load + 4016);
  EXPECT_EQ(run(start), 0x12345678u);
}

TEST_F(ArmAssemblerTest, PoolAfterAJumpIsPlacedOnlyWhenItsFirstLoadIsMoreThan2000BytesBack) {
  struct Case {
    uint32_t distance;
    bool placed;
  };
  // At a distance of 2000 the pool keeps waiting. At 2004 it is placed right there and adds only
  // its one 4-byte word, with no branch over it.
  for (const Case& c : {Case{2000, false}, Case{2004, true}}) {
    SCOPED_TRACE(c.distance);
    uint32_t start = begin();
    ArmAssembler::loadLiteral(r0, 0x12345678);
    nops(start + c.distance);
    ArmAssembler::flushPoolAfterJump();
    EXPECT_EQ(ArmAssembler::literalCount, c.placed ? 0u : 1u);
    EXPECT_EQ(ArmAssembler::position, start + c.distance + (c.placed ? 4 : 0));
    ArmAssembler::closeMethodCode();
  }
}

TEST_F(ArmAssemblerListing, VeneerOfAFarRoutineIsReusedByALaterMethod) {
  // STMDB sp!, {lr}; BL far; LDMIA sp!, {pc}: a 12-byte method that returns what the far function
  // returns.
  auto callFar = [this] {
    uint32_t start = begin();
    ArmAssembler::emitBlockTransfer(kAlways, kStmdbWriteBack, sp, 1 << lr);
    ArmAssembler::emitCallTo(kAlways, kFarFunction);
    ArmAssembler::emitBlockTransfer(kAlways, kLdmiaWriteBack, sp, 1 << pc);
    ArmAssembler::closeMethodCode();
    return start;
  };
  uint32_t first = callFar();
  uint32_t firstEnd = ArmAssembler::position;
  // The veneers of the two trap stubs come first, then the far routine's.
  uint32_t veneer = first + 12;
  // Each stub veneer is 8 bytes, an LDR pc, [pc, #-4] followed by its address, so the far veneer
  // begins 16 bytes after the method's 12.
  EXPECT_EQ(word(veneer + 16), kLdrPcPcMinus4);
  EXPECT_EQ(word(veneer + 20), kFarFunction);
  EXPECT_EQ(branchTarget(first + 4), veneer + 16);
  uint32_t second = callFar();
  // The second method's BL reaches the first method's veneer.
  EXPECT_EQ(branchTarget(second + 4), veneer + 16);
  EXPECT_EQ(ArmAssembler::position, second + 12);  // no new veneer
  ASSERT_FALSE(ArmAssembler::failed);
  listing("veneer_first_method", first, firstEnd);
  listing("veneer_second_method", second, ArmAssembler::position);
  EXPECT_EQ(run(first), 42u);
  EXPECT_EQ(run(second), 42u);
}

TEST_F(ArmAssemblerListing, ThreeBranchesToALabelAreResolvedFromTheChainHead) {
  uint32_t start = begin();
  LabelState label = 0;
  std::vector<uint32_t> branches;
  for (int key = 0; key < 3; key++) {
    ArmAssembler::compareImmediate(r0, key, -1);
    // Each compare sets the flags for one key, and comparison 0 (EQ) adds a branch to the chain
    // held in label.
    branches.push_back(ArmAssembler::position);
    label = ArmAssembler::emitCondBranch(0, label);
  }
  // The head is the newest branch's address plus one, which keeps it distinct from 0, the empty
  // chain the loop started from.
  EXPECT_EQ(label, branches[2] + 1);
  EXPECT_EQ(branchTarget(branches[2]), branches[1] + 8);  // links: distance to the previous one
  // A field of 0 ends the chain at its oldest branch.
  EXPECT_EQ(branchField(word(branches[0])), 0);
  ArmAssembler::loadConstant(r0, 99);
  ArmAssembler::emitMove(pc, lr);
  // Binding points every branch of the chain at the current position and returns that position.
  uint32_t target = ArmAssembler::bindLabel(label, 0);
  ArmAssembler::addImmediate(r0, r0, 10);
  endWithReturn();
  ASSERT_FALSE(ArmAssembler::failed);
  listing("branch_chain", start, ArmAssembler::position);
  for (uint32_t at : branches) EXPECT_EQ(branchTarget(at), target);
  // Arguments 0 to 2 reach the target and get 10 added; 3 matches no key and returns 99.
  const std::pair<uint32_t, uint32_t> runs[] = {{0, 10}, {1, 11}, {2, 12}, {3, 99}};
  for (auto [argument, result] : runs) EXPECT_EQ(run(start, argument), result);
}

TEST_F(ArmAssemblerTest, LiteralKindsAreWrittenThroughTheirWriterOperation) {
  using Store = MemoryCodeBuffer::Store;
  struct Case {
    LiteralKind kind;
    Store store;
    bool absolute;
  };
  const Case cases[] = {
      {LiteralKind::kPlain, Store::kWord, false},
      {LiteralKind::kReference, Store::kReference, false},
      {LiteralKind::kCodeAddress, Store::kImageAddress, true},
      {LiteralKind::kStaticAddress, Store::kStaticAddress, false},
      {LiteralKind::kDescriptor, Store::kWord, false},
  };
  begin();
  // Handed to the host together with each descriptor literal's position.
  ArmAssembler::descriptorFlags = 3;
  for (const Case& c : cases) ArmAssembler::loadLiteralKind(r0, 0x1000, c.kind);
  uint32_t pool = ArmAssembler::position;
  ArmAssembler::flushLiteralPool();
  // One word per literal: the same value 0x1000 under different kinds is not shared.
  ASSERT_EQ(ArmAssembler::position, pool + 4 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(i);
    const auto* entry = buffer.lastStoreAt(pool + 4 * i);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->store, cases[i].store);
    EXPECT_EQ(entry->absolute, cases[i].absolute);
    // The descriptor word is written as 0, and its place is reported to the host instead.
    EXPECT_EQ(entry->value, cases[i].kind == LiteralKind::kDescriptor ? 0u : 0x1000u);
  }
  ASSERT_EQ(host.descriptors.size(), 1u);
  // The descriptor is the fifth literal, so it lands at pool + 16.
  EXPECT_EQ(host.descriptors[0], std::make_pair(pool + 16, 3u));
}

TEST_F(ArmAssemblerTest, CodeGoesOnInANewBlockWhenTheWriterGivesLessThanAsked) {
  // Blocks of 128 bytes with 64 bytes of traps between them force several block switches.
  buffer.blockLimit = 128;
  buffer.gap = 64;
  uint32_t start = begin();
  ArmAssembler::callSiteWords = 1;
  ArmAssembler::loadConstant(r0, 0);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < 60; i++) {
    uint32_t value = i % 3 == 0 ? 0x01010101 * (i + 1) : i;  // a third from the pool
    ArmAssembler::addImmediate(r0, r0, static_cast<int32_t>(value));
    // r0 wraps modulo 2^32 in the same way as this uint32_t sum.
    sum += value;
  }
  endWithReturn();
  ASSERT_FALSE(ArmAssembler::failed);
  ASSERT_GT(host.opened.size(), 3u);
  ASSERT_EQ(host.closedAt.size(), host.opened.size());
  for (size_t i = 1; i < host.opened.size(); i++) {
    SCOPED_TRACE(i);
    const CodeBlock& previous = host.opened[i - 1];
    EXPECT_LE(host.closedAt[i - 1], previous.end);  // code and pool stay in the old block
    // Call-site words are recorded again at the start of each new block.
    EXPECT_EQ(host.callSitesAgain[i - 1], host.opened[i].start);
    // The old block ends with its pool behind a branch to the new block.
    bool linked = false;
    for (const auto& e : buffer.stores) {
      linked |= e.store == MemoryCodeBuffer::Store::kBranch && e.location >= previous.start &&
                e.location < previous.end && branchTarget(e.location) == host.opened[i].start;
    }
    EXPECT_TRUE(linked);
  }
  // The run passes through every block, so the sum is right only if each switch branch and each
  // pool is in place.
  EXPECT_EQ(run(start), sum);
}

// A jump table as a switch emits it: the compare, ADDLS pc, pc, t, LSL #2, the default branch
// and one branch per case. The compare of 258 cases needs a literal, which the run must
// allow for, and neither a pool nor a block switch may fall between the table's words.
TEST_F(ArmAssemblerTest, JumpTableStaysInOneRunBeforeAPoolOrABlockSwitch) {
  constexpr uint32_t kCases = 258;
  struct Case {
    const char* name;
    uint32_t blockLimit;
    bool literalWaiting;
  };
  const Case cases[] = {
      {"block switch due inside the table", 128, false},
      {"pool due inside the table", 0x10000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh trap fill and assembler state for each case.
    SetUp();
    buffer.blockLimit = c.blockLimit;
    buffer.gap = 64;
    uint32_t start = begin();
    // 258 branch words plus 12 bytes: 1044 bytes that must stay together.
    uint32_t runBytes = kCases * 4 + 12;
    if (c.literalWaiting) {
      ArmAssembler::loadLiteral(r1, 0x12345678);
      nops(start + 4000 - runBytes);  // the last case would end 4004 bytes after the load
    }
    // Until endUnbrokenRun, neither a pool nor a block switch may be inserted.
    ArmAssembler::beginUnbrokenRun(runBytes);
    ArmAssembler::compareImmediate(r0, kCases - 1, -1);
    uint32_t table = ArmAssembler::position;
    ArmAssembler::emitConditional(kLs, kAdd, pc, pc, shiftedOperand(r0, kLsl, 2));
    // The default branch right after the ADDLS runs when LS fails, that is, when r0 is above 257
    // unsigned.
    LabelState otherwise = ArmAssembler::emitBranch(kAlways, kB, 0);
    std::vector<LabelState> targets;
    for (uint32_t k = 0; k < kCases; k++)
      targets.push_back(ArmAssembler::emitBranch(kAlways, kB, 0));
    ArmAssembler::endUnbrokenRun();
    LabelState done = 0;
    // Each case loads 3k and joins the chain `done`, which is bound after the default case.
    for (uint32_t k = 0; k < kCases; k++) {
      ArmAssembler::bindLabel(targets[k], 0);
      ArmAssembler::loadConstant(r0, 3 * k);
      done = ArmAssembler::emitBranch(kAlways, kB, done);
    }
    ArmAssembler::bindLabel(otherwise, 0);
    ArmAssembler::loadConstant(r0, 0xFFFFFFFF);
    ArmAssembler::bindLabel(done, 0);
    endWithReturn();
    ASSERT_FALSE(ArmAssembler::failed);

    // Top twelve bits 0x908: condition LS (1001) and ADD with a register operand, without S.
    EXPECT_EQ(word(table) >> 20, 0x908u);  // ADDLS pc, pc, ...
    // k from 0 to 258 covers the default branch at table + 4 and the 258 case branches, all of
    // them contiguous.
    for (uint32_t k = 0; k <= kCases; k++) EXPECT_TRUE(isBranch(word(table + 4 + 4 * k))) << k;
    // ADDLS reads pc as table + 8, so r0 = k lands on the branch at table + 8 + 4k. Both 258 and
    // 0xFFFFFFFF are above 257 unsigned and take the default, which loads 0xFFFFFFFF.
    const std::pair<uint32_t, uint32_t> runs[] = {{0, 0},
                                                  {1, 3},
                                                  {kCases - 1, 3 * (kCases - 1)},
                                                  {kCases, 0xFFFFFFFF},
                                                  {0xFFFFFFFF, 0xFFFFFFFF}};
    for (auto [argument, result] : runs) EXPECT_EQ(run(start, argument), result) << argument;
  }
}

// A method that became a trap stub is reached through the stub's veneer, also when its calls
// are resolved before any method of the session has placed that veneer.
TEST_F(ArmAssemblerTest, CallsOfAMethodThatBecameATrapStubReachTheStub) {
  auto callPending = [this](LabelState& pending) {
    uint32_t start = begin();
    ArmAssembler::emitBlockTransfer(kAlways, kStmdbWriteBack, sp, 1 << lr);
    pending = ArmAssembler::emitBranch(kAlways, kBl, pending);
    ArmAssembler::emitBlockTransfer(kAlways, kLdmiaWriteBack, sp, 1 << pc);
    return start;
  };
  // The session's first method ends without its exit (as when its translation fails).
  LabelState early = 0;
  // Only the call is emitted; the chain `early` holds its branch unresolved.
  uint32_t first = callPending(early);
  // Closing the block directly, without closeMethodCode, leaves the first method without stub
  // veneers.
  host.closeCodeBlock(ArmAssembler::position);
  // The chain is resolved to the error stub, 64 MB away, before any veneer for the stub is placed;
  // running `first` must still return the stub's 7.
  ArmAssembler::resolveChain(early, kErrorStub);
  // The next method places the stub veneers; a later chain goes to a veneer already placed.
  LabelState late = 0;
  uint32_t second = callPending(late);
  ArmAssembler::closeMethodCode();
  // The second method's closeMethodCode placed the stub veneers, so this chain is resolved after
  // they exist; running `second` must return 8.
  ArmAssembler::resolveChain(late, kNoClassDefStub);
  ASSERT_FALSE(ArmAssembler::failed);
  EXPECT_EQ(run(first), 7u);
  EXPECT_EQ(run(second), 8u);
}

TEST_F(ArmAssemblerTest, ChainBelowALimitIsHandedToTheWriterAndTheRestKept) {
  struct Case {
    int limitAfter;  // the limit lies just after branch limitAfter (-1: before all)
    int handed;      // the oldest branches handed to the writer
  };
  for (const Case& c : {Case{-1, 0}, Case{0, 1}, Case{1, 2}, Case{2, 3}}) {
    SCOPED_TRACE(c.limitAfter);
    SetUp();
    buffer.handed.clear();
    uint32_t start = begin();
    LabelState chain = 0;
    std::vector<uint32_t> branches;
    for (int i = 0; i < 3; i++) {
      branches.push_back(ArmAssembler::position);
      chain = ArmAssembler::emitBranch(kNe, kB, chain);
      ArmAssembler::emitMove(r1, r1);
    }
    // limitAfter −1 puts the limit at start, below every branch; otherwise the limit lies just
    // past that branch's word.
    uint32_t limit = c.limitAfter < 0 ? start : branches[c.limitAfter] + 4;
    int label = 0;
    // label starts at 0, so the first branch handed to the writer gets a new label, which the
    // later handed branches share.
    LabelState kept = ArmAssembler::resolveChainBelow(chain, limit, label);

    ASSERT_EQ(buffer.handed.size(), static_cast<size_t>(c.handed));
    // Handed from the head on, newest first, all for the label the first call gave.
    for (int i = 0; i < c.handed; i++) {
      const auto& h = buffer.handed[c.handed - 1 - i];
      EXPECT_EQ(h.location, branches[i]);
      // Top byte 0x1A: condition NE (0001) and B (1010).
      EXPECT_EQ(h.instruction >> 24, 0x1Au);
      EXPECT_EQ(h.label, buffer.handed[0].label);
    }
    EXPECT_EQ(label, c.handed > 0 ? buffer.handed[0].label : 0);
    // What is kept is still a chain from the newest branch down to the first one kept.
    std::vector<uint32_t> walked;
    if (kept != 0) {
      // kept − 1 is the newest kept branch; adding field × 4 reaches the next older one, until a
      // field of 0 ends the walk.
      for (uint32_t at = kept - 1;; at += branchField(word(at)) * 4) {
        walked.push_back(at);
        if (branchField(word(at)) == 0) break;
      }
    }
    // Newest first, leaving out the c.handed oldest branches, which went to the writer.
    std::vector<uint32_t> expected(branches.rbegin(), branches.rend() - c.handed);
    EXPECT_EQ(walked, expected);
    ArmAssembler::closeMethodCode();
  }
}

TEST_F(ArmAssemblerTest, ComparisonIndexChoosesTheBranchCondition) {
  const std::pair<int, uint32_t> cases[] = {{0, kEq}, {1, kNe}, {2, kLt},     {3, kGe},
                                            {4, kGt}, {5, kLe}, {6, kAlways}, {-1, kAlways}};
  uint32_t start = begin();
  for (auto [comparison, condition] : cases) {
    uint32_t at = ArmAssembler::position;
    ArmAssembler::emitCondBranch(comparison, start);
    // The top byte holds the condition in bits 31–28 and 1010 for B, so kNe gives 0x1A. The
    // comparisons 6 and −1 give an unconditional branch.
    EXPECT_EQ(word(at) >> 24, condition << 4 | 0xA) << comparison;
  }
}

TEST_F(ArmAssemblerTest, FailureStopsTheMethodsCodeWithoutWritingPastItsBlock) {
  struct Case {
    const char* name;
    std::function<void()> emit;
  };
  const Case cases[] = {
      {"code past the end of a block that may not be split",
       [] { nops(ArmAssembler::blockEnd + 4); }},
      {"literal out of its load's reach",
       [] {
         // A 4200-byte unbroken run keeps the pool from being placed, so the literal ends up
         // beyond the 4095-byte reach of its load.
         ArmAssembler::beginUnbrokenRun(4200);
         ArmAssembler::loadLiteral(r0, 0x12345678);
         nops(ArmAssembler::position + 4200);
         ArmAssembler::endUnbrokenRun();
         ArmAssembler::emitMove(r1, r1);
       }},
      {"word offset beyond 4095", [] { ArmAssembler::emitLoadStore(kAlways, kLdr, r0, r1, 4096); }},
      {"half offset beyond 255",
       [] { ArmAssembler::emitLoadStoreHalf(kAlways, kLdrh, kHalf, r0, r1, -256); }},
      {"signed store",
       [] { ArmAssembler::emitLoadStoreHalf(kAlways, kStrh, kSignedHalf, r0, r1, 0); }},
      {"multiply into its only operand", [] { ArmAssembler::emitMultiply(kAlways, r2, r2, r2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    host.askFor = 8192;
    buffer.blockLimit = 8192;  // the block is as asked: it may not be split
    begin();
    c.emit();
    EXPECT_TRUE(ArmAssembler::failed);
    uint32_t stopped = ArmAssembler::position;
    ArmAssembler::emitMove(r1, r1);
    ArmAssembler::flushLiteralPool();
    // Once the assembler has failed, emitting and flushing add nothing, so position stays where it
    // stopped.
    EXPECT_EQ(ArmAssembler::position, stopped);
    // The word at blockEnd is still a trap, so nothing was written past the block.
    EXPECT_EQ(word(ArmAssembler::blockEnd), kTrap);
  }
}

}  // namespace
}  // namespace compiler
