#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kernel/exceptions.h"
#include "kernel/frame_walk.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/object_layout.h"
#include "kernel/thread_stack.h"
#include "romimage/layout/image_memory.h"

namespace rom = zarn::romimage;

// --- The test world shared by the boundary tests (declared again, identically, in
// exception_dispatch_test.cc and thread_stack_test.cc) ---

namespace boundary_test {
struct HookLog {
  std::vector<std::pair<uint32_t, uint32_t>> unlocks;  // (exception, lock)
  std::vector<uint32_t> uncaught;
  std::vector<std::string> printed;
};
// A fresh heap over the test block, the classes, Throw (its hooks record into hooks()), the
// native interface and the thread stacks, with the host thread current.
void boot();
HookLog& hooks();
const ThrowClasses& classes();
uint32_t objectClass();
uint32_t exceptionClass();
uint32_t byteArrayClass();
uint32_t newObject(uint32_t classRecord);
uint32_t classOf(uint32_t object);
// The code addresses of a Throwable's backtrace, in order.
std::vector<uint32_t> backtraceOf(uint32_t throwable);
}  // namespace boundary_test

using namespace boundary_test;

// Recursions in compiled-style frames with the prologue's stack check, run on a thread's own
// stack. Each level keeps its depth in its frame and, after its call returns, checks that its
// frame pointer still lies where its prologue put it (relative to sp), which fails when growth
// copies a stack without shifting the frame-pointer chain.
extern "C" {
uint32_t tsRunOnStack(const void* code, uint32_t a0, uint32_t a1, uint32_t stackTop) noexcept;
extern const char tsGuard[], tsGuardTry[], tsGuardTryEnd[], tsGuardHandler[];
extern uint32_t tsGuardTable[5];
extern const char tsSmall[], tsBig[], tsViaNative[];
extern uint32_t tsChainBroken;
void tsProbeNative() noexcept;
uint32_t tsProbe() noexcept;
void tsRecurseFromNative() noexcept;
uint32_t tsRecurseFromNativeBody(uint32_t depth) noexcept;
}

