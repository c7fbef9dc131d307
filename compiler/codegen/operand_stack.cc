/*
 * Keeps the ARM code generator's virtual operand stack for one method. Entries stay constants,
 * copies of locals, values in their homes or values in registers until an instruction needs them,
 * and only then is code emitted through ArmAssembler. beginMethod sizes the four parallel arrays
 * (kinds, values, facts, keys), and beginInstruction clears the per-instruction temporaries;
 * popped entries between depth and startDepth keep their registers until the next
 * beginInstruction. Registers come from evictRegister, which spills the lowest eligible entry when
 * all six scratch registers are taken. Lists of non-null keys and checked (array, index) pairs let
 * arrayElement and objectField leave out repeated checks until a call or a store to a local or
 * field removes them.
 */
#include "compiler/codegen/operand_stack.h"

#include <algorithm>

namespace compiler {

using namespace arm;

namespace {

// Scratch registers in the order they are taken; entry i starts at r(i mod 4).
constexpr int kScratchOrder[] = {r0, r1, r2, r3, ip, lr};
// Must match the length of kScratchOrder, since evictRegister wraps modulo it; for example, index
// 5 starts at r1 and tries r1, r2, r3, ip, lr, r0.
constexpr int kScratchCount = 6;

// The shift is only defined for reg below 32; the same masks serve pinned_, the held set and
// block-transfer register lists.
constexpr uint32_t bit(int reg) { return 1u << reg; }

// Floor of value / 2^shift, times 2^shift: the part of an offset above the immediate's reach.
int32_t roundedPart(int32_t offset, int32_t half, int32_t unit) {
  // Adding half then flooring to a multiple of unit rounds to the nearest multiple; the 64-bit sum
  // cannot overflow. Example: offset 5000, half 2048, unit 4096 gives v 7048, result 4096,
  // remainder 904.
  int64_t v = static_cast<int64_t>(offset) + half;
  // Integer division truncates toward zero, so negatives are floored by hand: offset -5000 gives v
  // -2952, floored -1, result -4096, remainder -904.
  int64_t floored = v >= 0 ? v / unit : -((-v + unit - 1) / unit);
  return static_cast<int32_t>(floored * unit);
}

// Failure is a global flag, not an exception: callers keep going with placeholder registers.
void fail() { ArmAssembler::failed = true; }

}  // namespace

void OperandStack::beginMethod(const MethodFrame& methodFrame, int maxStack,
                               const KernelRoutines& routines, Host* host) {
  frame = &methodFrame;
  routines_ = &routines;
  host_ = host;
  // The arrays run three entries past maxStack, so writes at indices up to maxStack + 2 stay in
  // range.
  size_t entries = static_cast<size_t>(maxStack) + 3;
  kinds.assign(entries, kNoEntry);
  values.assign(entries, 0);
  // Each entry starts as an int with nothing known about it.
  facts.assign(entries, -kTypeInt);
  keys.assign(entries, 0);
  depth = 0;
  startDepth = 0;
  destinationHint = -1;
  spillLimit = -1;
  pinned_ = 0;
  // Non-null keys and checked pairs from a previous method never carry over.
  clearFacts();
}

void OperandStack::beginInstruction() {
  // Entries from depth up to startDepth are this instruction's popped operands; heldRegisters
  // keeps their registers taken.
  startDepth = depth;
  pinned_ = 0;
  spillLimit = -1;
}

// ---- Entries ----

void OperandStack::pushLocal(int local, int32_t fact) {
  int i = depth++;
  kinds[i] = kLocalCopy;
  values[i] = local;
  facts[i] = fact;
  // Copies of the same local share the key local + 1, so a null check on one counts for all, and
  // forgetLocal can drop them.
  keys[i] = keyOfLocal(local);
}

void OperandStack::pushConstant(uint32_t word, int type) {
  int i = depth++;
  kinds[i] = kIntConstant;
  values[i] = static_cast<int32_t>(word);
  // A null constant (0 of type 2) gets fact -2, which is "unknown", so needsNullCheck returns true
  // for it.
  facts[i] = -type;
  keys[i] = 0;
}

void OperandStack::pushReferenceConstant(uint32_t object) {
  int i = depth++;
  kinds[i] = kRefConstant;
  values[i] = static_cast<int32_t>(object);
  // Fact 0 means non-null, so needsNullCheck returns false at once.
  facts[i] = kFactNonNull;
  keys[i] = 0;
}

void OperandStack::pushRegister(int reg, int type, int32_t fact) {
  setComputed(depth, reg, type, fact);
}

void OperandStack::setComputed(int i, int reg, int type, int32_t fact) {
  kinds[i] = kInRegister;
  values[i] = reg;
  // Reference entries keep their fact; other types store minus the type, which type() turns back
  // into the type code.
  facts[i] = type == kStackReference ? fact : -type;
  keys[i] = 0;
  // Setting entry i truncates the stack above it; emitLoad relies on this when it sets result and
  // then result + 1.
  depth = i + 1;
}

// ---- Registers ----

bool OperandStack::isScratch(int reg) { return (reg >= r0 && reg <= r3) || reg == ip || reg == lr; }

uint32_t OperandStack::heldRegisters() const {
  uint32_t held = pinned_;
  // When the instruction has popped below startDepth, the popped entries' registers still count as
  // held.
  int live = std::max(depth, startDepth);
  for (int i = 0; i < live; i++) {
    if (kinds[i] == kInRegister && values[i] >= 0) held |= bit(values[i]);
  }
  return held;
}

int OperandStack::evictRegister(int index, int exclude) {
  for (;;) {
    uint32_t held = heldRegisters();
    // The start is taken from the entry index, so neighbouring entries prefer different registers
    // among r0-r3; ip and lr come last.
    int start = index & 3;
    for (int k = 0; k < kScratchCount; k++) {
      int reg = kScratchOrder[(start + k) % kScratchCount];
      if (reg != exclude && (held & bit(reg)) == 0) return reg;
    }
    // Every scratch register is held: the lowest live entry in one goes home.
    int limit = spillLimit >= 0 ? spillLimit : depth;
    int victim = -1;
    // Takes the lowest entry that is in a scratch register that is neither excluded nor pinned;
    // when spillLimit is set, only entries below it are considered.
    for (int i = 0; i < limit && victim < 0; i++) {
      if (kinds[i] == kInRegister && isScratch(values[i]) && values[i] != exclude &&
          (pinned_ & bit(values[i])) == 0) {
        victim = i;
      }
    }
    // With no victim, the caller still receives r1 or r0, chosen to differ from exclude.
    if (victim < 0 || ArmAssembler::failed) {
      fail();
      return exclude == r0 ? r1 : r0;
    }
    // Spilling a register entry does not allocate, because materialize returns its current
    // register; the entry becomes kInHome, so the next pass finds that register free.
    spillEntry(victim);
  }
}

int OperandStack::freshRegister(int i) {
  // Clearing the kind first releases entry i's own register, so the entry can be reloaded into the
  // register it already uses.
  kinds[i] = kNoEntry;
  int reg = evictRegister(i, -1);
  kinds[i] = kInRegister;
  values[i] = reg;
  return reg;
}

int OperandStack::scratchRegister(int exclude) {
  // The stack depth sets where the rotation starts; the register stays pinned until
  // releaseTemporary or the next beginInstruction.
  int reg = evictRegister(depth, exclude);
  pinned_ |= bit(reg);
  return reg;
}

// It is not pinned, so the next allocation may take it again.
int OperandStack::passingRegister(int exclude) { return evictRegister(depth, exclude); }

void OperandStack::scratchPin(int reg) {
  if (isScratch(reg)) pinned_ |= bit(reg);
}

void OperandStack::releaseTemporary(int reg) {
  if (reg >= 0) pinned_ &= ~bit(reg);
}

void OperandStack::materializeValue(int32_t kind, int32_t value, int reg) {
  switch (kind) {
    case kIntConstant:
      ArmAssembler::loadConstant(reg, static_cast<uint32_t>(value));
      break;
    case kRefConstant:
      ArmAssembler::loadLiteralKind(reg, static_cast<uint32_t>(value), LiteralKind::kReference);
      break;
    case kLocalCopy:
    case kInHome: {
      // Local copies resolve through the local's home; kInHome entries use the stack slot numbered
      // by value.
      Home home = kind == kLocalCopy ? localHome(*frame, value) : stackSlotHome(*frame, value);
      if (home.inRegister()) {
        if (home.reg != reg) ArmAssembler::emitMove(reg, home.reg);
      } else {
        // transferWord handles frame offsets beyond the immediate range.
        transferWord(kLdr, reg, sp, home.offset);
      }
      break;
    }
    case kInRegister:
      if (value != reg) ArmAssembler::emitMove(reg, value);
      break;
    default:
      fail();
      break;
  }
}

int OperandStack::materialize(int i) {
  int32_t kind = kinds[i];
  int32_t value = values[i];
  if (kind == kInRegister) return value;
  if (kind == kLocalCopy || kind == kInHome) {
    Home home = kind == kLocalCopy ? localHome(*frame, value) : stackSlotHome(*frame, value);
    // A local that lives in a register is used in place; the entry stays a kLocalCopy and no move
    // is emitted.
    if (home.inRegister()) return home.reg;
  }
  int reg = freshRegister(i);
  materializeValue(kind, value, reg);
  return reg;
}

void OperandStack::materializeInto(int i, int reg) { materializeValue(kinds[i], values[i], reg); }

int OperandStack::destinationFor(int i, bool secondWord) {
  // Writing the result straight into the hinted local's register means the later storeLocal calls
  // materializeInto with the same register and emits no move.
  if (destinationHint >= 0) {
    int local = destinationHint + (secondWord ? 1 : 0);
    Home home = localHome(*frame, local);
    if (home.inRegister()) {
      // Older stack copies of the local are moved out before its register is overwritten.
      protectLocal(local);
      kinds[i] = kInRegister;
      values[i] = home.reg;
      return home.reg;
    }
  }
  return freshRegister(i);
}

void OperandStack::spillEntry(int i) {
  if (kinds[i] == kInHome) return;
  // A slot's home is indexed by the entry's own index, which is why kInHome entries keep value ==
  // i.
  Home home = stackSlotHome(*frame, i);
  if (home.inRegister()) {
    materializeInto(i, home.reg);
  } else {
    // A constant or memory-held local needs a fresh register here, which may spill another entry
    // first.
    int reg = materialize(i);
    transferWord(kStr, reg, sp, home.offset);
  }
  kinds[i] = kInHome;
  values[i] = i;
}

void OperandStack::spillScratchEntries(int limit) {
  for (int i = 0; i < limit; i++) {
    // Only register entries move; constants and local copies stay as they are.
    if (kinds[i] == kInRegister) spillEntry(i);
  }
}

int OperandStack::sourceRegister(int i) const {
  switch (kinds[i]) {
    case kInRegister:
      return values[i];
    case kLocalCopy:
      return localHome(*frame, values[i]).reg;
    case kInHome:
      return stackSlotHome(*frame, values[i]).reg;
    default:
      // Constants have no source register, so they never block a move.
      return -1;
  }
}

void OperandStack::moveToRegisters(int base, int first, int count) {
  uint32_t savedPinned = pinned_;
  std::array<bool, 8> done{};
  // The target registers are pinned, so cycle breaking never parks an entry in a target. done has
  // 8 slots, so count must not exceed 8.
  for (int k = 0; k < count; k++) pinned_ |= bit(base + k);
  int left = count;
  while (left > 0 && !ArmAssembler::failed) {
    bool moved = false;
    for (int k = 0; k < count; k++) {
      if (done[k]) continue;
      int i = first + k;
      int target = base + k;
      if (kinds[i] == kInRegister && values[i] == target) {
        done[k] = true;
        left--;
        moved = true;
        continue;
      }
      // Loading the target would overwrite the source of another entry still to move.
      bool blocked = false;
      for (int k2 = 0; k2 < count && !blocked; k2++) {
        // Example: entry 0 in r1 and entry 1 in r0, with targets r0 and r1. Each blocks the other,
        // so no move is made this pass.
        blocked = k2 != k && !done[k2] && sourceRegister(first + k2) == target;
      }
      if (blocked) continue;
      materializeInto(i, target);
      kinds[i] = kInRegister;
      values[i] = target;
      done[k] = true;
      left--;
      moved = true;
    }
    if (!moved) {
      // The waiting entries block each other in a cycle: one steps aside.
      int k = 0;
      while (done[k]) k++;
      int i = first + k;
      // In that example, entry 0 gets r2 (r0 and r1 are held and pinned). On the next pass, entry
      // 1 moves r0 to r1, then entry 0 moves r2 to r0.
      int reg = evictRegister(i, -1);
      materializeInto(i, reg);
      kinds[i] = kInRegister;
      values[i] = reg;
    }
  }
  pinned_ = savedPinned;
}

void OperandStack::normalizeAtLabel(bool fallsThrough) {
  // Code reached only by a jump already has the merge shape, so the descriptors are reset without
  // emitting anything.
  if (!fallsThrough) {
    for (int i = 0; i < depth; i++) {
      kinds[i] = i < 2 ? kInRegister : kInHome;
      values[i] = i;  // r0 and r1, or the slot
    }
    return;
  }
  // Popped operands held in r0 or r1, and those below them, move with the live entries.
  int t = startDepth;
  // Example: depth 1, startDepth 3, entry 2 in r1. t stays 3, so entry 2 is spilled and entries 0
  // and 1 go to r0 and r1. If no popped entry is in r0 or r1, t falls to depth.
  while (t > depth && !(kinds[t - 1] == kInRegister && (values[t - 1] == r0 || values[t - 1] == r1))) {
    t--;
  }
  // Spills run before the moves into r0 and r1, so they read their values before those registers
  // are overwritten.
  for (int i = t - 1; i >= 2; i--) spillEntry(i);
  moveToRegisters(r0, 0, std::min(t, 2));
}

void OperandStack::protectLocal(int local) {
  for (int i = 0; i < depth; i++) {
    if (kinds[i] == kLocalCopy && values[i] == local) {
      // freshRegister overwrites values[i], so the local index is read first.
      int32_t value = values[i];
      int reg = freshRegister(i);
      materializeValue(kLocalCopy, value, reg);
    }
  }
}

// ---- Facts ----

bool OperandStack::isKnownNonNull(uint32_t key) const {
  // Key 0 means "no key" and never matches.
  if (key == 0) return false;
  return std::find(nonNull_.begin(), nonNull_.begin() + nonNullCount_, key) !=
         nonNull_.begin() + nonNullCount_;
}

void OperandStack::addNonNull(uint32_t key) {
  if (key == 0 || isKnownNonNull(key)) return;
  // The list holds 16 keys. When it is full, new keys are dropped and only cost a repeated check
  // later.
  if (nonNullCount_ < static_cast<int>(nonNull_.size())) nonNull_[nonNullCount_++] = key;
}

bool OperandStack::isPairChecked(uint32_t arrayKey, uint32_t indexKey) const {
  if (arrayKey == 0 || indexKey == 0) return false;
  // Pairs are stored flat as array key then index key.
  for (int w = 0; w < pairWords_; w += 2) {
    if (pairs_[w] == arrayKey && pairs_[w + 1] == indexKey) return true;
  }
  return false;
}

void OperandStack::addCheckedPair(uint32_t arrayKey, uint32_t indexKey) {
  if (arrayKey == 0 || indexKey == 0 || isPairChecked(arrayKey, indexKey)) return;
  if (pairWords_ + 2 <= static_cast<int>(pairs_.size())) {
    pairs_[pairWords_++] = arrayKey;
    pairs_[pairWords_++] = indexKey;
  }
}

void OperandStack::clearFacts() {
  // Resetting the counts is enough: words past them are never read.
  nonNullCount_ = 0;
  pairWords_ = 0;
}

namespace {

// Removes the keys (pairs when `stride` is 2, tested by `test` on the pair) that match.
template <typename Test>
void removeWhere(std::array<uint32_t, 16>& list, int& used, int stride, Test test) {
  // Compacts in place and keeps order. With stride 2, both words of a kept pair move together.
  int kept = 0;
  for (int w = 0; w < used; w += stride) {
    if (test(&list[w])) continue;
    for (int s = 0; s < stride; s++) list[kept + s] = list[w + s];
    kept += stride;
  }
  used = kept;
}

}  // namespace

void OperandStack::invalidateAfterCall() {
  int live = std::max(depth, startDepth);
  for (int i = 0; i < live; i++) {
    // isReferenceFact matches -2 (a reference with no fact) and every non-negative fact, so only
    // reference entries lose their keys.
    if (isReferenceFact(facts[i])) keys[i] = 0;
  }
  // Keys with a non-zero high half (field keys and local + c keys) go; plain local + 1 keys stay.
  removeWhere(nonNull_, nonNullCount_, 1, [](const uint32_t* k) { return keyHigh(k[0]) != 0; });
  removeWhere(pairs_, pairWords_, 2, [](const uint32_t* p) { return keyHigh(p[0]) != 0; });
}

void OperandStack::forgetLocal(int local) {
  uint32_t low = keyOfLocal(local);
  int live = std::max(depth, startDepth);
  for (int i = 0; i < live; i++) {
    // Matches the local's own key, field keys of the local and local + c keys. Constant keys have
    // a low half of 0 and never match, since low is at least 1.
    if (keyLow(keys[i]) == low) keys[i] = 0;
  }
  removeWhere(nonNull_, nonNullCount_, 1, [low](const uint32_t* k) { return keyLow(k[0]) == low; });
  removeWhere(pairs_, pairWords_, 2, [low](const uint32_t* p) {
    return keyLow(p[0]) == low || keyLow(p[1]) == low;
  });
}

void OperandStack::forgetField(uint32_t field, bool valueMayBeNull) {
  int live = std::max(depth, startDepth);
  for (int i = 0; i < live; i++) {
    if (keys[i] != 0 && keyHigh(keys[i]) == field) keys[i] = 0;
  }
  removeWhere(pairs_, pairWords_, 2, [field](const uint32_t* p) { return keyHigh(p[0]) == field; });
  // A field store of a value known to be non-null leaves the field's non-null keys standing.
  if (valueMayBeNull) {
    removeWhere(nonNull_, nonNullCount_, 1,
                [field](const uint32_t* k) { return keyHigh(k[0]) == field; });
  }
}

uint32_t OperandStack::indexKey(int i) const {
  if (kinds[i] == kLocalCopy) return keyOfLocal(values[i]);
  if (kinds[i] == kIntConstant) {
    int32_t c = values[i];
    // The low half of 0 keeps forgetLocal from removing constant keys; for example, 3 becomes
    // 0x30000. Constants outside 16 bits get no key.
    return c >= -32768 && c <= 32767 ? static_cast<uint32_t>(c) << 16 : 0;
  }
  return keys[i];
}

bool OperandStack::needsNullCheck(int i) {
  if (facts[i] >= 0) return false;
  if (kinds[i] == kIntConstant) return true;  // null itself
  // A key remembered from an earlier check marks this entry non-null for later uses too.
  if (isKnownNonNull(keys[i])) {
    facts[i] = kFactNonNull;
    return false;
  }
  // The check the caller is about to emit proves the key non-null from here on.
  addNonNull(keys[i]);
  return true;
}

// ---- Addressing ----

OperandStack::Address OperandStack::arrayElement(int array, int index, int scale) {
  uint32_t arrayKey = keys[array];
  uint32_t elementKey = indexKey(index);
  bool checkNull = needsNullCheck(array);
  // Marking the array bounds-checked makes both paths below skip the compare.
  if (isPairChecked(arrayKey, elementKey)) facts[array] = kFactBoundsChecked;
  int arrayReg = materialize(array);
  if (checkNull) {
    host_->recordTrapSite();
    ArmAssembler::emitNullCheck(arrayReg);
  }
  // Positive facts are known lengths. kFactBoundsChecked is the largest int, so with it any
  // non-negative constant counts as below known.
  int32_t known = facts[array] > 0 ? facts[array] : 0;
  if (kinds[index] == kIntConstant) {
    int32_t c = values[index];
    bool belowKnown = c >= 0 && c < known;
    // A constant 0..255 fits the compare immediate; a constant below the known length needs no
    // check.
    if ((c >= 0 && c <= 255) || belowKnown) {
      if (!belowKnown) {
        if (!checkNull) host_->recordTrapSite();
        int length = scratchRegister(arrayReg);
        // The array length word is at offset 12, and elements start at 16.
        transferWord(kLdr, length, arrayReg, 12);
        ArmAssembler::compareImmediate(length, c, -1);
        // Calls the arrayIndex routine when length <= c; for example, c 3 with length 3 traps.
        ArmAssembler::emitCallTo(kLe, routines_->arrayIndex);
        releaseTemporary(length);
        addCheckedPair(arrayKey, elementKey);
      }
      // Example: c 3 with scale 2 gives offset 16 + 12 = 28.
      return {arrayReg, 16 + static_cast<int32_t>(static_cast<uint32_t>(c) << scale)};
    }
  }
  int indexReg = materialize(index);
  int base = scratchRegister(arrayReg);
  if (facts[array] != kFactBoundsChecked) {
    if (!checkNull) host_->recordTrapSite();
    transferWord(kLdr, base, arrayReg, 12);
    // The unsigned lower-or-same test traps on length <= index; a negative index reads as a large
    // unsigned value, so it traps too.
    ArmAssembler::emitDataProcessing(kCmp, base, 0, static_cast<uint32_t>(indexReg));
    ArmAssembler::emitCallTo(kLs, routines_->arrayIndex);
    addCheckedPair(arrayKey, elementKey);
  }
  // base = array + (index << scale), which leaves the element offset of 16 for the load or store.
  ArmAssembler::emitDataProcessing(kAdd, arrayReg, base, shiftedOperand(indexReg, kLsl, scale));
  return {base, 16};
}

OperandStack::Address OperandStack::objectField(int object, int32_t offset) {
  bool checkNull = needsNullCheck(object);
  int reg = materialize(object);
  if (checkNull) {
    host_->recordTrapSite();
    ArmAssembler::emitNullCheck(reg);
  }
  return {reg, offset};
}

OperandStack::Address OperandStack::staticField(uint32_t address, bool relativeToR9, int type) {
  // Two-word types keep the whole address, so the offset is 0. Halfword forms reach 255, so 8 bits
  // stay in the offset; other types keep 12 bits. Example: int at 0x1234 gives rounded 0x1000,
  // rest 0x234.
  uint32_t mask = isTwoWordType(type) ? 0xffffffff
                  : (type == kTypeChar || type == kTypeShort || type == kTypeByte) ? ~0xffu
                                                                                  : ~0xfffu;
  uint32_t rounded = address & mask;
  int32_t rest = static_cast<int32_t>(address - rounded);
  if (relativeToR9) {
    // A static within reach of r9 needs no scratch register.
    if (rounded == 0) return {r9, rest};
    int base = scratchRegister();
    ArmAssembler::addImmediate(base, r9, static_cast<int32_t>(rounded));
    return {base, rest};
  }
  int base = scratchRegister();
  ArmAssembler::loadLiteralKind(base, rounded, LiteralKind::kStaticAddress);
  return {base, rest};
}

OperandStack::Address OperandStack::fitOffset(Address address, int32_t limit, int exclude1,
                                              int exclude2) {
  if (address.offset >= -limit && address.offset <= limit) return address;
  // Example: limit 4095 gives unit 4096, and offset 5000 becomes base + 4096 with offset 904.
  int32_t unit = limit + 1;
  int32_t rounded = roundedPart(address.offset, unit / 2, unit);
  uint32_t savedPinned = pinned_;
  // Pins the registers the caller still needs, so the new base cannot take them.
  if (exclude1 >= 0 && isScratch(exclude1)) pinned_ |= bit(exclude1);
  if (exclude2 >= 0 && isScratch(exclude2)) pinned_ |= bit(exclude2);
  int base = scratchRegister(address.base);
  // The caller's pins come back, and the new base stays pinned until the instruction ends.
  pinned_ = savedPinned | bit(base);
  ArmAssembler::addImmediate(base, address.base, rounded);
  return {base, address.offset - rounded};
}

void OperandStack::transferWord(int op, int rd, int base, int32_t offset) {
  if (offset >= -kMaxWordOffset && offset <= kMaxWordOffset) {
    ArmAssembler::emitLoadStore(kAlways, op, rd, base, offset);
    return;
  }
  int32_t rounded = roundedPart(offset, 2048, 4096);
  // A load may form the address in its own destination; a store needs another register.
  int temp = op == kLdr && rd != base ? rd : scratchRegister(rd);
  ArmAssembler::addImmediate(temp, base, rounded);
  ArmAssembler::emitLoadStore(kAlways, op, rd, temp, offset - rounded);
  if (temp != rd) releaseTemporary(temp);
}

void OperandStack::emitLoad(Address address, int type, int result) {
  if (isTwoWordType(type)) {
    int base = address.base;
    // ldmia takes no offset, so the offset is added into a scratch base first.
    if (address.offset != 0) {
      base = scratchRegister(address.base);
      ArmAssembler::addImmediate(base, address.base, address.offset);
    }
    // The hint is used only when both words' locals live in registers.
    bool hinted = destinationHint >= 0 && localHome(*frame, destinationHint).inRegister() &&
                  localHome(*frame, destinationHint + 1).inRegister();
    int low = hinted ? destinationFor(result) : freshRegister(result);
    setComputed(result, low, type);  // held while the high word's register is chosen
    int high = hinted ? destinationFor(result + 1, true) : freshRegister(result + 1);
    // The lower register receives the lower address.
    if (high < low) std::swap(low, high);
    // ldmia loads the lowest-numbered register from the lowest address.
    ArmAssembler::emitBlockTransfer(kAlways, kLdmia, base, bit(low) | bit(high));
    setComputed(result, low, type);
    setComputed(result + 1, high, highTypeOf(type));
    return;
  }
  int dest = destinationFor(result);
  switch (type) {
    case kTypeBoolean: {
      Address a = fitOffset(address, kMaxWordOffset, -1, -1);
      ArmAssembler::emitLoadStore(kAlways, kLdrb, dest, a.base, a.offset);
      break;
    }
    case kTypeByte:
    case kTypeChar:
    case kTypeShort: {
      Address a = fitOffset(address, kMaxHalfOffset, -1, -1);
      HalfKind kind = type == kTypeByte ? kSignedByte : type == kTypeChar ? kHalf : kSignedHalf;
      ArmAssembler::emitLoadStoreHalf(kAlways, kLdrh, kind, dest, a.base, a.offset);
      break;
    }
    default: {
      Address a = fitOffset(address, kMaxWordOffset, -1, -1);
      ArmAssembler::emitLoadStore(kAlways, kLdr, dest, a.base, a.offset);
      break;
    }
  }
  // For references, -kStackReference means nothing is known; for other types setComputed ignores
  // the fact.
  setComputed(result, dest, stackTypeOf(type), -kStackReference);
}

void OperandStack::emitStore(Address address, int type, int value) {
  if (isTwoWordType(type)) {
    int low = materialize(value);
    // Pinning the low word's register keeps materializing the high word from evicting it.
    pinned_ |= isScratch(low) ? bit(low) : 0;
    int high = materialize(value + 1);
    pinned_ |= isScratch(high) ? bit(high) : 0;
    int base = address.base;
    if (address.offset != 0) {
      base = scratchRegister(address.base);
      ArmAssembler::addImmediate(base, address.base, address.offset);
    }
    if (low == high) {
      ArmAssembler::emitLoadStore(kAlways, kStr, low, base, 0);
      ArmAssembler::emitLoadStore(kAlways, kStr, high, base, 4);
    } else if (high < low) {
      // The lower register goes to the lower address: swap them around the store.
      auto swap = [&] {
        // An XOR swap exchanges the two registers without a third one; the second swap restores
        // them, so the entries still describe their registers.
        ArmAssembler::emitDataProcessing(kEor, low, low, static_cast<uint32_t>(high));
        ArmAssembler::emitDataProcessing(kEor, high, high, static_cast<uint32_t>(low));
        ArmAssembler::emitDataProcessing(kEor, low, low, static_cast<uint32_t>(high));
      };
      swap();
      ArmAssembler::emitBlockTransfer(kAlways, kStmia, base, bit(low) | bit(high));
      swap();
    } else {
      ArmAssembler::emitBlockTransfer(kAlways, kStmia, base, bit(low) | bit(high));
    }
    return;
  }
  int reg = materialize(value);
  pinned_ |= isScratch(reg) ? bit(reg) : 0;
  switch (type) {
    case kTypeBoolean:
    case kTypeByte: {
      // The value register is passed to fitOffset so the new base never overwrites it.
      Address a = fitOffset(address, kMaxWordOffset, reg, -1);
      ArmAssembler::emitLoadStore(kAlways, kStrb, reg, a.base, a.offset);
      break;
    }
    case kTypeChar:
    case kTypeShort: {
      Address a = fitOffset(address, kMaxHalfOffset, reg, -1);
      ArmAssembler::emitLoadStoreHalf(kAlways, kStrh, kHalf, reg, a.base, a.offset);
      break;
    }
    default: {
      Address a = fitOffset(address, kMaxWordOffset, reg, -1);
      ArmAssembler::emitLoadStore(kAlways, kStr, reg, a.base, a.offset);
      break;
    }
  }
}

void OperandStack::storeLocal(int local, int value, bool twoWords) {
  // Two words go low word first, unless the high word is a copy of the low word's target.
  bool highFirst = twoWords && kinds[value + 1] == kLocalCopy && values[value + 1] == local;
  for (int n = 0; n < (twoWords ? 2 : 1); n++) {
    int w = highFirst ? 1 - n : n;
    int i = value + w;
    int target = local + w;
    // The word is already a copy of its target, so nothing is emitted.
    if (kinds[i] == kLocalCopy && values[i] == target) continue;
    Home home = localHome(*frame, target);
    if (home.inRegister()) {
      materializeInto(i, home.reg);
    } else {
      int reg = materialize(i);
      // Pinned so that transferWord, for a large offset, does not take this register as its
      // scratch.
      pinned_ |= isScratch(reg) ? bit(reg) : 0;
      transferWord(kStr, reg, sp, home.offset);
    }
  }
}

}  // namespace compiler
