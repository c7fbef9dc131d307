/*
 * Decides which callee-saved registers, counting up from r4, hold a method's lock object, register
 * arguments, locals and operand-stack slots, and how big the memory areas below the saved
 * registers are. Registers go in the order lock, arguments, locals, stack slots. localHome and
 * stackSlotHome turn a local or stack slot into a register or an sp-relative offset from that
 * layout. For example, with 6 registers available, an instance method with 2 argument words, 5
 * locals and a stack of 3 gets 2 argument, 3 local and 1 stack registers, a stackArea of 8, a
 * pushSize of 36 and a frameSize of 44.
 */
#include "compiler/codegen/frame_layout.h"

#include <algorithm>

namespace compiler {

MethodFrame layoutFrame(const FrameRequest& request) {
  MethodFrame frame;
  frame.available = request.available;
  frame.argumentWords = request.argumentWords;
  bool synchronized = (request.flags & kFrameSynchronized) != 0;
  bool isStatic = (request.flags & kFrameStatic) != 0;

  int avail = request.available;
  // The lock takes r4 unless `this` already sits there; a non-static method holds one register
  // back so that the argument carrying `this` still gets one after the locals are placed.
  frame.lockRegister = synchronized && (request.flags & kFrameThisInR4) == 0 ? 1 : 0;
  avail -= frame.lockRegister;
  int reserved = isStatic ? 0 : 1;  // one register kept for `this`
  avail -= reserved;
  frame.localRegisters = std::max(0, std::min(request.maxLocals - request.argumentWords, avail));
  avail = avail - frame.localRegisters + reserved;
  int registerArgs = std::min(request.argumentWords, 4);
  frame.argumentRegisters = std::min(registerArgs, avail);
  avail -= frame.argumentRegisters;
  // Stack slots get what remains, and whatever is left after them goes back to arguments, which
  // can then go past four words.
  frame.stackRegisters = std::min(request.maxStack, avail);
  frame.argumentRegisters = std::min(request.argumentWords,
                                     frame.argumentRegisters + (avail - frame.stackRegisters));
  frame.savedCount =
      frame.lockRegister + frame.argumentRegisters + frame.localRegisters + frame.stackRegisters;
  if (synchronized && request.returnKind != kReturnVoid) {
    // The result waits in r5 (r5:r6) across the monitor exit.
    frame.savedCount = std::max(frame.savedCount, isTwoWordKind(request.returnKind) ? 3 : 2);
  }
  if ((request.flags & kFrameStackCheck) != 0 && request.returnKind == kReturnReference &&
      frame.savedCount == 0) {
    // r4 holds the result across the exit's pre-emption check.
    frame.savedCount = 1;
  }
  // stackArea is never smaller than the outgoing area that any call needs for its argument words 4
  // and up.
  int outgoing = request.maxStack > 4 ? (request.maxStack - 4) * 4 : 0;
  frame.stackArea = std::max(outgoing, (request.maxStack - frame.stackRegisters) * 4);
  frame.localArea =
      std::max(0, (request.maxLocals - request.argumentWords - frame.localRegisters) * 4);
  // Register argument words that get no callee-saved register are pushed together with the saved
  // registers.
  frame.spilledArea = std::max((registerArgs - frame.argumentRegisters) * 4, 0);
  if (frame.stackArea + frame.localArea + frame.spilledArea > 0) {
    // A frame with memory below its saved registers saves all of them, so that the kernel
    // finds the saved registers without a description of the method.
    frame.savedCount = request.available;
  }
  // The 12 bytes are fp, lr, and either ip or sp.
  frame.pushSize = frame.savedCount * 4 + 12 + frame.spilledArea;
  frame.frameSize = frame.pushSize + frame.stackArea + frame.localArea;
  return frame;
}

Home localHome(const MethodFrame& frame, int local) {
  int first = 4 + frame.lockRegister;
  if (local < frame.argumentWords) {
    if (local < frame.argumentRegisters) return {first + local, 0};
    // Pushed register arguments sit above the stack and local areas; argument words 4 and up stay
    // in the caller's outgoing area just above this frame.
    if (local < 4) {
      return {-1, frame.stackArea + frame.localArea + 4 * (local - frame.argumentRegisters)};
    }
    return {-1, frame.frameSize + 4 * (local - 4)};
  }
  int k = local - frame.argumentWords;
  if (k < frame.localRegisters) return {first + frame.argumentRegisters + k, 0};
  return {-1, frame.stackArea + 4 * (k - frame.localRegisters)};
}

Home stackSlotHome(const MethodFrame& frame, int slot) {
  if (slot < frame.stackRegisters) {
    return {4 + frame.lockRegister + frame.argumentRegisters + frame.localRegisters + slot, 0};
  }
  // Memory stack slots count down from the top of stackArea: with stackArea 8 and one stack
  // register, slot 1 is at offset 4 and slot 2 at 0, so the highest slots share the outgoing
  // argument words.
  return {-1, frame.stackArea - 4 - 4 * (slot - frame.stackRegisters)};
}

}  // namespace compiler
