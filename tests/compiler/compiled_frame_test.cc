#include <gtest/gtest.h>

#include "compiler/codegen/bytecode_opcodes.h"
#include "compiler/codegen/frame_layout.h"
#include "tests/compiler/translation_test_support.h"

namespace compiler {
namespace {

using namespace compiler::testing;
using namespace compiler::bc;

TEST(FrameLayout, AllocatesRegistersAndFrameWords) {
  struct Case {
    const char* name;
    FrameRequest request;
    int argumentRegisters, localRegisters, stackRegisters, savedCount, pushSize, frameSize;
  };
  const Case cases[] = {
      {"static, stack 2", {kFrameStatic, 6, 0, 0, 2, 0}, 0, 0, 2, 2, 20, 20},
      {"static, nothing", {kFrameStatic, 6, 0, 0, 0, 0}, 0, 0, 0, 0, 12, 12},
      {"7 argument words, 8 locals", {0, 6, 7, 8, 0, 0}, 5, 1, 0, 6, 36, 36},
      {"7 argument words, 8 locals, stack 1", {0, 6, 7, 8, 1, 0}, 4, 1, 1, 6, 36, 36},
      {"one memory word", {kFrameStatic, 6, 0, 7, 0, 0}, 0, 6, 0, 6, 36, 40},
      {"101 bytes of memory", {kFrameStatic, 6, 0, 6 + 26, 0, 0}, 0, 6, 0, 6, 36, 140},
      {"synchronized static, long result", {kFrameStatic | kFrameSynchronized, 6, 0, 0, 0, kReturnLong}, 0, 0, 0, 3, 24, 24},
      {"synchronized static, int result", {kFrameStatic | kFrameSynchronized, 6, 0, 0, 1, kReturnInt}, 0, 0, 1, 2, 20, 20},
      {"reference result across the exit check", {kFrameStatic | kFrameStackCheck, 6, 0, 0, 0, kReturnReference}, 0, 0, 0, 1, 16, 16},
      {"five registers", {kFrameStatic, 5, 2, 4, 6, 0}, 2, 2, 1, 5, 32, 52},
      {"stack deeper than the registers", {kFrameStatic, 6, 1, 1, 9, 0}, 1, 0, 5, 6, 36, 56},
  };
  for (const Case& k : cases) {
    MethodFrame f = layoutFrame(k.request);
    EXPECT_EQ(f.argumentRegisters, k.argumentRegisters) << k.name;
    EXPECT_EQ(f.localRegisters, k.localRegisters) << k.name;
    EXPECT_EQ(f.stackRegisters, k.stackRegisters) << k.name;
    EXPECT_EQ(f.savedCount, k.savedCount) << k.name;
    EXPECT_EQ(f.pushSize, k.pushSize) << k.name;
    EXPECT_EQ(f.frameSize, k.frameSize) << k.name;
  }
}

TEST(FrameLayout, HomesFollowTheRegisterOrderThenTheFrame) {
  // 7 argument words, 8 locals, 6 registers: words 0-4 in r4-r8, the other local in r9,
  // words 5 and 6 in the caller's frame at fp + 4 and fp + 8.
  MethodFrame f = layoutFrame({0, 6, 7, 8, 0, 0});
  for (int j = 0; j < 5; j++) EXPECT_EQ(localHome(f, j).reg, r4 + j);
  EXPECT_EQ(localHome(f, 7).reg, r9);
  EXPECT_EQ(localHome(f, 5).offset, f.frameSize + 4);
  EXPECT_EQ(localHome(f, 6).offset, f.frameSize + 8);
  // With a stack slot: words 0-3 in r4-r7, the local in r8, the slot in r9, word 4 at fp.
  f = layoutFrame({0, 6, 7, 8, 1, 0});
  EXPECT_EQ(localHome(f, 3).reg, r7);
  EXPECT_EQ(localHome(f, 7).reg, r8);
  EXPECT_EQ(stackSlotHome(f, 0).reg, r9);
  EXPECT_EQ(localHome(f, 4).offset, f.frameSize);
  // A synchronized static method keeps r4 for its lock; an argument passed in r1 that gets no
  // register lives in the spill area above the locals.
  f = layoutFrame({kFrameStatic | kFrameSynchronized, 6, 4, 6, 2, 0});
  EXPECT_EQ(f.lockRegister, 1);
  EXPECT_EQ(localHome(f, 0).reg, r5);
  EXPECT_FALSE(localHome(f, 3).inRegister());
  EXPECT_EQ(localHome(f, 3).offset, f.stackArea + f.localArea + 4 * (3 - f.argumentRegisters));
  // Stack slots without a register: the highest at sp, where outgoing argument 4 goes.
  f = layoutFrame({kFrameStatic, 6, 0, 6, 6, 0});
  EXPECT_EQ(stackSlotHome(f, 0).offset, 20);
  EXPECT_EQ(stackSlotHome(f, 5).offset, 0);
}

class CompiledFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(prepareMemory()); }
};

