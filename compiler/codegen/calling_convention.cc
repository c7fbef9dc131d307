// Frames of compiled methods: the prologue, the common exit and the calls between methods.
#include <algorithm>

#include "compiler/codegen/bytecode_compiler.h"
#include "compiler/loader/loaded_class.h"
#include "compiler/loader/method_descriptor.h"

namespace compiler {

using namespace arm;

namespace {

constexpr uint32_t bit(int reg) { return 1u << reg; }
constexpr uint32_t kMethodNativeFunction = 0x20000000;  // the code is a host function

// The callee-saved registers r4 .. r(4 + count - 1).
uint32_t savedRegisters(int count) { return ((1u << count) - 1) << r4; }

}  // namespace

void BytecodeCompiler::emitPrologue() {
  MethodDescriptor& method = MethodDescriptor::at(method_);
  method.code = ArmAssembler::position;

  if (method.isClassInitialiser()) {
    // The entry stub: the class initialisation runs once, then enters the body below.
    ArmAssembler::loadLiteralKind(r0, class_, LiteralKind::kReference);
    ArmAssembler::emitBranch(kAlways, kB, routines_.initializeClass, true);
    ArmAssembler::flushLiteralPool();
    classRecordAt(class_).staticInitializer = ArmAssembler::position;
  }

  bool hasHandlers = handlers_ != nullptr && handlers_->entryCount() > 0;
  bool descriptorInIp = hasHandlers || synchronized_;
  if (hasHandlers) {
    ArmAssembler::descriptorFlags = 1 | (synchronized_ ? 2 : 0);
    ArmAssembler::loadLiteralKind(ip, 0, LiteralKind::kDescriptor);
  } else if (synchronized_) {
    ArmAssembler::emitDataProcessing(kMov + kImmediate, 0, ip, 2);
  }

  int registerArgs = registerArgumentWords(frame_);
  uint32_t mask = bit(fp) | bit(lr) | (descriptorInIp ? bit(ip) : bit(sp));
  for (int j = frame_.argumentRegisters; j < registerArgs; j++) mask |= bit(j);
  if (hasDummyWord(frame_)) mask |= bit(r0);
  mask |= savedRegisters(frame_.savedCount);
  ArmAssembler::emitBlockTransfer(kAlways, kStmdbWriteBack, sp, mask);

  int pushed = pushedBytes(frame_);
  int first = r4 + frame_.lockRegister;
  for (int j = 0; j < frame_.argumentRegisters; j++) {
    if (j < 4) {
      ArmAssembler::emitMove(first + j, j);
    } else {
      stack_.transferWord(kLdr, first + j, sp, pushed + 4 * (j - 4));
    }
  }
  if (synchronized_ && frame_.lockRegister != 0) {
    if (MethodDescriptor::at(method_).isStatic()) {
      ArmAssembler::loadLiteralKind(r4, class_, LiteralKind::kReference);
    } else {
      ArmAssembler::emitMove(r4, r0);
    }
  }
  ArmAssembler::addImmediate(fp, sp, pushed);

  int memory = hasDummyWord(frame_) ? 0 : frame_.stackArea + frame_.localArea;
  if (memory > 100) {
    // A big frame is checked before sp moves, so that the overflow path never runs below
    // the limit.
    ArmAssembler::addImmediate(r0, sp, -memory);
    ArmAssembler::emitDataProcessing(kCmp, sl, 0, r0);
    ArmAssembler::prologueShift = memory;
    recordCallSite(ArmAssembler::position + 4, 0);
    ArmAssembler::prologueShift = 0;
    ArmAssembler::emitCallTo(kHi, routines_.stackOverflowFromFrame);
    ArmAssembler::emitMove(sp, r0);
  } else {
    if (memory > 0) ArmAssembler::addImmediate(sp, sp, -memory);
    if ((methodFlags_ & kFrameStackCheck) != 0) {
      ArmAssembler::emitDataProcessing(kCmp, sl, 0, sp);
      recordCallSite(ArmAssembler::position + 4, 0);
      ArmAssembler::emitCallTo(kHi, routines_.stackOverflow);
    }
  }
  if (synchronized_) {
    ArmAssembler::emitMove(r0, r4);
    recordCallSite(ArmAssembler::position + 4, 0);
    ArmAssembler::emitCallTo(kAlways, routines_.monitorEnter);
  }
}

void BytecodeCompiler::emitEpilogue() {
  stack_.beginInstruction();
  stack_.depth = 0;
  bool twoWords = isTwoWordKind(returnKind_);
  if (synchronized_) {
    // The result waits in r5 (r5:r6) across the monitor exit.
    ArmAssembler::emitMove(r0, r4);
    recordCallSite(ArmAssembler::position + 4, -2);
    ArmAssembler::emitCallTo(kAlways, routines_.monitorExit);
    if (returnKind_ != kReturnVoid) ArmAssembler::emitMove(r0, r5);
    if (twoWords) ArmAssembler::emitMove(r1, r6);
  } else if ((methodFlags_ & kFrameStackCheck) != 0 && sessionCalls_ >= 2) {
    // A method that calls into the session's code lets other threads run before it returns;
    // a reference result waits in r4 where the collector sees it.
    bool reference = returnKind_ == kReturnReference;
    if (reference) ArmAssembler::emitMove(r4, r0);
    recordCallSite(ArmAssembler::position + 4, -1);
    emitPreemptionCheck();
    if (reference) ArmAssembler::emitMove(r0, r4);
  }
  int below = frame_.stackArea + frame_.localArea + frame_.spilledArea;
  uint32_t mask = bit(fp) | bit(ip) | bit(pc) | savedRegisters(frame_.savedCount);
  if (below == 4) {
    mask |= bit(r3);
  } else if (below != 0) {
    ArmAssembler::addImmediate(sp, sp, below);
  }
  ArmAssembler::emitBlockTransfer(kAlways, kLdmiaWriteBack, sp, mask);
  finalClose_ = true;
  ArmAssembler::closeMethodCode();
  finalClose_ = false;
}

// ---- Calls ----

void BytecodeCompiler::emitCall(const CallTarget& target, int argumentWords, int resultType) {
  int first = stack_.depth - argumentWords;
  if (first < 0) {
    ArmAssembler::failed = true;
    return;
  }
  // Nothing but the callee-saved registers and the frame survives the call.
  stack_.spillScratchEntries(first);
  bool checkReceiver = target.checkReceiver && stack_.needsNullCheck(first);
  storeOutgoingArguments(first, argumentWords);
  stack_.moveToRegisters(r0, first, std::min(argumentWords, 4));
  recordCallSite(ArmAssembler::position + 4, first);
  if (checkReceiver) ArmAssembler::emitNullCheck(r0);
  if (target.native) ArmAssembler::emitCallTo(kAlways, routines_.enterNative);

  switch (target.kind) {
    case CallTarget::kRoutine:
      ArmAssembler::emitCallTo(kAlways, target.address);
      break;
    case CallTarget::kDirect: {
      MethodDescriptor& callee = MethodDescriptor::at(target.method);
      uint32_t code = callee.code;
      bool stub = code == routines_.errorStub || code == routines_.noClassDefStub();
      bool absolute = stub || callee.declaringClass == 0 || !isDefinedAtRunTime(callee.declaringClass) ||
                      (callee.flags & kMethodNativeFunction) != 0;
      LabelState state = ArmAssembler::emitBranch(kAlways, kBl, code, absolute);
      ArmAssembler::recordReturnAddress();
      // A method not compiled yet keeps the chain of its calls in its code-address field.
      if (code == 0 || (code & 1) != 0) callee.code = state;
      break;
    }
    case CallTarget::kVirtual:
    case CallTarget::kInterface: {
      if (target.kind == CallTarget::kInterface) {
        ArmAssembler::loadLiteralKind(ip, target.address, LiteralKind::kReference);
        ArmAssembler::emitCallTo(kAlways, routines_.lookupInterfaceMethod);
      } else {
        ArmAssembler::emitLoadStore(kAlways, kLdr, ip, r0, 0);
      }
      int32_t offset = 8 + 4 * target.slot;
      int32_t rounded = offset & ~0xfff;
      if (rounded != 0) ArmAssembler::addImmediate(ip, ip, rounded);
      ArmAssembler::reserve(8);
      ArmAssembler::emitWord(kMovLrPc);
      ArmAssembler::emitWord(wordTransfer(kAlways, kLdr, pc, ip, offset - rounded));
      ArmAssembler::recordReturnAddress();
      break;
    }
  }

  stack_.depth = first;
  if (!target.pure) stack_.invalidateAfterCall();
  if (resultType != 0) {
    int32_t fact = target.resultNonNull ? kFactNonNull : -kStackReference;
    stack_.setComputed(first, r0, resultType, fact);
    if (isTwoWordType(resultType)) stack_.setComputed(first + 1, r1, highTypeOf(resultType));
  }
}

// Argument words 4 and up go to the outgoing area at sp + 4 * (k - 4). Those words are the
// memory homes of the highest stack slots, so an argument still in its home may sit in
// another argument's outgoing word: it is moved to its own first.
void BytecodeCompiler::storeOutgoingArguments(int first, int count) {
  if (count <= 4) return;
  // Entries that go home for room must not be argument words 4 and up.
  stack_.spillLimit = first + 4;
  std::vector<bool> stored(static_cast<size_t>(count), false);
  auto outgoing = [](int k) { return 4 * (k - 4); };
  auto memoryHome = [&](int k) {
    Home home = stackSlotHome(frame_, first + k);
    return home.inRegister() ? -1 : home.offset;
  };
  // The argument word still in its home at the outgoing word of k, or -1.
  auto homeAt = [&](int k) {
    for (int j = 4; j < count; j++) {
      if (j != k && !stored[static_cast<size_t>(j)] && stack_.kinds[first + j] == kInHome &&
          memoryHome(j) == outgoing(k)) {
        return j;
      }
    }
    return -1;
  };
  auto markStored = [&](int k) {
    stored[static_cast<size_t>(k)] = true;
    stack_.kinds[first + k] = kNoEntry;
  };
  for (int k = 4; k < count; k++) {
    if (stack_.kinds[first + k] == kInHome && memoryHome(k) == outgoing(k)) markStored(k);
  }
  for (int k = 4; k < count; k++) {
    if (stored[static_cast<size_t>(k)] || stack_.kinds[first + k] != kInRegister || homeAt(k) >= 0) continue;
    stack_.transferWord(kStr, stack_.values[first + k], sp, outgoing(k));
    markStored(k);
  }
  for (int k = count - 1; k >= 4; k--) {
    if (stored[static_cast<size_t>(k)]) continue;
    int value = stack_.materialize(first + k);
    stack_.scratchPin(value);
    if (int j = homeAt(k); j >= 0) {
      int temp = stack_.scratchRegister(value);
      stack_.transferWord(kLdr, temp, sp, outgoing(k));
      stack_.transferWord(kStr, temp, sp, outgoing(j));
      stack_.releaseTemporary(temp);
      markStored(j);
    }
    stack_.transferWord(kStr, value, sp, outgoing(k));
    markStored(k);
    stack_.releaseTemporary(value);
  }
  stack_.spillLimit = -1;
}

// ---- Pre-emption ----

void BytecodeCompiler::emitPreemptionCheck() {
  // lr is loaded here and ip is not kept by the yield: values there go home first.
  int live = std::max(stack_.depth, stack_.startDepth);
  for (int i = 0; i < live; i++) {
    if (stack_.kinds[i] == kInRegister && (stack_.values[i] == lr || stack_.values[i] == ip)) {
      stack_.spillEntry(i);
    }
  }
  ArmAssembler::loadLiteralKind(lr, routines_.preemptionFlag, LiteralKind::kStaticAddress);
  ArmAssembler::emitLoadStore(kAlways, kLdr, lr, lr, 0);
  ArmAssembler::emitDataProcessing(kCmp + kImmediate, lr, 0, 0);
  ArmAssembler::emitCallTo(kNe, routines_.yieldOnTick);
}

void BytecodeCompiler::emitLoopCheck() {
  // The call-site bitmap covers r4-r9 and frame words only.
  for (int i = 0; i < stack_.startDepth; i++) {
    if (stack_.kinds[i] == kInRegister && isReferenceFact(stack_.facts[i])) stack_.spillEntry(i);
  }
  recordCallSite(ArmAssembler::position + 4, stack_.startDepth);
  emitPreemptionCheck();
  stack_.invalidateAfterCall();
}

}  // namespace compiler
