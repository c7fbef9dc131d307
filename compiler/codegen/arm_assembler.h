#pragma once

#include <cstdint>
#include <vector>

#include "compiler/codegen/arm_encoding.h"
#include "compiler/codegen/code_buffer.h"

namespace compiler {

// A label state, one word for StackMap frame labels, local labels, far-table veneers and the
// pending calls of methods not yet compiled:
//   0         no branch to it yet and not placed;
//   odd p + 1 not placed; p is the most recent branch waiting for it. The offset field of
//             every waiting branch holds the signed word distance to the previous waiting
//             branch, 0 ending the chain;
//   even p    placed at p (or an absolute target).
using LabelState = uint32_t;

// How the literal pool writes a literal word.
enum class LiteralKind : uint8_t {
  kPlain = 0,          // a 32-bit constant
  kReference = 1,      // the address of an object or class record
  kCodeAddress = 2,    // a code address outside the code being written
  kStaticAddress = 3,  // an address in the static data area
  kDescriptor = 4,     // the method's descriptor word: a 0 word whose place goes to the compiler
};

// Kernel routines that the assembler itself branches to.
struct KernelEntries {
  uint32_t nullPointer = 0;  // Throw.nullPointer
  uint32_t errorStub = 0;    // first entry of Throw.stubErrorClassCastNoClassDef
};

// The NoClassDefFoundError entry lies this far after the Error entry.
inline constexpr uint32_t kNoClassDefStubOffset = 40;

// What the assembler needs of the compiler that drives it.
class AssemblerHost {
 public:
  // Ends the method's current code block at `end` (after its code and pool).
  virtual void closeCodeBlock(uint32_t end) = 0;
  // Opens the method's next code block, asked for by estimate, of at least `minimum` bytes.
  virtual CodeBlock openCodeBlock(uint32_t minimum) = 0;
  // Records the method's last call-site bitmap again at `address`: the start of a new block,
  // or the return address of a call emitted after it.
  virtual void recordCallSiteAgain(uint32_t address) = 0;
  // The literal pool placed the descriptor word (0 for now) at `position`; `flags` are the
  // descriptor flags that were current.
  virtual void descriptorPlaced(uint32_t position, uint32_t flags) = 0;
  // A scratch register other than `exclude` for a temporary.
  virtual int scratchRegister(int exclude) = 0;

 protected:
  ~AssemblerHost() = default;
};

// Frame state of the method being compiled, set by its prologue.
struct MethodFrame {
  int available = 0;          // callee-saved registers for locals and stack slots (5 or 6)
  int argumentWords = 0;      // argument words, `this` included
  int lockRegister = 0;       // 1 when the lock object needs r4 of its own
  int argumentRegisters = 0;  // argument words kept in registers
  int localRegisters = 0;     // non-argument locals kept in registers
  int stackRegisters = 0;     // lowest operand-stack slots kept in registers
  int savedCount = 0;         // callee-saved registers pushed by the prologue
  int stackArea = 0;          // bytes of operand-stack slots in memory
  int localArea = 0;          // bytes of non-argument locals in memory
  int spilledArea = 0;        // bytes of register-passed argument words without a register
  int pushSize = 0;           // bytes stored by the prologue's store-multiple
  int frameSize = 0;          // push size + stack area + local area
};

// Turns operations into ARM instruction words in the code blocks of the session's code
// writer. It keeps the code position, collects the constants that no instruction can hold in
// a literal pool placed close to their loads, links branches to labels not yet placed into
// chains, reaches far targets through veneers shared by the session's methods, synthesises
// constants and immediates, and moves on to a new block when the writer hands out blocks
// smaller than asked.
//
// A failure (code past the end of a block that may not be split, a literal out of its load's
// reach, an operand no instruction can encode) sets `failed`: from then on nothing more is
// written for the method, and the compiler gives the method a trap stub.
class ArmAssembler {
 public:
  // Session start and end.
  static void init(const KernelEntries& entries);
  static void reset();

  // Starts a method's code: takes the writer and the compiler, clears the per-method state
  // (the prologue then sets the frame state) and opens the first block.
  static void beginMethod(CodeBuffer* codeWriter, AssemblerHost* host);
  // Ends a method's code: places the pool, then the veneers, and closes the block.
  static void closeMethodCode();

  // One word at the code position, stored by what it holds.
  static void emitWord(uint32_t word);
  static void emitAddressWord(uint32_t object);
  static void emitCodeAddressWord(uint32_t address, bool absolute);
  static void emitDataAddressWord(uint32_t address);

  // op Rd, Rn, operand2 (Rn may carry arm::kUpRegister).
  static void emitDataProcessing(int op, int rn, int rd, uint32_t operand2);
  static void emitConditional(int cond, int op, int rn, int rd, uint32_t operand2);
  static void emitMove(int rd, int rm);
  // LDR, STR, LDRB, STRB with an offset of at most 4095 either way.
  static void emitLoadStore(int cond, int op, int rd, int base, int32_t offset);
  // LDRH, STRH, LDRSB, LDRSH with an offset of at most 255 either way; stores move halves.
  static void emitLoadStoreHalf(int cond, int op, arm::HalfKind kind, int rd, int base,
                                int32_t offset);
  // MUL Rd, Rm, Rs; the operands are swapped when Rd is Rm, which MUL may not write.
  static void emitMultiply(int cond, int rd, int rm, int rs);
  static void emitBlockTransfer(int cond, int op, int base, uint32_t mask);

