/*
 * Verifies the bytecode of a class's methods in one forward pass per method. verifyClass loads the
 * class-wide keys and walks the method list; for each method with bytecode, setupMethod sizes the
 * shared work arrays, initialState seeds the locals from the signature, and verifyMethod steps
 * through the instructions with execute, using matchFrame wherever a StackMap frame applies. Every
 * rule that refuses throws a Refusal (or std::bad_alloc), which verifyClass turns into the
 * returned error before clearing the per-class members. The members therefore hold the state of
 * one class and one method at a time and must not be read outside a verifyClass call.
 */
#include "compiler/loader/verifier.h"

#include <algorithm>
#include <new>

#include "compiler/loader/loaded_class.h"
#include "compiler/loader/member_lookup.h"
#include "compiler/loader/method_descriptor.h"
#include "compiler/loader/verifier_rules.h"
#include "kernel/class_registry.h"
#include "kernel/signature_coder.h"
#include "romimage/layout/class_key.h"

namespace compiler {

using namespace verifier;

namespace {

// Looked up anew for each class in verifyClass; their keys are kept in objectKey_, stringKey_ and
// throwableKey_.
constexpr std::string_view kObjectName = "java/lang/Object";
constexpr std::string_view kStringName = "java/lang/String";
constexpr std::string_view kThrowableName = "java/lang/Throwable";

// How a frame is applied: checked against the state, loaded as the state, and whether the
// instruction must have one.
constexpr uint32_t kCheck = 1;
// The flags combine. verifyMethod uses kCheck|kLoad on fall-through (the current state must fit,
// then becomes the frame), kLoad|kRequired after an unconditional transfer (there is no incoming
// state to check), and branches and handlers use kCheck|kRequired, which leaves the current state
// untouched.
constexpr uint32_t kLoad = 2;
constexpr uint32_t kRequired = 4;

// The most argument words a method may take, `this` included.
constexpr uint32_t kMaxArgumentWords = 255;
// More codes than any signature has: a bound on reading one.
constexpr uint32_t kMaxSignatureCodes = 512;
// Interfaces extend each other at most this deep in any class file we accept.
constexpr uint32_t kMaxInterfaceDepth = 256;

// Unwinds the pass of one class from the rule that refuses it to verifyClass, which answers
// the error. It never leaves the verifier.
struct Refusal {
  // The answer verifyClass returns: a verify error built from a reason, or a link error passed
  // through unchanged.
  LinkError error;
};

// Lets isProtectedMethodElsewhere tell running out of memory, which must fail the class, from a
// lookup error, which it ignores.
bool isOutOfMemory(const LinkError& error) { return error.errorClass == kOutOfMemoryErrorClass; }

}  // namespace

// Only the linker is kept; the work arrays start empty and are grown by setupMethod.
Verifier::Verifier(ClassLinker& linker) noexcept : linker_(linker) {}

// Never returns: the throw unwinds out of any depth of rule code to the catch in verifyClass.
void Verifier::fail(int reason) { throw Refusal{linker_.errors().verifyError(reason)}; }

void Verifier::failWith(const LinkError& error) { throw Refusal{error}; }

// --- Classes and methods ---

std::optional<LinkError> Verifier::verifyClass(uint32_t classRecord) noexcept {
  // Nothing to verify: such a class is answered with no error and no member is touched.
  if (!isDefinedAtRunTime(classRecord) || (classRecordAt(classRecord).flags & kClassArray) ||
      LoadedClass::at(classRecord).data() == nullptr) {
    return std::nullopt;
  }
  ClassRegistry& registry = linker_.registry();
  // Kept in members so that every rule can read the class without it being passed along.
  class_ = classRecord;
  classKey_ = classRecordAt(classRecord).classKey;
  data_ = LoadedClass::at(classRecord).data();
  std::optional<LinkError> error;
  try {
    objectKey_ = registry.keyOfName(kObjectName, true);
    stringKey_ = registry.keyOfName(kStringName, true);
    throwableKey_ = registry.keyOfName(kThrowableName, true);
    objectArrayKey_ = registry.arrayKeyOf(objectKey_);
    // No key only when the name tables are full.
    if (objectKey_ == 0 || stringKey_ == 0 || throwableKey_ == 0 || objectArrayKey_ == 0) {
      // Handled by the same catch as a real allocation failure, so a full name table becomes an
      // OutOfMemoryError.
      throw std::bad_alloc();
    }
    // Names the class in any error built during the pass; cleared again below on every exit.
    linker_.errors().setContext(registry.nameOfKey(classKey_), "");
    verifyClassMethods();
  } catch (const Refusal& refusal) {
    error = refusal.error;
  } catch (const std::bad_alloc&) {
    error = LinkError{std::string(kOutOfMemoryErrorClass), ""};
  }
  // Reached on success and on refusal alike, so no later call sees the pointers and span of this
  // class.
  linker_.errors().setContext("", "");
  class_ = 0;
  data_ = nullptr;
  method_ = 0;
  code_ = {};
  return error;
}

void Verifier::verifyClassMethods() {
  // The method list is linked through next and ends at record 0.
  for (uint32_t m = LoadedClass::at(class_).methodList; m != 0; m = MethodDescriptor::at(m).next) {
    MethodDescriptor& method = MethodDescriptor::at(m);
    // A method without bytecode gets neither checks nor flags.
    if (method.bytecode == 0 || method.bytecodeBytes().empty()) continue;
    setupMethod(m);
    verifyMethod();
    // Must follow verifyMethod: it reads newSites_, which setupMethod zeroes and the pass fills.
    checkUninitializedOffsets();
    // Only reached when the method passed, since every failure throws out of the loop.
    if (!method.isStatic()) method.flags |= kMethodLocalZeroIsThis;
  }
}

void Verifier::setupMethod(uint32_t method) {
  const MethodDescriptor& m = MethodDescriptor::at(method);
  method_ = method;
  code_ = m.bytecodeBytes();
  handlers_ = m.handlers();
  // An empty table counts as none, so the loops below can test for null alone.
  if (handlers_ != nullptr && handlers_->entryCount() == 0) handlers_ = nullptr;
  frames_ = m.stackMap();
  maxStack_ = m.maxStack;
  maxLocals_ = m.maxLocals();
  // At least one stack word, so that a handler's catch type always has room to be checked.
  if (stack_.size() < std::max(maxStack_, 1u)) stack_.resize(std::max(maxStack_, 1u));
  if (locals_.size() < maxLocals_) locals_.resize(maxLocals_);
  // One bit per code byte rounded up to whole words: 100 bytes of code need (100 + 31) / 32 = 4
  // words. assign also clears bits left from the previous method.
  newSites_.assign((code_.size() + 31) / 32, 0);
}

void Verifier::initialState() {
  const MethodDescriptor& m = MethodDescriptor::at(method_);
  thisUninitialized_ = false;
  // Only the first maxLocals_ slots belong to this method; slots beyond may hold types from an
  // earlier, larger one.
  std::fill(locals_.begin(), locals_.begin() + maxLocals_, kTop);
  depth_ = 0;

  uint32_t words = 0;
  // words counts every argument word even past maxLocals_, so the check below sees what the
  // signature really needs.
  auto store = [&](uint32_t type) {
    if (words < maxLocals_) locals_[words] = type;
    words++;
  };
  if (!m.isStatic()) {
    // In a constructor `this` starts uninitialized until the superclass or own constructor is
    // called on it.
    if (m.name == linker_.initName()) {
      thisUninitialized_ = true;
      store(kUninitializedThis);
    } else {
      store(classKey_);
    }
  }
  // Fills callParameters_ and callResult_ from the method's own signature.
  beginCall(m.signature);
  for (uint32_t parameter : callParameters_) {
    const uint32_t type = typeOfKey(parameter);
    store(type);
    // Two-word values take two locals: a static method taking a long and an int gets Long,
    // LongHigh, Integer in locals 0 to 2, so words is 3.
    if (type == kLong) store(kLongHigh);
    if (type == kDouble) store(kDoubleHigh);
  }
  // callResult_ 0 means void, which returns record as kTop.
  returnType_ = callResult_ == 0 ? kTop : typeOfKey(callResult_);
  if (words > kMaxArgumentWords || words > maxLocals_) {
    // Reported as a class-format error, not a verify error.
    failWith(linker_.errors().classFormatError());
  }
}

void Verifier::verifyMethod() {
  const uint32_t length = static_cast<uint32_t>(code_.size());

  // Catch types first: each names a class that is a Throwable.
  for (uint32_t i = 0, n = handlers_ ? handlers_->entryCount() : 0; i < n; i++) {
    const uint32_t catchType = handlers_->catchType(i);
    // Catch type 0 catches everything and names no class.
    if (catchType == 0) continue;
    if (!data_->isIndex(catchType) ||
        (data_->tags[catchType] != kTagClass && data_->tags[catchType] != kTagResolvedClass)) {
      fail(kNotAClass);
    }
    // An unknown or unrelated class fails here too, since isAssignable answers false for it.
    if (!isAssignable(data_->classKeyAt(catchType), throwableKey_)) fail(kCatchNotThrowable);
  }

  // Only after the catch types passed, so the handler checks in the loop can rely on them.
  initialState();
  const uint32_t frameCount = frames_ != nullptr ? frames_->frameCount() : 0;
  uint32_t nextFrame = 0;
  uint32_t pc = 0;
  bool previousEndsFlow = false;
  while (pc < length) {
    // Frames must come in ascending offsets at instruction starts. With frames at 0 and 5 and a
    // three-byte instruction at 3, pc goes from 3 to 6 while the next frame still says 5, which is
    // refused here.
    if (nextFrame < frameCount) {
      const uint32_t offset = frames_->offset(nextFrame);
      if (offset == pc) {
        nextFrame++;
      } else if (offset < pc) {
        fail(kBadFrameOffsets);  // out of order, twice, or inside an instruction
      }
    }
    if (previousEndsFlow) {
      // After a goto, return or throw the next instruction is reachable only by a jump, so it
      // needs a frame, and that frame becomes the state.
      matchFrame(pc, kLoad | kRequired, kBadInstructionFrame);
    } else {
      matchFrame(pc, kCheck | kLoad, kBadInstructionFrame);
    }
    // Checked with the state before the instruction, which is what a handler would see if this
    // instruction threw.
    checkHandlerFrames(pc);

    const Step step = execute(pc);
    // Only an instruction longer than one byte can contain a handler boundary: one at 10 with
    // nextPc 13 fails when a range starts or ends at 11 or 12.
    if (step.nextPc > pc + 1 && handlers_ != nullptr) {
      for (uint32_t i = 0; i < handlers_->entryCount(); i++) {
        const uint32_t start = handlers_->startPc(i);
        const uint32_t end = handlers_->endPc(i);
        if ((start > pc && start < step.nextPc) || (end > pc && end < step.nextPc)) {
          fail(kHandlerInsideInstruction);
        }
      }
    }
    previousEndsFlow = step.endsFlow;
    pc = step.nextPc;
  }
  // A frame left over lies past the last instruction or inside one.
  if (nextFrame < frameCount) fail(kBadFrameOffsets);
  if (pc > length) fail(kRunsPastEnd);
  // The last instruction must not let control run past the code.
  if (!previousEndsFlow) fail(kFallsOffEnd);
}

// The state at an instruction inside a handler's range must fit the handler's frame, with
// the stack holding only the caught exception.
void Verifier::checkHandlerFrames(uint32_t pc) {
  if (handlers_ == nullptr) return;
  for (uint32_t i = 0; i < handlers_->entryCount(); i++) {
    if (pc < handlers_->startPc(i) || pc >= handlers_->endPc(i)) continue;
    const uint32_t catchType = handlers_->catchType(i);
    // The stack is replaced for the check alone and restored afterwards, so the state carried to
    // the next instruction is unchanged.
    const uint32_t savedDepth = depth_;
    const uint32_t savedBottom = stack_[0];
    depth_ = 1;
    // A catch-all handler receives a Throwable.
    stack_[0] = catchType == 0 ? throwableKey_ : data_->classKeyAt(catchType);
    matchFrame(handlers_->handlerPc(i), kCheck | kRequired, kBadBranchFrame);
    stack_[0] = savedBottom;
    depth_ = savedDepth;
  }
}

// Every Uninitialized(offset) item in any frame must name an offset where a `new` was executed
// during the pass.
void Verifier::checkUninitializedOffsets() {
  if (frames_ == nullptr) return;
  const uint32_t length = static_cast<uint32_t>(code_.size());
  for (uint32_t f = 0; f < frames_->frameCount(); f++) {
    for (auto list : {frames_->locals(f), frames_->stack(f)}) {
      for (uint16_t item : list) {
        if (item < kItemUninitialized) continue;
        // An item kItemUninitialized + 40 names offset 40, whose bit is bit 8 of word 1.
        const uint32_t offset = item - kItemUninitialized;
        if (offset >= length || (newSites_[offset / 32] & (1u << (offset % 32))) == 0) {
          fail(kUninitializedNotNew);
        }
      }
    }
  }
}

// --- StackMap frames ---

int32_t Verifier::findFrame(uint32_t offset) const {
  // A binary search that assumes ascending offsets; -1 when no frame is at the offset. Unsorted
  // tables are refused by verifyMethod in any case.
  if (frames_ == nullptr) return -1;
  int32_t low = 0;
  int32_t high = static_cast<int32_t>(frames_->frameCount()) - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const uint32_t at = frames_->offset(static_cast<uint32_t>(middle));
    if (at == offset) return middle;
    if (at < offset) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}

uint32_t Verifier::itemType(uint16_t item) const {
  // The ranges are tested from the top: uninitialized items lie above object items, which lie
  // above the plain constants.
  if (item >= kItemUninitialized) return uninitializedAt(item - kItemUninitialized);
  if (item >= kItemObject) {
    const uint32_t key = data_->classKeyAt(item - kItemObject);
    // A class entry that yields no key is taken as Null.
    return key == 0 ? kNull : key;
  }
  if (item == kItemUninitializedThis) return kUninitializedThis;
  return item;  // Top, Integer, Float, Null stand for themselves
}

void Verifier::applyFrameList(std::span<const uint16_t> items, std::vector<uint32_t>& words,
                              uint32_t limit, int reason) {
  words.clear();
  for (uint16_t item : items) {
    // Long and Double are one item in a frame but two words in the state.
    if (item == kItemLong) {
      words.push_back(kLong);
      words.push_back(kLongHigh);
    } else if (item == kItemDouble) {
      words.push_back(kDouble);
      words.push_back(kDoubleHigh);
    } else {
      // Recorded for matchFrame, which needs to know whether the frame still carries an
      // uninitialized `this`.
      if (item == kItemUninitializedThis) frameMentionsThis_ = true;
      words.push_back(itemType(item));
    }
  }
  // The reader keeps frames within max_locals and max_stack; a frame that is not would not
  // fit the state.
  if (words.size() > limit) fail(reason);
}

void Verifier::matchFrame(uint32_t offset, uint32_t mode, int reason) {
  const int32_t frame = findFrame(offset);
  if (frame < 0) {
    if (mode & kRequired) fail(reason);
    return;
  }
  const auto f = static_cast<uint32_t>(frame);
  frameMentionsThis_ = false;
  applyFrameList(frames_->locals(f), frameLocals_, maxLocals_, reason);
  applyFrameList(frames_->stack(f), frameStack_, maxStack_, reason);

  if (mode & kCheck) {
    // Locals past the frame's list are Top in the frame and so need no check.
    for (uint32_t i = 0; i < frameLocals_.size(); i++) {
      if (!isAssignable(locals_[i], frameLocals_[i])) fail(reason);
    }
    // The stack depth must match exactly, not just fit.
    if (depth_ != frameStack_.size()) fail(reason);
    for (uint32_t i = 0; i < depth_; i++) {
      if (!isAssignable(stack_[i], frameStack_[i])) fail(reason);
    }
    // While `this` is uninitialized in the state, a frame that drops it would hide the missing
    // constructor call.
    if (thisUninitialized_ && !frameMentionsThis_) fail(reason);
  }
  if (mode & kLoad) {
    std::copy(frameLocals_.begin(), frameLocals_.end(), locals_.begin());
    // Locals the frame does not list become Top.
    std::fill(locals_.begin() + frameLocals_.size(), locals_.begin() + maxLocals_, kTop);
    std::copy(frameStack_.begin(), frameStack_.end(), stack_.begin());
    depth_ = static_cast<uint32_t>(frameStack_.size());
    thisUninitialized_ = frameMentionsThis_;
  }
}

// --- Operand stack and locals ---

void Verifier::push(uint32_t type) {
  // stack_ holds at least maxStack_ slots, so this bound also keeps the write inside the vector.
  if (depth_ >= maxStack_) fail(kStackOverflow);
  stack_[depth_++] = type;
}

uint32_t Verifier::pop(uint32_t expected) {
  if (depth_ == 0) fail(kStackUnderflow);
  const uint32_t actual = stack_[depth_ - 1];
  if (!isAssignable(actual, expected)) fail(kBadOperand);
  depth_--;
  return actual;
}

uint32_t Verifier::popCategory1() {
  if (depth_ == 0) fail(kStackUnderflow);
  const uint32_t actual = stack_[depth_ - 1];
  // Refuses Top, the two-word types and their high halves and any other type below kFirstClassType
  // apart from the four listed.
  if (actual != kInteger && actual != kFloat && actual != kNull && actual != kUninitializedThis &&
      actual < kFirstClassType) {
    fail(kSplitOrTopWord);
  }
  depth_--;
  return actual;
}

uint32_t Verifier::popWord() {
  if (depth_ < 2) fail(kStackUnderflow);
  return stack_[--depth_];
}

uint32_t Verifier::popLowHalf() {
  if (depth_ == 0) fail(kStackUnderflow);
  const uint32_t actual = stack_[depth_ - 1];
  // A high half on top would split a two-word value.
  if (actual == kLongHigh || actual == kDoubleHigh) fail(kSplitOrTopWord);
  depth_--;
  return actual;
}

void Verifier::pushValue(uint32_t type) {
  push(type);
  if (type == kLong) push(kLongHigh);
  if (type == kDouble) push(kDoubleHigh);
}

void Verifier::popValue(uint32_t type) {
  // The high word lies on top, so it is popped before the value's own word.
  if (type == kLong) pop(kLongHigh);
  if (type == kDouble) pop(kDoubleHigh);
  pop(type);
}

uint32_t Verifier::loadLocal(uint32_t index, uint32_t expected) {
  if (index >= maxLocals_) fail(kLocalIndex);
  const uint32_t actual = locals_[index];
  if (!isAssignable(actual, expected)) fail(kBadLocal);
  return actual;
}

void Verifier::storeLocal(uint32_t index, uint32_t type) {
  if (index >= maxLocals_) fail(kLocalIndex);
  const uint32_t old = locals_[index];
  // Overwriting half of a two-word value voids the other half: with a Long in locals 3 and 4, a
  // store to 4 sets local 3 to Top.
  if (old == kLong || old == kDouble) {
    if (index + 1 >= maxLocals_) fail(kLocalIndex);
    locals_[index + 1] = kTop;
  } else if (old == kLongHigh || old == kDoubleHigh) {
    if (index == 0) fail(kInvalidatesBelowZero);
    locals_[index - 1] = kTop;
  }
  locals_[index] = type;
}

void Verifier::replaceType(uint32_t from, uint32_t to) {
  // Only the live parts of the arrays are rewritten.
  std::replace(locals_.begin(), locals_.begin() + maxLocals_, from, to);
  std::replace(stack_.begin(), stack_.begin() + depth_, from, to);
}

void Verifier::checkBranch(uint32_t pc, int64_t target) {
  // The target is computed from signed offsets and may fall outside 0..0xFFFF.
  if (target < 0 || target > 0xFFFF) fail(kBadBranchFrame);
  matchFrame(static_cast<uint32_t>(target), kCheck | kRequired, kBadBranchFrame);
  // A branch to its own pc counts as forward here.
  if (target >= pc) return;
  // No uninitialised object may go round a loop: a second pass through its `new` would
  // make another one of the same type.
  for (uint32_t i = 0; i < maxLocals_; i++) {
    if (isUninitialized(locals_[i])) fail(kUninitializedOnBackEdge);
  }
  for (uint32_t i = 0; i < depth_; i++) {
    if (isUninitialized(stack_[i])) fail(kUninitializedOnBackEdge);
  }
}

// --- Types ---

uint32_t Verifier::typeOfKey(uint32_t type) {
  switch (type) {
    case 0:
      return kNull;
    case kTypeBoolean:
    case kTypeChar:
    case kTypeByte:
    case kTypeShort:
    case kTypeInt:
      return kInteger;
    case kTypeFloat:
      return kFloat;
    case kTypeDouble:
      return kDouble;
    case kTypeLong:
      return kLong;
    default:
      break;
  }
  // Any other code below the class keys is no value type.
  if (type < kFirstClassType) return kTop;  // no descriptor type
  // A failed class is typed as Null, so values of it fit any reference.
  return isFailedClass(type) ? kNull : type;
}

bool Verifier::isFailedClass(uint32_t key) {
  ClassRegistry& registry = linker_.registry();
  uint32_t base = key;
  const DecodedKey decoded = registry.decodeKey(key);
  // An array fails with its element class, so its key is reduced to the element's.
  if (decoded.known && decoded.dimensions > 0) {
    // An array fails with its element class.
    base = registry.makeKey(decoded.packageId, decoded.classNameId, 0);
    if (zarn::romimage::isPrimitiveTypeCode(base)) return false;
  }
  // A key with no record has not failed.
  const uint32_t record = base == 0 ? 0 : registry.findClass(base);
  return record != 0 && isDefinedAtRunTime(record) && LoadedClass::at(record).hasFailed();
}

bool Verifier::isAssignable(uint32_t actual, uint32_t expected) {
  if (actual == expected) return true;
  if (expected == kTop) return true;
  if (expected == kAnyReference) {
    // Any reference fits, including an uninitialized `this`, but not the uninitialized result of a
    // `new`.
    return actual == kNull || actual == kUninitializedThis || actual >= kFirstClassType;
  }
  // From here both sides must be references; for example Integer never fits Float, while Null fits
  // any class key.
  if (expected < kFirstClassType || isUninitialized(expected)) return false;
  if (actual == kNull) return true;
  if (actual < kFirstClassType || isUninitialized(actual)) return false;
  // Object takes every reference, arrays included.
  if (expected == objectKey_) return true;
  return isClassAssignable(expected, actual);
}

// Two different class keys: Class.isAssignableFrom over the session's records, except that an
// expected interface takes any class (interfaces are not checked statically). Array types are
// compared by their dimensions and element classes, so that arrays need no records.
bool Verifier::isClassAssignable(uint32_t expected, uint32_t actual) {
  ClassRegistry& registry = linker_.registry();
  const DecodedKey e = registry.decodeKey(expected);
  const DecodedKey a = registry.decodeKey(actual);
  if (!e.known) return false;
  if (e.dimensions == 0) {
    const uint32_t expectedClass = registry.findClass(expected);
    if (expectedClass == 0) return false;
    // An interface takes any reference, arrays included, since this test comes before the array
    // test.
    if (classRecordAt(expectedClass).flags & kAccInterface) return true;
    if (!a.known || a.dimensions > 0) return false;  // arrays are only Objects
    const uint32_t actualClass = registry.findClass(actual);
    return actualClass != 0 && isAssignableFrom(expectedClass, actualClass);
  }
  // An array of fewer dimensions than expected cannot fit.
  if (!a.known || a.dimensions < e.dimensions) return false;
  const uint32_t expectedElement = registry.makeKey(e.packageId, e.classNameId, 0);
  // Arrays of a primitive type fit only themselves, which are equal keys.
  if (expectedElement == 0 || zarn::romimage::isPrimitiveTypeCode(expectedElement)) return false;
  // Deeper arrays fit Object[]..[] of fewer dimensions only.
  if (a.dimensions > e.dimensions) return expectedElement == objectKey_;
  const uint32_t actualElement = registry.makeKey(a.packageId, a.classNameId, 0);
  if (actualElement == 0 || zarn::romimage::isPrimitiveTypeCode(actualElement)) return false;
  if (actualElement == expectedElement || expectedElement == objectKey_) return true;
  const uint32_t expectedClass = registry.findClass(expectedElement);
  const uint32_t actualClass = registry.findClass(actualElement);
  return expectedClass != 0 && actualClass != 0 && isAssignableFrom(expectedClass, actualClass);
}

// java/lang/Class.isAssignableFrom over class records (no arrays): the source's superclass
// chain, and for an interface every interface the chain implements.
bool Verifier::isAssignableFrom(uint32_t target, uint32_t source, uint32_t depth) {
  if (target == source) return true;
  // The depth bound stops the recursion on interface chains that are too deep or cyclic; such a
  // chain answers false.
  if (depth > kMaxInterfaceDepth) return false;
  const bool interface = (classRecordAt(target).flags & kAccInterface) != 0;
  for (uint32_t c = source; c != 0; c = superclassOf(c)) {
    if (c == target) return true;
    // For a class target only the superclass chain counts.
    if (!interface) continue;
    for (uint32_t i = 0, n = interfaceCountOf(c); i < n; i++) {
      if (isAssignableFrom(target, interfaceOf(c, i), depth + 1)) return true;
    }
  }
  return false;
}

uint32_t Verifier::dimensionsOf(uint32_t type) {
  // Primitive and special verifier types have no dimensions.
  return isClassType(type) ? linker_.registry().dimensionsOf(type) : 0;
}

bool Verifier::isArrayType(uint32_t type) { return dimensionsOf(type) > 0; }

uint32_t Verifier::elementTypeOf(uint32_t arrayType) {
  ClassRegistry& registry = linker_.registry();
  const DecodedKey decoded = registry.decodeKey(arrayType);
  // A type that is no array yields Null.
  if (!decoded.known || decoded.dimensions == 0) return kNull;
  const uint32_t element =
      registry.makeKey(decoded.packageId, decoded.classNameId, decoded.dimensions - 1u);
  return element == 0 ? kNull : element;
}

uint32_t Verifier::arrayOf(uint32_t type) { return linker_.registry().arrayKeyOf(type); }

uint32_t Verifier::primitiveArray(uint32_t typeCode) {
  // Package 0, the primitive's type code as the class name, one dimension.
  return linker_.registry().makeKey(0, typeCode, 1);
}

bool Verifier::isCurrentOrSuperclass(uint32_t key, bool directOnly) {
  if (key == classKey_) return true;
  for (uint32_t c = superclassOf(class_); c != 0; c = superclassOf(c)) {
    if (classRecordAt(c).classKey == key) return true;
    // With directOnly only the direct superclass is compared.
    if (directOnly) break;
  }
  return false;
}

// --- Constant pool ---

uint8_t Verifier::tagAt(uint32_t index) {
  // Checked before the tag array is indexed.
  if (index >= data_->count) fail(kPoolIndex);
  return data_->tags[index];
}

void Verifier::checkTag(uint32_t index, uint8_t tag, int reason) {
  if (tagAt(index) != tag) fail(reason);
}

uint8_t Verifier::checkTag2(uint32_t index, uint8_t tag1, uint8_t tag2, int reason) {
  const uint8_t tag = tagAt(index);
  if (tag != tag1 && tag != tag2) fail(reason);
  return tag;
}

uint32_t Verifier::checkClassEntry(uint32_t index) {
  const uint8_t tag = tagAt(index);
  // Resolved and unresolved class entries both name a class.
  if (tag != kTagClass && tag != kTagResolvedClass) fail(kNotAClass);
  return data_->classKeyAt(index);
}

// A protected field of a class in another package may be used only on objects of the
// current class (and its subclasses).
bool Verifier::isProtectedFieldElsewhere(uint32_t fieldref) {
  const Resolution field = linker_.resolveField(*data_, fieldref, kFieldAccessInstance);
  // A failure to resolve fails the class with the link error itself.
  if (!field.ok()) failWith(*field.error);
  const FieldDescriptor& f = FieldDescriptor::at(field.address);
  return (f.flags & kAccProtected) != 0 && !linker_.samePackage(f.declaringClass, class_);
}

// Likewise for methods. A reference that does not resolve is bound to a trap stub by the
// compiler and is no protected method.
bool Verifier::isProtectedMethodElsewhere(uint32_t methodref, uint32_t invokeKind) {
  uint32_t named = 0;
  const Resolution method = linker_.lookUpMethod(*data_, methodref, invokeKind, named);
  if (!method.ok()) {
    // Only running out of memory fails the class; any other lookup error makes the method count as
    // not protected.
    if (isOutOfMemory(*method.error)) failWith(*method.error);
    return false;
  }
  const MethodDescriptor& m = MethodDescriptor::at(method.address);
  return (m.flags & kAccProtected) != 0 && !linker_.samePackage(m.declaringClass, class_);
}

// --- Calls ---

void Verifier::beginCall(uint16_t signature) {
  SignatureCoder& coder = linker_.coder();
  coder.beginRead(signature);
  callParameters_.clear();
  callResult_ = 0;
  // Reading stops after kMaxSignatureCodes codes; parameters read so far stay and the result stays
  // 0.
  for (uint32_t n = 0; n < kMaxSignatureCodes; n++) {
    const uint32_t code = coder.nextCode();
    if (code == SignatureCoder::kVoidEnd) return;
    if (code == SignatureCoder::kEndResult) {
      // The last type read was the result.
      if (!callParameters_.empty()) {
        // For a method taking an int and returning a long the codes are int, long, then
        // kEndResult: parameters [int], result long.
        callResult_ = callParameters_.back();
        callParameters_.pop_back();
      }
      return;
    }
    callParameters_.push_back(code);
  }
}

void Verifier::popArguments() {
  // In reverse, since the last argument is on top of the stack.
  for (auto p = callParameters_.rbegin(); p != callParameters_.rend(); ++p) popType(*p);
}

void Verifier::pushCallResult() {
  // A void call pushes nothing.
  if (callResult_ != 0) pushType(callResult_);
}

// --- The session's verify phase ---

std::optional<LinkError> VerifyPhase::verifyClass(uint32_t classRecord) {
  // Outside a session no verification is done and no error is given.
  if (!loader_.inSession()) return std::nullopt;
  ClassLinker& linker = loader_.linker();
  // A new verifier is made when the session's linker differs from the one the existing verifier
  // serves.
  if (verifier_ == nullptr || &verifier_->linker() != &linker) {
    verifier_ = std::make_unique<Verifier>(linker);
  }
  return verifier_->verifyClass(classRecord);
}

std::optional<LinkError> VerifyPhase::compileClass(uint32_t classRecord) {
  // With no compile phase the class passes untouched.
  return compile_ != nullptr ? compile_->compileClass(classRecord) : std::nullopt;
}

}  // namespace compiler