asm(R"(
        .data
        .balign 4
        .global tsGuardTable, tsChainBroken
tsGuardTable:   .space  20
tsChainBroken:  .word   0
tsSavedSp:      .word   0

        .text
        .balign 4
@ tsRunOnStack(code, a0, a1, top): code(a0, a1) on the stack that ends at top, with r10 the
@ current stack limit and the frame chain ended, as a thread's first frame runs.
        .global tsRunOnStack
tsRunOnStack:
        push    {r4-r11, lr}
        ldr     ip, =tsSavedSp
        str     sp, [ip]
        mov     sp, r3
        ldr     ip, =ThreadStack_statics
        ldr     r10, [ip]
        mov     fp, #0
        mov     ip, r0
        mov     r0, r1
        mov     r1, r2
        blx     ip
        ldr     ip, =tsSavedSp
        ldr     sp, [ip]
        pop     {r4-r11, pc}
        .ltorg

@ tsGuard(code, n): code(n); its handler answers -1.
        .global tsGuard, tsGuardTry, tsGuardTryEnd, tsGuardHandler
tsGuard:
        ldr     ip, =tsGuardTable + 1
        stmdb   sp!, {r4, fp, ip, lr}
        add     fp, sp, #16
        mov     ip, r0
        mov     r0, r1
tsGuardTry:
        blx     ip
tsGuardTryEnd:
        ldmia   sp!, {r4, fp, ip, pc}
tsGuardHandler:
        mvn     r0, #0
        ldmia   sp!, {r4, fp, ip, pc}
        .ltorg

@ tsSmall(n) = n + tsSmall(n - 1), frames of 64 bytes checked after sp moved; at the bottom it
@ calls the probe native.
        .global tsSmall
tsSmall:
        mov     ip, #0
        stmdb   sp!, {r4-r9, fp, ip, lr}
        add     fp, sp, #36
        sub     sp, sp, #28
        cmp     sl, sp
        blhi    Throw_stackOverflow
        str     r0, [sp]
        subs    r0, r0, #1
        bmi     1f
        bl      tsSmall
        b       2f
1:      bl      NativeCall_enterNative
        bl      tsProbeNative
2:      add     r1, sp, #64
        cmp     r1, fp
        ldrne   r1, =tsChainBroken
        strne   fp, [r1]
        ldr     r1, [sp]
        add     r0, r0, r1
        add     sp, sp, #28
        ldmia   sp!, {r4-r9, fp, ip, pc}
        .ltorg

@ tsBig(n): the same with frames of 164 bytes, checked before sp moves.
        .global tsBig
tsBig:
        mov     ip, #0
        stmdb   sp!, {r4-r9, fp, ip, lr}
        add     fp, sp, #36
        mov     r4, r0
        sub     r0, sp, #128
        cmp     sl, r0
        blhi    Throw_stackOverflowFromFrame
        mov     sp, r0
        str     r4, [sp, #124]
        subs    r0, r4, #1
        movmi   r0, #0
        blpl    tsBig
        add     r1, sp, #164
        cmp     r1, fp
        ldrne   r1, =tsChainBroken
        strne   fp, [r1]
        ldr     r1, [sp, #124]
        add     r0, r0, r1
        add     sp, sp, #128
        ldmia   sp!, {r4-r9, fp, ip, pc}
        .ltorg

@ tsViaNative(n): a native that runs tsSmall(n) through a call from C++.
        .global tsViaNative
tsViaNative:
        mov     ip, #0
        stmdb   sp!, {r4, fp, ip, lr}
        add     fp, sp, #16
        bl      NativeCall_enterNative
        bl      tsRecurseFromNative
        ldmia   sp!, {r4, fp, ip, pc}
)");

namespace {

// What the probe at the bottom of a recursion saw.
struct Probe {
  uint32_t frames = 0;
  bool framesInStack = true;
  uint32_t storageLength = 0;
};
Probe gProbe;
alignas(8) uint32_t gThread[33];  // a VMThread

uint32_t thread() { return rom::addressOf(gThread); }
uint32_t threadWord(uint32_t offset) { return ObjectLayout::wordAt(thread() + offset); }
uint32_t storageLength() {
  return static_cast<uint32_t>(ObjectLayout::arrayLength(threadWord(VMThreadStackWords::kStackStorage)));
}
uint32_t hostThread() { return ThreadStack::statics().currentThread; }

}  // namespace

extern "C" uint32_t tsProbe() noexcept {
  gProbe = {};
  gProbe.storageLength = storageLength();
  const uint32_t first = threadWord(VMThreadStackWords::kStackStorage) + ObjectLayout::kArrayElementsOffset;
  const uint32_t top = threadWord(VMThreadStackWords::kStackTop);
  for (FrameWalk walk = FrameWalk::ofRunningThread(); !walk.done(); walk.next()) {
    ++gProbe.frames;
    if (walk.framePointer() <= first || walk.framePointer() > top) gProbe.framesInStack = false;
  }
  return 0;
}

extern "C" uint32_t tsRecurseFromNativeBody(uint32_t depth) noexcept {
  return NativeCall::callManaged(rom::addressOf(tsSmall), {depth}).low;
}

ZARN_NATIVE_ENTRY(tsProbeNative, tsProbe, 0)
ZARN_NATIVE_ENTRY(tsRecurseFromNative, tsRecurseFromNativeBody, 0)

namespace {

class ThreadStackTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  // A fresh world with a started thread whose limits are installed; the host is the old thread.
  void start() {
    boot();
    host_ = hostThread();
    std::memset(gThread, 0, sizeof gThread);
    ASSERT_TRUE(ThreadStack::allocateStack(thread()));
    ThreadStack::switchLimits(thread(), host_);
    std::memset(tsGuardTable, 0, sizeof(uint32_t) * 5);
    tsGuardTable[0] = rom::addressOf(tsGuardTry);
    tsGuardTable[1] = rom::addressOf(tsGuardTryEnd);
    tsGuardTable[2] = rom::addressOf(tsGuardHandler);
    tsGuardTable[3] = classes().outOfMemoryError;  // StackOverflowError's base
    tsChainBroken = 0;
  }

  // code(n) under tsGuard on the thread's stack: the result, or -1 for a stack-overflow error.
  int32_t run(const char* code, uint32_t n) {
    const uint32_t result =
        tsRunOnStack(tsGuard, rom::addressOf(code), n, threadWord(VMThreadStackWords::kStackTop));
    EXPECT_EQ(tsChainBroken, 0u);
    EXPECT_EQ(ThreadStack::statics().reservedNesting, 0);
    return static_cast<int32_t>(result);
  }

  uint32_t host_ = 0;
};

TEST_F(ThreadStackTest, NewThreadStack) {
  const uint32_t storage = threadWord(VMThreadStackWords::kStackStorage);
  const uint32_t first = storage + ObjectLayout::kArrayElementsOffset;
  EXPECT_EQ(storageLength(), 22000u);
  EXPECT_EQ(threadWord(VMThreadStackWords::kStackTop), first + 22000);
  EXPECT_EQ(threadWord(VMThreadStackWords::kStackLimit), first + 552);
  EXPECT_EQ(threadWord(VMThreadStackWords::kSavedStackPointer), first + 22000);
  EXPECT_NE(ObjectLayout::headerWord(storage) & 0xf0, 0u);  // pinned
  // Managed code of a thread with no native frame below it checks the limit above the reserve.
  EXPECT_EQ(ThreadStack::statics().currentLimit, first + 552 + 12500);
  EXPECT_EQ(Zarn_nativeCallStateFrame, Zarn_nativeCallStateBase);
  EXPECT_FALSE(ThreadStack::inNativeChain());
}

TEST_F(ThreadStackTest, GrowsStackUpTo32768ThenThrowsStackOverflow) {
  // Ever deeper recursions, each on a fresh thread: the stack sizes they end with follow the
  // growth steps, and the first recursion that needs more than the maximum is caught.
  std::vector<uint32_t> sizes;
  uint32_t overflowDepth = 0;
  for (uint32_t depth = 0; depth < 400 && overflowDepth == 0; depth += 8) {
    SCOPED_TRACE(depth);
    start();
    const int32_t result = run(tsSmall, depth);
    if (result == -1) {
      overflowDepth = depth;
      EXPECT_EQ(storageLength(), 32768u);
      break;
    }
    EXPECT_EQ(static_cast<uint32_t>(result), depth * (depth + 1) / 2);
    EXPECT_EQ(gProbe.frames, depth + 2);  // every level, tsGuard
    EXPECT_TRUE(gProbe.framesInStack);
    EXPECT_EQ(gProbe.storageLength, storageLength());
    if (sizes.empty() || sizes.back() != storageLength()) sizes.push_back(storageLength());
    ThreadStack::switchLimits(host_, thread());
  }
  EXPECT_EQ(sizes, (std::vector<uint32_t>{22000, 24048, 26096, 28144, 30192, 32240, 32768}));
  EXPECT_NE(overflowDepth, 0u);

  // The thread caught the error and goes on: another overflow is caught the same way.
  EXPECT_EQ(run(tsSmall, 10), 55);
  EXPECT_EQ(run(tsSmall, overflowDepth), -1);
}

TEST_F(ThreadStackTest, LargeFramesGrowBeforeTheirStackPointerMoves) {
  EXPECT_EQ(run(tsBig, 100), 5050);
  EXPECT_GT(storageLength(), 22000u);
  EXPECT_EQ(run(tsBig, 250), -1);
  EXPECT_EQ(storageLength(), 32768u);
}

TEST_F(ThreadStackTest, RecursionBelowNativeFramesCannotGrow) {
  // The overflow happens in compiled code that a native called: the stack keeps its size and
  // the error reaches the compiled caller of the native.
  EXPECT_EQ(run(tsViaNative, 20), 210);
  EXPECT_EQ(run(tsViaNative, 400), -1);
  EXPECT_EQ(storageLength(), 22000u);
  EXPECT_EQ(Throw::pending(), 0u);
}

TEST_F(ThreadStackTest, SwitchLimitsSwapsTheNativeStubFrameAndInstallsTheHostState) {
  ThreadStack::statics().nativeStubFrame = 0x1234;
  ObjectLayout::wordAt(host_ + VMThreadStackWords::kNativeStubFrame) = 0x5678;
  ObjectLayout::wordAt(host_ + VMThreadStackWords::kStackLimit) = 0x9000;
  ThreadStack::switchLimits(host_, thread());
  EXPECT_EQ(threadWord(VMThreadStackWords::kNativeStubFrame), 0x1234u);
  EXPECT_EQ(ThreadStack::statics().nativeStubFrame, 0x5678u);
  EXPECT_EQ(ThreadStack::statics().currentLimit, 0x9000u);
  EXPECT_EQ(ThreadStack::statics().nativeLimit, 0u);
  EXPECT_EQ(Zarn_nativeCallStateFrame, Zarn_nativeCallStateBase + 4);
  EXPECT_TRUE(ThreadStack::inNativeChain());
}

TEST_F(ThreadStackTest, ReservedSpaceLowersAllLimitsOnceWhileNested) {
  const ThreadStackStatics before = ThreadStack::statics();
  ThreadStack::useRuntimeReservedStackSpace();
  ThreadStack::useRuntimeReservedStackSpace();
  const ThreadStackStatics& s = ThreadStack::statics();
  EXPECT_EQ(s.currentLimit, before.currentLimit - 552);
  EXPECT_EQ(s.managedLimit, before.managedLimit - 552);
  EXPECT_EQ(s.nativeLimit, before.nativeLimit - 552);
  ThreadStack::releaseReservedStackSpace();
  EXPECT_EQ(s.currentLimit, before.currentLimit - 552);
  ThreadStack::releaseReservedStackSpace();
  EXPECT_EQ(s.currentLimit, before.currentLimit);
  EXPECT_EQ(s.reservedNesting, 0);
}

}  // namespace
