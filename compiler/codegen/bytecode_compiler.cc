/*
 * Translates each method of a loaded class from bytecode into ARM code through ArmAssembler, then
 * patches the method descriptor with its entry address and either a code size or a code range
 * index, and for methods with bytecode drops the bytecode, stack map and handler table references.
 * compileClass walks the class's method list and calls compileMethod, which loads per-method state
 * and runs compileMethodBody. compileMethodBody translates one instruction at a time and enters a
 * StackMap frame whenever the bytecode offset reaches one. Link errors, out-of-memory and
 * assembler failures are recorded separately. Only out-of-memory makes a method report failure;
 * the others leave it pointing at an error stub. The writer calls back through the AssemblerHost
 * methods to open and close code blocks, and through the flush methods to resolve pending
 * references below a limit.
 */
#include "compiler/codegen/bytecode_compiler.h"

#include <algorithm>

#include "compiler/codegen/bytecode_opcodes.h"
#include "compiler/codegen/instruction_length.h"
#include "compiler/loader/loaded_class.h"
#include "compiler/loader/method_descriptor.h"

namespace compiler {

using namespace arm;

namespace {

// The signature id of a method without arguments and without result.
constexpr uint16_t kNoArgumentsVoid = 0xf00d;
// Method flag bits: public and private pick the class record's no-argument-constructor flag, and
// the host-function bit marks a native that may already hold a bound address.
constexpr uint32_t kMethodPublic = 0x1;
constexpr uint32_t kMethodPrivate = 0x2;
constexpr uint32_t kMethodHostFunction = 0x20000000;
// Cap on fieldNumbers_: once this many distinct fields are numbered, fieldNumber returns 0.
constexpr uint32_t kMaxFieldNumber = 0x7fff;

// Out-of-memory is told apart from other link errors because it makes compileMethod return false
// instead of installing an error stub.
bool isOutOfMemory(const LinkError& error) { return error.errorClass == kOutOfMemoryErrorClass; }

}  // namespace

BytecodeCompiler::BytecodeCompiler(CodeWriter& writer, Resolver& resolver,
                                   const KernelRoutines& routines,
                                   const CompilerOptions& options) noexcept
    : writer_(writer), resolver_(resolver), routines_(routines), options_(options) {
  // The assembler is set up with the null-pointer and error-stub routines here, and the
  // destructor's reset undoes it.
  ArmAssembler::init({routines.nullPointer, routines.errorStub});
}

BytecodeCompiler::~BytecodeCompiler() { ArmAssembler::reset(); }

// ---- Classes and methods ----

bool BytecodeCompiler::compileClass(uint32_t classRecord) noexcept {
  LoadedClass& loaded = LoadedClass::at(classRecord);
  class_ = classRecord;
  data_ = loaded.data();
  fieldNumbers_.clear();
  bool ok = true;
  // The loop stops at the first method returning false, which happens only on out-of-memory;
  // methods compiled before it keep their code.
  for (uint32_t m = loaded.methodList; m != 0 && ok; m = MethodDescriptor::at(m).next) {
    ok = compileMethod(m);
    MethodDescriptor& method = MethodDescriptor::at(m);
    // compileMethod also returns true when it installed an error stub, so such a constructor can
    // still be published as the class's no-argument constructor, with its access flags copied into
    // the class record.
    if (ok && method.isConstructor() && method.signature == kNoArgumentsVoid) {
      loaded.record.noArgConstructor = method.code;
      if (method.flags & kMethodPublic) loaded.record.flags |= kClassPublicNoArgConstructor;
      if (method.flags & kMethodPrivate) loaded.record.flags |= kClassPrivateNoArgConstructor;
    }
  }
  // data_ and field numbers belong to one class; the next class numbers its fields from 1 again.
  data_ = nullptr;
  fieldNumbers_.clear();
  return ok;
}

bool BytecodeCompiler::compileMethod(uint32_t m) noexcept {
  MethodDescriptor& method = MethodDescriptor::at(m);
  method_ = m;
  // On entry method.code may hold the chain of branches waiting for this method (odd when pending,
  // as resolveMethodChainsBelow tests); it moves to pendingChain_ so flushes can resolve it while
  // code is emitted.
  pendingChain_ = method.code;
  error_.reset();
  outOfMemory_ = false;
  std::span<const uint8_t> bytecode = method.bytecodeBytes();
  if (bytecode.empty()) {
    // Abstract and native methods have no code of their own; a native the image builder has
    // already bound to its host function keeps it.
    bool bound = (method.flags & kMethodHostFunction) != 0 && method.code != 0 &&
                 (method.code & 1) == 0;
    // Only an even, nonzero code with the host-function flag counts as a bound address; an odd
    // pending chain or zero gets the error stub.
    if (!bound) method.code = routines_.errorStub;
    ArmAssembler::resolveChain(pendingChain_, method.code);
    if (method.writerLabel != 0) writer_.defineLabel(static_cast<int>(method.writerLabel), method.code);
    return true;
  }

  resolver_.setErrorContext(class_, m);
  // Zeroed so the later method.code != 0 test only sees an address set while compiling this body.
  method.code = 0;
  code_ = bytecode;
  handlers_ = method.handlers();
  stackMap_ = method.stackMap();
  methodFlags_ = method.flags;
  maxLocals_ = method.maxLocals();
  maxStack_ = method.maxStack;
  // The descriptor stops referring to its bytecode whatever the outcome; code_ is the view used
  // from here on.
  method.bytecode = 0;
  compileMethodBody();
  // Out-of-memory returns with pendingChain_ unresolved and no writer label defined, and
  // compileClass then stops.
  if (outOfMemory_) {
    resolver_.setErrorContext(0, 0);
    return false;
  }

  if (stopped()) {
    if (blockOpen_) {
      blockOpen_ = false;
      writer_.endCode(m, ArmAssembler::position);
    }
    // A recorded link error gets a stub chosen by the resolver; an assembler failure alone gets
    // the generic error stub.
    uint32_t stub = error_ ? resolver_.errorStubFor(*error_) : routines_.errorStub;
    zarn::romimage::ClassRecord& record = classRecordAt(class_);
    // For a class initialiser whose entry was emitted, method.code keeps that entry and
    // localsOrCodeSize keeps the distance to the record's staticInitializer, which is redirected
    // to the stub. Example: code 0x1000, staticInitializer 0x1040 gives 0x40.
    if (method.isClassInitialiser() && method.code != 0 && record.staticInitializer != 0) {
      // Calls reach the entry stub, which runs the class initialisation and then the stub.
      method.localsOrCodeSize = static_cast<uint16_t>(record.staticInitializer - method.code);
      record.staticInitializer = stub;
    } else {
      method.code = stub;
      method.localsOrCodeSize = 0;
    }
    // Split-code state, an unflushed descriptor position and handler ranges all belong to the
    // abandoned body.
    method.flags &= ~kMethodSplitCode;
    descriptorPosition_ = 0;
    descriptorWriterLabel_ = 0;
    handlerRanges_.clear();
  }
  method.stackMapTable = 0;
  method.handlerTable = 0;
  resolver_.setErrorContext(0, 0);

  // Branches queued for this method are patched to its final address, compiled code or stub alike.
  ArmAssembler::resolveChain(pendingChain_, method.code);
  pendingChain_ = 0;
  if (method.writerLabel != 0) writer_.defineLabel(static_cast<int>(method.writerLabel), method.code);
  return true;
}

// Returns the argument size in words and marks in map which words hold references: `this` first
// for instance methods, then one word per parameter plus an unmarked second word for two-word
// types. Entries past the map's size are skipped. Example: an instance method taking (long,
// Object) gives 4 words and map 1,0,0,1.
int BytecodeCompiler::describeSignature(uint16_t signature, bool isStatic, int& returnKind,
                                        std::vector<uint8_t>* map) {
  std::vector<uint32_t> parameters;
  uint32_t result = 0;
  resolver_.readSignature(signature, parameters, result);
  int words = 0;
  auto mark = [&](int word, bool reference) {
    if (map != nullptr && word < static_cast<int>(map->size())) (*map)[word] = reference ? 1 : 0;
  };
  if (map != nullptr) std::fill(map->begin(), map->end(), 0);
  if (!isStatic) mark(words++, true);
  for (uint32_t kind : parameters) {
    int type = stackTypeOf(static_cast<int>(kind));
    mark(words++, type == kStackReference);
    if (isTwoWordType(type)) mark(words++, false);
  }
  returnKind = result == 0 ? kReturnVoid : stackTypeOf(static_cast<int>(result));
  return words;
}

void BytecodeCompiler::compileMethodBody() {
  // Frame labels and their writer labels are indexed like the StackMap frames and start unbound.
  frameCount_ = stackMap_ != nullptr ? stackMap_->frameCount() : 0;
  frameLabels_.assign(frameCount_, 0);
  frameWriterLabels_.assign(frameCount_, 0);
  nextFrame_ = 0;
  sessionCalls_ = 0;
  firstCodeRange_ = -1;
  localLabels_.clear();
  // The return label is created first, so bindLocalLabel's reverse-order rule lets it be bound
  // only after every other local label is gone.
  returnLabel_ = newLabel(0);
  pc_ = 0;
  fallsThrough_ = true;
  beginMethod();
  if (stopped()) return;
  if (MethodDescriptor::at(method_).isClassInitialiser()) emitStaticConstantStores();

  while (pc_ < code_.size() && !stopped()) {
    while (nextFrame_ < frameCount_ && stackMap_->offset(nextFrame_) < pc_) nextFrame_++;
    // Frames at offsets already passed were skipped by the loop above; only a frame exactly at pc_
    // is entered, with fallsThrough_ telling whether the previous instruction reaches it.
    if (nextFrame_ < frameCount_ && stackMap_->offset(nextFrame_) == pc_) {
      enterFrame(nextFrame_, fallsThrough_);
      nextFrame_++;
    }
    translateInstruction();
  }
  if (stopped()) return;
  bindLocalLabel(returnLabel_);
  // The epilogue follows the last instruction, so instructionStart_ is set to the bytecode length
  // and handler ranges can close there.
  instructionStart_ = pc_;
  noteHandlerBoundaries();
  emitEpilogue();
  if (stopped()) return;
  // Code size and exception table are written only after the epilogue was emitted without failure.
  finishCodeSize();
  writeExceptionTable();
}

void BytecodeCompiler::beginMethod() {
  MethodDescriptor& method = MethodDescriptor::at(method_);
  bool isStatic = method.isStatic();
  // At least one entry, so local 0 has a slot even in a method without locals.
  localReferences_.assign(std::max(maxLocals_, 1), 0);
  argumentWords_ = describeSignature(method.signature, isStatic, returnKind_, &localReferences_);
  synchronized_ = (methodFlags_ & kFrameSynchronized) != 0;
  scanThisAssumption();

  FrameRequest request;
  // The this-in-r4 flag is passed on only when scanThisAssumption found no store to local 0.
  request.flags = methodFlags_ & ~kFrameThisInR4;
  if (thisIsLocalZero_) request.flags |= kFrameThisInR4;
  request.available = options_.availableRegisters;
  request.argumentWords = argumentWords_;
  request.maxLocals = std::max(maxLocals_, argumentWords_);
  request.maxStack = maxStack_;
  request.returnKind = returnKind_;
  frame_ = layoutFrame(request);
  stack_.beginMethod(frame_, maxStack_, routines_, this);

  beginHandlers();
  bitmap_.clear();
  lastBitmap_.clear();
  blockOpen_ = false;
  ArmAssembler::beginMethod(&writer_, this);
  ArmAssembler::methodFlags = methodFlags_;
  ArmAssembler::frame = frame_;
  ArmAssembler::returnKind = returnKind_;
  // After an assembler failure no prologue is emitted; callers see it through stopped().
  if (ArmAssembler::failed) return;
  emitPrologue();
}

// Local 0 stays `this` unless the bytecode stores into it.
void BytecodeCompiler::scanThisAssumption() {
  // Walks instructions by bc::instructionLength. A store or iinc with explicit index 0, a store_0
  // form or an undecodable length ends the scan with the assumption off. An index cut off by the
  // end of the code counts as local 1 and does not.
  thisIsLocalZero_ = false;
  if ((methodFlags_ & kFrameThisInR4) == 0 || (methodFlags_ & kFrameStatic) != 0) return;
  for (uint32_t pc = 0; pc < code_.size();) {
    uint8_t op = code_[pc];
    bool wide = op == bc::kWide && pc + 1 < code_.size();
    uint8_t real = wide ? code_[pc + 1] : op;
    bool storesLocal = (real >= bc::kIstore && real <= bc::kAstore) || real == bc::kIinc;
    if (storesLocal) {
      uint32_t at = pc + (wide ? 2 : 1);
      uint32_t local = wide ? (at + 1 < code_.size() ? (code_[at] << 8 | code_[at + 1]) : 1)
                            : (at < code_.size() ? code_[at] : 1);
      if (local == 0) return;
    } else if (real >= bc::kIstore0 && real <= bc::kAstore3 && (real - bc::kIstore0) % 4 == 0) {
      return;
    }
    uint32_t length = bc::instructionLength(code_, pc);
    if (length == 0) return;
    pc += length;
  }
  thisIsLocalZero_ = true;
}

// Returns the local that the instruction after the current one stores into, or -1 when it is no
// store, the code ends or a StackMap frame starts there.
int BytecodeCompiler::nextStoreTarget() const {
  uint32_t length = bc::instructionLength(code_, instructionStart_);
  uint32_t next = instructionStart_ + length;
  if (length == 0 || next >= code_.size()) return -1;
  // A merge point in between keeps the local's value until the store.
  if (nextFrame_ < frameCount_ && stackMap_->offset(nextFrame_) == next) return -1;
  uint8_t op = code_[next];
  if (op >= bc::kIstore && op <= bc::kAstore) return next + 1 < code_.size() ? code_[next + 1] : -1;
  if (op >= bc::kIstore0 && op <= bc::kAstore3) return (op - bc::kIstore0) % 4;
  return -1;
}

// Numbers are 1-based and stable within a class: fields A, B, A get 1, 2, 1. The list is searched
// linearly, and 0 means the cap was reached.
uint32_t BytecodeCompiler::fieldNumber(uint32_t field) {
  auto it = std::find(fieldNumbers_.begin(), fieldNumbers_.end(), field);
  if (it != fieldNumbers_.end()) return static_cast<uint32_t>(it - fieldNumbers_.begin()) + 1;
  if (fieldNumbers_.size() >= kMaxFieldNumber) return 0;
  fieldNumbers_.push_back(field);
  return static_cast<uint32_t>(fieldNumbers_.size());
}

void BytecodeCompiler::failWith(const LinkError& error) {
  // Only the first failure is kept; later ones, including a later out-of-memory, are ignored.
  if (error_ || outOfMemory_) return;
  if (isOutOfMemory(error)) {
    outOfMemory_ = true;
  } else {
    error_ = error;
  }
}

bool BytecodeCompiler::stopped() const {
  return outOfMemory_ || error_.has_value() || ArmAssembler::failed;
}

void BytecodeCompiler::finishCodeSize() {
  MethodDescriptor& method = MethodDescriptor::at(method_);
  // Size is measured from method.code to the current assembler position.
  uint32_t size = ArmAssembler::position - method.code;
  bool ranges = (options_.compileFlags & kCompileRecordCodeRanges) != 0 &&
                options_.addCodeRange != nullptr;
  if (!ranges) {
    method.localsOrCodeSize = static_cast<uint16_t>(std::min<uint32_t>(size, 0xffff));
    return;
  }
  // A method with no recorded range and under 0x10000 bytes keeps its plain size. Example: 0x2400
  // bytes stores 0x2400, while 0x12000 bytes goes the range route.
  if (firstCodeRange_ < 0 && size < 0x10000) {
    method.localsOrCodeSize = static_cast<uint16_t>(size);
    return;
  }
  // The last block becomes a range followed by a (0,0) range; localsOrCodeSize then holds the
  // index of the method's first range, and kMethodSplitCode marks it.
  uint32_t index = options_.addCodeRange(blockStart_, ArmAssembler::position);
  if (firstCodeRange_ < 0) firstCodeRange_ = static_cast<int32_t>(index);
  options_.addCodeRange(0, 0);
  method.localsOrCodeSize = static_cast<uint16_t>(firstCodeRange_);
  method.flags |= kMethodSplitCode;
}

// ---- Frames and labels ----

void BytecodeCompiler::enterFrame(uint32_t frame, bool fallsThrough) {
  // Locals: which hold references.
  std::fill(localReferences_.begin(), localReferences_.end(), 0);
  int local = 0;
  for (uint16_t item : stackMap_->locals(frame)) {
    if (local >= static_cast<int>(localReferences_.size())) break;
    // Long and double take two local slots, both left non-reference.
    if (item == kItemDouble || item == kItemLong) {
      local += 2;
    } else {
      // Items from kItemUninitializedThis upward mark reference locals.
      localReferences_[local++] = item >= kItemUninitializedThis ? 1 : 0;
    }
  }
  // Stack: every entry becomes a computed value of its type.
  int depth = 0;
  for (uint16_t item : stackMap_->stack(frame)) {
    int type = item == kItemInteger ? kTypeInt
               : item == kItemFloat ? kTypeFloat
               : item == kItemDouble ? kTypeDouble
               : item == kItemLong ? kTypeLong
                                   : kStackReference;
    if (depth + (isTwoWordType(type) ? 2 : 1) > maxStack_) {
      ArmAssembler::failed = true;
      return;
    }
    // Each stack slot gets the negated type as its fact and key 0; a two-word type adds its
    // high-half type in the next slot.
    stack_.facts[depth] = -type;
    stack_.keys[depth++] = 0;
    if (isTwoWordType(type)) {
      stack_.facts[depth] = -highTypeOf(type);
      stack_.keys[depth++] = 0;
    }
  }
  // When the previous instruction falls through, the frame's depth must equal the depth it left; a
  // mismatch fails the method.
  if (fallsThrough && depth != stack_.depth) {
    ArmAssembler::failed = true;
    return;
  }
  stack_.depth = depth;
  stack_.clearFacts();
  stack_.beginInstruction();
  stack_.normalizeAtLabel(fallsThrough);
  frameLabels_[frame] = ArmAssembler::bindLabel(frameLabels_[frame], frameWriterLabels_[frame]);
}

// Binary search over frame offsets, which it needs in ascending order; -1 when no frame starts at
// offset.
int BytecodeCompiler::frameAt(uint32_t offset) {
  int low = 0;
  int high = static_cast<int>(frameCount_) - 1;
  while (low <= high) {
    int mid = (low + high) / 2;
    uint32_t at = stackMap_->offset(static_cast<uint32_t>(mid));
    if (at == offset) return mid;
    if (at < offset) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return -1;
}

LabelState* BytecodeCompiler::frameLabel(int32_t target) {
  int frame = target >= 0 ? frameAt(static_cast<uint32_t>(target)) : -1;
  if (frame < 0) {
    // Every branch target of verified code has a StackMap frame.
    ArmAssembler::failed = true;
    return nullptr;
  }
  return &frameLabels_[static_cast<uint32_t>(frame)];
}

// A local label pairs a writer label (starting at 0) with the assembler's label state; the index
// must be bound by bindLocalLabel in reverse creation order.
uint32_t BytecodeCompiler::newLabel(LabelState initial) {
  localLabels_.emplace_back(0, initial);
  return static_cast<uint32_t>(localLabels_.size() - 1);
}

void BytecodeCompiler::bindLocalLabel(uint32_t index) {
  if (index + 1 != localLabels_.size()) {
    ArmAssembler::failed = true;  // labels are bound in the reverse order of their creation
    return;
  }
  ArmAssembler::bindLabel(localLabels_[index].second, localLabels_[index].first);
  localLabels_.pop_back();
}

// ---- Flushing for the writer ----

void BytecodeCompiler::resolveMethodChainsBelow(uint32_t classRecord, uint32_t limit) noexcept {
  // Resolves, below limit, the pending odd chains of the class's other methods and updates their
  // writer labels; the current method's chain is in pendingChain_ and handled by
  // flushSessionState.
  for (uint32_t m = LoadedClass::at(classRecord).methodList; m != 0;
       m = MethodDescriptor::at(m).next) {
    MethodDescriptor& method = MethodDescriptor::at(m);
    if (m == method_ || (method.code & 1) == 0) continue;
    int label = static_cast<int>(method.writerLabel);
    method.code = ArmAssembler::resolveChainBelow(method.code, limit, label);
    method.writerLabel = static_cast<uint32_t>(label);
  }
}

// Before the writer flushes up to limit, veneers, the current method's chain, frame labels and
// local labels resolve references below it, and a placed descriptor becomes a writer label
// reference.
void BytecodeCompiler::flushSessionState(uint32_t limit) noexcept {
  ArmAssembler::resolveVeneersBelow(limit);
  if (method_ != 0) {
    MethodDescriptor& method = MethodDescriptor::at(method_);
    int label = static_cast<int>(method.writerLabel);
    pendingChain_ = ArmAssembler::resolveChainBelow(pendingChain_, limit, label);
    method.writerLabel = static_cast<uint32_t>(label);
  }
  for (uint32_t k = 0; k < frameCount_; k++) {
    frameLabels_[k] = ArmAssembler::resolveChainBelow(frameLabels_[k], limit, frameWriterLabels_[k]);
  }
  for (auto& [label, state] : localLabels_) {
    state = ArmAssembler::resolveChainBelow(state, limit, label);
  }
  if (descriptorPosition_ != 0) {
    descriptorWriterLabel_ = writer_.storeLabelRef(descriptorPosition_, descriptorWriterLabel_);
    descriptorPosition_ = 0;
  }
}

// ---- AssemblerHost ----

void BytecodeCompiler::closeCodeBlock(uint32_t end) {
  if (!blockOpen_) return;
  blockOpen_ = false;
  lastBlockEnd_ = end;
  // With range recording on, each closed block except the final close becomes a code range;
  // lastBlockEnd_ lets openCodeBlock end handler ranges there.
  if ((options_.compileFlags & kCompileRecordCodeRanges) != 0 && options_.addCodeRange != nullptr &&
      !finalClose_) {
    uint32_t index = options_.addCodeRange(blockStart_, end);
    if (firstCodeRange_ < 0) firstCodeRange_ = static_cast<int32_t>(index);
  }
  writer_.endCode(method_, end);
}

CodeBlock BytecodeCompiler::openCodeBlock(uint32_t minimum) {
  // The size estimate grows with the bytecode still to translate; a class initialiser adds -8
  // times its slot, and the result is never below minimum.
  uint32_t left = pc_ < code_.size() ? static_cast<uint32_t>(code_.size()) - pc_ : 0;
  MethodDescriptor& method = MethodDescriptor::at(method_);
  if (method.isClassInitialiser()) {
    left += static_cast<uint32_t>(-8 * static_cast<int32_t>(method.slot));
  }
  uint32_t size = std::max(ArmAssembler::estimateBlockSize(left, maxStack_), minimum);
  bool continuing = ArmAssembler::position != 0;
  CodeBlock block = writer_.openBlock(method_, size, minimum);
  blockOpen_ = true;
  blockStart_ = block.start;
  // handlerSlots_[2*h] is the index of the end word of handler h's open range in handlerRanges_,
  // negative when none. Each open range ends at the old block's last byte, and a new triple (4*h,
  // block start, 0) starts, its end word then tracked by the slot.
  if (continuing && handlers_ != nullptr) {
    // Ranges open in the old block end with it and go on in the new one.
    uint32_t count = handlers_->entryCount();
    for (uint32_t h = 0; h < count; h++) {
      int32_t endWord = handlerSlots_[2 * h];
      if (endWord < 0) continue;
      handlerRanges_[static_cast<uint32_t>(endWord)] = lastBlockEnd_ - 1;
      handlerRanges_.push_back(4 * h);
      handlerRanges_.push_back(block.start);
      handlerRanges_.push_back(0);
      handlerSlots_[2 * h] = static_cast<int32_t>(handlerRanges_.size() - 1);
    }
  }
  return block;
}

void BytecodeCompiler::recordCallSiteAgain(uint32_t address) {
  // Repeats the last call site's bitmap at another address: one word below 1024 is stored inline,
  // anything else goes to the pool, and an empty bitmap records nothing.
  if (lastBitmap_.empty()) return;
  if (lastBitmap_.size() == 1 && lastBitmap_[0] < 1024) {
    writer_.addCallSite(address, lastBitmap_[0]);
  } else {
    writer_.addCallSitePooled(address, lastBitmap_.data(), static_cast<uint32_t>(lastBitmap_.size()));
  }
}

void BytecodeCompiler::descriptorPlaced(uint32_t position, uint32_t flags) {
  // Kept until flushSessionState turns it into a writer label reference.
  descriptorPosition_ = position;
  descriptorFlags_ = flags;
}

int BytecodeCompiler::scratchRegister(int exclude) { return stack_.passingRegister(exclude); }

}  // namespace compiler