uint32_t stmdb(uint32_t mask) { return blockTransfer(kAlways, kStmdbWriteBack, sp, mask); }
uint32_t ldmia(uint32_t mask) { return blockTransfer(kAlways, kLdmiaWriteBack, sp, mask); }

TEST_F(CompiledFrameTest, PrologueAndExitFitTheFrame) {
  Session session;
  TestClass c;
  uint16_t voidV = session.resolver.signature({}, 0);
  uint16_t longJ = session.resolver.signature({}, kJ);
  uint16_t intI = session.resolver.signature({kI}, kI);
  struct Case {
    const char* name;
    Code code;
    uint32_t flags;
    uint16_t signature;
    uint16_t maxStack, maxLocals;
    uint32_t firstWord;             // the store-multiple (or what comes first)
    uint32_t exitWord;              // the load-multiple
    std::vector<uint32_t> present;  // further words of the prologue or exit
    uint32_t checkedBy;             // stack-overflow routine called, 0 for none
  };
  Code sum;  // stack 2, nothing else
  sum.op({kIconst5, kIconst5, kIadd, kPop, kReturn});
  const Case cases[] = {
      {"static, stack 2", sum, kAccStatic, voidV, 2, 0, stmdb(0x6830), ldmia(0x9830), {}, 0},
      {"static, nothing", {kReturn}, kAccStatic, voidV, 0, 0, stmdb(0x6800), ldmia(0x9800), {}, 0},
      // One memory word: pushed as r0, popped into r3.
      {"one memory word", {kReturn}, kAccStatic, voidV, 0, 7, stmdb(0x6BF1), ldmia(0x9BF8), {}, 0},
      // More than 100 bytes: checked against r0 = sp - 104 before sp moves.
      {"a big frame", {kReturn}, kAccStatic, voidV, 0, 32, stmdb(0x6BF0), ldmia(0x9BF0),
       {0xE24D0068, 0xE15A0000, 0xE1A0D000}, 0},
      // A method that calls others checks sp against the limit.
      {"a calling method", {kReturn}, kAccStatic | kMethodHasInvoke, voidV, 0, 0, stmdb(0x6800), ldmia(0x9800),
       {0xE15A000D}, 0},
      // Synchronized static with a long result: r4 the lock, the result in r5:r6.
      {"synchronized static, long", {kLconst1, kLreturn}, kAccStatic | kAccSynchronized, longJ, 2, 0,
       0xE3A0C002, ldmia(0x9870), {stmdb(0x5870), 0xE1A00004, 0xE1A00005, 0xE1A01006}, 0},
      // An instance method: `this` and the argument move from r0, r1 to r4, r5.
      {"instance", {kIload0 + 1, kIreturn}, kMethodLocalZeroIsThis, intI, 1, 2, stmdb(0x6870), ldmia(0x9870),
       {0xE1A04000, 0xE1A05001}, 0},
  };
  std::vector<uint32_t> methods;
  for (const Case& k : cases) methods.push_back(c.addMethod(k.code, k.flags, k.signature, k.maxStack, k.maxLocals));
  ASSERT_TRUE(session.compile(c));
  for (size_t k = 0; k < std::size(cases); k++) {
    uint32_t code = c.method(methods[k]).code;
    ASSERT_NE(code, kStubs) << cases[k].name;
    std::vector<uint32_t> words = codeWords(session.writer, code);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0], cases[k].firstWord) << cases[k].name << std::hex << " " << words[0];
    EXPECT_EQ(countWords(words, 0xFFFFFFFF, cases[k].exitWord), 1) << cases[k].name;
    for (uint32_t w : cases[k].present) {
      EXPECT_GE(countWords(words, 0xFFFFFFFF, w), 1) << cases[k].name << std::hex << " " << w;
    }
  }
  // The calling method's check and the big frame's call the overflow stubs.
  EXPECT_EQ(countCalls(session.writer, c.method(methods[4]).code, kHi, session.routines.stackOverflow), 1);
  EXPECT_EQ(countCalls(session.writer, c.method(methods[3]).code, kHi, session.routines.stackOverflowFromFrame), 1);
  // Frames that run.
  EXPECT_EQ(static_cast<int32_t>(run(c.method(methods[6]).code, {0, 41})), 41);
}

