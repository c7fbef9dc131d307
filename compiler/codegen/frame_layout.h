#pragma once

#include <cstdint>

#include "compiler/codegen/arm_assembler.h"

namespace compiler {

// Method flags that decide a frame's shape.
inline constexpr uint32_t kFrameStatic = 0x8;
inline constexpr uint32_t kFrameSynchronized = 0x20;
inline constexpr uint32_t kFrameThisInR4 = 0x2000;       // local 0 is `this`, the lock of a
                                                         // synchronized method
inline constexpr uint32_t kFrameStackCheck = 0x100000;   // the method calls others
inline constexpr uint32_t kFrameClassInitialiser = 0x10000000;

// Return kinds (type codes of the result; 0 for void).
inline constexpr int kReturnVoid = 0;
inline constexpr int kReturnReference = 2;
inline constexpr int kReturnFloat = 6;
inline constexpr int kReturnDouble = 7;
inline constexpr int kReturnInt = 10;
inline constexpr int kReturnLong = 11;

inline bool isTwoWordKind(int kind) { return kind == kReturnLong || kind == kReturnDouble; }

// What a method's frame is made from.
struct FrameRequest {
  uint32_t flags = 0;        // method flags (kFrame* bits)
  int available = 6;         // callee-saved registers for locals and stack slots: 6 (r4-r9),
                             // or 5 when r9 addresses the ROM statics
  int argumentWords = 0;     // `this` included
  int maxLocals = 0;
  int maxStack = 0;
  int returnKind = kReturnVoid;
};

// Where a local or operand-stack slot lives: a callee-saved register, or a frame word at
// sp + offset (sp after the prologue).
struct Home {
  int reg = -1;
  int32_t offset = 0;

  bool inRegister() const { return reg >= 0; }
};

// Register allocation and frame layout of compiled methods: r4 the lock object of a
// synchronized method whose lock is not `this`, then the argument words that get registers,
// then the other locals, then the lowest operand-stack slots; everything else in the frame:
//
//   sp          operand-stack slots without a register (the lowest words double as the
//               outgoing argument area: argument word 4 of a call at sp + 0, ...)
//   sp + S      locals without a register
//   sp + S + L  argument words passed in r0-r3 that get no register
//               saved registers from r4 up, then the caller's fp, the descriptor word (or
//               sp), lr
//   fp          the caller's outgoing arguments: word j >= 4 at fp + 4 * (j - 4)
MethodFrame layoutFrame(const FrameRequest& request);

// The frame's memory below its saved registers is exactly one word, pushed as r0 by the
// prologue and popped into r3 by the exit instead of moving sp.
inline bool hasDummyWord(const MethodFrame& frame) {
  return frame.spilledArea == 0 && frame.stackArea + frame.localArea == 4;
}

// Bytes the prologue's store-multiple pushes.
inline int pushedBytes(const MethodFrame& frame) {
  return frame.pushSize + (hasDummyWord(frame) ? 4 : 0);
}

// Register passed argument words: min(argument words, 4).
inline int registerArgumentWords(const MethodFrame& frame) {
  return frame.argumentWords < 4 ? frame.argumentWords : 4;
}

Home localHome(const MethodFrame& frame, int local);
Home stackSlotHome(const MethodFrame& frame, int slot);

}  // namespace compiler
