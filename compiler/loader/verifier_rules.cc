// The typing rule of every instruction: what it pops (in an order that decides the reason
// when several things are wrong), what it pushes, which locals it reads and writes, its extra
// checks, its length and whether it ends the flow.

#include "compiler/loader/verifier_rules.h"

#include <iterator>
#include <string>

#include "compiler/loader/loaded_class.h"
#include "compiler/loader/method_descriptor.h"
#include "compiler/loader/verifier.h"

namespace compiler {

using namespace verifier;

namespace {

// Operand kinds of the load and store families, in opcode order: i, l, f, d, a.
constexpr uint32_t kKindCount = 5;
constexpr uint32_t kKindLong = 1;
constexpr uint32_t kKindDouble = 3;
constexpr uint32_t kKindReference = 4;
constexpr uint32_t kKindTypes[kKindCount] = {kInteger, kLong, kFloat, kDouble, kAnyReference};

// The newarray type codes: boolean (4) to long (11).
constexpr uint32_t kFirstNewarrayType = 4;
constexpr uint32_t kLastNewarrayType = 11;

// Arithmetic, conversions and comparisons, iadd (96) to dcmpg (152): the operands in
// descriptor order (the last is popped first) and the result, in descriptor letters.
struct Arithmetic {
  const char* operands;
  char result;
};
constexpr Arithmetic kArithmetic[] = {
    {"II", 'I'},  {"JJ", 'J'}, {"FF", 'F'}, {"DD", 'D'},  // add
    {"II", 'I'},  {"JJ", 'J'}, {"FF", 'F'}, {"DD", 'D'},  // sub
    {"II", 'I'},  {"JJ", 'J'}, {"FF", 'F'}, {"DD", 'D'},  // mul
    {"II", 'I'},  {"JJ", 'J'}, {"FF", 'F'}, {"DD", 'D'},  // div
    {"II", 'I'},  {"JJ", 'J'}, {"FF", 'F'}, {"DD", 'D'},  // rem
    {"I", 'I'},   {"J", 'J'},  {"F", 'F'},  {"D", 'D'},   // neg
    {"II", 'I'},  {"JI", 'J'}, {"II", 'I'}, {"JI", 'J'},  // shl, shr
    {"II", 'I'},  {"JI", 'J'},                            // ushr
    {"II", 'I'},  {"JJ", 'J'}, {"II", 'I'}, {"JJ", 'J'},  // and, or
    {"II", 'I'},  {"JJ", 'J'},                            // xor
    {nullptr, 0},                                         // iinc has its own rule
    {"I", 'J'},   {"I", 'F'},  {"I", 'D'},                // i2l i2f i2d
    {"J", 'I'},   {"J", 'F'},  {"J", 'D'},                // l2i l2f l2d
    {"F", 'I'},   {"F", 'J'},  {"F", 'D'},                // f2i f2l f2d
    {"D", 'I'},   {"D", 'J'},  {"D", 'F'},                // d2i d2l d2f
    {"I", 'I'},   {"I", 'I'},  {"I", 'I'},                // i2b i2c i2s
    {"JJ", 'I'},  {"FF", 'I'}, {"FF", 'I'},               // lcmp fcmpl fcmpg
    {"DD", 'I'},  {"DD", 'I'},                            // dcmpl dcmpg
};
static_assert(std::size(kArithmetic) == kDcmpg - kIadd + 1);

constexpr uint32_t typeOfLetter(char letter) {
  switch (letter) {
    case 'J':
      return kLong;
    case 'F':
      return kFloat;
    case 'D':
      return kDouble;
    default:
      return kInteger;
  }
}

// Element types of the primitive array loads and stores, iaload (46) to saload (53), as
// newarray type codes; 0 for aaload and baload, which have their own rules.
constexpr uint32_t kArrayElementCodes[] = {kTypeInt, kTypeLong, kTypeFloat, kTypeDouble,
                                           0,        0,         kTypeChar,  kTypeShort};
constexpr uint32_t kArrayElementTypes[] = {kInteger, kLong, kFloat,   kDouble,
                                           kTop,     kTop,  kInteger, kInteger};

}  // namespace

uint32_t Verifier::u1(uint32_t at) const { return at < code_.size() ? code_[at] : 0; }

uint32_t Verifier::u2(uint32_t at) const { return u1(at) << 8 | u1(at + 1); }

int32_t Verifier::s2(uint32_t at) const { return static_cast<int16_t>(u2(at)); }

int32_t Verifier::s4(uint32_t at) const { return static_cast<int32_t>(u2(at) << 16 | u2(at + 2)); }

Verifier::Step Verifier::execute(uint32_t pc) {
  const uint8_t op = code_[pc];

  if (op >= kIload0 && op <= kAload3) {
    loadFamily((op - kIload0) / 4, (op - kIload0) % 4);
    return {pc + 1, false};
  }
  if (op >= kIstore0 && op <= kAstore3) {
    storeFamily((op - kIstore0) / 4, (op - kIstore0) % 4);
    return {pc + 1, false};
  }
  if (op >= kIadd && op <= kDcmpg && op != kIinc) {
    executeArithmetic(op);
    return {pc + 1, false};
  }

  switch (op) {
    case kNop:
      break;
    case kAconstNull:
      push(kNull);
      break;
    case kIconstM1 ... kIconst5:
      push(kInteger);
      break;
    case kLconst0:
    case kLconst1:
      pushValue(kLong);
      break;
    case kFconst0 ... kFconst2:
      push(kFloat);
      break;
    case kDconst0:
    case kDconst1:
      pushValue(kDouble);
      break;
    case kBipush:
      push(kInteger);
      return {pc + 2, false};
    case kSipush:
      push(kInteger);
      return {pc + 3, false};

    case kLdc:
    case kLdcW: {
      const uint32_t index = op == kLdc ? u1(pc + 1) : u2(pc + 1);
      const uint8_t tag = tagAt(index);
      if (tag == kTagInteger) {
        push(kInteger);
      } else if (tag == kTagFloat) {
        push(kFloat);
      } else if (tag == kTagString) {
        push(stringKey_);
      } else {
        fail(kBadConstant);
      }
      return {pc + (op == kLdc ? 2u : 3u), false};
    }
    case kLdc2W: {
      const uint8_t tag = tagAt(u2(pc + 1));
      if (tag == kTagLong) {
        pushValue(kLong);
      } else if (tag == kTagDouble) {
        pushValue(kDouble);
      } else {
        fail(kBadConstant);
      }
      return {pc + 3, false};
    }

    case kIload ... kAload:
      loadFamily(op - kIload, u1(pc + 1));
      return {pc + 2, false};
    case kIstore ... kAstore:
      storeFamily(op - kIstore, u1(pc + 1));
      return {pc + 2, false};
    case kIinc:
      loadLocal(u1(pc + 1), kInteger);
      storeLocal(u1(pc + 1), kInteger);
      return {pc + 3, false};
    case kWide:
      return executeWide(pc);

    case kIaload ... kSaload:
      executeArrayLoad(op);
      break;
    case kIastore ... kSastore:
      executeArrayStore(op);
      break;
    case kPop ... kSwap:
      executeStackOp(op);
      break;

    case kIfeq ... kIfle:
      pop(kInteger);
      checkBranch(pc, int64_t{pc} + s2(pc + 1));
      return {pc + 3, false};
    case kIfIcmpeq ... kIfIcmple:
      pop(kInteger);
      pop(kInteger);
      checkBranch(pc, int64_t{pc} + s2(pc + 1));
      return {pc + 3, false};
    case kIfAcmpeq:
    case kIfAcmpne:
      pop(kAnyReference);
      pop(kAnyReference);
      checkBranch(pc, int64_t{pc} + s2(pc + 1));
      return {pc + 3, false};
    case kIfnull:
    case kIfnonnull:
      pop(kAnyReference);
      checkBranch(pc, int64_t{pc} + s2(pc + 1));
      return {pc + 3, false};
    case kGoto:
      checkBranch(pc, int64_t{pc} + s2(pc + 1));
      return {pc + 3, true};
    case kGotoW:
      checkBranch(pc, int64_t{pc} + s4(pc + 1));
      return {pc + 5, true};
    case kTableswitch:
    case kLookupswitch:
      return executeSwitch(pc, op == kTableswitch);

    case kIreturn:
      executeReturn(kInteger);
      return {pc + 1, true};
    case kLreturn:
      executeReturn(kLong);
      return {pc + 1, true};
    case kFreturn:
      executeReturn(kFloat);
      return {pc + 1, true};
    case kDreturn:
      executeReturn(kDouble);
      return {pc + 1, true};
    case kAreturn:
      executeReturn(objectKey_);
      return {pc + 1, true};
    case kReturn:
      if (returnType_ != kTop) fail(kVoidReturnWithResult);
      if (thisUninitialized_ && MethodDescriptor::at(method_).name == linker_.initName()) {
        fail(kReturnBeforeSuper);
      }
      return {pc + 1, true};
    case kAthrow:
      pop(throwableKey_);
      return {pc + 1, true};

    case kGetstatic ... kPutfield:
      executeField(op, u2(pc + 1));
      return {pc + 3, false};
    case kInvokevirtual ... kInvokeinterface:
      executeInvoke(op, pc, u2(pc + 1));
      return {pc + (op == kInvokeinterface ? 5u : 3u), false};

    case kNew: {
      const uint32_t key = checkClassEntry(u2(pc + 1));
      if (isArrayType(key)) fail(kNotAClass);
      push(uninitializedAt(pc));
      newSites_[pc / 32] |= 1u << (pc % 32);
      return {pc + 3, false};
    }
    case kNewarray: {
      const uint32_t type = u1(pc + 1);
      if (type < kFirstNewarrayType || type > kLastNewarrayType) fail(kIllegalOpcode);
      pop(kInteger);
      push(primitiveArray(type));
      return {pc + 2, false};
    }
    case kAnewarray: {
      const uint32_t key = checkClassEntry(u2(pc + 1));
      pop(kInteger);
      const uint32_t array = arrayOf(key);
      if (array == 0) fail(kNotAClass);  // no array class can have that many dimensions
      push(array);
      return {pc + 3, false};
    }
    case kMultianewarray: {
      const uint32_t key = checkClassEntry(u2(pc + 1));
      const uint32_t dimensions = u1(pc + 3);
      if (dimensions == 0 || dimensions > dimensionsOf(key)) fail(kBadDimensions);
      for (uint32_t i = 0; i < dimensions; i++) pop(kInteger);
      push(key);
      return {pc + 4, false};
    }
    case kArraylength: {
      const uint32_t array = pop(objectKey_);
      if (array != kNull && !isArrayType(array)) fail(kNotAnArray);
      push(kInteger);
      break;
    }
    case kCheckcast: {
      const uint32_t key = checkClassEntry(u2(pc + 1));
      pop(objectKey_);
      push(key == 0 ? kNull : key);
      return {pc + 3, false};
    }
    case kInstanceof:
      checkClassEntry(u2(pc + 1));
      pop(objectKey_);
      push(kInteger);
      return {pc + 3, false};
    case kMonitorenter:
    case kMonitorexit:
      pop(objectKey_);
      break;

    default:  // jsr, ret, 186, jsr_w and the opcodes above it
      fail(kIllegalOpcode);
  }
  return {pc + 1, false};
}

// The load and store families by kind (i, l, f, d, a in opcode order) and local.
void Verifier::loadFamily(uint32_t kind, uint32_t index) {
  const uint32_t actual = loadLocal(index, kKindTypes[kind]);
  if (kind == kKindLong) loadLocal(index + 1, kLongHigh);
  if (kind == kKindDouble) loadLocal(index + 1, kDoubleHigh);
  pushValue(kind == kKindReference ? actual : kKindTypes[kind]);
}

void Verifier::storeFamily(uint32_t kind, uint32_t index) {
  if (kind == kKindReference) {
    storeLocal(index, pop(kAnyReference));
    return;
  }
  const uint32_t type = kKindTypes[kind];
  popValue(type);
  // The high word first: storing over the second half of a wider value clears its first
  // half before this value's first half is written there.
  if (type == kLong) storeLocal(index + 1, kLongHigh);
  if (type == kDouble) storeLocal(index + 1, kDoubleHigh);
  storeLocal(index, type);
}

Verifier::Step Verifier::executeWide(uint32_t pc) {
  const uint32_t op = u1(pc + 1);
  const uint32_t index = u2(pc + 2);
  if (op == kIinc) {
    loadLocal(index, kInteger);
    storeLocal(index, kInteger);
    return {pc + 6, false};
  }
  if (op >= kIload && op <= kAload) {
    loadFamily(op - kIload, index);
  } else if (op >= kIstore && op <= kAstore) {
    storeFamily(op - kIstore, index);
  } else {
    fail(kIllegalOpcode);
  }
  return {pc + 4, false};
}

Verifier::Step Verifier::executeSwitch(uint32_t pc, bool table) {
  pop(kInteger);
  const uint32_t length = static_cast<uint32_t>(code_.size());
  const uint32_t operands = (pc + 4) & ~3u;  // the first multiple of 4 after the opcode
  const int64_t defaultTarget = int64_t{pc} + s4(operands);
  if (table) {
    const int64_t low = s4(operands + 4);
    const int64_t high = s4(operands + 8);
    if (low > high || high - low > 0xFFFF) fail(kIllegalOpcode);
    const int64_t end = int64_t{operands} + 12 + 4 * (high - low + 1);
    if (end >= length) fail(kIllegalOpcode);
    checkBranch(pc, defaultTarget);
    for (uint32_t at = operands + 12; at < end; at += 4) checkBranch(pc, int64_t{pc} + s4(at));
    return {static_cast<uint32_t>(end), true};
  }
  const int64_t pairs = s4(operands + 4);
  if (pairs < 0 || pairs > 0xFFFF) fail(kIllegalOpcode);
  const int64_t end = int64_t{operands} + 8 + 8 * pairs;
  if (end >= length) fail(kIllegalOpcode);
  for (uint32_t at = operands + 16; at < end; at += 8) {
    if (s4(at) <= s4(at - 8)) fail(kLookupKeysOrder);
  }
  checkBranch(pc, defaultTarget);
  for (uint32_t at = operands + 8; at < end; at += 8) checkBranch(pc, int64_t{pc} + s4(at + 4));
  return {static_cast<uint32_t>(end), true};
}

void Verifier::executeArrayLoad(uint8_t op) {
  pop(kInteger);
  if (op == kBaload) {
    const uint32_t array = pop(objectKey_);
    if (array != kNull && array != primitiveArray(kTypeByte) &&
        array != primitiveArray(kTypeBoolean)) {
      fail(kBadByteArray);
    }
    push(kInteger);
  } else if (op == kAaload) {
    const uint32_t array = pop(objectKey_);
    if (!isAssignable(array, objectArrayKey_)) fail(kBadReferenceArray);
    push(array == kNull ? kNull : elementTypeOf(array));
  } else {
    pop(primitiveArray(kArrayElementCodes[op - kIaload]));
    pushValue(kArrayElementTypes[op - kIaload]);
  }
}

void Verifier::executeArrayStore(uint8_t op) {
  if (op == kBastore) {
    pop(kInteger);
    pop(kInteger);
    const uint32_t array = pop(objectKey_);
    if (array != kNull && array != primitiveArray(kTypeByte) &&
        array != primitiveArray(kTypeBoolean)) {
      fail(kBadByteArrayStore);
    }
  } else if (op == kAastore) {
    const uint32_t value = pop(objectKey_);
    pop(kInteger);
    const uint32_t array = pop(objectArrayKey_);
    // An array that no array of this type can ever hold is refused here; everything else
    // is left to the store check at run time. The array's type is what the pass inferred,
    // often more precise than the declared one that Java's array covariance lets the code
    // store through, so a value of an unrelated class (or of a supertype of the element
    // type) may still be stored, or throw ArrayStoreException as the language requires. A
    // null array has no element type: its store throws.
    if (array != kNull && isArrayType(value)) {
      const uint32_t element = elementTypeOf(array);
      if (!isAssignable(value, element) && !isAssignable(element, value)) {
        fail(kBadArrayElement);
      }
    }
  } else {
    const uint32_t i = op - kIastore;
    popValue(kArrayElementTypes[i]);
    pop(kInteger);
    pop(primitiveArray(kArrayElementCodes[i]));
  }
}

void Verifier::executeStackOp(uint8_t op) {
  switch (op) {
    case kPop:
      popCategory1();
      break;
    case kPop2:
      popWord();
      popLowHalf();
      break;
    case kDup: {
      const uint32_t a = popCategory1();
      push(a);
      push(a);
      break;
    }
    case kDupX1: {
      const uint32_t a = popCategory1();
      const uint32_t b = popCategory1();
      push(a);
      push(b);
      push(a);
      break;
    }
    case kDupX2: {
      const uint32_t a = popCategory1();
      const uint32_t b = popWord();
      const uint32_t c = popLowHalf();
      push(a);
      push(c);
      push(b);
      push(a);
      break;
    }
    case kDup2: {
      const uint32_t a = popWord();
      const uint32_t b = popLowHalf();
      push(b);
      push(a);
      push(b);
      push(a);
      break;
    }
    case kDup2X1: {
      const uint32_t a = popWord();
      const uint32_t b = popLowHalf();
      const uint32_t c = popCategory1();
      push(b);
      push(a);
      push(c);
      push(b);
      push(a);
      break;
    }
    case kDup2X2: {
      const uint32_t a = popWord();
      const uint32_t b = popLowHalf();
      const uint32_t c = popWord();
      const uint32_t d = popLowHalf();
      push(b);
      push(a);
      push(d);
      push(c);
      push(b);
      push(a);
      break;
    }
    default: {  // swap
      const uint32_t a = popCategory1();
      const uint32_t b = popCategory1();
      push(a);
      push(b);
      break;
    }
  }
}

void Verifier::executeArithmetic(uint8_t op) {
  const Arithmetic& rule = kArithmetic[op - kIadd];
  for (const char* p = rule.operands + std::char_traits<char>::length(rule.operands);
       p != rule.operands;) {
    popValue(typeOfLetter(*--p));
  }
  pushValue(typeOfLetter(rule.result));
}

void Verifier::executeReturn(uint32_t type) {
  if (type == kLong) pop(kLongHigh);
  if (type == kDouble) pop(kDoubleHigh);
  const uint32_t value = pop(type);
  if (returnType_ == kTop) fail(kValueReturnInVoid);
  if (!isAssignable(value, returnType_)) fail(kBadReturnValue);
}

void Verifier::executeField(uint8_t op, uint32_t index) {
  checkTag(index, kTagFieldref, kNotAField);
  const uint32_t classIndex = data_->values[index] >> 16;
  const uint32_t type = data_->natFieldType(data_->values[index] & 0xFFFF);
  const uint32_t fieldClass = data_->classKeyAt(classIndex);
  switch (op) {
    case kGetstatic:
      pushType(type);
      break;
    case kPutstatic:
      popType(type);
      break;
    case kGetfield:
      pop(isProtectedFieldElsewhere(index) ? classKey_ : fieldClass);
      pushType(type);
      break;
    default: {  // putfield
      popType(type);
      const uint32_t receiver = popCategory1();
      if (receiver == kUninitializedThis) {
        // Before its super call a constructor may set only fields of its own class.
        const Resolution owner = linker_.resolveClass(*data_, classIndex, true);
        if (!owner.ok()) failWith(*owner.error);
        if (owner.address == 0) fail(kPutfieldOnThisInherited);
        const Resolution field = linker_.resolveField(*data_, index, kFieldAccessInstance);
        if (!field.ok() && field.error->errorClass == kOutOfMemoryErrorClass) {
          failWith(*field.error);
        }
        if (!field.ok() || FieldDescriptor::at(field.address).declaringClass != class_) {
          fail(kPutfieldOnThisInherited);
        }
      } else {
        push(receiver);
        pop(isProtectedFieldElsewhere(index) ? classKey_ : fieldClass);
      }
      break;
    }
  }
}

void Verifier::executeInvoke(uint8_t op, uint32_t pc, uint32_t index) {
  checkTag2(index, kTagMethodref, kTagInterfaceMethodref, kNotAMethod);
  const uint32_t nat = data_->values[index] & 0xFFFF;
  const uint16_t name = data_->natName(nat);
  const uint32_t target = data_->classKeyAt(data_->values[index] >> 16);
  MethodDescriptor::at(method_).flags |= kMethodHasInvoke;
  beginCall(data_->natSignature(nat));
  popArguments();

  const bool isInit = name == linker_.initName();
  if (isInit && op != kInvokespecial) fail(kInitNotInvokespecial);
  if (op != kInvokestatic) {
    if (isInit) {
      initializeReceiver(pc, target);
    } else if (op == kInvokeinterface) {
      pop(target);  // interfaces take any reference
    } else {
      if (op == kInvokespecial && !isCurrentOrSuperclass(target, false)) {
        fail(kInvokespecialOutsideHierarchy);
      }
      uint32_t kind = kInvokeVirtual;
      if (op == kInvokespecial) {
        kind =
            (classRecordAt(class_).flags & kAccSuper) ? kInvokeSpecialSuper : kInvokeSpecialPlain;
      }
      pop(isProtectedMethodElsewhere(index, kind) ? classKey_ : target);
    }
  }
  pushCallResult();

  if (op == kInvokeinterface) {
    uint32_t words = 0;
    for (uint32_t p : callParameters_) words += (p == kTypeLong || p == kTypeDouble) ? 2 : 1;
    if (u1(pc + 3) != words + 1) fail(kInterfaceCount);
    if (u1(pc + 4) != 0) fail(kInterfaceZeroByte);
  }
}

// The receiver of a constructor call: an object made by `new` for the target class, or this
// in a constructor calling its own class's or its superclass's constructor.
void Verifier::initializeReceiver(uint32_t pc, uint32_t target) {
  const uint32_t receiver = popCategory1();
  if (isUninitialized(receiver)) {
    const uint32_t site = newOffsetOf(receiver);
    if (site + 3 > code_.size() || code_[site] != kNew) fail(kUninitializedNotFromNew);
    if (checkClassEntry(u2(site + 1)) != target) fail(kWrongConstructor);
    replaceType(receiver, target);
    return;
  }
  if (receiver != kUninitializedThis) fail(kInitOnInitialized);
  if (!isCurrentOrSuperclass(target, true) || !thisUninitialized_) fail(kWrongConstructor);
  // A handler could not tell whether this was initialised when the call threw.
  for (uint32_t i = 0, n = handlers_ ? handlers_->entryCount() : 0; i < n; i++) {
    if (pc >= handlers_->startPc(i) && pc < handlers_->endPc(i)) fail(kWrongConstructor);
  }
  thisUninitialized_ = false;
  replaceType(kUninitializedThis, classKey_);
}

}  // namespace compiler
