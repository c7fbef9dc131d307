#include "kernel/thread_stack.h"

#include <algorithm>
#include <cstddef>

#include "kernel/exceptions.h"
#include "kernel/frame_walk.h"
#include "kernel/heap.h"
#include "kernel/memory_primitives.h"
#include "kernel/native_call_state.h"
#include "kernel/object_layout.h"
#include "kernel/thread_call_states.h"

// thread_stack.S and the other entry routines read these offsets.
static_assert(offsetof(ThreadStackStatics, currentLimit) == 0);
static_assert(offsetof(ThreadStackStatics, managedLimit) == 4);
static_assert(offsetof(ThreadStackStatics, nativeLimit) == 8);
static_assert(offsetof(ThreadStackStatics, reservedNesting) == 12);
static_assert(offsetof(ThreadStackStatics, systemStackTop) == 16);
static_assert(offsetof(ThreadStackStatics, systemStackLimit) == 20);
static_assert(offsetof(ThreadStackStatics, systemStackNesting) == 24);

extern "C" {
ThreadStackStatics ThreadStack_statics{};
}

namespace {

using ObjectLayout::wordAt;

constexpr uint32_t kReserved = ThreadStack::kRuntimeReservedStackSpace;

constexpr const char* kReservedSpaceAtZeroLimit = "useRuntimeReservedStackSpace when stackLimit is 0";
constexpr const char* kReservedSpaceAtSwitch = "RRSS in use at thread switch.";
constexpr const char* kOverflowInReservedSpace =
    "throwStack while already using runtime reserved stack space (RRSS)";

ThreadStackStatics& s() { return ThreadStack_statics; }

uint32_t& threadWord(uint32_t thread, uint32_t offset) { return wordAt(thread + offset); }

uint32_t storageLength(uint32_t storage) {
  return static_cast<uint32_t>(ObjectLayout::arrayLength(storage));
}

// The address of something on the running C++ stack.
uint32_t runningStackPosition() {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
}

// A pinned byte[] for a thread stack, or 0.
uint32_t newStackStorage(uint32_t size) {
  Heap::pinNextAllocation();
  return Heap::newArrayOrNull(static_cast<int32_t>(size), s().byteArrayClass);
}

// Storage, top and limit of a thread for a stack array.
void installStorage(uint32_t thread, uint32_t storage) {
  const uint32_t first = storage + ObjectLayout::kArrayElementsOffset;
  threadWord(thread, VMThreadStackWords::kStackStorage) = storage;
  threadWord(thread, VMThreadStackWords::kStackTop) = first + storageLength(storage);
  threadWord(thread, VMThreadStackWords::kStackLimit) = first + kReserved;
}

}  // namespace

void ThreadStack::init(const Config& config) noexcept {
  s() = ThreadStackStatics{};
  s().initialStackSize = config.initialStackSize;
  s().maximumStackSize = config.maximumStackSize;
  s().nativeReserve = config.nativeReserve;
  s().hostStackAllowance = config.hostStackAllowance;
  s().byteArrayClass = config.byteArrayClass;
}

void ThreadStack::clear() noexcept {
  ThreadStackStatics& t = s();
  t.currentLimit = t.managedLimit = t.nativeLimit = 0;
  t.reservedNesting = 0;
  t.systemStackTop = t.systemStackLimit = 0;
  t.systemStackNesting = 0;
  t.nativeStubFrame = 0;
  t.currentThread = 0;
}

void ThreadStack::useRuntimeReservedStackSpace() noexcept {
  ThreadStackStatics& t = s();
  if (t.reservedNesting == 0) {
    if (t.currentLimit == 0) Throw::fatalError(kReservedSpaceAtZeroLimit);
    t.nativeLimit -= kReserved;
    t.managedLimit -= kReserved;
    t.currentLimit -= kReserved;
  }
  ++t.reservedNesting;
}

void ThreadStack::releaseReservedStackSpace() noexcept {
  ThreadStackStatics& t = s();
  if (t.reservedNesting <= 0) return;
  if (--t.reservedNesting == 0) {
    t.nativeLimit += kReserved;
    t.managedLimit += kReserved;
    t.currentLimit += kReserved;
  }
}

uint32_t ThreadStack::throwStack(uint32_t sp, uint32_t framePointer) noexcept {
  if (reservedSpaceInUse()) Throw::fatalError(kOverflowInReservedSpace);
  useRuntimeReservedStackSpace();
  return grow(sp, framePointer);
}

uint32_t ThreadStack::grow(uint32_t sp, uint32_t framePointer) noexcept {
  ThreadStackStatics& t = s();
  const uint32_t thread = t.currentThread;
  if (thread == 0 || inNativeChain()) return 0;
  const uint32_t oldStorage = threadWord(thread, VMThreadStackWords::kStackStorage);
  if (oldStorage == 0) return 0;
  const uint32_t oldTop = threadWord(thread, VMThreadStackWords::kStackTop);
  const uint32_t length = storageLength(oldStorage);
  const uint32_t used = oldTop - sp;
  const uint64_t needed = uint64_t{used} + kReserved + t.nativeReserve;
  if (length >= t.maximumStackSize || needed > t.maximumStackSize) return 0;

  const uint32_t step = std::min(length / 2, kGrowthStepLimit);
  uint32_t size = length + step;
  while (size < needed) size += step;
  size = std::min(size, t.maximumStackSize);

  const uint32_t storage = newStackStorage(size);
  if (storage == 0) return 0;

  // The used part moves to the end of the new array; frames hold no pointers into their own
  // stack but the frame-pointer chain, which is shifted frame by frame.
  installStorage(thread, storage);
  const uint32_t newTop = threadWord(thread, VMThreadStackWords::kStackTop);
  const uint32_t newSp = newTop - used;
  Kernel::copyBytes(sp, newSp, used);
  const uint32_t delta = newTop - oldTop;
  threadWord(thread, VMThreadStackWords::kSavedStackPointer) += delta;
  for (uint32_t fp = framePointer + delta;;) {
    uint32_t& caller = FrameLayout::at(fp - FrameLayout::kCallerFramePointer);
    if (caller == 0) break;
    caller += delta;
    fp = caller;
  }

  releaseReservedStackSpace();
  t.managedLimit = threadWord(thread, VMThreadStackWords::kStackLimit);
  t.nativeLimit = t.managedLimit + t.nativeReserve;
  t.currentLimit = t.nativeLimit;
  return newSp;
}

