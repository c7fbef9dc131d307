/*
 * Walks compiled frames outward, crossing into the compiled code that made each enclosing native
 * call. ofRunningThread and the constructor set the start. next either follows the frame's caller
 * link or, at a caller link of 0, loads the enclosing save area through enterSaveArea. Along the
 * way, slots_ is updated to point at the words that now hold r4..r9.
 */
#include "kernel/frame_walk.h"

#include <algorithm>

#include "kernel/native_call_state.h"

using namespace FrameLayout;

void FrameLayout::recordSavedRegisters(uint32_t fp, uint32_t sp, RegisterSlots& slots) noexcept {
  // Example: fp 0x1000 and sp 0xFEC give first 0xFEC, so the words 0xFEC and 0xFF0 become the
  // slots of r4 and r5, and r6..r9 keep their older slots.
  const uint32_t first = std::max(fp - kLowestSavedRegister, sp);
  uint32_t index = 0;
  for (uint32_t w = first; w < fp - kCallerFramePointer && index < kSavedRegisterCount; w += 4, ++index) {
    slots[index] = &at(w);
  }
}

FrameWalk FrameWalk::ofRunningThread() noexcept {
  FrameWalk walk;
  walk.framePosition_ = Zarn_nativeCallStateFrame;
  walk.stackBase_ = Zarn_nativeCallStateBase;
  if (walk.framePosition_ != 0) walk.enterSaveArea();
  return walk;
}

FrameWalk::FrameWalk(uint32_t framePointer, uint32_t codeAddress, uint32_t stackPointer, uint32_t* registers,
                     uint32_t framePosition, uint32_t stackBase) noexcept
    : fp_(framePointer), code_(codeAddress), sp_(stackPointer), framePosition_(framePosition),
      stackBase_(stackBase), done_(framePointer == 0) {
  for (uint32_t i = 0; i < kSavedRegisterCount; ++i) slots_[i] = registers + i;
}

void FrameWalk::enterSaveArea() noexcept {
  uint32_t* save = NativeCallState::saveArea(framePosition_);
  fp_ = save[NativeCallSaveArea::kFramePointer];
  sp_ = save[NativeCallSaveArea::kStackPointer];
  code_ = save[NativeCallSaveArea::kCodeAddress];
  // A save area with frame pointer 0 leaves the slots as they were.
  done_ = fp_ == 0;
  if (done_) return;
  for (uint32_t i = 0; i < kSavedRegisterCount; ++i) slots_[i] = save + NativeCallSaveArea::kRegisters + i;
  if (fp_ == sp_) fp_ += kSystemStackStubWords;
}

void FrameWalk::next() noexcept {
  if (done_) return;
  // This runs before fp_ moves, so the slots describe the registers as they were in the caller.
  recordSavedRegisters(fp_, sp_, slots_);
  const uint32_t caller = at(fp_ - kCallerFramePointer);
  if (caller != 0) {
    code_ = at(fp_ - kReturnAddress) - 4;
    // The callee's fp is the caller's sp at the call.
    sp_ = fp_;
    fp_ = caller;
    return;
  }
  // The base frame of a managed thread (the base) or of the host thread (base + 4).
  if (framePosition_ == 0 || framePosition_ - stackBase_ <= 4) {
    done_ = true;
    return;
  }
  framePosition_ = NativeCallState::enclosingFrame(framePosition_);
  enterSaveArea();
}
