#pragma once

// Thread stacks: the stack limits that compiled code checks, the runtime reserved stack space,
// the growth of a managed thread's stack by copying, the limit changes at thread switches and at
// every crossing between native and compiled code, and the system stack (the host thread's
// stack, on which natives run that need more room than a managed thread's stack offers).
//
// Register convention of compiled code: r10 holds the current stack limit, r11 the frame
// pointer; every prologue compares sp with r10 and calls Throw_stackOverflow (or
// Throw_stackOverflowFromFrame with the stack pointer it is about to use in r0) when sp is below
// it. A managed thread's stack is a pinned byte[] in the heap: it starts at the initial size and
// grows, by copying, up to the maximum size. Frames use the range from the thread's stack limit
// (first element + 552) up to its top; while managed code runs with no native frame below it,
// the limit it checks lies a further native reserve (12500 bytes) higher, so that natives and
// the kernel's C++ always find room below a compiled frame.

#include <cstdint>

#include "romimage/layout/rom_image_header.h"

// The words of a VMThread that stacks use (byte offsets in the object; the class keeps its
// fields in declaration order).
struct VMThreadStackWords {
  static constexpr uint32_t kStackTop = 12;
  static constexpr uint32_t kSavedStackPointer = 16;
  static constexpr uint32_t kStackLimit = 20;
  static constexpr uint32_t kStackStorage = 24;   // byte[], null for the host thread
  static constexpr uint32_t kNativeStubFrame = 124;
};

// The statics; compiled code and the entry routines read them by these offsets.
struct ThreadStackStatics {
  uint32_t currentLimit;        // what compiled code compares with; mirrored in r10
  uint32_t managedLimit;        // for managed code entered from native code: the thread's stack limit
  uint32_t nativeLimit;         // managed limit + native reserve; 0 while the host thread runs
  int32_t reservedNesting;      // entries into the runtime reserved stack space
  uint32_t systemStackTop;      // while a managed thread runs: the host thread's saved sp, else 0
  uint32_t systemStackLimit;    // the host thread's stack limit
  int32_t systemStackNesting;   // nesting of ThreadStack_enterSystemStack
  uint32_t nativeStubFrame;     // swapped with the thread's word of the same name at each switch
  uint32_t hostStackAllowance;  // bytes of the host stack below the outermost frame the kernel may use
  uint32_t initialStackSize;
  uint32_t maximumStackSize;
  uint32_t nativeReserve;
  uint32_t byteArrayClass;      // class record of byte[], for new stacks
  // References: the collector marks them and the compactor updates them (visitRoots).
  uint32_t currentThread;       // VMThread whose limits are installed
};

extern "C" {

extern ThreadStackStatics ThreadStack_statics;

// Switch to and from the system stack around a native that needs a large stack. Entering moves
// the caller's sp to the system-stack top at the outermost entry only (the previous sp is pushed
// there) and loads r10 with the system-stack limit + 552; r0-r3 are kept. Leaving (r0 and r1
// kept) restores the sp of the outermost entry when the nesting ends and reloads r10 with the
// native limit (no native frame below) or the managed limit. Both do nothing while the host
// thread runs (system-stack top 0). Assembly routines: they change the caller's sp.
void ThreadStack_enterSystemStack() noexcept;
void ThreadStack_leaveSystemStack() noexcept;

}  // extern "C"

class ThreadStack {
 public:
  static constexpr uint32_t kRuntimeReservedStackSpace = 552;
  static constexpr uint32_t kGrowthStepLimit = 2048;
  static constexpr uint32_t kDefaultHostStackAllowance = 4096;

  struct Config {
    uint32_t initialStackSize = zarn::romimage::kDefaultInitialStackSize;
    uint32_t maximumStackSize = zarn::romimage::kDefaultMaximumStackSize;
    uint32_t nativeReserve = zarn::romimage::kDefaultNativeStackReserve;
    uint32_t hostStackAllowance = kDefaultHostStackAllowance;
    uint32_t byteArrayClass = 0;
  };

  static ThreadStackStatics& statics() noexcept { return ThreadStack_statics; }

  // Clears the limits and takes the sizes (from the ROM image header and the host).
  static void init(const Config& config) noexcept;
  // Shutdown: every limit and the system stack are cleared.
  static void clear() noexcept;

  // The runtime reserved stack space: the first entry lowers the native, managed and current
  // limits by 552 bytes; the last release raises them again. Users: the prologue overflow, the
  // throw of the stack-overflow error, the collector, the compactor and the heap's failure path.
  static void useRuntimeReservedStackSpace() noexcept;
  static void releaseReservedStackSpace() noexcept;
  static bool reservedSpaceInUse() noexcept { return statics().reservedNesting != 0; }

  // The prologue overflow of the running managed thread, after the failing prologue pushed its
  // frame (framePointer) and the caller's state below sp: enters the reserved space and grows the
  // stack. Returns the stack pointer that corresponds to sp in the grown stack, or 0 when the
  // stack cannot grow (the reserved space then stays in use for the stack-overflow error).
  static uint32_t throwStack(uint32_t sp, uint32_t framePointer) noexcept;
  // Growth of the running managed thread's stack: a pinned array of the next size, the used part
  // [sp, top) copied to its end, the thread's words moved and the frame-pointer chain from
  // framePointer shifted; the reserved space is released and the limits installed. Returns the
  // new position of sp, or 0 when it refuses (native frames below, the maximum reached or
  // needed, no memory).
  static uint32_t grow(uint32_t sp, uint32_t framePointer) noexcept;

  // The stack of a thread being started: a pinned byte[] of the initial size; storage, top,
  // limit and saved stack pointer (the top) are set. False when the heap has no room.
  static bool allocateStack(uint32_t thread) noexcept;

  // Installs the limits of newThread (the host thread has no stack storage) and swaps the native
  // stub frame word: the old thread's word takes the kernel's, the kernel's takes the new one's.
  static void switchLimits(uint32_t newThread, uint32_t oldThread) noexcept;
  // Where natives that need a large stack run while a managed thread runs (0: the host thread
  // runs and is on that stack already).
  static void setSystemStack(uint32_t top, uint32_t limit) noexcept;

  // Limit changes when native code enters compiled code and when the outermost such entry
  // returns. The caller loads r10 from the current limit.
  static void enterFromNative() noexcept;
  static void leaveToNative() noexcept;
  // Native frames lie below the running managed code, or the host thread runs.
  static bool inNativeChain() noexcept;

  // The address of the caller-frame-pointer word of the outermost frame of the running code, or
  // a position of the running C++ when no compiled frame is active.
  static uint32_t outermostFrame() noexcept;

  using RootVisitor = void (*)(uint32_t* slot, void* context);
  static void visitRoots(RootVisitor visit, void* context) noexcept;
};