TEST_F(CompiledFrameTest, LastReturnFallsIntoTheExitAndEarlierOnesBranch) {
  Session session;
  TestClass c;
  Code code;
  int other = code.label();
  code.op({kIload0}).branch(kIfeq, other);
  code.op({kIconst5, kIreturn});
  code.bind(other, {{I}, {}});
  code.op({kIconstM1, kIreturn});
  uint32_t m = c.addMethod(code, kAccStatic, session.resolver.signature({kI}, kI), 1, 1);
  ASSERT_TRUE(session.compile(c));
  std::vector<uint32_t> words = codeWords(session.writer, c.method(m).code);
  // One B to the exit (the first return); the second return falls through.
  auto exit = std::find(words.begin(), words.end(), ldmia(0x9830));
  ASSERT_NE(exit, words.end());
  uint32_t exitAddress = c.method(m).code + 4 * static_cast<uint32_t>(exit - words.begin());
  int branchesToExit = 0;
  for (size_t k = 0; k < words.size(); k++) {
    uint32_t at = c.method(m).code + 4 * static_cast<uint32_t>(k);
    if ((words[k] & 0xFF000000) == 0xEA000000 && branchTarget(at) == exitAddress) {
      branchesToExit++;
    }
  }
  EXPECT_EQ(branchesToExit, 1);
  EXPECT_EQ(static_cast<int32_t>(run(c.method(m).code, {0})), -1);
  EXPECT_EQ(static_cast<int32_t>(run(c.method(m).code, {3})), 5);
}

TEST_F(CompiledFrameTest, SynchronizedMethodsKeepTheirLockInR4) {
  Session session;
  TestClass c;
  uint16_t objectI = session.resolver.signature({kL}, kI);
  // An instance method whose local 0 stays `this` locks `this` in r4; one that stores into
  // local 0 copies its lock into r4 of its own.
  uint32_t plain = c.addMethod({kIconst5, kIreturn}, kMethodLocalZeroIsThis | kAccSynchronized, objectI, 1, 2);
  uint32_t overwritten = c.addMethod({kAload0 + 1, kAstore0, kIconst5, kIreturn},
                                     kMethodLocalZeroIsThis | kAccSynchronized, objectI, 1, 2);
  ASSERT_TRUE(session.compile(c));
  struct Case {
    uint32_t method;
    bool ownLockRegister;
  };
  for (const Case& k : {Case{plain, false}, Case{overwritten, true}}) {
    uint32_t code = c.method(k.method).code;
    std::vector<uint32_t> words = codeWords(session.writer, code);
    // MOV r4, r0 (the lock) then MOV r5, r0 (local 0) when the lock has its own register.
    EXPECT_EQ(countWords(words, 0xFFFFFFFF, 0xE1A05000) == 1, k.ownLockRegister);
    EXPECT_EQ(countCalls(session.writer, code, kAlways, session.routines.monitorEnter), 1);
    EXPECT_EQ(countCalls(session.writer, code, kAlways, session.routines.monitorExit), 1);
    EXPECT_EQ(words[0], 0xE3A0C002u);  // MOV ip, #2: synchronized, no table
    // Every call site of the method marks r4, the lock.
    for (const auto& site : session.writer.callSites) {
      if (site.returnAddress > code && site.returnAddress < code + 4 * words.size()) {
        EXPECT_EQ(site.words[0] & 1, 1u);
      }
    }
  }
}