  // Makes room for the next n bytes: places a due literal pool behind a branch, or moves on
  // to a new block when the current one may be split and is about to run out.
  static void reserve(uint32_t n);
  // Makes room for a run of n bytes that must stay together (a jump table with the branch
  // that indexes it): no pool and no move to a new block happens inside the run, which ends
  // at endUnbrokenRun. Literals loaded inside the run go to the first pool after it; the room
  // made includes one such load (the compare in front of a jump table may need one).
  static void beginUnbrokenRun(uint32_t n);
  static void endUnbrokenRun();

  // LDR Rd, [pc, #...] of a literal in the next pool.
  static void loadLiteral(int rd, uint32_t value);
  static void loadLiteralKind(int rd, uint32_t value, LiteralKind kind);
  // Places the waiting literals here.
  static void flushLiteralPool();
  // After an unconditional branch: places the pool when its first load is far back.
  static void flushPoolAfterJump();

  // B or BL with condition `cond` to a label state, or to an even target (an absolute one
  // lies outside the code being written). Returns the new label state, or the target.
  static LabelState emitBranch(int cond, int op, LabelState target, bool absolute = false);
  // B to a label on comparison 0 EQ, 1 NE, 2 LT, 3 GE, 4 GT, 5 LE, anything else always.
  static LabelState emitCondBranch(int comparison, LabelState state);
  // BL<cond> to a kernel routine; its return address gets a call-site entry.
  static void emitCallTo(int cond, uint32_t address);
  // A call instruction was just emitted: its return address (the position) gets a call-site
  // entry of its own with the bitmap recorded last, so that the collector finds an exact entry
  // for every return address (the last entry below another site may describe another call).
  static void recordReturnAddress();
  // CMP reg, #0 then BLEQ Throw.nullPointer.
  static void emitNullCheck(int reg);
  // Points every branch waiting in the chain at `target`.
  static void resolveChain(LabelState state, uint32_t target);
  // Places a label here: resolves its chain and gives the writer label (when not 0) this
  // position, which is returned.
  static uint32_t bindLabel(LabelState state, int writerLabel);
  // Places a veneer for every far target that has none yet (at a method's end).
  static void placeVeneers();

  // Constant synthesis and immediate arithmetic.
  static void loadConstant(int rd, uint32_t value);
  static void addImmediate(int rd, int rn, int32_t value);
  static void compareImmediate(int rn, int32_t value, int scratch);
  static void dataProcessingConstant(int op, int rd, int rn, uint32_t value);
  // op1 Rd, Rn, #a then op2 Rd, Rd, #b with a + b = value and no bit in common; false (and
  // nothing emitted) when no two rotated bytes make the value.
  static bool emitSplitForm(int op1, int op2, int rd, int rn, uint32_t value);
  // op1 Rd, Rn, #(value + x) then op2 Rd, Rd, #x; false when no such x is found.
  static bool emitRoundUpForm(int op1, int op2, int rd, int rn, uint32_t value);
  // The operand2 of an immediate value, or -1 when none encodes it.
  static int32_t encodeImmediate(uint32_t value);
  static int trailingZeros(uint32_t value);

  // Hands the branches of a chain below `limit` to the writer (code below it is about to be
  // written out) and returns the chain of the others. `writerLabel` is the writer label kept
  // for the chain's target, 0 when none, and is updated.
  static LabelState resolveChainBelow(LabelState state, uint32_t limit, int& writerLabel);
  // The same for the chains of the far targets that have no veneer yet.
  static void resolveVeneersBelow(uint32_t limit);

  // Bytes to ask for a code block with `bytecodeLeft` bytecode bytes still to translate (for
  // a static initialiser, plus 8 for each static it initialises from a ConstantValue, plus 8).
  // Far targets without a veneer yet count, as their veneers may land in the block.
  static uint32_t estimateBlockSize(uint32_t bytecodeLeft, uint32_t maxStack);

  // The far table: triples of target, veneer label state and writer label id of the veneer.
  static constexpr uint32_t kFarTarget = 0;
  static constexpr uint32_t kFarState = 1;
  static constexpr uint32_t kFarLabel = 2;

  // Session state.
  static CodeBuffer* writer;
  static AssemblerHost* compiler;
  static KernelEntries kernel;
  static std::vector<uint32_t> literalPositions;
  static std::vector<uint8_t> literalKinds;
  static std::vector<uint32_t> literalValues;
  static uint32_t literalCount;
  static std::vector<uint32_t> farTable;
  static uint32_t farWords;
  static uint32_t veneersPlaced;  // far-table words (whole triples) whose veneer is placed

  // Method state.
  static uint32_t position;
  static uint32_t blockEnd;
  static bool blockMaySplit;
  static bool unbroken;
  static bool failed;
  static uint32_t methodFlags;
  static MethodFrame frame;
  static int prologueShift;
  static uint32_t descriptorFlags;
  static int callSiteWords;
  static int returnKind;

 private:
  static bool claimWord();
  static void fail();
  static void enterBlock(const CodeBlock& block, uint32_t minimum);
  static void moveToNewBlock(uint32_t n);
  static void placePoolBehindBranch();
  static void emitBranchWord(uint32_t word, bool absolute);
  static uint32_t farEntry(uint32_t target);
  static LabelState appendChain(LabelState chain, LabelState onto);
};

}  // namespace compiler
