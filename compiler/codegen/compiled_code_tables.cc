// What the kernel reads of compiled code besides the code: exception tables (through the
// descriptor word of every frame) and the call-site bitmaps of the collector.
#include <algorithm>

#include "compiler/codegen/bytecode_compiler.h"
#include "compiler/loader/method_descriptor.h"

namespace compiler {

using namespace arm;

namespace {

// Each bitmap word uses 31 bits, so slot 40 lands in word 1, bit 9.
constexpr uint32_t kBitsPerBitmapWord = 31;
// Only a single-word bitmap below 1024, meaning bits for slots 0 to 9 only, takes the inline
// call-site form.
constexpr uint32_t kInlineBitmapLimit = 1024;
// Each exception-table entry is four words: range start, range end, handler code address and catch
// class.
constexpr uint32_t kTableEntryBytes = 16;

}  // namespace

// ---- Handler ranges ----

void BytecodeCompiler::beginHandlers() {
  uint32_t count = handlers_ != nullptr ? handlers_->entryCount() : 0;
  // Slot 2h holds the index in handlerRanges_ of the end word of handler h's open range, or -1
  // while none is open. Slot 2h+1 receives the handler's code address once its first instruction
  // is reached.
  handlerSlots_.assign(2 * static_cast<size_t>(count), 0);
  for (uint32_t h = 0; h < count; h++) handlerSlots_[2 * h] = -1;
  handlerRanges_.clear();
  descriptorFlags_ = 0;
  descriptorPosition_ = 0;
  descriptorWriterLabel_ = 0;
}

// Compares each handler against instructionStart_ at the current code position. A range starting
// here adds a triple (4 * h, at, at), and one ending here gets its end word set and is closed. The
// start is checked before the end, so a range that starts and ends at the same instruction is left
// empty.
void BytecodeCompiler::noteHandlerBoundaries() {
  uint32_t count = handlers_ != nullptr ? handlers_->entryCount() : 0;
  uint32_t at = ArmAssembler::position;
  for (uint32_t h = 0; h < count; h++) {
    if (handlers_->startPc(h) == instructionStart_) {
      handlerRanges_.push_back(4 * h);
      handlerRanges_.push_back(at);
      handlerRanges_.push_back(at);
      handlerSlots_[2 * h] = static_cast<int32_t>(handlerRanges_.size() - 1);
    }
    if (handlers_->endPc(h) == instructionStart_ && handlerSlots_[2 * h] >= 0) {
      handlerRanges_[static_cast<size_t>(handlerSlots_[2 * h])] = at;
      handlerSlots_[2 * h] = -1;
    }
    if (handlers_->handlerPc(h) == instructionStart_) {
      handlerSlots_[2 * h + 1] = static_cast<int32_t>(at);
      // The caught exception arrives in r0.
      if (stack_.depth > 0) {
        // The handler's code then reads the exception from r0 instead of loading it from a home.
        stack_.kinds[0] = kInRegister;
        stack_.values[0] = r0;
      }
    }
  }
}

void BytecodeCompiler::writeExceptionTable() {
  size_t ranges = handlerRanges_.size() / 3;
  if (ranges == 0) return;
  // The table takes 16 bytes per range plus a terminating word, so two ranges take 36 bytes.
  uint32_t table = writer_.allocate(method_, static_cast<uint32_t>((4 * ranges + 1) * 4));
  if (table == 0) {
    outOfMemory_ = true;
    return;
  }
  // The descriptor is the table address plus descriptorFlags_ in its low bits. It reaches the
  // frame through the literal word at descriptorPosition_, or through a writer label when that
  // word's block was already handed over.
  uint32_t descriptor = table + descriptorFlags_;
  if (descriptorPosition_ != 0) {
    writer_.putImageAddress(descriptorPosition_, descriptor, false);
  } else if (descriptorWriterLabel_ != 0) {
    writer_.defineLabel(descriptorWriterLabel_, descriptor);
  } else {
    ArmAssembler::failed = true;  // no place for the descriptor word
    return;
  }
  uint32_t at = table;
  uint32_t count = handlers_->entryCount();
  // Entries are grouped by bytecode handler index in increasing order, and within one handler in
  // the order its ranges were opened; a catch type of 0 writes class 0.
  for (uint32_t h = 0; h < count; h++) {
    uint32_t catchClass = 0;
    if (uint32_t index = handlers_->catchType(h); index != 0) {
      Resolution resolution = resolver_.resolveClass(*data_, index);
      if (!resolution.ok()) return failWith(*resolution.error);
      catchClass = resolution.address;
    }
    for (size_t r = 0; r < ranges; r++) {
      if (handlerRanges_[3 * r] != 4 * h) continue;
      writer_.putImageAddress(at, handlerRanges_[3 * r + 1], false);
      writer_.putImageAddress(at + 4, handlerRanges_[3 * r + 2], false);
      writer_.putImageAddress(at + 8, static_cast<uint32_t>(handlerSlots_[2 * h + 1]), false);
      if (catchClass == 0) {
        writer_.putWord(at + 12, 0);
      } else {
        writer_.putReference(at + 12, catchClass);
      }
      at += kTableEntryBytes;
    }
  }
  // A zero word ends the table.
  writer_.putWord(at, 0);
}

// ---- Call sites ----

void BytecodeCompiler::setLocationBit(const Home& home) {
  // Bitmap slots 0 to 5 are r4 to r9, and slots 6 and up are frame words at offset / 4 after
  // removing prologueShift, so offset 8 with no shift is slot 8. Other registers and negative
  // words set no bit.
  int32_t slot;
  if (home.inRegister()) {
    if (home.reg < r4 || home.reg > r9) return;
    slot = home.reg - r4;
  } else {
    int32_t word = (home.offset - ArmAssembler::prologueShift) / 4;
    if (word < 0) return;
    slot = word + 6;
  }
  size_t index = static_cast<uint32_t>(slot) / kBitsPerBitmapWord;
  if (bitmap_.size() <= index) bitmap_.resize(index + 1, 0);
  bitmap_[index] |= 1u << (static_cast<uint32_t>(slot) % kBitsPerBitmapWord);
}

void BytecodeCompiler::recordCallSite(uint32_t returnAddress, int depth) {
  bitmap_.assign(1, 0);
  // A negative depth marks the method exit: -1 names a reference result in r4, and -2 names one in
  // r5.
  if (depth < 0) {
    // The method exit: the result waits in r4 (pre-emption check) or r5 (monitor exit).
    if (returnKind_ == kReturnReference) setLocationBit(Home{r4 + (-depth - 1), 0});
  } else {
    // Every local flagged in localReferences_ gets a bit, and so does every stack entry below
    // depth with a reference fact, whether it sits in its home or in a register.
    for (int local = 0; local < static_cast<int>(localReferences_.size()) && local < maxLocals_;
         local++) {
      if (localReferences_[static_cast<size_t>(local)] != 0) setLocationBit(localHome(frame_, local));
    }
    for (int i = 0; i < depth; i++) {
      if (!isReferenceFact(stack_.facts[i])) continue;
      if (stack_.kinds[i] == kInHome) {
        setLocationBit(stackSlotHome(frame_, i));
      } else if (stack_.kinds[i] == kInRegister) {
        setLocationBit(Home{stack_.values[i], 0});
      }
    }
  }
  if (synchronized_) setLocationBit(Home{r4, 0});  // the lock object
  // In the pooled form, callSiteWords tells the assembler how many bitmap words this site used.
  if (bitmap_.size() == 1 && bitmap_[0] < kInlineBitmapLimit) {
    writer_.addCallSite(returnAddress, bitmap_[0]);
    ArmAssembler::callSiteWords = 0;
  } else {
    writer_.addCallSitePooled(returnAddress, bitmap_.data(), static_cast<uint32_t>(bitmap_.size()));
    ArmAssembler::callSiteWords = static_cast<int>(bitmap_.size());
  }
  lastBitmap_ = bitmap_;
}

// A trap site records only locals and the lock, because its depth is 0.
void BytecodeCompiler::recordTrapSite() { recordCallSite(ArmAssembler::position + 4, 0); }

}  // namespace compiler