TEST_F(CompiledFrameTest, AStaticInitialiserIsEnteredThroughTheClassInitialisation) {
  Session session;
  TestClass c;
  // static int a = 7; static long b = 5 (ConstantValue statics), stored first by <clinit>.
  static uint32_t statics[4];
  uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(statics));
  uint32_t a = c.addField(kAccStatic | kFieldInitialisedStatic, kTypeInt, base);
  uint32_t b = c.addField(kAccStatic | kFieldInitialisedStatic, kTypeLong, base + 8);
  FieldDescriptor::at(a).constant[0] = 7;
  FieldDescriptor::at(b).constant[0] = 0;  // high word
  FieldDescriptor::at(b).constant[1] = 5;
  uint32_t m = c.addMethod({kReturn}, kAccStatic | kMethodClassInitialiser, session.resolver.signature({}, 0), 0, 0);
  c.method(m).slot = -3;  // two statics from ConstantValue attributes
  ASSERT_TRUE(session.compile(c));
  uint32_t code = c.method(m).code;
  uint32_t entry = c.record().record.staticInitializer;
  // LDR r0, =class; B initializeClass; the pool; then the body's entry.
  EXPECT_EQ(word(code) & 0xFFFFF000, 0xE59F0000u);
  EXPECT_EQ(word(code + 4) >> 24, 0xEAu);
  EXPECT_EQ(finalTarget(code + 4), session.routines.initializeClass);
  EXPECT_EQ(word(code + 8 + (word(code) & 0xFFF)), c.address());
  EXPECT_GT(entry, code + 4);
  run(entry, {});
  EXPECT_EQ(statics[0], 7u);
  EXPECT_EQ(statics[2], 5u);
  EXPECT_EQ(statics[3], 0u);
}

TEST_F(CompiledFrameTest, AMethodOverSeveralBlocksRecordsItsCodeRanges) {
  static std::vector<std::pair<uint32_t, uint32_t>> ranges;
  ranges.clear();
  Session session;
  session.writer.blockLimit = 128;
  session.options.compileFlags = kCompileRecordCodeRanges;
  session.options.addCodeRange = [](uint32_t start, uint32_t end) {
    ranges.emplace_back(start, end);
    return static_cast<uint32_t>(ranges.size() - 1);
  };
  TestClass c;
  Code code;
  for (int k = 0; k < 60; k++) code.op({kIinc, 0, 1});
  code.op({kIload0, kIreturn});
  uint32_t split = c.addMethod(code, kAccStatic, session.resolver.signature({kI}, kI), 1, 1);
  uint32_t small = c.addMethod({kIload0, kIreturn}, kAccStatic, session.resolver.signature({kI}, kI), 1, 1);
  ASSERT_TRUE(session.compile(c));
  const MethodDescriptor& m = c.method(split);
  EXPECT_NE(m.flags & kMethodSplitCode, 0u);
  ASSERT_GE(ranges.size(), 3u);
  EXPECT_EQ(m.codeSize(), 0u);  // the first range
  EXPECT_EQ(ranges[0].first, m.code);
  EXPECT_EQ(ranges.back(), std::make_pair(0u, 0u));
  EXPECT_EQ(c.method(small).flags & kMethodSplitCode, 0u);
  EXPECT_EQ(static_cast<int32_t>(run(m.code, {10})), 70);
}

TEST_F(CompiledFrameTest, AMethodThatCallsIntoTheSessionPollsBeforeItReturns) {
  Session session;
  TestClass c;
  TestClass rom(kAccPublic);
  uint16_t voidL = session.resolver.signature({}, kL);
  // Session methods that call others (flag 0x100000): two calls to them make the exit poll.
  uint32_t callee = c.addMethodStub(kAccStatic | kMethodHasInvoke, voidL, -1, 0x30000000);
  uint32_t romCallee = rom.addMethodStub(kAccStatic | kMethodHasInvoke, voidL, -1, 0x30000100);
  session.resolver.methods = {{1, callee}, {2, romCallee}};
  uint32_t twice = c.addMethod({kInvokestatic, 0, 1, kPop, kInvokestatic, 0, 1, kAreturn}, kAccStatic | kMethodHasInvoke, voidL, 1, 0);
  uint32_t once = c.addMethod({kInvokestatic, 0, 1, kPop, kInvokestatic, 0, 2, kAreturn}, kAccStatic | kMethodHasInvoke, voidL, 1, 0);
  ASSERT_TRUE(session.compile(c));
  struct Case {
    uint32_t method;
    int polls;
  };
  for (const Case& k : {Case{twice, 1}, Case{once, 0}}) {
    uint32_t code = c.method(k.method).code;
    EXPECT_EQ(countCalls(session.writer, code, kNe, session.routines.yieldOnTick), k.polls);
    std::vector<uint32_t> words = codeWords(session.writer, code);
    // The reference result waits in r4 (MOV r4, r0 ... MOV r0, r4), which the exit's call
    // site marks.
    EXPECT_EQ(countWords(words, 0xFFFFFFFF, 0xE1A04000), k.polls);
    EXPECT_EQ(countWords(words, 0xFFFFFFFF, 0xE1A00004), k.polls);
  }
}

}  // namespace
}  // namespace compiler