bool ThreadStack::allocateStack(uint32_t thread) noexcept {
  const uint32_t storage = newStackStorage(s().initialStackSize);
  if (storage == 0) return false;
  installStorage(thread, storage);
  threadWord(thread, VMThreadStackWords::kSavedStackPointer) = threadWord(thread, VMThreadStackWords::kStackTop);
  return true;
}

void ThreadStack::switchLimits(uint32_t newThread, uint32_t oldThread) noexcept {
  ThreadStackStatics& t = s();
  if (t.reservedNesting != 0) Throw::fatalError(kReservedSpaceAtSwitch);
  threadWord(oldThread, VMThreadStackWords::kNativeStubFrame) = t.nativeStubFrame;
  t.nativeStubFrame = threadWord(newThread, VMThreadStackWords::kNativeStubFrame);
  t.currentThread = newThread;

  // Each thread has a native call state stack of its own: the frames that C++ pushed for the
  // compiled code it called stay with a thread that blocked in that code.
  const bool ownCallState = ThreadCallStates::switchTo(newThread, oldThread);

  t.managedLimit = threadWord(newThread, VMThreadStackWords::kStackLimit);
  t.nativeLimit = t.managedLimit + t.nativeReserve;
  const bool managed = threadWord(newThread, VMThreadStackWords::kStackStorage) != 0;
  if (managed) {
    // A thread on the kernel's shared stack starts at its base frame: it never blocks inside
    // compiled code that C++ called (only threads that never started run so, in tests).
    if (!ownCallState && Zarn_nativeCallStateBase != 0) NativeCallState::enterManagedBaseFrame();
    // Compiled code that C++ called checks the managed limit, as enterFromNative set it.
    t.currentLimit = inNativeChain() ? t.managedLimit : t.nativeLimit;
  } else {
    t.nativeLimit = 0;
    t.currentLimit = t.managedLimit;
    // Unless it blocked in managed code it entered, the host resumes in its own code, not in a
    // compiled caller: walks from its base frame find nothing.
    if (Zarn_nativeCallStateBase != 0 && Zarn_nativeCallStateFrame - Zarn_nativeCallStateBase <= 4) {
      NativeCallState::enterHostBaseFrame();
      NativeCallState::clearSavedFramePointer();
    }
  }
}

void ThreadStack::setSystemStack(uint32_t top, uint32_t limit) noexcept {
  s().systemStackTop = top;
  s().systemStackLimit = limit;
}

void ThreadStack::enterFromNative() noexcept {
  ThreadStackStatics& t = s();
  if (t.systemStackNesting > 0) {
    t.currentLimit = t.systemStackLimit;
  } else if (t.currentLimit == 0) {
    // The first entry from the host: the host's own stack, down to its allowance.
    t.managedLimit = runningStackPosition() - t.hostStackAllowance + kReserved;
    t.currentLimit = t.managedLimit;
    // No managed code is active: the outermost frame is the host's own position.
    if (t.currentThread != 0 && threadWord(t.currentThread, VMThreadStackWords::kStackStorage) == 0) {
      threadWord(t.currentThread, VMThreadStackWords::kStackTop) = runningStackPosition();
      threadWord(t.currentThread, VMThreadStackWords::kStackLimit) = t.currentLimit;
    }
  } else {
    t.currentLimit = t.managedLimit;
  }
}

void ThreadStack::leaveToNative() noexcept {
  if (!inNativeChain()) s().currentLimit = s().nativeLimit;
}

bool ThreadStack::inNativeChain() noexcept {
  return Zarn_nativeCallStateFrame != Zarn_nativeCallStateBase;
}

uint32_t ThreadStack::outermostFrame() noexcept {
  FrameWalk walk = FrameWalk::ofRunningThread();
  if (walk.done()) return runningStackPosition();
  uint32_t outermost = walk.framePointer();
  for (; !walk.done(); walk.next()) outermost = walk.framePointer();
  return outermost - FrameLayout::kCallerFramePointer;
}

void ThreadStack::visitRoots(RootVisitor visit, void* context) noexcept {
  visit(&s().currentThread, context);
}

// --- What the entry routines call ---

extern "C" {

// The prologue overflow (thread_stack.S): by how much the used part starting at sp moved, 0 when
// the stack could not grow.
int32_t ThreadStack_growAtPrologue(uint32_t sp, uint32_t framePointer) noexcept {
  const uint32_t moved = ThreadStack::throwStack(sp, framePointer);
  return moved == 0 ? 0 : static_cast<int32_t>(moved - sp);
}

}  // extern "C"
