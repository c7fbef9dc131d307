/*
 * Tests how exceptions thrown in frames shaped like compiled code reach their handlers, using the
 * ARM routines assembled below. Each test calls edCatch through NativeCall::callManaged with a
 * chain of routine addresses. edCatch fills r4-r9 with known values and calls the next routine
 * inside its try range. It answers r0 (the exception its handler got, or the callee's result) and
 * r1 (which handler ran, 0 for none). setTable fills the handler tables that dispatch searches,
 * and the boundary_test hooks record unlocks, uncaught exceptions and trace output.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/int_math.h"
#include "kernel/kernel_call.h"
#include "kernel/long_math.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/native_interface.h"
#include "kernel/object_layout.h"
#include "kernel/thread_stack.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/vtable.h"

namespace rom = zarn::romimage;

// --- The test world shared by the boundary tests (declared again, identically, in
// exception_dispatch_test.cc and thread_stack_test.cc) ---

namespace boundary_test {
// What Throw's hooks recorded since the last boot, read by the tests for synchronized frames,
// tracing and host entries.
struct HookLog {
  std::vector<std::pair<uint32_t, uint32_t>> unlocks;  // (exception, lock)
  // Exceptions handed to the uncaught handling, in order.
  std::vector<uint32_t> uncaught;
  // Each piece of trace output on its own; one traced throw adds "\nThrowing " and "<stack
  // trace>".
  std::vector<std::string> printed;
};
// A fresh heap over the test block, the classes, Throw (its hooks record into hooks()), the
// native interface and the thread stacks, with the host thread current.
void boot();
HookLog& hooks();
// The class records of the exception kinds Throw raises, compared against classOf of what the
// handlers received.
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

// Compiled-style frames that call each other and throw. edCatch(next, a, b, c) sets r4-r9 to
// known values and calls next(a, b, c) inside its try range [edCatchTry, edCatchTryEnd); its
// handlers answer the exception and which handler ran, and store r4-r9 as the handler found them.
extern "C" {
// The labels inside edCatch are the addresses that tables and backtraces use; edCatchEnd bounds
// the code copied in the test above 2 GB.
extern const char edCatch[], edCatchTry[], edCatchTryEnd[], edCatchHandler1[], edCatchHandler2[], edCatchEnd[];
// Room for three table rows of four words plus the terminating zero word: 3 × 4 + 1 = 13, matching
// the 52 bytes reserved in the assembly.
extern uint32_t edCatchTable[13];
// r4-r9 as edCatch's exit path found them, stored there on every return.
extern uint32_t edRegisters[6];
extern const char edMiddle[], edMiddleTry[], edMiddleHandler[];
// One row plus its terminator.
extern uint32_t edMiddleTable[5];
// The exception edMiddle's handler received; stays 0 unless that handler ran.
extern uint32_t edMiddleReached;
extern const char edThrow[], edThrowCall[];
extern const char edTrap[], edTrapCall[];
extern const char edDeep[], edDeepCall[], edDeepThrow[];
extern const char edSyncPassing[], edSyncCatching[];
// The lock that edSyncCatching's handler found in r4.
extern uint32_t edSyncHeld;
extern const char edRecurse[];
extern const char edCallThrowingNative[], edNativeCall[];
void edThrowingNative() noexcept;
uint32_t edThrowingBody() noexcept;
extern const char edCallWith[], edCallWithCall[];
extern const char edLookup[], edLookupCall[];
// 1 when r0-r3 came back from the interface lookup unchanged, else 0.
extern uint32_t edLookupKept;
}

// Each routine pushes its callee-saved registers, fp, the word in ip and lr, then sets fp to sp
// plus that block's size (9 words give 36, 4 give 16). The ip word names the frame's handler
// table: edCatchTable + 1 and edMiddleTable + 1, edSyncTable + 3, plain 2 for edSyncPassing, 0 for
// the others. Handlers receive the exception in r0. edCatch's normal return and both handlers
// share one tail that stores r4-r9 and answers r0 with r1 as the handler number.
asm(R"(
        .data
        .balign 4
        .global edCatchTable, edRegisters, edMiddleTable, edMiddleReached, edSyncHeld
edCatchTable:   .space  52
        .global edLookupKept
edLookupKept:   .word   0
edRegisters:    .space  24
edMiddleTable:  .space  20
edMiddleReached: .word  0
edSyncHeld:     .word   0
edSyncTable:
        .word   edSyncTry, edSyncTryEnd, edSyncHandler, 0, 0

        .text
        .balign 4
        .global edCatch, edCatchTry, edCatchTryEnd, edCatchHandler1, edCatchHandler2, edCatchEnd
edCatch:
        ldr     ip, =edCatchTable + 1
        stmdb   sp!, {r4-r9, fp, ip, lr}
        add     fp, sp, #36
        ldr     r4, =0x40000004
        ldr     r5, =0x50000005
        ldr     r6, =0x60000006
        ldr     r7, =0x70000007
        ldr     r8, =0x80000008
        ldr     r9, =0x90000009
        mov     ip, r0
        mov     r0, r1
        mov     r1, r2
        mov     r2, r3
edCatchTry:
        blx     ip
edCatchTryEnd:
        mov     r1, #0
        b       1f
edCatchHandler1:
        mov     r1, #1
        b       1f
edCatchHandler2:
        mov     r1, #2
1:      ldr     ip, =edRegisters
        stmia   ip, {r4-r9}
        ldmia   sp!, {r4-r9, fp, ip, pc}
        .ltorg
edCatchEnd:

@ edMiddle(next, a, b): saves and clobbers r4-r6, calls next(a, b) in a range of its own table.
        .global edMiddle, edMiddleTry, edMiddleHandler
edMiddle:
        ldr     ip, =edMiddleTable + 1
        stmdb   sp!, {r4-r6, fp, ip, lr}
        add     fp, sp, #24
        mov     r4, #1
        mov     r5, #2
        mov     r6, #3
        mov     ip, r0
        mov     r0, r1
        mov     r1, r2
edMiddleTry:
        blx     ip
        ldmia   sp!, {r4-r6, fp, ip, pc}
edMiddleHandler:
        ldr     ip, =edMiddleReached
        str     r0, [ip]
        mov     r0, #0
        ldmia   sp!, {r4-r6, fp, ip, pc}
        .ltorg

@ edThrow(t): athrow of t from a frame that saved and clobbered r4.
        .global edThrow, edThrowCall
edThrow:
        mov     ip, #0
        stmdb   sp!, {r4, fp, ip, lr}
        add     fp, sp, #16
        mov     r4, #0x99
edThrowCall:
        bl      Throw_athrow

@ edTrap(reference): the null check of compiled code.
        .global edTrap, edTrapCall
edTrap:
        mov     ip, #0
        stmdb   sp!, {r4, fp, ip, lr}
        add     fp, sp, #16
        cmp     r0, #0
edTrapCall:
        bleq    Throw_nullPointer
        ldmia   sp!, {r4, fp, ip, pc}

@ edDeep(n): n nested calls, then athrow of null.
        .global edDeep, edDeepCall, edDeepThrow
edDeep:
        mov     ip, #0
        stmdb   sp!, {r4, fp, ip, lr}
        add     fp, sp, #16
        subs    r0, r0, #1
edDeepCall:
        blpl    edDeep
        mov     r0, #0
edDeepThrow:
        bl      Throw_athrow

@ Synchronized methods (lock in r2 kept in r4) calling next(a): one without a table, one whose
@ table catches everything in its body and answers the exception.
        .global edSyncPassing, edSyncCatching
edSyncPassing:
        mov     ip, #2
        stmdb   sp!, {r4, fp, ip, lr}
        add     fp, sp, #16
        mov     r4, r2
        mov     ip, r0
        mov     r0, r1
        blx     ip
        ldmia   sp!, {r4, fp, ip, pc}

edSyncCatching:
        ldr     ip, =edSyncTable + 3
        stmdb   sp!, {r4, fp, ip, lr}
        add     fp, sp, #16
        mov     r4, r2
        mov     ip, r0
        mov     r0, r1
edSyncTry:
        blx     ip
edSyncTryEnd:
        ldmia   sp!, {r4, fp, ip, pc}
edSyncHandler:
        ldr     ip, =edSyncHeld
        str     r4, [ip]
        ldmia   sp!, {r4, fp, ip, pc}
        .ltorg

@ edRecurse(n): n + edRecurse(n - 1) in frames of 84 bytes with the prologue's stack check.
        .global edRecurse
edRecurse:
        mov     ip, #0
        stmdb   sp!, {r4-r9, fp, ip, lr}
        add     fp, sp, #36
        sub     sp, sp, #48
        cmp     sl, sp
        blhi    Throw_stackOverflow
        str     r0, [sp]
        subs    r0, r0, #1
        movmi   r0, #0
        blpl    edRecurse
        ldr     r1, [sp]
        add     r0, r0, r1
        add     sp, sp, #48
        ldmia   sp!, {r4-r9, fp, ip, pc}

@ edCallWith(entry, words): entry(words[0], .., words[3]) from a frame of its own; answers r0.
        .global edCallWith, edCallWithCall
edCallWith:
        mov     ip, #0
        stmdb   sp!, {r4, fp, ip, lr}
        add     fp, sp, #16
        mov     ip, r0
        ldmia   r1, {r0-r3}
edCallWithCall:
        blx     ip
        ldmia   sp!, {r4, fp, ip, pc}

@ edLookup(receiver, interface): the interface-call stub as compiled code calls it; answers the
@ entry it found, and edLookupKept tells whether r0-r3 came back unchanged.
        .global edLookup, edLookupCall
edLookup:
        mov     ip, #0
        stmdb   sp!, {r4-r7, fp, ip, lr}
        add     fp, sp, #28
        mov     ip, r1
        mov     r4, r0
        ldr     r5, =0x11111111
        ldr     r6, =0x22222222
        ldr     r7, =0x33333333
        mov     r1, r5
        mov     r2, r6
        mov     r3, r7
edLookupCall:
        bl      Kernel_lookupInterfaceMethod
        cmp     r0, r4
        cmpeq   r1, r5
        cmpeq   r2, r6
        cmpeq   r3, r7
        moveq   r1, #1
        movne   r1, #0
        ldr     r2, =edLookupKept
        str     r1, [r2]
        mov     r0, ip
        ldmia   sp!, {r4-r7, fp, ip, pc}
        .ltorg

@ edCallThrowingNative(): calls a native whose service raises an exception.
        .global edCallThrowingNative, edNativeCall
edCallThrowingNative:
        mov     ip, #0
        stmdb   sp!, {r4, fp, ip, lr}
        add     fp, sp, #16
        bl      NativeCall_enterNative
edNativeCall:
        bl      edThrowingNative
        ldmia   sp!, {r4, fp, ip, pc}
)");

namespace {

// Set only if the native body keeps running after raising its exception.
bool gNativeContinued = false;

}  // namespace

// Raises an exception through the native interface and keeps going; the service test expects the
// native to finish and its 5 to be discarded once the exception is dispatched.
extern "C" uint32_t edThrowingBody() noexcept {
  ZarnKNI_ThrowByCode(17);
  gNativeContinued = true;
  return 5;
}

ZARN_NATIVE_ENTRY(edThrowingNative, edThrowingBody, 0)

namespace {

// A label's address as the 32-bit word used in handler tables and backtraces.
uint32_t at(const char* label) { return rom::addressOf(label); }

// One handler-table row: the try range [start, end), the handler's address, and the class caught,
// where 0 catches any throwable. A frame matches when its call instruction lies in the range.
struct Entry {
  uint32_t start, end, handler, catchClass;
};

// Writes each row as four words and ends with a zero word after the last. The table must hold 4n +
// 1 words: edMiddleTable fits one row, edCatchTable three.
void setTable(uint32_t* table, std::initializer_list<Entry> entries) {
  std::memset(table, 0, 4 * (4 * entries.size() + 1));
  uint32_t* word = table;
  for (const Entry& e : entries) {
    *word++ = e.start;
    *word++ = e.end;
    *word++ = e.handler;
    *word++ = e.catchClass;
  }
  *word = 0;
}

// The catcher's usual entry: its whole try range, handler 1.
Entry catchAll(uint32_t catchClass) { return {at(edCatchTry), at(edCatchTryEnd), at(edCatchHandler1), catchClass}; }

struct Outcome {
  uint32_t exception;  // the exception a handler of edCatch received, 0 when none ran
  uint32_t handler;    // which handler of edCatch ran
};

// The words become edCatch's r0-r3: the routine to call, then its three arguments. So exception
// holds whatever edCatch answered in r0, which on a normal return is the callee's result: a
// quotient, a sum or a lookup entry.
Outcome runCatch(std::initializer_list<uint32_t> words) {
  const NativeCall::Result result = NativeCall::callManaged(at(edCatch), words);
  return {result.low, result.high};
}

// What edCatch loads into r4-r9 before its call. Handlers that find them again show the registers
// were restored from frames that clobbered them (edMiddle r4-r6, edThrow r4).
const uint32_t kCatchRegisters[6] = {0x40000004, 0x50000005, 0x60000006, 0x70000007, 0x80000008, 0x90000009};

class ExceptionDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    boot();
    // Clears what the routines store, so values left by an earlier test cannot pass a check.
    std::memset(edRegisters, 0, sizeof(uint32_t) * 6);
    edMiddleReached = 0;
    edSyncHeld = 0;
    // The middle frame's own handler takes only errors.
    setTable(edMiddleTable, {{at(edMiddleTry), at(edMiddleTry) + 4, at(edMiddleHandler), classes().error}});
  }
};

TEST_F(ExceptionDispatch, HandlerSearchThroughAChainOfFrames) {
  const ThrowClasses& c0 = classes();
  // One thrown object serves every case; each case that lets it escape takes it back from the
  // pending slot.
  const uint32_t thrown = newObject(c0.nullPointerException);
  struct Case {
    const char* name;
    std::vector<Entry> table;
    uint32_t handler;  // 0: nothing in edCatch catches
  };
  const Case cases[] = {
      {"superclass catches", {catchAll(c0.runtimeException)}, 1},
      {"any throwable", {catchAll(0)}, 1},
      {"unrelated class", {catchAll(c0.ioException)}, 0},
      {"range ends at the call", {{at(edCatch), at(edCatchTry), at(edCatchHandler1), 0}}, 0},
      {"range starts at the call", {{at(edCatchTry), at(edCatchTry) + 4, at(edCatchHandler1), 0}}, 1},
      {"first match wins",
       {{at(edCatchTry), at(edCatchTryEnd), at(edCatchHandler2), exceptionClass()}, catchAll(0)},
       2},
      {"a mismatch is skipped",
       {{at(edCatchTry), at(edCatchTryEnd), at(edCatchHandler2), c0.error}, catchAll(0)},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing all 13 words leaves a zero after the last row written, ending the table for cases
    // with one or two rows.
    std::memset(edCatchTable, 0, sizeof(uint32_t) * 13);
    uint32_t* word = edCatchTable;
    for (const Entry& e : c.table) {
      *word++ = e.start;
      *word++ = e.end;
      *word++ = e.handler;
      *word++ = e.catchClass;
    }
    // Chain edCatch → edMiddle → edThrow. edMiddle's table catches only errors, so its handler is
    // skipped each time.
    const Outcome outcome = runCatch({at(edMiddle), at(edThrow), thrown});
    EXPECT_EQ(edMiddleReached, 0u);
    // With no matching row the exception leaves edCatch; takePending clears it so the next case
    // starts with nothing pending.
    if (c.handler == 0) {
      // The exception left the compiled code: the call from C++ answers 0 with it pending.
      EXPECT_EQ(outcome.exception, 0u);
      EXPECT_EQ(Throw::takePending(), thrown);
      continue;
    }
    EXPECT_EQ(outcome.handler, c.handler);
    EXPECT_EQ(outcome.exception, thrown);
    // Every register reaches the handler as edCatch set it, although both edMiddle and edThrow
    // overwrote some of them.
    for (int r = 0; r < 6; ++r) EXPECT_EQ(edRegisters[r], kCatchRegisters[r]) << "r" << r + 4;
    EXPECT_EQ(Throw::pending(), 0u);
  }
}

TEST_F(ExceptionDispatch, TrapsThrowTheirKindWithTheTrapAsFirstBacktraceEntry) {
  const ThrowClasses& c0 = classes();
  setTable(edCatchTable, {catchAll(0)});
  // The three stubs lie kThrowStubSpacing apart: error, class cast, then no class definition.
  const uint32_t stubs = at(reinterpret_cast<const char*>(Throw_stubErrorClassCastNoClassDef));
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
    uint32_t expectedClass;
    std::vector<uint32_t> backtrace;
  };
  const Case cases[] = {
      {"throw null", {at(edThrow), 0}, c0.nullPointerException, {at(edThrowCall), at(edCatchTry)}},
      {"null check", {at(edTrap), 0}, c0.nullPointerException, {at(edTrapCall), at(edCatchTry)}},
      {"error stub", {stubs, 1, 2, 3}, c0.error, {at(edCatchTry)}},
      {"class cast stub", {stubs + kThrowStubSpacing}, c0.classCastException, {at(edCatchTry)}},
      {"no class stub", {stubs + 2 * kThrowStubSpacing}, c0.noClassDefFoundError, {at(edCatchTry)}},
      {"array index",
       {at(reinterpret_cast<const char*>(Throw_arrayIndex))}, c0.arrayIndexOutOfBoundsException, {at(edCatchTry)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> words = c.words;
    // Padding with zeros gives missing arguments 0; for "throw null", edThrow receives 0 and
    // athrow of null raises a null pointer exception.
    words.resize(4);
    const Outcome outcome = runCatch({words[0], words[1], words[2], words[3]});
    ASSERT_EQ(outcome.handler, 1u);
    EXPECT_EQ(classOf(outcome.exception), c.expectedClass);
    EXPECT_EQ(ObjectLayout::wordAt(outcome.exception + 16), 0u);  // no message
    // A trap reached through a frame starts the backtrace at that frame's call, as edThrowCall
    // does. Stubs called straight from edCatch start at edCatchTry.
    EXPECT_EQ(backtraceOf(outcome.exception), c.backtrace);
  }
}

TEST_F(ExceptionDispatch, BacktraceListsEveryCallerAcrossChunks) {
  setTable(edCatchTable, {catchAll(0)});
  for (uint32_t depth : {0u, 2u, 6u, 7u}) {
    SCOPED_TRACE(depth);
    // edDeep(n) makes n nested calls before throwing: at 2, edDeep(2) calls edDeep(1), which calls
    // edDeep(0), and that one throws.
    const Outcome outcome = runCatch({at(edDeep), depth});
    ASSERT_EQ(outcome.handler, 1u);
    std::vector<uint32_t> expected = {at(edDeepThrow)};
    // So depth 2 expects edDeepThrow, edDeepCall twice, then edCatchTry.
    expected.insert(expected.end(), depth, at(edDeepCall));
    expected.push_back(at(edCatchTry));
    EXPECT_EQ(backtraceOf(outcome.exception), expected);
  }
}

TEST_F(ExceptionDispatch, SynchronizedFrameReleasesItsLockOnlyWhenTheExceptionLeavesIt) {
  const ThrowClasses& c0 = classes();
  setTable(edCatchTable, {catchAll(0)});
  Throw::setTraceEnabled(true);
  const uint32_t lock = newObject(objectClass());
  const uint32_t thrown = newObject(c0.ioException);

  // Caught inside the synchronized method: its handler still holds the lock in r4.
  Outcome outcome = runCatch({at(edSyncCatching), at(edThrow), thrown, lock});
  EXPECT_EQ(outcome.exception, thrown);
  EXPECT_EQ(outcome.handler, 0u);  // edSyncCatching returned normally to edCatch
  EXPECT_EQ(edSyncHeld, lock);
  EXPECT_TRUE(hooks().unlocks.empty());

  // Not caught there: the lock is released before the caller's handler runs, and the rethrow
  // after the release is not traced again.
  hooks().printed.clear();
  // edSyncPassing has no table, so dispatch unlocks as the exception leaves it, and hooks record
  // the pair (exception, lock).
  outcome = runCatch({at(edSyncPassing), at(edThrow), thrown, lock});
  EXPECT_EQ(outcome.handler, 1u);
  EXPECT_EQ(outcome.exception, thrown);
  ASSERT_EQ(hooks().unlocks.size(), 1u);
  EXPECT_EQ(hooks().unlocks[0], std::make_pair(thrown, lock));
  // One trace, two pieces: the release and rethrow print nothing more.
  EXPECT_EQ(hooks().printed, (std::vector<std::string>{"\nThrowing ", "<stack trace>"}));
  for (int r = 0; r < 6; ++r) EXPECT_EQ(edRegisters[r], kCatchRegisters[r]) << "r" << r + 4;
}

TEST_F(ExceptionDispatch, TracingSkipsThePreallocatedOutOfMemoryError) {
  setTable(edCatchTable, {catchAll(0)});
  Throw::setTraceEnabled(true);
  // The heap's preallocated OutOfMemoryError is thrown with nothing printed, while a newly made
  // error prints both trace pieces.
  runCatch({at(edThrow), Heap::statics().outOfMemoryError});
  EXPECT_TRUE(hooks().printed.empty());
  runCatch({at(edThrow), newObject(classes().error)});
  EXPECT_EQ(hooks().printed.size(), 2u);
}

TEST_F(ExceptionDispatch, ServiceExceptionReachesTheCompiledCallerOfTheNative) {
  setTable(edCatchTable, {catchAll(classes().illegalArgumentException)});
  gNativeContinued = false;
  // edCallThrowingNative enters the native state, then calls edThrowingNative at edNativeCall.
  const Outcome outcome = runCatch({at(edCallThrowingNative)});
  ASSERT_EQ(outcome.handler, 1u);
  EXPECT_EQ(classOf(outcome.exception), classes().illegalArgumentException);
  // The exception was made inside the native: its backtrace starts at the native call.
  const std::vector<uint32_t> trace = backtraceOf(outcome.exception);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace[0], at(edNativeCall));
  // The native runs to its end (C++ frames are never abandoned); its result is discarded.
  EXPECT_TRUE(gNativeContinued);
  EXPECT_EQ(Throw::pending(), 0u);
}

TEST_F(ExceptionDispatch, ExceptionLeavingAHostEntryGoesToTheUncaughtHandling) {
  const uint32_t thrown = newObject(classes().ioException);
  // edMiddle's table takes only errors, so the IOException leaves the host entry. The call answers
  // 0 and the uncaught hook gets the exception.
  const NativeCall::Result result = NativeCall::callFromHost(at(edMiddle), {at(edThrow), thrown});
  EXPECT_EQ(result.low, 0u);
  EXPECT_EQ(hooks().uncaught, std::vector<uint32_t>{thrown});
  EXPECT_EQ(Throw::pending(), 0u);
  // Nothing is left pending, and the native call state's saved frame pointer is back to 0 after
  // the exception left.
  EXPECT_EQ(NativeCallState::saveArea(Zarn_nativeCallStateFrame)[NativeCallSaveArea::kFramePointer], 0u);
}

TEST_F(ExceptionDispatch, StackOverflowErrorIsCaughtAndTheReservedSpaceReleased) {
  // The host thread's stack never grows: the first overflow throws.
  setTable(edCatchTable, {catchAll(classes().outOfMemoryError)});
  // edRecurse frames take 84 bytes (36 pushed plus 48 reserved), so a million of them run past sl;
  // the prologue's check then calls Throw_stackOverflow.
  const Outcome outcome = runCatch({at(edRecurse), 1000000});
  EXPECT_EQ(outcome.handler, 1u);
  EXPECT_EQ(outcome.exception, Throw::statics().stackOverflowError);
  // Back to zero means the space reserved while handling the overflow was given back.
  EXPECT_EQ(ThreadStack::statics().reservedNesting, 0);
  // The caught error leaves the thread able to run, and to overflow again.
  EXPECT_EQ(runCatch({at(edRecurse), 10}).exception, 55u);
  EXPECT_EQ(runCatch({at(edRecurse), 1000000}).exception, Throw::statics().stackOverflowError);
  EXPECT_EQ(ThreadStack::statics().reservedNesting, 0);
}

TEST_F(ExceptionDispatch, RangesCompareUnsignedAboveTwoGigabytes) {
  void* const high = reinterpret_cast<void*>(0x80000000u);
  const size_t length = 4096;
  // MAP_FIXED_NOREPLACE places the page exactly there or fails, without replacing an existing
  // mapping; the test is skipped when it cannot be placed.
  void* page = mmap(high, length, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                    -1, 0);
  if (page != high) {
    if (page != MAP_FAILED) munmap(page, length);
    GTEST_SKIP() << "no mapping at 0x80000000";
  }
  // A copy of edCatch at 0x80000000 (its literals are absolute, its branches relative). Its try
  // range starts below 2 GB and ends above: signed compares would miss it.
  const uint32_t size = at(edCatchEnd) - at(edCatch);
  std::memcpy(page, edCatch, size);
  // The copy was written as data, so the instruction cache must be cleared before it runs.
  __builtin___clear_cache(static_cast<char*>(page), static_cast<char*>(page) + size);
  // The copy's address for a label inside edCatch: 0x80000000 plus the label's offset from
  // edCatch.
  auto moved = [](const char* label) { return 0x80000000u + (at(label) - at(edCatch)); };
  // The copy still loads edCatchTable through its absolute literal, so the table written here
  // serves it.
  setTable(edCatchTable, {{0x7ffffff0u, moved(edCatchTryEnd), moved(edCatchHandler1), 0}});
  const uint32_t thrown = newObject(classes().error);
  const NativeCall::Result result = NativeCall::callManaged(0x80000000u, {at(edThrow), thrown});
  // The copy's handler 1 ran and received the thrown error.
  EXPECT_EQ(result.low, thrown);
  EXPECT_EQ(result.high, 1u);
  munmap(page, length);
}

// A C++ routine's address as a 32-bit word, for passing it as a routine to call.
uint32_t code(const void* routine) { return rom::addressOf(routine); }

TEST_F(ExceptionDispatch, DivisionByZeroThrowsArithmeticExceptionAtTheDivision) {
  setTable(edCatchTable, {catchAll(0)});
  struct Case {
    const char* name;
    const void* entry;
    uint32_t words[4];
    bool throws;
    uint32_t quotient;  // the low word of the result
  };
  const Case cases[] = {
      {"idiv", reinterpret_cast<const void*>(IntMath_idiv), {7, 0, 0xdead, 0xbeef}, true, 0},
      {"irem", reinterpret_cast<const void*>(IntMath_irem), {0x80000000, 0, 1, 1}, true, 0},
      {"ldiv", reinterpret_cast<const void*>(LongMath_ldiv), {7, 0, 0, 0}, true, 0},
      {"lrem", reinterpret_cast<const void*>(LongMath_lrem), {0, 0x80000000, 0, 0}, true, 0},
      // Only a zero divisor throws: for longs both of its words are tested.
      {"idiv", reinterpret_cast<const void*>(IntMath_idiv), {0x80000000, 0xffffffff, 0, 0}, false, 0x80000000},
      {"ldiv", reinterpret_cast<const void*>(LongMath_ldiv), {7, 0, 0, 1}, false, 0},
      {"lrem", reinterpret_cast<const void*>(LongMath_lrem), {5, 0x80000000, 0xffffffff, 0xffffffff}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // edCallWith loads the four words into r0-r3 and calls the entry from a frame of its own.
    const Outcome outcome = runCatch({at(edCallWith), code(c.entry), rom::addressOf(c.words)});
    if (!c.throws) {
      EXPECT_EQ(outcome.handler, 0u);
      EXPECT_EQ(outcome.exception, c.quotient);
      continue;
    }
    ASSERT_EQ(outcome.handler, 1u);
    EXPECT_EQ(classOf(outcome.exception), classes().arithmeticException);
    // The exception is recorded at edCallWith's call into the math routine, with no entry inside
    // the routine.
    EXPECT_EQ(backtraceOf(outcome.exception), (std::vector<uint32_t>{at(edCallWithCall), at(edCatchTry)}));
  }
}

TEST_F(ExceptionDispatch, AllocationEntriesAnswerTheObjectOrThrowAtTheAllocatingCall) {
  setTable(edCatchTable, {catchAll(0)});
  // An abstract class, and byte[][] over the world's byte[].
  rom::ClassRecord abstractClass{};
  abstractClass.flags = rom::ClassFlag::kOrdinary | rom::ClassFlag::kAbstract;
  rom::ClassRecord byteArrays{};
  // The vtable field points at the word holding the class address, with the reference-array size
  // word just before it.
  const uint32_t byteArraysVtable[2] = {rom::kReferenceArraySizeWord, rom::addressOf(&byteArrays)};
  byteArrays.flags = rom::ClassFlag::kArray;
  byteArrays.superclass = byteArrayClass();
  byteArrays.vtable = rom::addressOf(&byteArraysVtable[1]);
  // A byte[3] that newArrayOfArrays receives and places as the first element.
  const uint32_t bytes = Heap::newArray(3, byteArrayClass());

  const uint32_t newObject = code(reinterpret_cast<const void*>(Heap_newObject));
  const uint32_t newArray = code(reinterpret_cast<const void*>(Heap_newArray));
  const uint32_t newArrayOfArrays = code(reinterpret_cast<const void*>(Heap_newArrayOfArrays));
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
    uint32_t madeClass;    // the class of the answer; 0: the call throws
    uint32_t thrownClass;
  };
  const Case cases[] = {
      {"object", {newObject, objectClass()}, objectClass(), 0},
      {"throwable", {newObject, exceptionClass()}, exceptionClass(), 0},
      {"abstract class", {newObject, rom::addressOf(&abstractClass)}, 0, classes().error},
      {"array", {newArray, 5, byteArrayClass()}, byteArrayClass(), 0},
      {"negative length", {newArray, static_cast<uint32_t>(-1), byteArrayClass()}, 0,
       classes().negativeArraySizeException},
      {"array of arrays", {newArrayOfArrays, 2, bytes, rom::addressOf(&byteArrays)}, rom::addressOf(&byteArrays), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> words = c.words;
    words.resize(4);
    const Outcome outcome = runCatch({words[0], words[1], words[2], words[3]});
    // No exception is left pending, whether the entry answered an object or threw.
    EXPECT_EQ(Throw::pending(), 0u);
    if (c.madeClass == 0) {
      ASSERT_EQ(outcome.handler, 1u);
      EXPECT_EQ(classOf(outcome.exception), c.thrownClass);
      // Errors from allocation start the backtrace at the allocating call, edCatchTry.
      EXPECT_EQ(backtraceOf(outcome.exception), std::vector<uint32_t>{at(edCatchTry)});
      continue;
    }
    ASSERT_EQ(outcome.handler, 0u);
    EXPECT_EQ(classOf(outcome.exception), c.madeClass);
    if (c.madeClass == exceptionClass()) {
      // A throwable made by Heap_newObject already carries a backtrace from the call that
      // allocated it.
      EXPECT_EQ(backtraceOf(outcome.exception), std::vector<uint32_t>{at(edCatchTry)});
    }
    if (c.madeClass == rom::addressOf(&byteArrays)) {
      // With 2 elements, element 0 is the array passed in and element 1 a fresh array of the same
      // length, 3.
      const uint32_t second = ObjectLayout::arrayElement(outcome.exception, 1);
      EXPECT_EQ(ObjectLayout::arrayElement(outcome.exception, 0), bytes);
      EXPECT_NE(second, bytes);
      EXPECT_EQ(ObjectLayout::arrayLength(second), 3);
    }
  }
}

TEST_F(ExceptionDispatch, CallCodeRunsTheCodeAsIfItsCallerHadCalledIt) {
  setTable(edCatchTable, {catchAll(0)});
  const uint32_t callCode = code(reinterpret_cast<const void*>(Kernel_callCode));
  // Kernel_callCode runs edRecurse with 10, which answers 55.
  const Outcome sum = runCatch({callCode, at(edRecurse), 10});
  EXPECT_EQ(sum.handler, 0u);
  EXPECT_EQ(sum.exception, 55u);
  // Kernel_callCode leaves no frame: the code's throw reaches its caller's handler, and the
  // backtrace goes from the code straight to the call in the caller.
  const Outcome thrown = runCatch({callCode, at(edThrow), 0});
  ASSERT_EQ(thrown.handler, 1u);
  EXPECT_EQ(classOf(thrown.exception), classes().nullPointerException);
  EXPECT_EQ(backtraceOf(thrown.exception), (std::vector<uint32_t>{at(edThrowCall), at(edCatchTry)}));
}

TEST_F(ExceptionDispatch, InterfaceLookupAnswersTheReceiversEntryOrThrowsErrorAtTheCall) {
  setTable(edCatchTable, {catchAll(0)});
  rom::ClassRecord first{}, second{}, missing{};
  // The receiver's interface-table chain: entries {interface, next, methods}.
  const uint32_t secondEntry[3] = {rom::addressOf(&second), 0, 0x2222};
  const uint32_t firstEntry[3] = {rom::addressOf(&first), rom::addressOf(secondEntry), 0x1111};
  // The receiver's first word points at this vtable, whose second word starts the interface-table
  // chain.
  const uint32_t vtable[2] = {objectClass(), rom::addressOf(firstEntry)};
  const uint32_t receiver[3] = {rom::addressOf(vtable), 0, 0};
  struct Case {
    const char* name;
    const rom::ClassRecord& interface;
    const uint32_t* entry;  // null: not implemented
  };
  const Case cases[] = {{"first", first, firstEntry}, {"second", second, secondEntry}, {"missing", missing, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edLookupKept = 0;
    // edLookup passes the interface in ip and answers the entry from ip; the found entry is the
    // row's own address, not its methods word.
    const Outcome outcome = runCatch({at(edLookup), rom::addressOf(receiver), rom::addressOf(&c.interface)});
    if (c.entry != nullptr) {
      EXPECT_EQ(outcome.handler, 0u);
      EXPECT_EQ(outcome.exception, rom::addressOf(c.entry));
      // The lookup answers in ip and must leave the argument registers r0-r3 as they were.
      EXPECT_EQ(edLookupKept, 1u) << "r0-r3 are kept";
      continue;
    }
    ASSERT_EQ(outcome.handler, 1u);
    EXPECT_EQ(classOf(outcome.exception), classes().error);
    EXPECT_EQ(ObjectLayout::wordAt(outcome.exception + 16), 0u);  // no message
    // A missing interface raises an error without a message, with its backtrace starting at
    // edLookup's call.
    EXPECT_EQ(backtraceOf(outcome.exception), (std::vector<uint32_t>{at(edLookupCall), at(edCatchTry)}));
  }
}

}  // namespace
