#pragma once

// Walking the frames of compiled code: the rule that backtraces, exception dispatch, stack growth
// and the collector share.
//
// A compiled frame, relative to its frame pointer fp (the caller's sp at the call):
//   fp - 4    return address
//   fp - 8    descriptor word (exception table | 1, synchronized | 2), or the pushed sp (low bits 0)
//   fp - 12   the caller's frame pointer; 0 ends a managed segment
//   below     the callee-saved registers the method saved, r4 lowest, up to fp - 16
// A method that reserves stack space below that block saves all six registers, so the registers
// a frame saved are exactly the words from the larger of fp - 36 and its sp at its calls up to
// fp - 16.
//
// From a frame, the caller's code address is the return address minus 4 (the call instruction)
// and its frame pointer the word at fp - 12. At a frame pointer of 0 the walk continues in the
// compiled code that made the enclosing native call, from the save area of the enclosing frame
// of the native call state stack (its code address is used as it is); a save area whose frame
// pointer equals its stack pointer belongs to a native stub on the system stack, whose ten saved
// words form the frame to continue with (40 bytes above). A save area with frame pointer 0, or
// the base frame, ends the walk.

#include <array>
#include <cstdint>

namespace FrameLayout {

inline constexpr uint32_t kReturnAddress = 4;
inline constexpr uint32_t kDescriptor = 8;
inline constexpr uint32_t kCallerFramePointer = 12;
inline constexpr uint32_t kLowestSavedRegister = 36;  // fp - 36 holds r4 when all six are saved
inline constexpr uint32_t kSavedRegisterCount = 6;
// The ten words a native stub on the system stack saves below its caller's frame.
inline constexpr uint32_t kSystemStackStubWords = 40;

// Descriptor word bits.
inline constexpr uint32_t kHasExceptionTable = 1;
inline constexpr uint32_t kSynchronized = 2;

inline uint32_t& at(uint32_t address) { return *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(address)); }

// The locations of r4..r9 as a walk tracks them.
using RegisterSlots = std::array<uint32_t*, kSavedRegisterCount>;

// Moves the slots of the registers that the frame at fp saved (sp: its stack pointer at its
// calls) to their save words; the others keep their older locations.
void recordSavedRegisters(uint32_t fp, uint32_t sp, RegisterSlots& slots) noexcept;

}  // namespace FrameLayout

class FrameWalk {
 public:
  // The compiled code of the running thread as C++ sees it: starts at the compiled code that
  // made the innermost native call (the save area at the current frame position). Empty when no
  // native call state stack is installed or that save area's frame pointer is 0.
  static FrameWalk ofRunningThread() noexcept;

  // From a frame at a code address, with its sp there and the six words that hold r4..r9 as
  // they were at that address; native frames are crossed from framePosition (0: none) of the
  // thread's native call state stack, whose base is stackBase.
  FrameWalk(uint32_t framePointer, uint32_t codeAddress, uint32_t stackPointer, uint32_t* registers,
            uint32_t framePosition, uint32_t stackBase) noexcept;

  bool done() const noexcept { return done_; }
  uint32_t framePointer() const noexcept { return fp_; }
  uint32_t codeAddress() const noexcept { return code_; }
  uint32_t stackPointer() const noexcept { return sp_; }
  // The frame position of the native call state stack whose level the frame belongs to.
  uint32_t framePosition() const noexcept { return framePosition_; }
  // Where the value that r4 + index had at the frame's code address is kept now.
  uint32_t* registerSlot(uint32_t index) const noexcept { return slots_[index]; }

  // Steps to the calling frame.
  void next() noexcept;

 private:
  FrameWalk() noexcept = default;
  void enterSaveArea() noexcept;

  uint32_t fp_ = 0;
  uint32_t code_ = 0;
  uint32_t sp_ = 0;
  uint32_t framePosition_ = 0;
  uint32_t stackBase_ = 0;
  FrameLayout::RegisterSlots slots_{};
  bool done_ = true;
};
