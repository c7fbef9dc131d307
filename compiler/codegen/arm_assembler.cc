/*
 * Emits ARM words into the code blocks the host hands out. The far table and veneer count last
 * across a session's methods; the position, pool and failure state are per method. Each
 * instruction first calls reserve, which may place the waiting literal pool or move to a new
 * block, and then claimWord, which sets failed rather than write past blockEnd. Literal loads go
 * out with a zero offset that the pool patches. Branches to unplaced labels are threaded into
 * chains through their own offset fields until they are resolved, and targets out of reach go
 * through veneers placed after the pool.
 */
#include "compiler/codegen/arm_assembler.h"

#include <algorithm>
#include <bit>

namespace compiler {

using namespace arm;

namespace {

// Literals waiting and far-table words after init; both grow by doubling.
constexpr uint32_t kInitialLiterals = 32;
// Room for two triples: the error stub and its NoClassDefFoundError entry, which reset puts first.
constexpr uint32_t kInitialFarWords = 6;
constexpr uint32_t kFarTriple = 3;
// A pool is due when the next code would end farther than this after the first waiting load;
// the pool then still lies within the 4095 bytes that a load reaches.
constexpr int64_t kPoolDistance = 4000;
// After an unconditional branch, a pool is placed once its first load is this far back.
constexpr int64_t kPoolDistanceAfterJump = 2000;
// Largest distance a pool word may lie past its load's pc; flushLiteralPool checks each load
// against it.
constexpr int64_t kMaxLiteralOffset = 4095;
// The smallest block that a method starts in or moves on to.
constexpr uint32_t kMinimumBlock = 128;
// LDR Rd, [pc, #0].
constexpr uint32_t kLoadLiteral = 0xE59F0000;
// Room kept beyond an unbroken run for one literal load inside it and its pool word (the
// compare in front of a jump table may need one).
constexpr uint32_t kRunLiteralRoom = 8;

bool isChain(LabelState state) { return (state & 1) != 0; }
bool isPlaced(LabelState state) { return state != 0 && (state & 1) == 0; }

int32_t conditionOf(int comparison) {
  static constexpr int32_t kConditions[] = {kEq, kNe, kLt, kGe, kGt, kLe};
  return comparison >= 0 && comparison < 6 ? kConditions[comparison] : kAlways;
}

}  // namespace

CodeBuffer* ArmAssembler::writer = nullptr;
AssemblerHost* ArmAssembler::compiler = nullptr;
KernelEntries ArmAssembler::kernel;
std::vector<uint32_t> ArmAssembler::literalPositions;
std::vector<uint8_t> ArmAssembler::literalKinds;
std::vector<uint32_t> ArmAssembler::literalValues;
uint32_t ArmAssembler::literalCount = 0;
std::vector<uint32_t> ArmAssembler::farTable;
uint32_t ArmAssembler::farWords = 0;
uint32_t ArmAssembler::veneersPlaced = 0;
uint32_t ArmAssembler::position = 0;
uint32_t ArmAssembler::blockEnd = 0;
bool ArmAssembler::blockMaySplit = false;
bool ArmAssembler::unbroken = false;
bool ArmAssembler::failed = false;
uint32_t ArmAssembler::methodFlags = 0;
MethodFrame ArmAssembler::frame;
int ArmAssembler::prologueShift = 0;
uint32_t ArmAssembler::descriptorFlags = 0;
int ArmAssembler::callSiteWords = -1;
int ArmAssembler::returnKind = 0;

// ---- Session ----

void ArmAssembler::init(const KernelEntries& entries) {
  kernel = entries;
  literalPositions.assign(kInitialLiterals, 0);
  literalKinds.assign(kInitialLiterals, 0);
  literalValues.assign(kInitialLiterals, 0);
  farTable.assign(kInitialFarWords, 0);
  reset();
}

// Restarts the far table with only the two stub triples, neither with a veneer yet. With
// veneersPlaced at 0, the next closeMethodCode places both.
void ArmAssembler::reset() {
  writer = nullptr;
  compiler = nullptr;
  literalCount = 0;
  veneersPlaced = 0;
  if (farTable.size() < kInitialFarWords) farTable.resize(kInitialFarWords);
  const uint32_t stubs[] = {kernel.errorStub, kernel.errorStub + kNoClassDefStubOffset};
  for (uint32_t i = 0; i < 2; i++) {
    farTable[i * kFarTriple + kFarTarget] = stubs[i];
    farTable[i * kFarTriple + kFarState] = 0;
    farTable[i * kFarTriple + kFarLabel] = 0;
  }
  farWords = kInitialFarWords;
}

// The far table and veneersPlaced are left alone, so methods share veneers placed earlier in the
// session.
void ArmAssembler::beginMethod(CodeBuffer* codeWriter, AssemblerHost* host) {
  writer = codeWriter;
  compiler = host;
  literalCount = 0;
  unbroken = false;
  failed = false;
  methodFlags = 0;
  frame = MethodFrame{};
  prologueShift = 0;
  descriptorFlags = 0;
  callSiteWords = -1;
  returnKind = 0;
  position = 0;
  blockEnd = 0;
  blockMaySplit = false;
  enterBlock(compiler->openCodeBlock(kMinimumBlock), kMinimumBlock);
}

// The pool goes first and the veneers after it, and the block is closed past both.
void ArmAssembler::closeMethodCode() {
  flushLiteralPool();
  placeVeneers();
  compiler->closeCodeBlock(position);
}

void ArmAssembler::enterBlock(const CodeBlock& block, uint32_t minimum) {
  position = block.start;
  blockEnd = block.end;
  blockMaySplit = block.maySplit;
  if (block.start == 0 || block.end < block.start || block.end - block.start < minimum) fail();
}

void ArmAssembler::fail() { failed = true; }

// ---- Words ----

bool ArmAssembler::claimWord() {
  if (failed) return false;
  if (static_cast<uint64_t>(position) + 4 > blockEnd) {
    fail();
    return false;
  }
  return true;
}

void ArmAssembler::emitWord(uint32_t word) {
  if (!claimWord()) return;
  writer->putWord(position, word);
  position += 4;
}

void ArmAssembler::emitAddressWord(uint32_t object) {
  if (!claimWord()) return;
  writer->putReference(position, object);
  position += 4;
}

void ArmAssembler::emitCodeAddressWord(uint32_t address, bool absolute) {
  if (!claimWord()) return;
  writer->putImageAddress(position, address, absolute);
  position += 4;
}

void ArmAssembler::emitDataAddressWord(uint32_t address) {
  if (!claimWord()) return;
  writer->putStaticAddress(position, address);
  position += 4;
}

void ArmAssembler::emitBranchWord(uint32_t word, bool absolute) {
  if (!claimWord()) return;
  writer->putBranch(position, word, absolute);
  position += 4;
}

void ArmAssembler::emitDataProcessing(int op, int rn, int rd, uint32_t operand2) {
  emitConditional(kAlways, op, rn, rd, operand2);
}

void ArmAssembler::emitConditional(int cond, int op, int rn, int rd, uint32_t operand2) {
  reserve(4);
  emitWord(instruction(cond, op, rn, rd, operand2));
}

void ArmAssembler::emitMove(int rd, int rm) { emitDataProcessing(kMov, 0, rd, rm); }

void ArmAssembler::emitLoadStore(int cond, int op, int rd, int base, int32_t offset) {
  if (offset < -kMaxWordOffset || offset > kMaxWordOffset) return fail();
  reserve(4);
  emitWord(wordTransfer(cond, op, rd, base, offset));
}

void ArmAssembler::emitLoadStoreHalf(int cond, int op, HalfKind kind, int rd, int base,
                                     int32_t offset) {
  // A store with a signed kind would be a doubleword transfer on later cores.
  if (offset < -kMaxHalfOffset || offset > kMaxHalfOffset || (op == kStrh && kind != kHalf)) {
    return fail();
  }
  reserve(4);
  emitWord(halfTransfer(cond, op, kind, rd, base, offset));
}

void ArmAssembler::emitMultiply(int cond, int rd, int rm, int rs) {
  // MUL may not have Rd equal to Rm, so the sources swap: emitMultiply(c, 2, 2, 3) emits MUL r2,
  // r3, r2. When all three registers match, the method fails.
  if (rd == rm) std::swap(rm, rs);
  if (rd == rm) return fail();
  reserve(4);
  emitWord(multiply(cond, rd, rm, rs));
}

void ArmAssembler::emitBlockTransfer(int cond, int op, int base, uint32_t mask) {
  if ((mask & 0xFFFF) == 0) return fail();
  reserve(4);
  emitWord(blockTransfer(cond, op, base, mask));
}

// ---- Room, pools and blocks ----

void ArmAssembler::reserve(uint32_t n) {
  if (failed || unbroken) return;
  int64_t end = static_cast<int64_t>(position) + n;
  // The due test measures from the first waiting load, and the extra 4 bytes are the branch around
  // the pool. A splittable block must also keep room for every waiting pool word and a branch:
  // with blockEnd 1020 and three literals waiting, code may end at 1004, so reserving 8 at 1000
  // moves on.
  bool poolDue = literalCount > 0 && end - literalPositions[0] > kPoolDistance;
  if (poolDue) end += 4;
  if (blockMaySplit && end > static_cast<int64_t>(blockEnd) - 4 * literalCount - 4) {
    moveToNewBlock(n);
  } else if (poolDue) {
    placePoolBehindBranch();
  }
}

void ArmAssembler::beginUnbrokenRun(uint32_t n) {
  // Room is made before unbroken is set, because reserve does nothing while a run is unbroken.
  reserve(n + kRunLiteralRoom);
  unbroken = true;
}

void ArmAssembler::endUnbrokenRun() { unbroken = false; }

void ArmAssembler::moveToNewBlock(uint32_t n) {
  // The placeholder becomes the branch into the new block, and the pool follows it, so the pool
  // stays in the old block near its loads. The offset subtracts 8 because pc reads two words
  // ahead.
  uint32_t placeholder = position;
  emitWord(0);
  if (literalCount > 0) flushLiteralPool();
  if (failed) return;
  compiler->closeCodeBlock(position);
  uint32_t minimum = std::max(n + 4, kMinimumBlock);
  enterBlock(compiler->openCodeBlock(minimum), minimum);
  if (failed) return;
  int64_t offset = static_cast<int64_t>(position) - placeholder - 8;
  if (!branchReaches(offset)) return fail();
  writer->putBranch(placeholder, branch(kAlways, kB, static_cast<int32_t>(offset)), false);
  if (callSiteWords >= 0) compiler->recordCallSiteAgain(position);
}

void ArmAssembler::placePoolBehindBranch() {
  // With the placeholder at 100 and two pool words, position ends at 112 and the word offset is
  // (112 - 100 - 8) >> 2 = 1, which lands at 112.
  uint32_t placeholder = position;
  emitWord(0);
  flushLiteralPool();
  if (failed) return;
  writer->putWord(placeholder, kBranchAlways + ((position - placeholder - 8) >> 2));
}

// ---- Literals ----

void ArmAssembler::loadLiteral(int rd, uint32_t value) {
  // The 8 bytes cover the load and the pool word it adds. The three literal arrays grow together
  // and index the same literal.
  reserve(8);
  if (failed) return;
  if (literalCount == literalPositions.size()) {
    size_t grown = literalPositions.size() * 2;
    literalPositions.resize(grown);
    literalKinds.resize(grown);
    literalValues.resize(grown);
  }
  literalPositions[literalCount] = position;
  literalKinds[literalCount] = static_cast<uint8_t>(LiteralKind::kPlain);
  literalValues[literalCount] = value;
  literalCount++;
  emitWord(kLoadLiteral | static_cast<uint32_t>(rd) << 12);
}

void ArmAssembler::loadLiteralKind(int rd, uint32_t value, LiteralKind kind) {
  loadLiteral(rd, value);
  if (!failed) literalKinds[literalCount - 1] = static_cast<uint8_t>(kind);
}

void ArmAssembler::flushLiteralPool() {
  if (failed) return;
  // Each literal finds the first entry with the same value and kind, and j stops at i at the
  // latest. A duplicate reuses the word address that was stored into literalPositions[j] when that
  // entry was handled. A load at 100 with its word at 200 gets offset 92, which is added into the
  // load's zero offset field.
  for (uint32_t i = 0; i < literalCount; i++) {
    uint32_t load = literalPositions[i];
    uint32_t j = 0;
    while (literalValues[j] != literalValues[i] || literalKinds[j] != literalKinds[i]) j++;
    uint32_t wordAddress;
    if (j == i) {
      wordAddress = position;
      uint32_t value = literalValues[i];
      switch (static_cast<LiteralKind>(literalKinds[i])) {
        case LiteralKind::kPlain:
          emitWord(value);
          break;
        case LiteralKind::kReference:
          emitAddressWord(value);
          break;
        case LiteralKind::kCodeAddress:
          emitCodeAddressWord(value, true);
          break;
        case LiteralKind::kStaticAddress:
          emitDataAddressWord(value);
          break;
        case LiteralKind::kDescriptor:
          emitWord(0);
          if (!failed) compiler->descriptorPlaced(wordAddress, descriptorFlags);
          break;
      }
      if (failed) return;
    } else {
      wordAddress = literalPositions[j];
    }
    literalPositions[i] = wordAddress;
    int64_t offset = static_cast<int64_t>(wordAddress) - load - 8;
    if (offset < 0 || offset > kMaxLiteralOffset) return fail();
    writer->putWord(load, writer->getWord(load) + static_cast<uint32_t>(offset));
  }
  literalCount = 0;
}

void ArmAssembler::flushPoolAfterJump() {
  // A pool placed right after an unconditional branch needs no branch around it. It is placed at
  // half the distance at which reserve would place one behind a branch.
  if (failed || unbroken || literalCount == 0) return;
  if (static_cast<int64_t>(position) - literalPositions[0] > kPoolDistanceAfterJump) {
    flushLiteralPool();
  }
}

// ---- Branches and labels ----

LabelState ArmAssembler::emitBranch(int cond, int op, LabelState target, bool absolute) {
  reserve(4);
  if (failed) return target;
  uint32_t at = position;
  uint32_t head = branch(cond, op, 0);
  if (target == 0) {
    emitWord(head);
    return failed ? target : at + 1;
  }
  if (isChain(target)) {
    // The field links back to the previous waiting branch: with a head at 40 (state 41) and a new
    // branch at 60, the distance is -20 and the field -5.
    int64_t distance = static_cast<int64_t>(target - 1) - at;
    if (!branchReaches(distance)) {
      fail();
      return target;
    }
    emitWord(withBranchField(head, distance >> 2));
    return failed ? target : at + 1;
  }
  int64_t offset = static_cast<int64_t>(target) - at - 8;
  if (branchReaches(offset)) {
    emitBranchWord(withBranchField(head, offset >> 2), absolute);
    return target;
  }
  // A far target: branch to its veneer instead, which must itself be within reach.
  uint32_t entry = farEntry(target);
  LabelState veneer = farTable[entry + kFarState];
  if (isPlaced(veneer) && !branchReaches(static_cast<int64_t>(veneer) - at - 8)) {
    fail();
    return target;
  }
  farTable[entry + kFarState] = emitBranch(cond, op, veneer);
  return target;
}

uint32_t ArmAssembler::farEntry(uint32_t target) {
  // Searches linearly by target and returns the index of the triple's first word. A new target
  // gets a triple with no veneer, and the table doubles when full.
  for (uint32_t i = 0; i < farWords; i += kFarTriple) {
    if (farTable[i + kFarTarget] == target) return i;
  }
  if (farWords + kFarTriple > farTable.size()) farTable.resize(farTable.size() * 2);
  uint32_t entry = farWords;
  farTable[entry + kFarTarget] = target;
  farTable[entry + kFarState] = 0;
  farTable[entry + kFarLabel] = 0;
  farWords += kFarTriple;
  return entry;
}

LabelState ArmAssembler::emitCondBranch(int comparison, LabelState state) {
  return emitBranch(conditionOf(comparison), kB, state);
}

void ArmAssembler::emitCallTo(int cond, uint32_t address) {
  emitBranch(cond, kBl, address, true);
  recordReturnAddress();
}

void ArmAssembler::recordReturnAddress() {
  if (!failed && callSiteWords >= 0) compiler->recordCallSiteAgain(position);
}

void ArmAssembler::emitNullCheck(int reg) {
  emitDataProcessing(kCmp + kImmediate, reg, 0, 0);
  emitCallTo(kEq, kernel.nullPointer);
}

void ArmAssembler::resolveChain(LabelState state, uint32_t target) {
  if (target == kernel.errorStub || target == kernel.errorStub + kNoClassDefStubOffset) {
    // Calls of a method that became a trap stub go to the stub's veneer. Before that veneer
    // is placed they wait in its chain, to be resolved with it.
    uint32_t entry = farEntry(target);
    LabelState veneer = farTable[entry + kFarState];
    if (!isPlaced(veneer)) {
      farTable[entry + kFarState] = appendChain(state, veneer);
      return;
    }
    target = veneer;
  }
  // Each branch's link is read before its field is overwritten with the target offset. The walk
  // then steps by link words, and a link of 0 ends it.
  if (!isChain(state)) return;
  uint32_t at = state - 1;
  for (;;) {
    uint32_t word = writer->getWord(at);
    int32_t link = branchField(word);
    int64_t offset = static_cast<int64_t>(target) - at - 8;
    writer->putBranch(at, withBranchField(word, offset >> 2), false);
    if (link == 0) break;
    at += static_cast<uint32_t>(link) * 4;
  }
}

// Links the chain `chain` in front of the chain `onto`; returns the joined chain.
LabelState ArmAssembler::appendChain(LabelState chain, LabelState onto) {
  // The last branch of chain is found by its link of 0 and pointed at onto's head: with the last
  // branch at 200 and onto state 121, the distance is -80 and the field -20.
  if (!isChain(chain)) return onto;
  if (onto == 0) return chain;
  uint32_t last = chain - 1;
  for (int32_t link; (link = branchField(writer->getWord(last))) != 0;) {
    last += static_cast<uint32_t>(link) * 4;
  }
  int64_t distance = static_cast<int64_t>(onto - 1) - last;
  writer->putWord(last, withBranchField(writer->getWord(last), distance >> 2));
  return chain;
}

uint32_t ArmAssembler::bindLabel(LabelState state, int writerLabel) {
  resolveChain(state, position);
  if (writerLabel != 0) writer->defineLabel(writerLabel, position);
  return position;
}

// Each veneer is bound first, which resolves the branches waiting for it, and is then written as a
// pc load of the target word that follows it.
void ArmAssembler::placeVeneers() {
  for (uint32_t i = veneersPlaced; i < farWords; i += kFarTriple) {
    reserve(8);
    // A veneer is placed whole or not at all, so no chain is resolved to a missing one.
    if (failed || static_cast<uint64_t>(position) + 8 > blockEnd) return fail();
    farTable[i + kFarState] =
        bindLabel(farTable[i + kFarState], static_cast<int>(farTable[i + kFarLabel]));
    emitWord(kLdrPcPcMinus4);
    emitCodeAddressWord(farTable[i + kFarTarget], true);
    veneersPlaced = i + kFarTriple;
  }
}

// ---- Constants ----

int32_t ArmAssembler::encodeImmediate(uint32_t value) {
  // An immediate is a byte rotated right by an even amount, so the byte is sought by rotating
  // left: 0x3F0 gives i = 14 and byte 0x3F, while 0x101 gives -1.
  for (int i = 0; i < 16; i++) {
    uint32_t rotated = rotateLeft(value, 2 * i);
    if (rotated <= 0xFF) return static_cast<int32_t>(immediateOperand(i, rotated));
  }
  return -1;
}

int ArmAssembler::trailingZeros(uint32_t value) { return std::countr_zero(value); }

bool ArmAssembler::emitSplitForm(int op1, int op2, int rd, int rn, uint32_t value) {
  // At each even rotation, the low byte of the rotated value is the first immediate and the
  // remainder must encode as well; 0x00FF00FF splits at i = 0 into 0xFF and 0xFF0000.
  for (int i = 0; i < 16; i++) {
    uint32_t rotated = rotateLeft(value, 2 * i);
    uint32_t low = rotated & 0xFF;
    if (low == 0) continue;
    int32_t rest = encodeImmediate(rotated - low);
    if (rest < 0) continue;
    emitDataProcessing(op1 + kImmediate, rn, rd, immediateOperand(i, low));
    emitDataProcessing(op2 + kImmediate, rd, rd,
                       static_cast<uint32_t>(encodeImmediate(rotateRight(rotated - low, 2 * i))));
    return true;
  }
  return false;
}

bool ArmAssembler::emitRoundUpForm(int op1, int op2, int rd, int rn, uint32_t value) {
  // x rounds the chosen byte up so that value + x clears it: for 0x1FFFF at i = 0, x = 1 and value
  // + x = 0x20000, followed by op2 with 1.
  for (int i = 0; i < 16; i++) {
    uint32_t low = rotateLeft(value, 2 * i) & 0xFF;
    if (low == 0) continue;
    uint32_t x = rotateRight(256 - low, 2 * i);
    int32_t sum = encodeImmediate(value + x);
    if (sum < 0) continue;
    emitDataProcessing(op1 + kImmediate, rn, rd, static_cast<uint32_t>(sum));
    emitDataProcessing(op2 + kImmediate, rd, rd, immediateOperand(i, 256 - low));
    return true;
  }
  return false;
}

void ArmAssembler::loadConstant(int rd, uint32_t value) {
  // The last pair works on the complement, since MVN of a and then BIC of b leaves ~(a | b), which
  // is value. 0x1FFFF fits neither single form nor a split, so it becomes MOV #0x20000 then SUB
  // #1.
  if (int32_t imm = encodeImmediate(value); imm >= 0) {
    emitDataProcessing(kMov + kImmediate, 0, rd, static_cast<uint32_t>(imm));
  } else if (int32_t inverted = encodeImmediate(~value); inverted >= 0) {
    emitDataProcessing(kMvn + kImmediate, 0, rd, static_cast<uint32_t>(inverted));
  } else if (!emitSplitForm(kMov, kOrr, rd, 0, value) &&
             !emitRoundUpForm(kMov, kSub, rd, 0, value) &&
             !emitSplitForm(kMvn, kBic, rd, 0, ~value)) {
    loadLiteral(rd, value);
  }
}

void ArmAssembler::addImmediate(int rd, int rn, int32_t value) {
  // A negative value may go out as SUB of its negation; for example -4 becomes SUB #4.
  uint32_t v = static_cast<uint32_t>(value);
  if (int32_t imm = encodeImmediate(v); imm >= 0) {
    emitDataProcessing(kAdd + kImmediate, rn, rd, static_cast<uint32_t>(imm));
  } else if (int32_t negated = encodeImmediate(0u - v); negated >= 0) {
    emitDataProcessing(kSub + kImmediate, rn, rd, static_cast<uint32_t>(negated));
  } else if (!emitSplitForm(kAdd, kAdd, rd, rn, v) && !emitRoundUpForm(kAdd, kSub, rd, rn, v) &&
             !emitSplitForm(kSub, kSub, rd, rn, 0u - v)) {
    dataProcessingConstant(kAdd, rd, rn, v);
  }
}

void ArmAssembler::compareImmediate(int rn, int32_t value, int scratch) {
  // The pairs compute rn - v into the scratch register, and the second instruction sets the flags.
  // A negative scratch skips the pairs.
  uint32_t v = static_cast<uint32_t>(value);
  if (int32_t imm = encodeImmediate(v); imm >= 0) {
    emitDataProcessing(kCmp + kImmediate, rn, 0, static_cast<uint32_t>(imm));
  } else if (int32_t negated = encodeImmediate(0u - v); negated >= 0) {
    emitDataProcessing(kCmn + kImmediate, rn, 0, static_cast<uint32_t>(negated));
  } else if (scratch < 0 || (!emitSplitForm(kSub, kSubs, scratch, rn, v) &&
                             !emitRoundUpForm(kSub, kAdds, scratch, rn, v) &&
                             !emitSplitForm(kAdd, kAdds, scratch, rn, 0u - v))) {
    // Only equality follows from the two-instruction forms, so they need a scratch register.
    dataProcessingConstant(kCmp, 0, rn, v);
  }
}

void ArmAssembler::dataProcessingConstant(int op, int rd, int rn, uint32_t value) {
  // The constant goes in rd unless rd is sp (then lr is used) or rd is also rn, or the op is CMP,
  // which has no destination (then a host scratch register is used). The constant register then
  // serves as the operand.
  int constant = rd;
  if (rd == sp) {
    constant = lr;
  } else if (rd == rn || op == kCmp) {
    constant = compiler->scratchRegister(rn);
  }
  if (int32_t inverted = encodeImmediate(~value); inverted >= 0) {
    emitDataProcessing(kMvn + kImmediate, 0, constant, static_cast<uint32_t>(inverted));
  } else {
    loadLiteral(constant, value);
  }
  emitDataProcessing(op, rn, op == kCmp ? 0 : rd, static_cast<uint32_t>(constant));
}

// ---- Handing branches to the writer ----

LabelState ArmAssembler::resolveChainBelow(LabelState state, uint32_t limit, int& writerLabel) {
  // Branches below limit go to the writer, while the rest are relinked in walk order into a new
  // chain. With branches waiting at 300, 200 and 100 and a limit of 250, the state becomes 301; if
  // every branch is handed over, it becomes 0.
  if (!isChain(state)) return state;
  uint32_t firstKept = 0;
  uint32_t lastKept = 0;
  bool kept = false;
  uint32_t at = state - 1;
  for (;;) {
    uint32_t word = writer->getWord(at);
    int32_t link = branchField(word);
    if (at < limit) {
      writerLabel = writer->storeLabelBranch(at, word, writerLabel);
    } else {
      if (kept) {
        int64_t distance = static_cast<int64_t>(at) - lastKept;
        writer->putWord(lastKept, withBranchField(writer->getWord(lastKept), distance >> 2));
      } else {
        firstKept = at;
      }
      lastKept = at;
      kept = true;
    }
    if (link == 0) break;
    at += static_cast<uint32_t>(link) * 4;
  }
  if (!kept) return 0;
  writer->putWord(lastKept, withBranchField(writer->getWord(lastKept), 0));
  return firstKept + 1;
}

void ArmAssembler::resolveVeneersBelow(uint32_t limit) {
  for (uint32_t i = veneersPlaced; i < farWords; i += kFarTriple) {
    int label = static_cast<int>(farTable[i + kFarLabel]);
    farTable[i + kFarState] = resolveChainBelow(farTable[i + kFarState], limit, label);
    farTable[i + kFarLabel] = static_cast<uint32_t>(label);
  }
}

uint32_t ArmAssembler::estimateBlockSize(uint32_t bytecodeLeft, uint32_t maxStack) {
  // Each pending far-table word counts 4 bytes. For 50 bytecode bytes, maxStack 4 and one pending
  // triple: 500 + 64 + 48 + 12 = 624.
  return 10 * bytecodeLeft + 64 + 12 * maxStack + 4 * (farWords - veneersPlaced);
}

}  // namespace compiler
