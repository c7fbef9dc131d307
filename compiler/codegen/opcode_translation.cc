// The code of each bytecode: operands come from the virtual stack, results go back to it.
#include <algorithm>

#include "compiler/codegen/bytecode_compiler.h"
#include "compiler/codegen/bytecode_opcodes.h"
#include "compiler/codegen/instruction_length.h"
#include "compiler/loader/loaded_class.h"
#include "compiler/loader/method_descriptor.h"

namespace compiler {

using namespace arm;
using namespace ArithmeticHelpers;

namespace {

// Class flag bit tested on the declaring class in emitInvoke; a method of a final class is never
// dispatched.
constexpr uint32_t kClassFinal = 0x10;
// Method flag bit with the same value as kClassFinal but read from method flags; a final method is
// called directly.
constexpr uint32_t kMethodFinal = 0x10;
// Native methods get the native mark set on their call target.
constexpr uint32_t kMethodNative = 0x20000000;

// Zero is excluded because 0 & (0 - 1) is also 0.
bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
// For a power of two this is its exponent, e.g. 8 gives 3.
int log2Of(uint32_t v) { return ArmAssembler::trailingZeros(v); }
// The range of a bounds-check key's delta, which is stored in the key's upper 16 bits.
bool fitsSigned16(int64_t v) { return v >= -32768 && v <= 32767; }

// The type code of a field's type word (a primitive type code or a class key).
int fieldTypeOf(uint32_t type) { return type >= 4 && type <= 11 ? static_cast<int>(type) : kStackReference; }

// Element types of xaload and xastore, by opcode - iaload (or - iastore).
constexpr int kArrayTypes[] = {kTypeInt,       kTypeLong, kTypeFloat, kTypeDouble,
                               kStackReference, kTypeByte, kTypeChar,  kTypeShort};
// Local types of xload and xstore, by (opcode - iload) and ((opcode - iload_0) / 4).
constexpr int kLocalTypes[] = {kTypeInt, kTypeLong, kTypeFloat, kTypeDouble, kStackReference};

}  // namespace

// ---- The instruction loop ----

void BytecodeCompiler::translateInstruction() {
  // Branch and switch offsets count from the instruction's first byte, the wide prefix included,
  // so the start is kept apart from pc_.
  instructionStart_ = pc_;
  // The previous instruction's hint is dropped while handler boundaries are noted and the virtual
  // stack begins the instruction. This instruction's hint is set only after its length checks out.
  stack_.destinationHint = -1;
  noteHandlerBoundaries();
  stack_.beginInstruction();
  // A length of 0, or one that runs past the code, sets the assembler's failed flag and returns
  // with pc_ unmoved.
  uint32_t length = bc::instructionLength(code_, pc_);
  if (length == 0 || pc_ + length > code_.size()) {
    ArmAssembler::failed = true;
    return;
  }
  uint8_t op = code_[pc_];
  uint32_t at = pc_ + 1;
  // After wide, the real opcode is the next byte and operands start after it; localIndex and iinc
  // then read two-byte forms.
  wide_ = op == bc::kWide;
  if (wide_) {
    op = code_[pc_ + 1];
    at = pc_ + 2;
  }
  // Operand readers work relative to the first operand byte and are big-endian: bytes 0x01 0x02
  // give u2 258, and 0xFF 0xFE give s2 -2.
  auto u1 = [&](uint32_t k) -> uint32_t { return code_[at + k]; };
  auto u2 = [&](uint32_t k) -> uint32_t { return code_[at + k] << 8 | code_[at + k + 1]; };
  auto s2 = [&](uint32_t k) -> int32_t { return static_cast<int16_t>(u2(k)); };
  auto localIndex = [&]() -> int { return static_cast<int>(wide_ ? u2(0) : u1(0)); };
  // Set after the length checks, so that destinationFor may place this instruction's result where
  // nextStoreTarget points.
  stack_.destinationHint = nextStoreTarget();
  // pc_ stays at the current instruction while it is translated (emitReturn compares pc_ + 1 with
  // the code size) and moves to next only at the end.
  uint32_t next = pc_ + length;

  switch (op) {
    // These opcodes emit no code and leave the virtual stack as it is.
    case bc::kNop:
    case bc::kJsr:
    case bc::kRet:
    case bc::kUnused186:
    case bc::kJsrW:
      break;
    case bc::kAconstNull:
      stack_.pushConstant(0, kStackReference);
      break;
    // iconst_m1 to iconst_5 are opcodes 2 to 8, so op - 3 runs from -1 to 5.
    case bc::kIconstM1 ... bc::kIconst5:
      stack_.pushConstant(static_cast<uint32_t>(op - 3), kTypeInt);
      break;
    case bc::kLconst0:
    case bc::kLconst1:
      // A long is two entries: the low word first, then the high word typed kStackLongHigh.
      // lconst_1 pushes 1, then 0.
      stack_.pushConstant(op - bc::kLconst0, kTypeLong);
      stack_.pushConstant(0, kStackLongHigh);
      break;
    case bc::kFconst0 ... bc::kFconst2: {
      static constexpr uint32_t kFloats[] = {0, 0x3f800000, 0x40000000};
      // The IEEE single-precision bit patterns of 0.0, 1.0 and 2.0.
      stack_.pushConstant(kFloats[op - bc::kFconst0], kTypeFloat);
      break;
    }
    case bc::kDconst0:
    case bc::kDconst1:
      stack_.pushConstant(0, kTypeDouble);
      // The low word 0 comes first, then the high word; 0x3ff00000 is the upper half of the double
      // 1.0.
      stack_.pushConstant(op == bc::kDconst1 ? 0x3ff00000 : 0, kStackDoubleHigh);
      break;
    case bc::kBipush:
      // bipush sign-extends its byte, so 0xFF pushes -1; sipush sign-extends two bytes the same
      // way.
      stack_.pushConstant(static_cast<uint32_t>(static_cast<int8_t>(u1(0))), kTypeInt);
      break;
    case bc::kSipush:
      stack_.pushConstant(static_cast<uint32_t>(s2(0)), kTypeInt);
      break;
    case bc::kLdc:
      // ldc has a one-byte index; ldc_w and ldc2_w have two bytes, and ldc2_w loads a two-word
      // constant.
      emitConstant(u1(0), false);
      break;
    case bc::kLdcW:
      emitConstant(u2(0), false);
      break;
    case bc::kLdc2W:
      emitConstant(u2(0), true);
      break;
    case bc::kIload ... bc::kAload:
      emitLoadLocal(localIndex(), kLocalTypes[op - bc::kIload]);
      break;
    case bc::kIload0 ... bc::kAload3:
      // The short forms come four per type. op - iload_0 of 9 gives local 9 % 4 = 1 and type index
      // 9 / 4 = 2 (float), i.e. fload_1.
      emitLoadLocal((op - bc::kIload0) % 4, kLocalTypes[(op - bc::kIload0) / 4]);
      break;
    case bc::kIaload ... bc::kSaload:
      // kArrayTypes follows opcode order from iaload: int, long, float, double, reference, byte,
      // char, short.
      emitArrayLoad(kArrayTypes[op - bc::kIaload]);
      break;
    case bc::kIstore ... bc::kAstore:
      emitStoreLocal(localIndex(), kLocalTypes[op - bc::kIstore]);
      break;
    case bc::kIstore0 ... bc::kAstore3:
      emitStoreLocal((op - bc::kIstore0) % 4, kLocalTypes[(op - bc::kIstore0) / 4]);
      break;
    case bc::kIastore ... bc::kSastore:
      emitArrayStore(kArrayTypes[op - bc::kIastore]);
      break;
    case bc::kPop ... bc::kSwap:
      emitStackOperation(op);
      break;
    case bc::kIadd ... bc::kLxor: {
      // int, long, float, double; and, or and xor come in int and long only.
      int family = op >= bc::kIand ? (op - bc::kIand) % 2 : (op - bc::kIadd) % 4;
      bool unary = op >= bc::kIneg && op <= bc::kDneg;
      bool shift = op >= bc::kIshl && op <= bc::kLushr;
      // ineg is the only int unary here; lneg, fneg and dneg take the helper path with one
      // operand.
      if (op == bc::kIneg) {
        emitIntUnary(op);
      } else if (shift) {
        // Shifts alternate int and long from ishl. The long ones index kShifts by (op - lshl) / 2:
        // lshl 0, lshr 1, lushr 2.
        if ((op - bc::kIshl) % 2 == 0) {
          emitIntArithmetic(op);
        } else {
          static constexpr LongEntry kShifts[] = {kLshl, kLshr, kLushr};
          // Three argument words: the long value and the int shift count.
          emitHelperCall(routines_.longHelpers[kShifts[(op - bc::kLshl) / 2]], 3, kTypeLong);
        }
      } else if (family == 0) {
        emitIntArithmetic(op);
      } else {
        // add sub mul div rem neg; and or xor of longs.
        int operation = op <= bc::kDneg ? (op - bc::kIadd) / 4 : 6 + (op - bc::kIand) / 2;
        static constexpr LongEntry kLongOps[] = {kLadd, kLsub, kLmul, kLdiv, kLrem,
                                                 kLneg, kLand, kLor,  kLxor};
        static constexpr FloatEntry kFloatOps[] = {kFadd, kFsub, kFmul, kFdiv, kFrem, kFneg};
        static constexpr DoubleEntry kDoubleOps[] = {kDadd, kDsub, kDmul, kDdiv, kDrem, kDneg};
        if (family == 1) {
          emitHelperCall(routines_.longHelpers[kLongOps[operation]], unary ? 2 : 4, kTypeLong);
        } else if (operation >= 6) {
          ArmAssembler::failed = true;
        } else if (family == 2) {
          emitHelperCall(routines_.floatHelpers[kFloatOps[operation]], unary ? 1 : 2, kTypeFloat);
        } else {
          emitHelperCall(routines_.doubleHelpers[kDoubleOps[operation]], unary ? 2 : 4,
                         kTypeDouble);
        }
      }
      break;
    }
    case bc::kIinc:
      // wide iinc has a two-byte index at 0 and a signed two-byte delta at 2. Plain iinc has an
      // index byte and a signed delta byte, where 0xFF means -1.
      emitIinc(localIndex(), wide_ ? s2(2) : static_cast<int8_t>(u1(1)));
      break;
    case bc::kI2l ... bc::kI2s:
      emitConversion(op);
      break;
    case bc::kLcmp:
      // The comparisons take their operands as helper arguments (four words for longs and doubles,
      // two for floats) and leave an int.
      emitHelperCall(routines_.longHelpers[kLcmp], 4, kTypeInt);
      break;
    case bc::kFcmpl:
    case bc::kFcmpg:
      // fcmpl and fcmpg have separate helpers because they differ only in their result for NaN.
      emitHelperCall(routines_.floatHelpers[op == bc::kFcmpl ? kFcmpl : kFcmpg], 2, kTypeInt);
      break;
    case bc::kDcmpl:
    case bc::kDcmpg:
      emitHelperCall(routines_.doubleHelpers[op == bc::kDcmpl ? kDcmpl : kDcmpg], 4, kTypeInt);
      break;
    // ifeq to goto includes if_icmp and if_acmp; their offset is a signed 16-bit value counted
    // from instructionStart_.
    case bc::kIfeq ... bc::kGoto:
    case bc::kIfnull:
    case bc::kIfnonnull:
      emitBranchInstruction(op, s2(0));
      break;
    case bc::kGotoW: {
      // goto_w takes a 32-bit offset built from two big-endian halves.
      int32_t offset = static_cast<int32_t>(u2(0) << 16 | u2(2));
      emitBranchInstruction(op, offset);
      break;
    }
    case bc::kTableswitch:
      emitTableSwitch();
      break;
    case bc::kLookupswitch:
      emitLookupSwitch();
      break;
    case bc::kIreturn ... bc::kReturn:
      emitReturn(op);
      break;
    case bc::kGetstatic ... bc::kPutfield:
      emitFieldAccess(op, u2(0));
      break;
    case bc::kInvokevirtual ... bc::kInvokeinterface:
      emitInvoke(op, u2(0));
      break;
    case bc::kNew:
      emitNew(u2(0));
      break;
    case bc::kNewarray:
      // newarray's operand is a one-byte primitive type code and anewarray's a two-byte class
      // index; emitNewArray tells them apart by op.
      emitNewArray(op, u1(0));
      break;
    case bc::kAnewarray:
      emitNewArray(op, u2(0));
      break;
    case bc::kArraylength:
      emitArrayLength();
      break;
    case bc::kAthrow: {
      CallTarget target;
      target.address = routines_.athrow;
      // athrow passes the throwable as one argument word and takes no result.
      emitCall(target, 1, 0);
      break;
    }
    case bc::kCheckcast:
    case bc::kInstanceof:
      emitTypeCheck(op, u2(0));
      break;
    case bc::kMonitorenter:
    case bc::kMonitorexit: {
      CallTarget target;
      // The object is the one argument; there is no result.
      target.address = op == bc::kMonitorenter ? routines_.monitorEnter : routines_.monitorExit;
      emitCall(target, 1, 0);
      break;
    }
    case bc::kMultianewarray:
      emitMultiNewArray(u2(0), static_cast<int>(u1(2)));
      break;
    default:
      // Any opcode without a case fails the compilation.
      ArmAssembler::failed = true;
      break;
  }
  pc_ = next;
  // Control reaches the next instruction unless op ends a path, except when that op was a goto to
  // the very next instruction (gotoNext_). The flag is then cleared so it covers this instruction
  // only.
  fallsThrough_ = isFallThrough(op) || gotoNext_;
  gotoNext_ = false;
}

// goto, goto_w, both switches, athrow and ireturn to return end a path. Every other opcode,
// conditional branches included, may fall through.
bool BytecodeCompiler::isFallThrough(int op) const {
  return !(op == bc::kGoto || op == bc::kGotoW || op == bc::kTableswitch ||
           op == bc::kLookupswitch || op == bc::kAthrow ||
           (op >= bc::kIreturn && op <= bc::kReturn));
}

// ---- Constants and locals ----

void BytecodeCompiler::emitConstant(uint32_t index, bool wide) {
  // The constant's kind decides its entries: int and float take one word, long and double two, and
  // strings a reference.
  uint8_t kind = data_->constantKind(index);
  if (wide) {
    // ldc2_w must name a long or a double; ldc and ldc_w must name neither.
    if (kind != kTypeLong && kind != kTypeDouble) {
      ArmAssembler::failed = true;
      return;
    }
    // Word index + 1 is pushed first as the low word, then word index as the high word.
    stack_.pushConstant(data_->constantWord(index + 1), kind);
    stack_.pushConstant(data_->constantWord(index), highTypeOf(kind));
    return;
  }
  if (kind == kTypeInt || kind == kTypeFloat) {
    stack_.pushConstant(data_->constantWord(index), kind);
  } else if (kind == kKindString && data_->constantWord(index) != 0) {
    stack_.pushReferenceConstant(data_->constantWord(index));
  } else {
    ArmAssembler::failed = true;
  }
}

void BytecodeCompiler::emitLoadLocal(int local, int type) {
  int words = isTwoWordType(type) ? 2 : 1;
  // Both words must lie within maxLocals_: lload 3 with maxLocals_ 4 fails, because local 4 is out
  // of range.
  if (local < 0 || local + words > maxLocals_) {
    ArmAssembler::failed = true;
    return;
  }
  // A negative fact is minus the type and says nothing else; emitStoreLocal and emitFieldAccess
  // treat a fact of 0 or more as a non-null reference.
  int32_t fact = -type;
  if (type == kStackReference) {
    // Local 0 holding `this` is non-null. Any other local is non-null only when a fact was
    // recorded under its key, e.g. by emitStoreLocal.
    bool nonNull = (local == 0 && thisIsLocalZero_) || stack_.isKnownNonNull(keyOfLocal(local));
    fact = nonNull ? kFactNonNull : -kStackReference;
  }
  stack_.pushLocal(local, fact);
  // The high word of a long or double is local + 1, pushed above the low word.
  if (words == 2) stack_.pushLocal(local + 1, -highTypeOf(type));
}

void BytecodeCompiler::emitStoreLocal(int local, int type) {
  int words = isTwoWordType(type) ? 2 : 1;
  // Underflow, or a target outside maxLocals_, fails before anything is popped.
  if (local < 0 || local + words > maxLocals_ || stack_.depth < words) {
    ArmAssembler::failed = true;
    return;
  }
  int value = stack_.depth - words;
  // The value entries are popped first, and every target word goes through protectLocal before
  // storeLocal writes it.
  stack_.depth = value;
  for (int w = 0; w < words; w++) stack_.protectLocal(local + w);
  stack_.storeLocal(local, value, words == 2);
  for (int w = 0; w < words; w++) {
    // localReferences_ keeps one flag per word: a long or double store clears both words' flags,
    // and only a one-word reference store sets one.
    localReferences_[local + w] = type == kStackReference ? 1 : 0;
    stack_.forgetLocal(local + w);
  }
  // A stored reference known to be non-null is recorded under the local's key, which emitLoadLocal
  // later tests.
  if (type == kStackReference && stack_.facts[value] >= 0) stack_.addNonNull(keyOfLocal(local));
}

void BytecodeCompiler::emitIinc(int local, int32_t delta) {
  // iinc touches one word, so only the index is checked.
  if (local < 0 || local >= maxLocals_) {
    ArmAssembler::failed = true;
    return;
  }
  stack_.protectLocal(local);
  Home home = localHome(frame_, local);
  // In a register the add is done in place. A frame home is loaded into a scratch register, added
  // to, and stored back at sp + offset.
  if (home.inRegister()) {
    ArmAssembler::addImmediate(home.reg, home.reg, delta);
  } else {
    int reg = stack_.scratchRegister();
    stack_.transferWord(kLdr, reg, sp, home.offset);
    ArmAssembler::addImmediate(reg, reg, delta);
    stack_.transferWord(kStr, reg, sp, home.offset);
  }
  // Like a store: facts about the local's old value (bounds checks of index expressions
  // built on it) no longer hold.
  stack_.forgetLocal(local);
  // The local now holds an int, so it is no longer marked as a reference.
  localReferences_[local] = 0;
}

// ---- Operand-stack instructions ----

void BytecodeCompiler::emitStackOperation(int op) {
  // Entries materialised for each of dup .. swap, from the top.
  static constexpr int kTouched[] = {0, 0, 1, 2, 3, 2, 3, 4, 2};
  // pop and pop2 touch nothing and only drop entries. The others materialise what they copy: dup
  // 1, dup_x1 2, dup_x2 3, dup2 2, dup2_x1 3, dup2_x2 4, swap 2.
  int touched = kTouched[op - bc::kPop];
  // pop needs 1 entry and pop2 needs 2; the others need as many as they touch.
  int need = op == bc::kPop ? 1 : op == bc::kPop2 ? 2 : touched;
  if (stack_.depth < need) {
    ArmAssembler::failed = true;
    return;
  }
  // An entry in its home would change its meaning at another position: take it out first.
  for (int i = stack_.depth - touched; i < stack_.depth; i++) {
    if (stack_.kinds[i] == kInHome) {
      int32_t slot = stack_.values[i];
      // freshRegister is given the entry's index and may rewrite the entry, so its home kind and
      // slot are put back before materializeInto loads from them. Afterwards the entry names the
      // register.
      int reg = stack_.freshRegister(i);
      stack_.kinds[i] = kInHome;
      stack_.values[i] = slot;
      stack_.materializeInto(i, reg);
      stack_.kinds[i] = kInRegister;
      stack_.values[i] = reg;
    }
  }
  struct Entry {
    int32_t kind, value, fact;
    uint32_t key;
  };
  auto get = [&](int fromTop) {
    int i = stack_.depth - 1 - fromTop;
    return Entry{stack_.kinds[i], stack_.values[i], stack_.facts[i], stack_.keys[i]};
  };
  auto put = [&](int i, const Entry& e) {
    stack_.kinds[i] = e.kind;
    stack_.values[i] = e.value;
    stack_.facts[i] = e.fact;
    stack_.keys[i] = e.key;
  };
  // The new top entries, bottom first, as positions (from the top) of the old ones.
  std::vector<int> order;
  // removed is how many old top entries are taken off; order then puts back order.size() entries.
  int removed = 0;
  switch (op) {
    case bc::kPop:
      stack_.depth -= 1;
      return;
    case bc::kPop2:
      stack_.depth -= 2;
      return;
    case bc::kDup:
      order = {0, 0};
      removed = 1;
      break;
    case bc::kDupX1:
      // ..., b, a becomes ..., a, b, a.
      order = {0, 1, 0};
      removed = 2;
      break;
    case bc::kDupX2:
      // ..., c, b, a becomes ..., a, c, b, a.
      order = {0, 2, 1, 0};
      removed = 3;
      break;
    case bc::kDup2:
      // ..., b, a becomes ..., b, a, b, a.
      order = {1, 0, 1, 0};
      removed = 2;
      break;
    case bc::kDup2X1:
      // ..., c, b, a becomes ..., b, a, c, b, a.
      order = {1, 0, 2, 1, 0};
      removed = 3;
      break;
    case bc::kDup2X2:
      // ..., d, c, b, a becomes ..., b, a, d, c, b, a.
      order = {1, 0, 3, 2, 1, 0};
      removed = 4;
      break;
    default:  // swap
      // ..., b, a becomes ..., a, b.
      order = {0, 1};
      removed = 2;
      break;
  }
  // The old entries are copied out first because the new positions overwrite them.
  std::vector<Entry> old;
  for (int k = 0; k < removed; k++) old.push_back(get(k));
  int base = stack_.depth - removed;
  // The grown stack must fit the entry arrays; dup2_x2, for example, adds two entries.
  if (base + static_cast<int>(order.size()) > static_cast<int>(stack_.kinds.size())) {
    ArmAssembler::failed = true;
    return;
  }
  for (size_t k = 0; k < order.size(); k++) put(base + static_cast<int>(k), old[order[k]]);
  stack_.depth = base + static_cast<int>(order.size());
}

// ---- Integer arithmetic ----

void BytecodeCompiler::emitIntArithmetic(int op) {
  // The right operand is the top entry and the left one lies below it; the result takes the left
  // one's position.
  int right = stack_.top(0);
  int left = stack_.top(1);
  int result = left;
  bool commutative = op == bc::kIadd || op == bc::kImul || op == bc::kIand || op == bc::kIor ||
                     op == bc::kIxor;
  bool reverse = false;
  int operand = -1;
  int32_t c = 0;
  // A constant right operand is folded for every op. A constant left one is folded only for
  // commutative ops and isub, which becomes the reverse subtract c - right.
  if (stack_.kinds[right] == kIntConstant) {
    operand = left;
    c = stack_.values[right];
  } else if (stack_.kinds[left] == kIntConstant && (commutative || op == bc::kIsub)) {
    operand = right;
    c = stack_.values[left];
    reverse = op == bc::kIsub;
  }

  // Only division by a constant power of two of at least 2 is inline. A register divisor, or a
  // constant of 0, 1, a negative value or any other value, calls the idiv or irem routine with two
  // words.
  if ((op == bc::kIdiv || op == bc::kIrem) &&
      !(operand == left && c >= 2 && isPowerOfTwo(static_cast<uint32_t>(c)))) {
    emitHelperCall(op == bc::kIdiv ? routines_.idiv : routines_.irem, 2, kTypeInt);
    return;
  }

  if (operand >= 0) {
    // A key for local + c, so that a bounds check of the same index expression is known.
    uint32_t key = 0;
    // An add, or a non-reverse subtract, of a constant to a local copy gets the key (delta << 16)
    // + keyOfLocal(local): iadd 3 puts 3 in the upper half, and isub 2 puts 0xFFFE there. A delta
    // outside 16 bits, such as that of isub -32768, leaves key 0.
    if ((op == bc::kIadd || (op == bc::kIsub && !reverse)) && stack_.kinds[operand] == kLocalCopy) {
      int64_t delta = op == bc::kIsub ? -static_cast<int64_t>(c) : c;
      if (fitsSigned16(delta)) {
        key = (static_cast<uint32_t>(static_cast<int32_t>(delta)) << 16) +
              keyOfLocal(stack_.values[operand]);
      }
    }
    int reg = -1;
    bool unchanged = false;
    // Only the low five bits of a constant shift count are used, so a count of 33 shifts by 1.
    int shift = c & 31;
    // x * 0 becomes the constant 0 with no code; the operand is dropped.
    if (op == bc::kImul && c == 0) {
      stack_.depth = result;
      stack_.pushConstant(0, kTypeInt);
      return;
    }
    // A shift count that is a multiple of 32 leaves the value unchanged. The operand entry moves
    // down to the result position as it is, keeping its key but typed int.
    if ((op == bc::kIshl || op == bc::kIshr || op == bc::kIushr) && shift == 0) unchanged = true;
    if (unchanged) {
      // The value as it is, whatever it is.
      int32_t kind = stack_.kinds[operand], value = stack_.values[operand];
      uint32_t oldKey = stack_.keys[operand];
      stack_.depth = result;
      stack_.kinds[result] = kind;
      stack_.values[result] = value;
      stack_.facts[result] = -kTypeInt;
      stack_.keys[result] = oldKey;
      stack_.depth = result + 1;
      return;
    }
    // The operand is put in a register and pinned, so that the scratch registers the constant
    // operation takes cannot reuse it.
    reg = stack_.materialize(operand);
    stack_.scratchPin(reg);
    stack_.depth = result;
    // A negative op asks emitIntConstantOperation for c - operand.
    emitIntConstantOperation(reverse ? -op : op, reg, result, c);
    // The key is written after setComputed; it is 0 unless the result is a local plus a 16-bit
    // constant.
    stack_.keys[result] = key;
    return;
  }

  // Both operands go to registers and are pinned, then popped, so destinationFor may give the
  // result one of their registers.
  int l = stack_.materialize(left);
  stack_.scratchPin(l);
  int r = stack_.materialize(right);
  stack_.scratchPin(r);
  stack_.depth = result;
  if (op == bc::kIshl || op == bc::kIshr || op == bc::kIushr) {
    int count = stack_.scratchRegister();
    // The count is masked to five bits in a scratch register: Java uses only those bits, while an
    // ARM register shift uses the whole bottom byte. So a count of 33 shifts by 1 and does not
    // give 0.
    ArmAssembler::emitDataProcessing(kAnd + kImmediate, r, count, 31);
    int dest = stack_.destinationFor(result);
    Shift type = op == bc::kIshl ? kLsl : op == bc::kIshr ? kAsr : kLsr;
    ArmAssembler::emitDataProcessing(kMov, 0, dest, registerShiftedOperand(l, type, count));
    stack_.setComputed(result, dest, kTypeInt);
    return;
  }
  int dest = stack_.destinationFor(result);
  switch (op) {
    case bc::kIadd:
      ArmAssembler::emitDataProcessing(kAdd, l, dest, static_cast<uint32_t>(r));
      break;
    case bc::kIsub:
      ArmAssembler::emitDataProcessing(kSub, l, dest, static_cast<uint32_t>(r));
      break;
    case bc::kImul:
      // When the destination is the same register as both operands, the product is formed in a
      // scratch register kept apart from them and then moved into place.
      if (dest == l && dest == r) {
        int product = stack_.scratchRegister(l);
        ArmAssembler::emitMultiply(kAlways, product, l, r);
        ArmAssembler::emitMove(dest, product);
      } else {
        ArmAssembler::emitMultiply(kAlways, dest, l, r);
      }
      break;
    case bc::kIand:
      ArmAssembler::emitDataProcessing(kAnd, l, dest, static_cast<uint32_t>(r));
      break;
    case bc::kIor:
      ArmAssembler::emitDataProcessing(kOrr, l, dest, static_cast<uint32_t>(r));
      break;
    default:  // ixor
      ArmAssembler::emitDataProcessing(kEor, l, dest, static_cast<uint32_t>(r));
      break;
  }
  stack_.setComputed(result, dest, kTypeInt);
}

// The operation of `op` (negative: a reverse subtract c - left) on the value in register
// `left` and the constant c, into entry `result`.
void BytecodeCompiler::emitIntConstantOperation(int op, int left, int result, int32_t c) {
  uint32_t v = static_cast<uint32_t>(c);
  auto done = [&](int dest) { stack_.setComputed(result, dest, kTypeInt); };
  switch (op) {
    case bc::kIadd: {
      int dest = stack_.destinationFor(result);
      ArmAssembler::addImmediate(dest, left, c);
      return done(dest);
    }
    case bc::kIsub: {
      int dest = stack_.destinationFor(result);
      // Subtracting c is adding 0 - c, computed unsigned so that c = INT_MIN wraps to itself
      // instead of overflowing.
      ArmAssembler::addImmediate(dest, left, static_cast<int32_t>(0u - v));
      return done(dest);
    }
    case -bc::kIsub: {
      int dest = stack_.destinationFor(result);
      // -1 - x equals ~x, so one MVN does it: -1 - 5 = -6 = ~5.
      if (c == -1) {
        ArmAssembler::emitDataProcessing(kMvn, 0, dest, static_cast<uint32_t>(left));
      } else if (int32_t imm = ArmAssembler::encodeImmediate(v); imm >= 0) {
        ArmAssembler::emitDataProcessing(kRsb + kImmediate, left, dest, static_cast<uint32_t>(imm));
      } else if (!ArmAssembler::emitSplitForm(kRsb, kAdd, dest, left, v) &&
                 !ArmAssembler::emitRoundUpForm(kRsb, kSub, dest, left, v)) {
        ArmAssembler::dataProcessingConstant(kRsb, dest, left, v);
      }
      return done(dest);
    }
    case bc::kImul: {
      // x * 2^k is x LSL k, e.g. 8 gives LSL #3; a multiplier of 1 gives LSL #0, a move.
      if (isPowerOfTwo(v)) {
        int dest = stack_.destinationFor(result);
        ArmAssembler::emitDataProcessing(kMov, 0, dest, shiftedOperand(left, kLsl, log2Of(v)));
        return done(dest);
      }
      // x * (2^k + 1) is x + (x LSL k), e.g. 9 gives x + (x LSL #3). v > 2 keeps out 1 and 2,
      // which the case above takes.
      if (v > 2 && isPowerOfTwo(v - 1)) {
        int dest = stack_.destinationFor(result);
        ArmAssembler::emitDataProcessing(kAdd, left, dest, shiftedOperand(left, kLsl, log2Of(v - 1)));
        return done(dest);
      }
      // Any other multiplier is loaded into a scratch register kept apart from the operand.
      int constant = stack_.scratchRegister(left);
      ArmAssembler::loadConstant(constant, v);
      int dest = stack_.destinationFor(result);
      ArmAssembler::emitMultiply(kAlways, dest, left, constant);
      return done(dest);
    }
    case bc::kIdiv: {
      // Reached only with c = 2^k, k from 1 to 30. Java division truncates toward zero but ASR
      // rounds down, so a negative dividend is first raised by 2^k - 1. That bias is x LSR 31 for
      // k = 1 and (x ASR 31) LSR (32 - k) otherwise. E.g. x = -7, k = 2: sign -1, bias 3, and -4
      // ASR 2 = -1, which is -7 / 4.
      int k = log2Of(v);
      int dest;
      if (k == 1) {
        dest = stack_.destinationFor(result);
        ArmAssembler::emitDataProcessing(kAdd, left, dest, shiftedOperand(left, kLsr, 31));
      } else {
        int sign = stack_.scratchRegister(left);
        ArmAssembler::emitDataProcessing(kMov, 0, sign, shiftedOperand(left, kAsr, 31));
        dest = stack_.destinationFor(result);
        ArmAssembler::emitDataProcessing(kAdd, left, dest, shiftedOperand(sign, kLsr, 32 - k));
      }
      ArmAssembler::emitDataProcessing(kMov, 0, dest, shiftedOperand(dest, kAsr, k));
      return done(dest);
    }
    case bc::kIrem: {
      // The low k bits are taken with ANDS when the mask v - 1 fits an immediate (v up to 256),
      // otherwise with LSL then LSRS by 32 - k. Either way Z is set when they are 0. E.g. x = -7,
      // k = 2: the low bits are 1, and ORing (-1) LSL 2 gives -3, which is -7 % 4. x = -8 leaves
      // 0.
      int k = log2Of(v);
      int sign = stack_.scratchRegister(left);
      ArmAssembler::emitDataProcessing(kMov, 0, sign, shiftedOperand(left, kAsr, 31));
      int dest = stack_.destinationFor(result);
      if (v <= 256) {
        ArmAssembler::emitDataProcessing(kAnds + kImmediate, left, dest,
                                         static_cast<uint32_t>(ArmAssembler::encodeImmediate(v - 1)));
      } else {
        ArmAssembler::emitDataProcessing(kMov, 0, dest, shiftedOperand(left, kLsl, 32 - k));
        ArmAssembler::emitDataProcessing(kMovs, 0, dest, shiftedOperand(dest, kLsr, 32 - k));
      }
      // A non-zero remainder of a negative dividend is negative.
      ArmAssembler::emitConditional(kNe, kOrr, dest, dest, shiftedOperand(sign, kLsl, k));
      return done(dest);
    }
    case bc::kIshl:
    case bc::kIshr:
    case bc::kIushr: {
      int dest = stack_.destinationFor(result);
      Shift type = op == bc::kIshl ? kLsl : op == bc::kIshr ? kAsr : kLsr;
      // The count is never 0 here, because emitIntArithmetic has already returned for counts that
      // are multiples of 32.
      ArmAssembler::emitDataProcessing(kMov, 0, dest, shiftedOperand(left, type, c & 31));
      return done(dest);
    }
    case bc::kIand: {
      int dest = stack_.destinationFor(result);
      // Tried in order: AND with v; BIC with ~v; two BICs; a low mask of k ones as LSL then LSR by
      // 32 - k (0x3FFFF: both by 14); a high mask as LSR then LSL by k (-4096: both by 12); and
      // last the general constant path. When emitSplitForm succeeds it has already emitted the
      // code, so its branch is empty.
      if (int32_t imm = ArmAssembler::encodeImmediate(v); imm >= 0) {
        ArmAssembler::emitDataProcessing(kAnd + kImmediate, left, dest, static_cast<uint32_t>(imm));
      } else if (int32_t inverted = ArmAssembler::encodeImmediate(~v); inverted >= 0) {
        ArmAssembler::emitDataProcessing(kBic + kImmediate, left, dest,
                                         static_cast<uint32_t>(inverted));
      } else if (ArmAssembler::emitSplitForm(kBic, kBic, dest, left, ~v)) {
      } else if (c > 0 && isPowerOfTwo(v + 1)) {
        int k = log2Of(v + 1);
        ArmAssembler::emitDataProcessing(kMov, 0, dest, shiftedOperand(left, kLsl, 32 - k));
        ArmAssembler::emitDataProcessing(kMov, 0, dest, shiftedOperand(dest, kLsr, 32 - k));
      } else if (c < -1 && isPowerOfTwo(0u - v)) {
        int k = log2Of(0u - v);
        ArmAssembler::emitDataProcessing(kMov, 0, dest, shiftedOperand(left, kLsr, k));
        ArmAssembler::emitDataProcessing(kMov, 0, dest, shiftedOperand(dest, kLsl, k));
      } else {
        ArmAssembler::dataProcessingConstant(kAnd, dest, left, v);
      }
      return done(dest);
    }
    case bc::kIor: {
      int dest = stack_.destinationFor(result);
      if (int32_t imm = ArmAssembler::encodeImmediate(v); imm >= 0) {
        ArmAssembler::emitDataProcessing(kOrr + kImmediate, left, dest, static_cast<uint32_t>(imm));
      } else if (!ArmAssembler::emitSplitForm(kOrr, kOrr, dest, left, v)) {
        ArmAssembler::dataProcessingConstant(kOrr, dest, left, v);
      }
      return done(dest);
    }
    default: {  // ixor
      int dest = stack_.destinationFor(result);
      // x ^ -1 is ~x, so one MVN does it.
      if (c == -1) {
        ArmAssembler::emitDataProcessing(kMvn, 0, dest, static_cast<uint32_t>(left));
      } else if (int32_t imm = ArmAssembler::encodeImmediate(v); imm >= 0) {
        ArmAssembler::emitDataProcessing(kEor + kImmediate, left, dest, static_cast<uint32_t>(imm));
      } else if (!ArmAssembler::emitSplitForm(kEor, kEor, dest, left, v)) {
        ArmAssembler::dataProcessingConstant(kEor, dest, left, v);
      }
      return done(dest);
    }
  }
}

// ineg is RSB from 0. i2b and i2s shift the low byte or half to the top and back with ASR, which
// sign-extends; i2c uses LSR, which zero-extends. E.g. i2b of 0x1FF: LSL 24 gives 0xFF000000, and
// ASR 24 gives -1.
void BytecodeCompiler::emitIntUnary(int op) {
  int i = stack_.top();
  int v = stack_.materialize(i);
  stack_.scratchPin(v);
  stack_.depth = i;
  int dest = stack_.destinationFor(i);
  switch (op) {
    case bc::kIneg:
      ArmAssembler::emitDataProcessing(kRsb + kImmediate, v, dest, 0);
      break;
    case bc::kI2b:
      ArmAssembler::emitDataProcessing(kMov, 0, dest, shiftedOperand(v, kLsl, 24));
      ArmAssembler::emitDataProcessing(kMov, 0, dest, shiftedOperand(dest, kAsr, 24));
      break;
    case bc::kI2c:
      ArmAssembler::emitDataProcessing(kMov, 0, dest, shiftedOperand(v, kLsl, 16));
      ArmAssembler::emitDataProcessing(kMov, 0, dest, shiftedOperand(dest, kLsr, 16));
      break;
    default:  // i2s
      ArmAssembler::emitDataProcessing(kMov, 0, dest, shiftedOperand(v, kLsl, 16));
      ArmAssembler::emitDataProcessing(kMov, 0, dest, shiftedOperand(dest, kAsr, 16));
      break;
  }
  stack_.setComputed(i, dest, kTypeInt);
}

void BytecodeCompiler::emitConversion(int op) {
  switch (op) {
    case bc::kI2l: {
      // The low word is the int as it is; the high word its sign.
      int i = stack_.top();
      // The entry is retyped long and loses its key, since an index-expression key no longer
      // describes it.
      stack_.facts[i] = -kTypeLong;
      stack_.keys[i] = 0;
      int low = stack_.materialize(i);
      stack_.scratchPin(low);
      // The high word goes in a new entry above: ASR 31 gives 0xFFFFFFFF for -5 and 0 for 5.
      int high = stack_.destinationFor(i + 1, true);
      ArmAssembler::emitDataProcessing(kMov, 0, high, shiftedOperand(low, kAsr, 31));
      stack_.setComputed(i + 1, high, kStackLongHigh);
      return;
    }
    case bc::kL2i: {
      // l2i emits no code: the high word is dropped and the low word retyped int.
      stack_.depth -= 1;
      int i = stack_.top();
      stack_.facts[i] = -kTypeInt;
      stack_.keys[i] = 0;
      return;
    }
    case bc::kI2f:
      // Floating-point conversions call helpers. The count is the argument words taken: 1 for int
      // and float, 2 for long and double.
      return emitHelperCall(routines_.floatHelpers[kI2f], 1, kTypeFloat);
    case bc::kI2d:
      return emitHelperCall(routines_.doubleHelpers[kI2d], 1, kTypeDouble);
    case bc::kL2f:
      return emitHelperCall(routines_.floatHelpers[kL2f], 2, kTypeFloat);
    case bc::kL2d:
      return emitHelperCall(routines_.doubleHelpers[kL2d], 2, kTypeDouble);
    case bc::kF2i:
      return emitHelperCall(routines_.floatHelpers[kF2i], 1, kTypeInt);
    case bc::kF2l:
      return emitHelperCall(routines_.floatHelpers[kF2l], 1, kTypeLong);
    case bc::kF2d:
      return emitHelperCall(routines_.doubleHelpers[kF2d], 1, kTypeDouble);
    case bc::kD2i:
      return emitHelperCall(routines_.doubleHelpers[kD2i], 2, kTypeInt);
    case bc::kD2l:
      return emitHelperCall(routines_.doubleHelpers[kD2l], 2, kTypeLong);
    case bc::kD2f:
      return emitHelperCall(routines_.doubleHelpers[kD2f], 2, kTypeFloat);
    default:
      return emitIntUnary(op);
  }
}

void BytecodeCompiler::emitHelperCall(uint32_t address, int argumentWords, int resultType) {
  CallTarget target;
  target.address = address;
  // Helper calls are marked pure; the other emitCall users (athrow, monitors, allocation, type
  // checks) leave the mark unset.
  target.pure = true;
  emitCall(target, argumentWords, resultType);
}

// ---- Arrays ----

void BytecodeCompiler::emitArrayLoad(int type) {
  int index = stack_.top(0);
  int array = stack_.top(1);
  // The element address comes from the array and index entries, and the element size from scaleOf.
  OperandStack::Address address = stack_.arrayElement(array, index, scaleOf(type));
  // Both operands are popped before the load, which puts the element at the array's position.
  stack_.depth = array;
  stack_.emitLoad(address, type, array);
}

void BytecodeCompiler::emitArrayStore(int type) {
  // Reference stores call the storeArrayElement routine with array, index and value (three words,
  // no result) instead of storing inline.
  if (type == kStackReference) {
    CallTarget target;
    target.address = routines_.storeArrayElement;
    emitCall(target, 3, 0);
    return;
  }
  int words = isTwoWordType(type) ? 2 : 1;
  // Positions from the top: lastore at depth 5 has its value at 3-4, index at 2 and array at 1,
  // and leaves depth 1.
  int value = stack_.depth - words;
  int index = value - 1;
  int array = index - 1;
  OperandStack::Address address = stack_.arrayElement(array, index, scaleOf(type));
  stack_.emitStore(address, type, value);
  stack_.depth = array;
}

void BytecodeCompiler::emitArrayLength() {
  int array = stack_.top();
  // arraylength reads the int at offset 12 of the array object; the result replaces the array
  // entry.
  OperandStack::Address address = stack_.objectField(array, 12);
  stack_.depth = array;
  stack_.emitLoad(address, kTypeInt, array);
}

// ---- Fields ----

void BytecodeCompiler::emitFieldAccess(int op, uint32_t index) {
  bool isStatic = op == bc::kGetstatic || op == bc::kPutstatic;
  bool put = op == bc::kPutstatic || op == bc::kPutfield;
  // The access kind passed decides static or instance resolution; a failed resolution fails the
  // compile with its error.
  Resolution resolution =
      resolver_.resolveField(*data_, index, isStatic ? kFieldAccessStatic : kFieldAccessInstance);
  if (!resolution.ok()) return failWith(*resolution.error);
  FieldDescriptor& field = FieldDescriptor::at(resolution.address);
  // Field type words 4 to 11 are primitive type codes. Anything else is a class key, so the field
  // is a reference.
  int type = fieldTypeOf(field.type);
  int words = isTwoWordType(type) ? 2 : 1;
  bool reference = type == kStackReference;
  // A put of a final field declared by another class fails with an IncompatibleClassChangeError
  // naming the declaring class.
  if (put && (field.flags & kAccFinal) != 0 && field.declaringClass != class_) {
    return failWith(resolver_.incompatibleClassChange(field.declaringClass));
  }
  // Only reference fields get a number for non-null facts; 0 means no facts are kept. The number
  // goes in a key's upper 16 bits: alone for a static field, and plus the local's key for a field
  // of an object held in a local.
  uint32_t number = reference ? fieldNumber(resolution.address) : 0;

  if (isStatic) {
    // A constant is read without initialising its class (it is no field at run time).
    if (!field.isConstant()) emitInitialisationCheck(field.declaringClass);
    // emitInitialisationCheck may have failed the compile.
    if (stopped()) return;
    if (field.isConstant()) {
      // A put to a constant field emits no store. A one-word int constant value is written into
      // field.constant[0] here; any other value is only popped.
      if (put) {
        int value = stack_.depth - words;
        if (words == 1 && stack_.kinds[value] == kIntConstant) {
          field.constant[0] = static_cast<uint32_t>(stack_.values[value]);
        }
        stack_.depth = value;
      } else if (words == 2) {
        // constant[1] is pushed first as the low word, and constant[0] as the high one.
        stack_.pushConstant(field.constant[1], type);
        stack_.pushConstant(field.constant[0], highTypeOf(type));
      } else if (reference && field.constant[0] != 0) {
        stack_.pushReferenceConstant(field.constant[0]);
      } else {
        stack_.pushConstant(field.constant[0], stackTypeOf(type));
      }
      return;
    }
    // Fields flagged kFieldStaticBaseRelative are addressed from r9.
    bool fromR9 = (field.flags & kFieldStaticBaseRelative) != 0;
    uint32_t key = number << 16;
    if (put) {
      int value = stack_.depth - words;
      OperandStack::Address address = stack_.staticField(field.offset, fromR9, type);
      stack_.emitStore(address, type, value);
      stack_.depth = value;
      // Storing a reference invalidates what was known about the field. A stored value known to be
      // non-null makes the field's key non-null.
      if (reference && number != 0) {
        bool mayBeNull = stack_.facts[value] < 0;
        stack_.forgetField(number, mayBeNull);
        if (!mayBeNull) stack_.addNonNull(key);
      }
    } else {
      OperandStack::Address address = stack_.staticField(field.offset, fromR9, type);
      int result = stack_.depth;
      stack_.emitLoad(address, type, result);
      if (reference && number != 0) {
        // A loaded reference carries the field's key, and it is known non-null if that key is.
        stack_.keys[result] = key;
        if (stack_.isKnownNonNull(key)) stack_.facts[result] = kFactNonNull;
      }
    }
    return;
  }

  if (put) {
    int value = stack_.depth - words;
    int object = value - 1;
    // The key is formed only when the object entry is a copy of a local. Otherwise it is 0 and no
    // non-null fact is recorded.
    bool objectIsLocal = stack_.kinds[object] == kLocalCopy;
    uint32_t key = objectIsLocal ? (number << 16) + keyOfLocal(stack_.values[object]) : 0;
    OperandStack::Address address = stack_.objectField(object, static_cast<int32_t>(field.offset));
    stack_.emitStore(address, type, value);
    stack_.depth = object;
    if (reference && number != 0) {
      bool mayBeNull = stack_.facts[value] < 0;
      stack_.forgetField(number, mayBeNull);
      if (!mayBeNull && objectIsLocal) stack_.addNonNull(key);
    }
    return;
  }
  int object = stack_.top();
  bool objectIsLocal = stack_.kinds[object] == kLocalCopy;
  uint32_t key = objectIsLocal ? (number << 16) + keyOfLocal(stack_.values[object]) : 0;
  OperandStack::Address address = stack_.objectField(object, static_cast<int32_t>(field.offset));
  // The object entry is popped and the loaded value takes its place.
  stack_.depth = object;
  stack_.emitLoad(address, type, object);
  if (reference && number != 0) {
    stack_.keys[object] = key;
    if (stack_.isKnownNonNull(key)) stack_.facts[object] = kFactNonNull;
  }
}

// A call of the static initialiser of the class (or of the nearest superclass that has one)
// unless it is known to have run, or the current class is (or extends) that class.
void BytecodeCompiler::emitInitialisationCheck(uint32_t classRecord) {
  uint32_t chosen = 0;
  uint32_t initialiser = 0;
  // With a relocatable writer, the kClassInitialised flag is ignored; only kClassNoInitialisation
  // then ends the search without a call.
  bool image = writer_.isRelocatable();
  // Walks from the class up its superclasses and stops at the first one that has a static
  // initialiser; a lookup error fails the compile.
  for (uint32_t c = classRecord; c != 0 && chosen == 0; c = classRecordAt(c).superclass) {
    uint32_t flags = classRecordAt(c).flags;
    if ((flags & kClassNoInitialisation) != 0) return;
    if (!image && (flags & kClassInitialised) != 0) return;
    Resolution found = resolver_.staticInitialiserOf(c);
    if (!found.ok()) return failWith(*found.error);
    if (found.address != 0) {
      chosen = c;
      initialiser = found.address;
    }
  }
  if (chosen == 0) return;
  // No call is made when the current class is the chosen class or one of its subclasses.
  for (uint32_t c = class_; c != 0; c = classRecordAt(c).superclass) {
    if (c == chosen) return;
  }
  CallTarget target;
  target.kind = CallTarget::kDirect;
  target.method = initialiser;
  // A direct call of the initialiser method, with no argument words and no result.
  emitCall(target, 0, 0);
}

void BytecodeCompiler::emitStaticConstantStores() {
  // For each static field flagged kFieldInitialisedStatic, pushes its constant and stores it to
  // the field. Each field starts from an empty virtual stack (beginInstruction, depth 0), and the
  // loop ends once the compile has stopped.
  for (uint32_t f = LoadedClass::at(class_).fieldList; f != 0 && !stopped();
       f = FieldDescriptor::at(f).next) {
    FieldDescriptor& field = FieldDescriptor::at(f);
    if ((field.flags & kFieldInitialisedStatic) == 0 || !field.isStatic()) continue;
    stack_.beginInstruction();
    int type = fieldTypeOf(field.type);
    if (isTwoWordType(type)) {
      stack_.pushConstant(field.constant[1], type);
      stack_.pushConstant(field.constant[0], highTypeOf(type));
    } else if (type == kStackReference && field.constant[0] != 0) {
      stack_.pushReferenceConstant(field.constant[0]);
    } else {
      stack_.pushConstant(field.constant[0], stackTypeOf(type));
    }
    OperandStack::Address address =
        stack_.staticField(field.offset, (field.flags & kFieldStaticBaseRelative) != 0, type);
    stack_.emitStore(address, type, 0);
    stack_.depth = 0;
  }
}

// ---- Calls ----

void BytecodeCompiler::emitInvoke(int op, uint32_t index) {
  // For invokespecial, the kind passed is the current class's kAccSuper bit: either 0 or that
  // flag.
  uint32_t kind = op == bc::kInvokevirtual   ? kInvokeVirtual
                  : op == bc::kInvokestatic  ? kInvokeStatic
                  : op == bc::kInvokeinterface ? kInvokeInterface
                  : (classRecordAt(class_).flags & kAccSuper);
  Resolution resolution = resolver_.resolveMethod(*data_, index, kind);
  if (!resolution.ok()) return failWith(*resolution.error);
  uint32_t m = resolution.address;
  bool isStatic = op == bc::kInvokestatic;
  // An intrinsic replaces the call and returns before the initialisation check, so it never
  // initialises its class.
  Intrinsic intrinsic = resolver_.intrinsicOf(m);
  if (intrinsic != Intrinsic::kNone) return emitIntrinsic(intrinsic);
  if (isStatic) {
    emitInitialisationCheck(MethodDescriptor::at(m).declaringClass);
    if (stopped()) return;
  }
  if (uint32_t variant = resolver_.newInstanceVariant(m); variant != 0) {
    // Class.newInstance(): the variant takes the calling class as an extra argument and
    // checks access for it.
    m = variant;
    stack_.pushReferenceConstant(class_);
    classRecordAt(class_).flags |= kClassInstantiable;
  }
  MethodDescriptor& method = MethodDescriptor::at(m);
  int resultKind = 0;
  // words counts the arguments, the receiver included unless the call is static; the stack must
  // hold them all.
  int words = describeSignature(method.signature, isStatic, resultKind, nullptr);
  if (words > stack_.depth) {
    ArmAssembler::failed = true;
    return;
  }
  uint32_t declaring = method.declaringClass;
  uint32_t classFlags = declaring != 0 ? classRecordAt(declaring).flags : 0;

  CallTarget target;
  target.method = m;
  target.native = (method.flags & kMethodNative) != 0;
  target.resultNonNull = (method.flags & kMethodResultNeverNull) != 0;
  // A virtual or interface call with a slot is dispatched only if neither the method nor its
  // declaring class is final. The class must also not be defined at run time, unless the method is
  // flagged kMethodVirtualDispatch. All other calls are direct, e.g. invokevirtual of a final
  // method.
  bool dispatched = (op == bc::kInvokevirtual || op == bc::kInvokeinterface) && method.slot >= 0 &&
                    (method.flags & kMethodFinal) == 0 && (classFlags & kClassFinal) == 0 &&
                    ((classFlags & kClassDefinedAtRunTime) == 0 ||
                     (method.flags & kMethodVirtualDispatch) != 0);
  if (dispatched) {
    // An interface as declaring class gives an interface call; the target holds the declaring
    // class record and the slot.
    bool viaInterface = (classFlags & kAccInterface) != 0;
    target.kind = viaInterface ? CallTarget::kInterface : CallTarget::kVirtual;
    target.address = declaring;
    target.slot = method.slot;
    target.checkReceiver = true;
  } else {
    target.kind = CallTarget::kDirect;
    // Direct calls check the receiver for every instance method except constructors.
    target.checkReceiver = !isStatic && !method.isConstructor();
  }
  // sessionCalls_ counts calls of methods flagged kMethodHasInvoke in classes defined at run time.
  if ((method.flags & kMethodHasInvoke) != 0 && (classFlags & kClassDefinedAtRunTime) != 0) {
    sessionCalls_++;
  }
  emitCall(target, words, resultKind);
}

void BytecodeCompiler::emitIntrinsic(Intrinsic op) {
  // The address of base plus offset: the base register with a constant offset when the offset
  // entry is a constant, otherwise their sum in a scratch register.
  auto addressOf = [&](int base, int offset) {
    int b = stack_.materialize(base);
    stack_.scratchPin(b);
    if (stack_.kinds[offset] == kIntConstant) return OperandStack::Address{b, stack_.values[offset]};
    int o = stack_.materialize(offset);
    stack_.scratchPin(o);
    int sum = stack_.scratchRegister();
    ArmAssembler::emitDataProcessing(kAdd, b, sum, static_cast<uint32_t>(o));
    return OperandStack::Address{sum, 0};
  };
  int top = stack_.top();
  switch (op) {
    case Intrinsic::kGetInt:
    case Intrinsic::kGetChar:
    case Intrinsic::kGetObject: {
      // The two arguments (base, offset) are popped, and the loaded value takes the base's
      // position.
      OperandStack::Address address = addressOf(top - 1, top);
      stack_.depth = top - 1;
      int type = op == Intrinsic::kGetInt ? kTypeInt : op == Intrinsic::kGetChar ? kTypeChar
                                                                                 : kStackReference;
      stack_.emitLoad(address, type, top - 1);
      return;
    }
    case Intrinsic::kPutByte: {
      OperandStack::Address address = addressOf(top - 2, top - 1);
      // Three arguments (base, offset, value): the byte is stored and all three are popped,
      // leaving no result.
      stack_.emitStore(address, kTypeByte, top);
      stack_.depth = top - 2;
      return;
    }
    case Intrinsic::kAddressOf:
    case Intrinsic::kFloatToRawIntBits:
      // These emit no code. The value's bits stay as they are and only the entry is retyped; an
      // int loses any index key.
      stack_.facts[top] = -kTypeInt;
      stack_.keys[top] = 0;
      return;
    case Intrinsic::kIntBitsToFloat:
      stack_.facts[top] = -kTypeFloat;
      return;
    case Intrinsic::kDoubleToRawLongBits:
      stack_.facts[top - 1] = -kTypeLong;
      stack_.facts[top] = -kStackLongHigh;
      return;
    case Intrinsic::kLongBitsToDouble:
      stack_.facts[top - 1] = -kTypeDouble;
      stack_.facts[top] = -kStackDoubleHigh;
      return;
    case Intrinsic::kClassOf: {
      // Loads the word at offset 0 of the object, then the word at offset 0 of what it points to,
      // as a reference known to be non-null.
      OperandStack::Address vtable = stack_.objectField(top, 0);
      stack_.depth = top;
      stack_.emitLoad(vtable, kTypeInt, top);
      int reg = stack_.materialize(top);
      stack_.scratchPin(reg);
      stack_.depth = top;
      stack_.emitLoad({reg, 0}, kStackReference, top);
      stack_.facts[top] = kFactNonNull;
      return;
    }
    case Intrinsic::kNone:
      return;
  }
}

// ---- Objects and type tests ----

void BytecodeCompiler::emitNew(uint32_t index) {
  Resolution resolution = resolver_.resolveClass(*data_, index);
  CallTarget target;
  target.resultNonNull = true;
  // A NoClassDefFoundError does not fail the compile: the call goes to the NoClassDefFoundError
  // trap entry with a null argument. Any other error fails.
  if (!resolution.ok()) {
    if (resolution.error->errorClass != kNoClassDefFoundErrorClass) return failWith(*resolution.error);
    target.address = routines_.noClassDefStub();
    stack_.pushConstant(0, kStackReference);
  } else {
    uint32_t classRecord = resolution.address;
    // The class is initialised if needed before the allocation; a class defined at run time is
    // also marked instantiable.
    emitInitialisationCheck(classRecord);
    if (stopped()) return;
    uint32_t& flags = classRecordAt(classRecord).flags;
    if ((flags & kClassDefinedAtRunTime) != 0) flags |= kClassInstantiable;
    target.address = routines_.newObject;
    stack_.pushReferenceConstant(classRecord);
  }
  // One argument word, the class record; the new object's entry is known to be non-null.
  emitCall(target, 1, kStackReference);
}

void BytecodeCompiler::emitNewArray(int op, uint32_t operand) {
  CallTarget target;
  target.resultNonNull = true;
  target.address = routines_.newArray;
  uint32_t arrayClass = 0;
  if (op == bc::kNewarray) {
    // A type code with no array class (0) fails the compile.
    arrayClass = resolver_.primitiveArrayClass(operand);
    if (arrayClass == 0) {
      ArmAssembler::failed = true;
      return;
    }
  } else {
    Resolution resolution = resolver_.resolveArrayClass(*data_, operand);
    if (!resolution.ok()) {
      if (resolution.error->errorClass != kNoClassDefFoundErrorClass) {
        return failWith(*resolution.error);
      }
      // An unresolved element class calls the NoClassDefFoundError trap entry instead; arrayClass
      // is then 0, and a null is pushed in its place.
      target.address = routines_.noClassDefStub();
    }
    arrayClass = resolution.address;
  }
  int count = stack_.top();
  // The count is read before the call replaces it; only a constant count gives a known length.
  int32_t length = stack_.kinds[count] == kIntConstant ? stack_.values[count] : 0;
  if (arrayClass != 0) {
    stack_.pushReferenceConstant(arrayClass);
  } else {
    stack_.pushConstant(0, kStackReference);
  }
  // Two argument words: the count and the array class.
  emitCall(target, 2, kStackReference);
  // A constant length is the array's known length.
  if (length > 0 && length < kFactBoundsChecked) stack_.facts[stack_.top()] = length;
}

void BytecodeCompiler::emitMultiNewArray(uint32_t index, int dimensions) {
  // Needs from 1 to depth dimensions, each with its count on the stack.
  if (dimensions < 1 || dimensions > stack_.depth) {
    ArmAssembler::failed = true;
    return;
  }
  Resolution resolution = resolver_.resolveClass(*data_, index);
  std::vector<uint32_t> classes(static_cast<size_t>(dimensions), 0);
  uint32_t allocate = routines_.newArray;
  uint32_t allocateOuter = routines_.newArrayOfArrays;
  if (!resolution.ok()) {
    if (resolution.error->errorClass != kNoClassDefFoundErrorClass) return failWith(*resolution.error);
    allocate = allocateOuter = routines_.noClassDefStub();
  } else {
    // Level k's class is the element class of level k - 1.
    uint32_t c = resolution.address;
    // The walk stops early at a 0 superclass, leaving the deeper levels 0; these are pushed as
    // null.
    for (int k = 0; k < dimensions && c != 0; k++) {
      classes[static_cast<size_t>(k)] = c;
      c = classRecordAt(c).superclass;
    }
  }
  auto pushClass = [&](uint32_t c) {
    if (c != 0) {
      stack_.pushReferenceConstant(c);
    } else {
      stack_.pushConstant(0, kStackReference);
    }
  };
  // The innermost level from the last count, then each outer level around it.
  CallTarget inner;
  inner.address = allocate;
  inner.resultNonNull = true;
  // With counts c1 to cd on the stack, the first call passes cd and the innermost class to
  // newArray. Each outer call passes the count below, the array just made and its own class (three
  // words) to newArrayOfArrays. Three dimensions make three calls.
  pushClass(classes.back());
  emitCall(inner, 2, kStackReference);
  for (int k = dimensions - 2; k >= 0 && !stopped(); k--) {
    stack_.beginInstruction();
    CallTarget outer;
    outer.address = allocateOuter;
    outer.resultNonNull = true;
    pushClass(classes[static_cast<size_t>(k)]);
    emitCall(outer, 3, kStackReference);
  }
}

void BytecodeCompiler::emitTypeCheck(int op, uint32_t index) {
  Resolution resolution = resolver_.resolveClass(*data_, index);
  CallTarget target;
  if (!resolution.ok()) {
    if (resolution.error->errorClass != kNoClassDefFoundErrorClass) return failWith(*resolution.error);
    target.address = routines_.noClassDefStub();
    stack_.pushConstant(0, kStackReference);
  } else {
    target.address = op == bc::kCheckcast ? routines_.checkCast : routines_.isInstance;
    stack_.pushReferenceConstant(resolution.address);
  }
  if (op == bc::kCheckcast) {
    // The object's fact is read below the pushed class, before the call replaces both. checkcast
    // answers its object, so a non-null object stays known to be non-null.
    int32_t fact = stack_.facts[stack_.top(1)];
    emitCall(target, 2, kStackReference);
    if (fact >= 0) stack_.facts[stack_.top()] = kFactNonNull;
  } else {
    // instanceof answers an int, 0 or 1.
    emitCall(target, 2, kTypeInt);
  }
}

// ---- Branches and switches ----

void BytecodeCompiler::emitBranchInstruction(int op, int32_t offset) {
  // Computed in 64 bits so that a large offset cannot wrap before the range check.
  int64_t target = static_cast<int64_t>(instructionStart_) + offset;
  bool isGoto = op == bc::kGoto || op == bc::kGotoW;
  // A goto to the very next instruction (3 bytes on, or 5 for goto_w) emits nothing and sets
  // gotoNext_, so the path still falls through.
  if (isGoto && target == static_cast<int64_t>(instructionStart_ + (op == bc::kGoto ? 3 : 5))) {
    gotoNext_ = true;  // to the next instruction: nothing to do, the code falls through
    return;
  }
  if (target < 0 || target >= static_cast<int64_t>(code_.size())) {
    ArmAssembler::failed = true;
    return;
  }
  // An offset of 0 or less branches backwards, so emitLoopCheck comes before the branch.
  if (offset <= 0) emitLoopCheck();
  int operands = isGoto ? 0
                 : (op >= bc::kIfIcmpeq && op <= bc::kIfAcmpne) ? 2
                                                                 : 1;
  // Conditions 0 to 5 are eq, ne, lt, ge, gt, le, in the order of ifeq to ifle. if_icmpge gives 3,
  // if_acmpeq and ifnull 0, if_acmpne and ifnonnull 1, and goto 6 (always).
  int comparison = op >= bc::kIfeq && op <= bc::kIfle           ? op - bc::kIfeq
                   : op >= bc::kIfIcmpeq && op <= bc::kIfIcmple ? op - bc::kIfIcmpeq
                   : op == bc::kIfAcmpeq || op == bc::kIfnull   ? 0
                   : op == bc::kIfAcmpne || op == bc::kIfnonnull ? 1
                                                                 : 6;
  if (stack_.depth < operands) {
    ArmAssembler::failed = true;
    return;
  }
  int left = stack_.depth - operands;
  // The operands are popped before normalizeAtLabel, so the stack shape handed to the target
  // leaves them out.
  stack_.depth = left;
  stack_.normalizeAtLabel(true);
  stack_.spillLimit = 0;  // the merge shape stays as it is
  LabelState* label = frameLabel(static_cast<int32_t>(target));
  if (label == nullptr) return;
  if (operands == 1) {
    int reg = stack_.materialize(left);
    // With one operand (ifeq to ifle, ifnull, ifnonnull), the value is compared with 0.
    ArmAssembler::emitDataProcessing(kCmp + kImmediate, reg, 0, 0);
  } else if (operands == 2) {
    int right = left + 1;
    int l = stack_.materialize(left);
    stack_.scratchPin(l);
    if (stack_.kinds[right] == kIntConstant) {
      // compareImmediate is offered a scratch register only for eq and ne; -1 means none.
      int scratch = comparison <= 1 ? stack_.scratchRegister(l) : -1;
      ArmAssembler::compareImmediate(l, stack_.values[right], scratch);
    } else {
      int r = stack_.materialize(right);
      ArmAssembler::emitDataProcessing(kCmp, l, 0, static_cast<uint32_t>(r));
    }
  }
  *label = ArmAssembler::emitCondBranch(comparison, *label);
  // Nothing follows an unconditional jump, so the assembler may place its literal pool there.
  if (isGoto) ArmAssembler::flushPoolAfterJump();
}

void BytecodeCompiler::emitTableSwitch() {
  // Operands start at the first multiple of 4 after the opcode, as in instructionLength.
  uint32_t at = (instructionStart_ + 4) & ~3u;
  auto s4 = [&](uint32_t k) {
    return static_cast<int32_t>(static_cast<uint32_t>(code_[at + k]) << 24 | code_[at + k + 1] << 16 |
                                code_[at + k + 2] << 8 | code_[at + k + 3]);
  };
  int32_t defaultOffset = s4(0);
  int32_t low = s4(4);
  int32_t high = s4(8);
  int count = high - low + 1;
  std::vector<int32_t> targets;
  // targets holds the default first, then the cases from low to high.
  targets.push_back(static_cast<int32_t>(instructionStart_) + defaultOffset);
  for (int k = 0; k < count; k++) {
    targets.push_back(static_cast<int32_t>(instructionStart_) + s4(12 + 4 * static_cast<uint32_t>(k)));
  }
  int key = stack_.top();
  stack_.depth = key;
  stack_.normalizeAtLabel(true);
  stack_.spillLimit = 0;
  int reg = stack_.materialize(key);
  stack_.scratchPin(reg);
  // The key minus low indexes the cases from 0: low 10 and key 12 give 2. It is formed in a
  // scratch register so that the key's own register is not changed.
  if (low != 0) {
    int t = stack_.scratchRegister(reg);
    ArmAssembler::addImmediate(t, reg, static_cast<int32_t>(0u - static_cast<uint32_t>(low)));
    reg = t;
  }
  // n = high - low, the largest valid index.
  emitJumpTable(reg, high - low, targets.data(), count);
}

// CMP t, #n; ADDLS pc, pc, t, LSL #2; B default; one B per case: no pool and no block
// change may come between them. `targets` holds the default target, then the cases.
void BytecodeCompiler::emitJumpTable(int t, int32_t n, const int32_t* targets, int count) {
  int bound = -1;
  // A register bound is needed only when neither n nor its negation is an immediate.
  if (ArmAssembler::encodeImmediate(static_cast<uint32_t>(n)) < 0 &&
      ArmAssembler::encodeImmediate(0u - static_cast<uint32_t>(n)) < 0) {
    // The bound comes from outside the run, so that no literal waits behind a long table.
    bound = stack_.scratchRegister(t);
    ArmAssembler::loadConstant(bound, static_cast<uint32_t>(n));
  }
  std::vector<LabelState*> labels;
  for (int k = 0; k <= count; k++) {
    labels.push_back(frameLabel(targets[k]));
    // A missing label returns before the run starts.
    if (labels.back() == nullptr) return;
  }
  // The run is 12 bytes for CMP, ADDLS and B default, plus one branch per case.
  ArmAssembler::beginUnbrokenRun(static_cast<uint32_t>(12 + 4 * count));
  if (bound >= 0) {
    ArmAssembler::emitDataProcessing(kCmp, t, 0, static_cast<uint32_t>(bound));
  } else {
    ArmAssembler::compareImmediate(t, n, -1);
  }
  // pc reads as this instruction's address plus 8, which is the first case branch, and t LSL 2
  // selects case t. LS is an unsigned test, so a negative t exceeds n and falls to B default. E.g.
  // t = 2 jumps 8 bytes past case 0, to case 2.
  ArmAssembler::emitConditional(kLs, kAdd, pc, pc, shiftedOperand(t, kLsl, 2));
  *labels[0] = ArmAssembler::emitBranch(kAlways, kB, *labels[0]);
  for (int k = 1; k <= count; k++) *labels[k] = ArmAssembler::emitBranch(kAlways, kB, *labels[k]);
  ArmAssembler::endUnbrokenRun();
  ArmAssembler::flushPoolAfterJump();
  stack_.releaseTemporary(bound);
}

void BytecodeCompiler::emitLookupSwitch() {
  uint32_t at = (instructionStart_ + 4) & ~3u;
  auto s4 = [&](uint32_t k) {
    return static_cast<int32_t>(static_cast<uint32_t>(code_[at + k]) << 24 | code_[at + k + 1] << 16 |
                                code_[at + k + 2] << 8 | code_[at + k + 3]);
  };
  // The default, keys and targets are kept in members for the recursion of emitSwitchPairs.
  switchDefault_ = static_cast<int32_t>(instructionStart_) + s4(0);
  int32_t pairs = s4(4);
  switchKeys_.clear();
  switchTargets_.clear();
  for (int32_t k = 0; k < pairs; k++) {
    switchKeys_.push_back(s4(8 + 8 * static_cast<uint32_t>(k)));
    switchTargets_.push_back(static_cast<int32_t>(instructionStart_) + s4(12 + 8 * static_cast<uint32_t>(k)));
  }
  int key = stack_.top();
  stack_.depth = key;
  stack_.normalizeAtLabel(true);
  stack_.spillLimit = 0;
  // t is changed in place: it must be a scratch register of its own.
  int reg = stack_.materialize(key);
  // A register that is not a scratch register, or that some stack entry still names, is first
  // copied into a fresh scratch register.
  bool shared = !OperandStack::isScratch(reg);
  for (int i = 0; i < stack_.depth && !shared; i++) {
    shared = stack_.kinds[i] == kInRegister && stack_.values[i] == reg;
  }
  if (shared) {
    int t = stack_.scratchRegister(reg);
    ArmAssembler::emitMove(t, reg);
    reg = t;
  }
  stack_.scratchPin(reg);
  // Base 0: t starts as the key itself.
  emitSwitchPairs(0, pairs - 1, 0, reg);
}

// Compares t (holding key - base) with the pairs first..last.
void BytecodeCompiler::emitSwitchPairs(int first, int last, int32_t base, int t) {
  if (stopped()) return;
  // t holds the key minus base. Each comparePair subtracts the step from base to the next key, so
  // the key is never reloaded.
  int count = last - first + 1;
  auto keyAt = [&](int j) { return switchKeys_[static_cast<size_t>(j)]; };
  // Differences wrap modulo 2^32 instead of overflowing.
  auto delta = [](int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  };
  auto branchTo = [&](int comparison, int32_t target) {
    LabelState* label = frameLabel(target);
    if (label != nullptr) *label = ArmAssembler::emitCondBranch(comparison, *label);
  };
  // An empty range branches straight to the default.
  if (count <= 0) {
    branchTo(6, switchDefault_);
    ArmAssembler::flushPoolAfterJump();
    return;
  }
  int32_t span = delta(keyAt(last), keyAt(first));
  // Five or more keys spanning exactly count - 1, such as 10 to 14, become a jump table after t is
  // lowered to key - keys[first].
  if (count >= 5 && span >= 0 && span == count - 1) {
    int32_t low = delta(keyAt(first), base);
    if (low != 0) ArmAssembler::addImmediate(t, t, static_cast<int32_t>(0u - static_cast<uint32_t>(low)));
    std::vector<int32_t> targets;
    targets.push_back(switchDefault_);
    for (int j = first; j <= last; j++) targets.push_back(switchTargets_[static_cast<size_t>(j)]);
    emitJumpTable(t, count - 1, targets.data(), count);
    return;
  }
  // Fewer than five keys, or a negative span, are tested in turn. Keys 3 and 7 from base 0 give
  // SUBS #3, BEQ, SUBS #4, BEQ, then B default.
  if (count < 5 || span < 0) {
    for (int j = first; j <= last; j++) {
      comparePair(t, delta(keyAt(j), base), false);
      branchTo(0, switchTargets_[static_cast<size_t>(j)]);
      base = keyAt(j);
    }
    branchTo(6, switchDefault_);
    ArmAssembler::flushPoolAfterJump();
    return;
  }
  int mid = (first + last) / 2;
  // The split key j is moved from the middle to the edge of a consecutive run, so the run stays
  // whole on one side and may become a jump table there.
  bool upperConsecutive = delta(keyAt(last), keyAt(mid)) == last - mid;
  int j;
  if (upperConsecutive) {
    j = mid - 1;
    while (j > first && delta(keyAt(j + 1), keyAt(j)) == 1) j--;
  } else {
    j = mid + 1;
    while (j < last && delta(keyAt(j), keyAt(j - 1)) == 1) j++;
  }
  int32_t key = keyAt(j);
  // At an end of the range, the split key takes one equality test, and the rest is handled with
  // base set to that key.
  if (j == first || j == last) {
    comparePair(t, delta(key, base), false);
    branchTo(0, switchTargets_[static_cast<size_t>(j)]);
    if (j == first) {
      emitSwitchPairs(first + 1, last, key, t);
    } else {
      emitSwitchPairs(first, last - 1, key, t);
    }
    return;
  }
  // Otherwise, greater than the split key (condition 4, gt) jumps to the upper half, and equal
  // goes to the key's target. The lower half follows, then the upper half after its label. Both
  // halves start from base key, since t now holds key - keys[j].
  uint32_t upper = newLabel(0);
  // split true keeps the comparison a single SUBS or ADDS, or the general path, whose flags order
  // t against the key.
  comparePair(t, delta(key, base), true);
  localLabels_[upper].second = ArmAssembler::emitCondBranch(4, localLabels_[upper].second);
  branchTo(0, switchTargets_[static_cast<size_t>(j)]);
  emitSwitchPairs(first, j - 1, key, t);
  bindLocalLabel(upper);
  emitSwitchPairs(j + 1, last, key, t);
}

// t := t - v with the flags of the comparison of t with v. The two-instruction forms give
// only equality, so they are not used when an order test (split) follows.
void BytecodeCompiler::comparePair(int t, int32_t v, bool split) {
  uint32_t value = static_cast<uint32_t>(v);
  if (int32_t imm = ArmAssembler::encodeImmediate(value); imm >= 0) {
    // SUBS with an immediate is tried first, then ADDS of the negation, then the two-instruction
    // forms when no order test follows, and last the general constant path.
    ArmAssembler::emitDataProcessing(kSubs + kImmediate, t, t, static_cast<uint32_t>(imm));
  } else if (int32_t negated = ArmAssembler::encodeImmediate(0u - value); negated >= 0) {
    ArmAssembler::emitDataProcessing(kAdds + kImmediate, t, t, static_cast<uint32_t>(negated));
  } else if (split || (!ArmAssembler::emitSplitForm(kSub, kSubs, t, t, value) &&
                       !ArmAssembler::emitRoundUpForm(kSub, kAdds, t, t, value) &&
                       !ArmAssembler::emitSplitForm(kAdd, kAdds, t, t, 0u - value))) {
    ArmAssembler::dataProcessingConstant(kSubs, t, t, value);
  }
}

// ---- Returns ----

void BytecodeCompiler::emitReturn(int op) {
  // Returned words: 0 for return, 2 for lreturn and dreturn, 1 otherwise.
  int words = op == bc::kReturn ? 0 : (op == bc::kLreturn || op == bc::kDreturn) ? 2 : 1;
  if (stack_.depth < words) {
    ArmAssembler::failed = true;
    return;
  }
  if (words > 0) {
    int value = stack_.depth - words;
    // The result goes to registers from r5 in a synchronized method, and from r0 otherwise.
    stack_.moveToRegisters(synchronized_ ? r5 : r0, value, words);
  }
  stack_.depth = 0;
  // A return in the code's last byte emits no branch. Every other return branches to returnLabel_
  // and lets the assembler flush its literal pool behind the branch.
  if (pc_ + 1 < code_.size()) {
    localLabels_[returnLabel_].second =
        ArmAssembler::emitBranch(kAlways, kB, localLabels_[returnLabel_].second);
    ArmAssembler::flushPoolAfterJump();
  }
}

}  // namespace compiler
