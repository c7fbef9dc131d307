#pragma once

// The boundary between compiled code and C++.
//
// Compiled code calls a native with BL NativeCall_enterNative right before the BL of the native
// itself: enterNative stores the caller's r4-r9, fp, sp and the address of the native call in the
// save area at Zarn_nativeCallStateFrame, so that frame walks started from C++ find the compiled
// caller (native_call_state.h). A native that can allocate, throw or run long is a C++ body behind
// an entry stub made by ZARN_NATIVE_ENTRY: the stub records the caller as enterNative does (so
// compiled code may call it with or without enterNative), ends the frame chain, aligns sp for the
// C calling convention, copies the stack arguments, optionally runs the body on the system stack,
// and afterwards reloads r4-r9 from the save area (the compactor may have moved what they refer
// to) and throws the pending exception, if the body left one, at the call. Pure leaves that
// cannot allocate, throw or switch threads may be plain functions.
//
// C++ enters compiled code only through NativeCall::callManaged: it pushes a native call state
// frame (NativeCall_enterManaged) whose header keeps the C++ caller's stack position, sets the
// stack limit for managed code, and pops the frame afterwards (NativeCall_leaveManaged). An
// exception that escapes the compiled code is caught there: it becomes the pending exception and
// the call answers 0. C++ exceptions never cross compiled frames, and no C++ frame is abandoned.
// The host's entries into managed code use NativeCall::callFromHost, which pushes no frame.

#include <cstdint>
#include <initializer_list>

extern "C" {

// Compiled code only: keeps r0-r3, pushes nothing, stores nothing while no native call state
// stack is installed.
void NativeCall_enterNative() noexcept;

// The bracket around a call from native code into managed code. enterManaged pushes a frame
// header (link, the caller's stack position for dispatch to resume at) and sets the stack limit
// for managed code (ThreadStack::enterFromNative); leaveManaged drops the frame and everything
// pushed above it and, back at the base frame, sets the native limit.
void NativeCall_enterManaged(uint32_t catchPoint) noexcept;
void NativeCall_leaveManaged() noexcept;

// Calls compiled code at code with count argument words (words holds at least four; words 4 and
// up are passed on the stack). The result is r1:r0.
uint64_t NativeCall_callManaged(uint32_t code, const uint32_t* words, uint32_t count) noexcept;
uint64_t NativeCall_callFromHost(uint32_t code, const uint32_t* words, uint32_t count) noexcept;

// Where exception dispatch resumes a callManaged whose compiled code let an exception escape.
void NativeCall_managedCatch() noexcept;

// Records the compiled caller of a kernel entry routine in the current save area, as enterNative
// does: entered by BL with ip holding the entry's return address; keeps r0-r3 and ip.
void NativeCall_recordCaller() noexcept;

// The shared part of the entry stubs: entered by branch with ip pointing at the stub's
// {body, flags} words and lr the return address into compiled code.
void NativeCall_callNative() noexcept;

}  // extern "C"

// Flags of an entry stub: the number of argument words the body takes on the stack (words 4 and
// up of the call), and whether the body runs on the system stack.
inline constexpr uint32_t kNativeStackWordsMask = 0xff;
inline constexpr uint32_t kNativeOnSystemStack = 0x100;

#define ZARN_NATIVE_STUB_(name, body, flags)                     \
  asm(".text\n"                                                  \
      "\t.balign 4\n"                                            \
      "\t.global " #name "\n"                                    \
      "\t.type " #name ", %function\n" #name ":\n"               \
      "\tadr ip, 1f\n"                                           \
      "\tb NativeCall_callNative\n"                              \
      "1:\t.word " #body "\n"                                    \
      "\t.word " #flags "\n"                                     \
      "\t.size " #name ", . - " #name "\n");

// Defines the entry `name` that compiled code calls for the native whose C++ body is the
// extern "C" function `body`; stackWords: argument words beyond the fourth.
#define ZARN_NATIVE_ENTRY(name, body, stackWords) ZARN_NATIVE_STUB_(name, body, (stackWords))
// The same for a body that needs the large system stack.
#define ZARN_NATIVE_ENTRY_ON_SYSTEM_STACK(name, body, stackWords) \
  ZARN_NATIVE_STUB_(name, body, (0x100 | (stackWords)))

namespace NativeCall {

struct Result {
  uint32_t low;
  uint32_t high;
};

// Calls compiled code from C++ with up to eight argument words. An exception that escapes it is
// left pending (Throw::pending) and the result is 0.
Result callManaged(uint32_t code, std::initializer_list<uint32_t> words) noexcept;
// The host's variant: no native call state frame; r10 and r11 are 0 for the callee, and
// afterwards the frame-pointer word of the current save area is cleared (the save area then
// describes nothing). An exception that escapes reaches the uncaught-exception handling.
Result callFromHost(uint32_t code, std::initializer_list<uint32_t> words) noexcept;

}  // namespace NativeCall
