/*
 * Exercises the bridge between compiled code and native routines, using a small fake class world
 * built in a test heap. The fixture runs boot() before every test, which rebuilds the class
 * records, the heap, the thread stacks, Throw with recording hooks, and the native interface
 * classes and name lookup, then makes the host thread current. Assembly routines lay out frames
 * the way compiled code does and enter natives through NativeCall_enterNative; those natives write
 * into gNested, which the tests then check. Tests that move Zarn_nativeCallStateAdr,
 * Zarn_nativeCallStateFrame or the current state stack restore them before they finish, because
 * later tests share those globals.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kernel/exceptions.h"
#include "kernel/frame_walk.h"
#include "kernel/heap.h"
#include "kernel/kernel_call.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/native_interface.h"
#include "kernel/object_layout.h"
#include "kernel/thread_stack.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/rom_image_header.h"
#include "romimage/layout/rom_string.h"
#include "romimage/layout/vtable.h"

namespace rom = zarn::romimage;
using rom::ClassFlag;

// --- The test world shared by the boundary tests (declared again, identically, in
// exception_dispatch_test.cc and thread_stack_test.cc) ---

namespace boundary_test {
// What Throw's hooks received, in call order. boot() clears it after installing the hooks, so each
// test starts with empty lists.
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
// Allocates through Heap::newObject, so the class record must come from the booted world.
uint32_t newObject(uint32_t classRecord);
// Answers 0 for a null object, so a test can compare the class of takePending() even when nothing
// is pending.
uint32_t classOf(uint32_t object);
// The code addresses of a Throwable's backtrace, in order.
std::vector<uint32_t> backtraceOf(uint32_t throwable);
}  // namespace boundary_test

namespace {

// A class as the kernel reads it: the record and a vtable with the ancestor display of depths
// 4..1 and the size word below it.
struct FakeClass {
  // Must stay the first member: define() turns a superclass address back into a FakeClass pointer,
  // which only works if the record's address is the object's address.
  rom::ClassRecord record{};
  // record.vtable points at words[5], so the size word sits one word below the vtable and the
  // depth 1..4 ancestors sit two to five words below it; words[6] stays zero.
  uint32_t words[7]{};  // depth 4, 3, 2, 1 ancestors, size word | class record, interface entry

  // The superclass must already be defined, because its depth and address are copied. The root
  // gets depth 0 and is never entered in the display. For example, arrayIndex has depth 5 and so
  // is left out itself, while its depth-4 ancestor indexOutOfBounds lands in words[0] and
  // throwable (depth 1) lands in words[3].
  void define(uint32_t flags, uint32_t sizeWord, uint32_t instanceSize, const FakeClass* super) {
    record = {};
    std::memset(words, 0, sizeof words);
    record.flags = flags;
    record.instanceSize = instanceSize;
    record.superclass = super == nullptr ? 0 : super->address();
    record.depth = super == nullptr ? 0 : static_cast<uint16_t>(super->record.depth + 1);
    record.vtable = rom::addressOf(&words[5]);
    words[4] = sizeWord;
    words[5] = address();
    // The display: the class itself and its ancestors at their depths.
    for (const FakeClass* c = this; c != nullptr && c->record.depth > 0;
         c = c->record.superclass == 0 ? nullptr : reinterpret_cast<const FakeClass*>(c->record.superclass)) {
      // Depths above 4 have no display slot and are skipped.
      if (c->record.depth <= 4) words[4 - c->record.depth] = c->address();
    }
  }
  uint32_t address() const { return rom::addressOf(&record); }
};

// Every fake class the tests use, the ThrowClasses table handed to Throw::boot, and the names
// lookUpByName resolves. All of it lives in one global that boot() redefines for each test.
struct World {
  FakeClass object, throwable, exception, error, runtimeException, ioException, outOfMemoryError,
      stackOverflowError, nullPointer, arithmetic, indexOutOfBounds, arrayIndex, stringIndex,
      illegalArgument, classCast, negativeArraySize, illegalMonitorState, noClassDef, broken,
      backtraceChunk, string, byteArray, charArray, booleanArray, shortArray, intArray, longArray,
      objectArray, stringArray;
  ThrowClasses throwClasses;
  std::map<std::string, uint32_t> byName;
  alignas(8) uint32_t hostThread[33]{};  // a VMThread without stack storage
};

}  // namespace

namespace boundary_test {

namespace {

// The block Heap::init manages. Objects, strings and backtrace chunks created by the tests come
// from here.
alignas(32) uint8_t gHeapBlock[512 * 1024];
// Zeroed by boot() except for the free-list sentinel size word.
uint32_t gRomHeader[64];
World gWorld;
HookLog gHooks;

// Throwable classes carry kThrowable; "java/lang/String" lacks it, which is what the
// ClassCastException case relies on.
constexpr uint32_t kThrowableFlags = ClassFlag::kOrdinary | ClassFlag::kLinked | ClassFlag::kThrowable;
constexpr uint32_t kClassFlags = ClassFlag::kOrdinary | ClassFlag::kLinked;
constexpr uint32_t kArrayFlags = ClassFlag::kArray | ClassFlag::kLinked;

// Logs the pair and answers the exception it was given, unchanged.
uint32_t unlockHook(uint32_t exception, uint32_t lock) noexcept {
  gHooks.unlocks.emplace_back(exception, lock);
  return exception;
}
void uncaughtHook(uint32_t throwable) noexcept { gHooks.uncaught.push_back(throwable); }
void printHook(const char* text) noexcept { gHooks.printed.push_back(text); }
// Logs a fixed marker instead of a real trace.
void stackTraceHook(uint32_t) noexcept { gHooks.printed.push_back("<stack trace>"); }

// The name is taken as length bytes and need not be NUL-terminated. An unknown name answers 0,
// which is why the "unknown class" throw case leaves nothing pending.
uint32_t lookUpByName(const uint8_t* name, uint32_t length) noexcept {
  const auto found = gWorld.byName.find(std::string(reinterpret_cast<const char*>(name), length));
  return found == gWorld.byName.end() ? 0 : found->second;
}

// Superclasses are defined before their subclasses because define() reads the super's depth.
// Throwable instances are 20 bytes: the 12-byte object, the backtrace word at +12 (read by
// backtraceOf) and the detail message at +16 (read in the ThrowWithMessage check).
void defineClasses(World& w) {
  const uint32_t throwableSize = 20;  // backtrace, detail message
  w.object.define(kClassFlags, 12, 12, nullptr);
  w.throwable.define(kThrowableFlags, throwableSize, throwableSize, &w.object);
  w.exception.define(kThrowableFlags, throwableSize, throwableSize, &w.throwable);
  w.error.define(kThrowableFlags, throwableSize, throwableSize, &w.throwable);
  w.runtimeException.define(kThrowableFlags, throwableSize, throwableSize, &w.exception);
  w.ioException.define(kThrowableFlags, throwableSize, throwableSize, &w.exception);
  w.outOfMemoryError.define(kThrowableFlags, throwableSize, throwableSize, &w.error);
  w.stackOverflowError.define(kThrowableFlags, throwableSize, throwableSize, &w.outOfMemoryError);
  w.noClassDef.define(kThrowableFlags, throwableSize, throwableSize, &w.error);
  for (FakeClass* c : {&w.nullPointer, &w.arithmetic, &w.indexOutOfBounds, &w.illegalArgument, &w.classCast,
                       &w.negativeArraySize, &w.illegalMonitorState}) {
    c->define(kThrowableFlags, throwableSize, throwableSize, &w.runtimeException);
  }
  w.arrayIndex.define(kThrowableFlags, throwableSize, throwableSize, &w.indexOutOfBounds);
  w.stringIndex.define(kThrowableFlags, throwableSize, throwableSize, &w.indexOutOfBounds);
  // A class whose loading failed: a negative instance size.
  w.broken.define(kThrowableFlags, throwableSize, 0xffffffff, &w.exception);
  // 32 bytes, matching backtraceOf: the link to the next chunk at +12 and four entry words at +16
  // through +28.
  w.backtraceChunk.define(kClassFlags, 32, 32, &w.object);
  w.string.define(kClassFlags, rom::kStringInstanceSize, rom::kStringInstanceSize, &w.object);
  // The first argument of arraySizeWord grows with element width: 0 for byte and boolean, 1 for
  // char and short, 2 for int, 3 for long.
  w.byteArray.define(kArrayFlags, rom::arraySizeWord(0, false), 16, &w.object);
  w.booleanArray.define(kArrayFlags, rom::arraySizeWord(0, false), 16, &w.object);
  w.charArray.define(kArrayFlags, rom::arraySizeWord(1, false), 16, &w.object);
  w.shortArray.define(kArrayFlags, rom::arraySizeWord(1, false), 16, &w.object);
  w.intArray.define(kArrayFlags, rom::arraySizeWord(2, false), 16, &w.object);
  w.longArray.define(kArrayFlags, rom::arraySizeWord(3, false), 16, &w.object);
  w.objectArray.define(kArrayFlags, rom::kReferenceArraySizeWord, 16, &w.object);
  w.stringArray.define(kArrayFlags, rom::kReferenceArraySizeWord, 16, &w.string);

  // Each field of ThrowClasses is filled here before boot() passes the table to Throw::boot.
  ThrowClasses& t = w.throwClasses;
  t.nullPointerException = w.nullPointer.address();
  t.arithmeticException = w.arithmetic.address();
  t.arrayIndexOutOfBoundsException = w.arrayIndex.address();
  t.error = w.error.address();
  t.classCastException = w.classCast.address();
  t.noClassDefFoundError = w.noClassDef.address();
  t.negativeArraySizeException = w.negativeArraySize.address();
  t.outOfMemoryError = w.outOfMemoryError.address();
  t.runtimeException = w.runtimeException.address();
  t.stringIndexOutOfBoundsException = w.stringIndex.address();
  t.illegalArgumentException = w.illegalArgument.address();
  t.ioException = w.ioException.address();
  t.indexOutOfBoundsException = w.indexOutOfBounds.address();
  t.illegalMonitorStateException = w.illegalMonitorState.address();
  t.stackOverflowError = w.stackOverflowError.address();
  t.backtraceChunk = w.backtraceChunk.address();
  t.byteArray = w.byteArray.address();

  // Only these four names resolve. "Broken" has an instance size of all ones, and
  // "java/lang/String" is not a Throwable; both exist to drive the error cases of
  // ZarnKNI_ThrowByClassName.
  w.byName = {{"java/lang/IllegalArgumentException", w.illegalArgument.address()},
              {"java/io/IOException", w.ioException.address()},
              {"Broken", w.broken.address()},
              {"java/lang/String", w.string.address()}};
}

}  // namespace

World& world() { return gWorld; }
HookLog& hooks() { return gHooks; }
const ThrowClasses& classes() { return gWorld.throwClasses; }
uint32_t objectClass() { return gWorld.object.address(); }
uint32_t exceptionClass() { return gWorld.exception.address(); }
uint32_t byteArrayClass() { return gWorld.byteArray.address(); }

// The order matters. The heap comes first, since it needs the OutOfMemoryError class. Throw boots
// before its hooks are set, and the hook log is cleared afterwards. The native interface and the
// host thread come last. A failed ASSERT_TRUE returns from boot() early, leaving the rest unset.
void boot() {
  World& w = gWorld;
  defineClasses(w);
  std::memset(gRomHeader, 0, sizeof gRomHeader);
  // The only nonzero header word the heap needs here.
  gRomHeader[rom::kFreeListSentinelSizeOffset / 4] = rom::kFreeListSentinelSize;
  HeapStart start{};
  start.romImageHeader = rom::addressOf(gRomHeader);
  start.block = rom::addressOf(gHeapBlock);
  start.blockSize = sizeof gHeapBlock;
  start.outOfMemoryErrorClass = w.outOfMemoryError.address();
  ASSERT_TRUE(Heap::init(start));

  ThreadStack::Config config;
  config.byteArrayClass = w.byteArray.address();
  ThreadStack::init(config);
  ASSERT_TRUE(Throw::boot(w.throwClasses));
  Throw::setHooks({unlockHook, uncaughtHook, nullptr, printHook, stackTraceHook});
  // Tracing is switched off so that nothing writes through the print hooks unless a test asks for
  // it.
  Throw::setTraceEnabled(false);
  gHooks = {};

  NativeInterfaceClasses classes;
  classes.string = w.string.address();
  classes.charArray = w.charArray.address();
  classes.booleanArray = w.booleanArray.address();
  classes.byteArray = w.byteArray.address();
  classes.shortArray = w.shortArray.address();
  classes.intArray = w.intArray.address();
  classes.longArray = w.longArray.address();
  classes.objectArray = w.objectArray.address();
  classes.stringArray = w.stringArray.address();
  NativeInterface::setClasses(classes);
  NativeInterface::setClassLookup(lookUpByName);

  // The host thread's address serves as both limits given to switchLimits, because it owns no
  // stack storage.
  std::memset(w.hostThread, 0, sizeof w.hostThread);
  const uint32_t host = rom::addressOf(w.hostThread);
  ThreadStack::switchLimits(host, host);
}

uint32_t newObject(uint32_t classRecord) { return Heap::newObject(classRecord); }

uint32_t classOf(uint32_t object) { return object == 0 ? 0 : ObjectLayout::classOf(object); }

// Follows the chunk chain from the throwable's word at +12 through each chunk's word at +12,
// reading up to four entries at +16 in each. A zero entry ends the trace: six entries fill the
// first chunk and two slots of the second, and the third slot's zero stops the walk.
std::vector<uint32_t> backtraceOf(uint32_t throwable) {
  std::vector<uint32_t> entries;
  for (uint32_t chunk = ObjectLayout::wordAt(throwable + 12); chunk != 0; chunk = ObjectLayout::wordAt(chunk + 12)) {
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t entry = ObjectLayout::wordAt(chunk + 16 + 4 * i);
      if (entry == 0) return entries;
      entries.push_back(entry);
    }
  }
  return entries;
}

}  // namespace boundary_test

using namespace boundary_test;
using boundary_test::world;

// --- Compiled-style code: frames as the compiler lays them out (saved r4.., fp, descriptor or sp,
// lr below the caller's sp), natives called after NativeCall_enterNative ---

extern "C" {
// Routines defined in the asm block below; each follows the compiled-code frame layout described
// above.
void nbProbeEnterNative(uint32_t* out) noexcept;
extern const char nbProbeNativeCall[];
uint64_t nbCallSixWords() noexcept;
uint64_t nbSixWords(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) noexcept;
void nbSixWordsNative() noexcept;
uint32_t nbCallNested() noexcept;
uint32_t nbNested() noexcept;
void nbNestedNative() noexcept;
uint32_t nbCallInner() noexcept;
uint32_t nbInner() noexcept;
void nbInnerNative() noexcept;
uint32_t nbCallOnSystemStack() noexcept;
uint32_t nbOnSystemStack() noexcept;
void nbOnSystemStackNative() noexcept;
void nbSystemStackProbe(uint32_t* out) noexcept;
uint32_t nbAddOne(uint32_t value) noexcept;
}

// nbProbeEnterNative keeps out on the stack across the call and loads distinct marker values into
// r4-r9 and fp, so the test can find them in the save area. nbCallSixWords stores arguments 5 and
// 6 in an 8-byte outgoing area and passes 1-4 in r0-r3. It returns the native's high word as the
// low half and the reloaded r4 as the high half. nbSystemStackProbe records, in order, sp before
// entering, sp and r10 after the first entry, then sp after the second entry, after each leave,
// and r10 at the end.
asm(R"(
        .text
        .balign 4
@ nbProbeEnterNative(out): calls NativeCall_enterNative with known registers where compiled code
@ would then call a native (nbProbeNativeCall); out gets r0-r3 after the call and its sp.
        .global nbProbeEnterNative
        .global nbProbeNativeCall
nbProbeEnterNative:
        push    {r4-r11, lr}
        push    {r0}
        ldr     r4, =0x40000004
        ldr     r5, =0x50000005
        ldr     r6, =0x60000006
        ldr     r7, =0x70000007
        ldr     r8, =0x80000008
        ldr     r9, =0x90000009
        ldr     fp, =0xf000000b
        mov     r0, #0xa0
        mov     r1, #0xa1
        mov     r2, #0xa2
        mov     r3, #0xa3
        bl      NativeCall_enterNative
nbProbeNativeCall:
        ldr     ip, [sp]
        stmia   ip, {r0-r3}
        str     sp, [ip, #16]
        pop     {r0}
        pop     {r4-r11, pc}
        .ltorg

@ nbCallSixWords(): a frame with an outgoing area calls a native of six argument words; answers
@ the native's high word and r4 as the caller sees it afterwards.
        .global nbCallSixWords
nbCallSixWords:
        mov     ip, #0
        stmdb   sp!, {r4-r9, fp, ip, lr}
        add     fp, sp, #36
        sub     sp, sp, #8
        ldr     r4, =0x40000004
        mov     r0, #5
        str     r0, [sp]
        mov     r0, #6
        str     r0, [sp, #4]
        mov     r0, #1
        mov     r1, #2
        mov     r2, #3
        mov     r3, #4
        bl      NativeCall_enterNative
        bl      nbSixWordsNative
        mov     r0, r1
        mov     r1, r4
        add     sp, sp, #8
        ldmia   sp!, {r4-r9, fp, ip, pc}
        .ltorg

@ Compiled callers of one native each, without arguments: nbCall<X> calls nb<X>Native.
        .macro  CALLER name, native
        .global \name
\name:
        mov     ip, #0
        stmdb   sp!, {r4, fp, ip, lr}
        add     fp, sp, #16
        bl      NativeCall_enterNative
        bl      \native
        ldmia   sp!, {r4, fp, ip, pc}
        .endm

        CALLER  nbCallNested, nbNestedNative
        CALLER  nbCallInner, nbInnerNative
        CALLER  nbCallOnSystemStack, nbOnSystemStackNative

@ nbSystemStackProbe(out): sp around two nested entries into the system stack and r10.
        .global nbSystemStackProbe
nbSystemStackProbe:
        push    {r4-r11, lr}
        mov     r4, r0
        str     sp, [r4]
        bl      ThreadStack_enterSystemStack
        str     sp, [r4, #4]
        str     r10, [r4, #8]
        bl      ThreadStack_enterSystemStack
        str     sp, [r4, #12]
        bl      ThreadStack_leaveSystemStack
        str     sp, [r4, #16]
        bl      ThreadStack_leaveSystemStack
        str     sp, [r4, #20]
        str     r10, [r4, #24]
        pop     {r4-r11, pc}

@ nbAddOne(value): a compiled leaf.
        .global nbAddOne
nbAddOne:
        mov     ip, #0
        stmdb   sp!, {fp, ip, lr}
        add     fp, sp, #12
        add     r0, r0, #1
        ldmia   sp!, {fp, ip, pc}
)");

namespace {

// Filled in by the natives below and read by the tests afterwards. boot() does not reset it; each
// test reads only the fields that its own call writes.
struct NestedRecord {
  uint32_t frameBefore, topBefore, frameAfter, topAfter;
  uint32_t innerFrame;
  uint32_t innerResult;
  uint32_t bodyStackPointer;  // an 8-aligned local of the native: misplaced unless sp was aligned
};
NestedRecord gNested;

}  // namespace

extern "C" {

// Writing save-area word 0, the slot of r4 in the order the EnterNative test checks, mimics a
// compaction. The caller must then reload r4 from the save area. The sum puts one argument in each
// decimal digit: 1 + 20 + 300 + 4000 + 50000 + 600000 = 654321, returned in the high word.
uint64_t nbSixWords(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) noexcept {
  // What a compaction does to the caller's registers: their saved values are updated.
  NativeCallState::saveArea(Zarn_nativeCallStateFrame)[0] = 0x4444aaaa;
  alignas(8) uint32_t aligned[2] = {};
  gNested.bodyStackPointer = rom::addressOf(aligned);
  return uint64_t{a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f} << 32;
}

// Registering one reference moves the top by one entry. nbCallInner is then run through
// callManaged, and topAfter is set to topBefore only if the top came back exactly to topWithEntry;
// otherwise it is 0, so the test's equality check fails.
uint32_t nbNested() noexcept {
  gNested.frameBefore = Zarn_nativeCallStateFrame;
  gNested.topBefore = Zarn_nativeCallStateAdr;
  uint32_t kept = 7;
  NativeReferenceScope scope;
  scope.add(&kept);
  const uint32_t topWithEntry = Zarn_nativeCallStateAdr;
  gNested.innerResult = NativeCall::callManaged(rom::addressOf(reinterpret_cast<const void*>(nbCallInner)), {}).low;
  gNested.frameAfter = Zarn_nativeCallStateFrame;
  gNested.topAfter = Zarn_nativeCallStateAdr == topWithEntry ? gNested.topBefore : 0;
  return 1;
}

// Records the state frame the inner native sees; the test expects it 12 bytes above nbNested's
// topBefore.
uint32_t nbInner() noexcept {
  gNested.innerFrame = Zarn_nativeCallStateFrame;
  return 42;
}

// Answers the address of a local variable, so the test can tell which stack the body ran on.
uint32_t nbOnSystemStack() noexcept {
  uint32_t local = 0;
  return rom::addressOf(&local);
}

}  // extern "C"

// nbSixWords takes two argument words beyond r0-r3, which matches the 2 given here; the other
// natives take none and pass 0.
ZARN_NATIVE_ENTRY(nbSixWordsNative, nbSixWords, 2)
ZARN_NATIVE_ENTRY(nbNestedNative, nbNested, 0)
ZARN_NATIVE_ENTRY(nbInnerNative, nbInner, 0)
ZARN_NATIVE_ENTRY_ON_SYSTEM_STACK(nbOnSystemStackNative, nbOnSystemStack, 0)

namespace {

// The 32-bit code address that callManaged and callCode expect.
uint32_t code(const void* routine) { return rom::addressOf(routine); }

class NativeBridge : public ::testing::Test {
 protected:
  void SetUp() override { boot(); }
};

// A zero Zarn_nativeCallStateFrame marks a kernel that has not started. In that case enterNative
// must leave r0-r3, the save area and the top unchanged. Once started, it saves r4-r9, fp, the sp
// at the native call and the return address (nbProbeNativeCall), then moves the top past the save
// area.
TEST_F(NativeBridge, EnterNativeSavesTheCallerOnlyOnceKernelStarted) {
  uint32_t* save = NativeCallState::saveArea(Zarn_nativeCallStateFrame);
  const uint32_t frame = Zarn_nativeCallStateFrame;
  for (bool started : {false, true}) {
    SCOPED_TRACE(started ? "started" : "before kernel start");
    std::memset(save, 0, 4 * NativeCallSaveArea::kWords);
    Zarn_nativeCallStateAdr = frame;
    Zarn_nativeCallStateFrame = started ? frame : 0;
    uint32_t out[5] = {};
    nbProbeEnterNative(out);
    // Restored before any EXPECT so that a failure cannot leave the frame at zero for the later
    // iteration or later tests.
    Zarn_nativeCallStateFrame = frame;
    EXPECT_EQ(out[0], 0xa0u);
    EXPECT_EQ(out[1], 0xa1u);
    EXPECT_EQ(out[2], 0xa2u);
    EXPECT_EQ(out[3], 0xa3u);
    if (!started) {
      EXPECT_EQ(Zarn_nativeCallStateAdr, frame);
      for (uint32_t i = 0; i < NativeCallSaveArea::kWords; ++i) EXPECT_EQ(save[i], 0u) << i;
      continue;
    }
    const uint32_t expected[] = {0x40000004, 0x50000005, 0x60000006, 0x70000007, 0x80000008,
                                 0x90000009, 0xf000000b, out[4],     code(nbProbeNativeCall)};
    for (uint32_t i = 0; i < NativeCallSaveArea::kWords; ++i) EXPECT_EQ(save[i], expected[i]) << i;
    EXPECT_EQ(Zarn_nativeCallStateAdr, frame + 4 * NativeCallSaveArea::kWords);
  }
}

// The low half is the digit sum traced in nbSixWords, and the high half is r4 as reloaded after
// the save area was rewritten. The alignment check shows that sp was 8-aligned inside the native
// even though the caller pushed nine words.
TEST_F(NativeBridge, NativeGetsStackArgumentsAndCallerReloadsMovedRegisters) {
  const NativeCall::Result result = NativeCall::callManaged(code(reinterpret_cast<const void*>(nbCallSixWords)), {});
  EXPECT_EQ(result.low, 654321u);
  EXPECT_EQ(result.high, 0x4444aaaau);  // r4 after the call: the save area's value, not the old one
  EXPECT_EQ(gNested.bodyStackPointer % 8, 0u);
  EXPECT_EQ(Throw::pending(), 0u);
}

// The outer call pushes a level and nbNested registers one 4-byte entry; the inner call then
// pushes an 8-byte level, so nbInner sees topBefore + 12. Both levels must be popped on return.
TEST_F(NativeBridge, ManagedCallFromNativeRestoresFrameAndTop) {
  const uint32_t frame = Zarn_nativeCallStateFrame;
  const uint32_t top = Zarn_nativeCallStateAdr;
  const NativeCall::Result result = NativeCall::callManaged(code(reinterpret_cast<const void*>(nbCallNested)), {});
  EXPECT_EQ(result.low, 1u);
  EXPECT_EQ(gNested.innerResult, 42u);
  // The native ran at the level the outer call pushed; the inner call pushed one more level.
  EXPECT_EQ(gNested.innerFrame, gNested.topBefore + 4 /* the registered entry */ + 8);
  EXPECT_EQ(gNested.frameAfter, gNested.frameBefore);
  EXPECT_EQ(gNested.topAfter, gNested.topBefore);
  // And the outer call left the host's state as it found it.
  EXPECT_EQ(Zarn_nativeCallStateFrame, frame);
  EXPECT_EQ(Zarn_nativeCallStateAdr, top);
}

// The two limits get values that can be told apart, so the final r10 shows which of them was
// chosen. Without a system stack set, every recorded sp equals the starting one. With one set,
// only the outermost entry switches: sp becomes top - 4, the old sp is stored there, and r10
// becomes the system stack's limit plus the reserved space. Only the outermost leave switches
// back.
TEST_F(NativeBridge, NestedSystemStackUseSwitchesOnlyAtTheOutermostLevel) {
  alignas(8) static uint8_t systemStack[8192];
  const uint32_t top = rom::addressOf(systemStack + sizeof systemStack);
  const uint32_t limit = rom::addressOf(systemStack);
  ThreadStackStatics& s = ThreadStack::statics();
  s.managedLimit = 0x1000;
  s.nativeLimit = 0x2000;

  // While the host thread runs (no system-stack top) nothing moves.
  uint32_t out[7] = {};
  nbSystemStackProbe(out);
  for (uint32_t i : {1, 3, 4, 5}) EXPECT_EQ(out[i], out[0]) << i;

  ThreadStack::setSystemStack(top, limit);
  nbSystemStackProbe(out);
  EXPECT_EQ(out[1], top - 4);
  EXPECT_EQ(*reinterpret_cast<uint32_t*>(top - 4), out[0]);  // the sp of the outermost entry
  EXPECT_EQ(out[2], limit + ThreadStack::kRuntimeReservedStackSpace);
  EXPECT_EQ(out[3], out[1]);
  EXPECT_EQ(out[4], out[1]);
  EXPECT_EQ(out[5], out[0]);
  EXPECT_EQ(out[6], 0x1000u);  // native frames below (the host's level): the managed limit
  EXPECT_EQ(s.systemStackNesting, 0);

  // A native entry that asks for the system stack runs there and comes back.
  const uint32_t local = NativeCall::callManaged(code(reinterpret_cast<const void*>(nbCallOnSystemStack)), {}).low;
  EXPECT_GT(local, limit);
  EXPECT_LT(local, top);
  EXPECT_EQ(s.systemStackNesting, 0);
}

// A new state stack starts with its base save area zeroed. Registering kWords + 1 references must
// place them elsewhere, and no native frame may be walkable yet. The previous stack is made
// current again so later tests are unaffected.
TEST_F(NativeBridge, AFreshStateStackKeepsRegisteredReferencesOutOfTheBaseSaveArea) {
  NativeCallStateStack* const previous = NativeCallStateStack::current();
  NativeCallStateStack fresh;
  ASSERT_TRUE(NativeCallStateStack::init(fresh, NativeCallStateStack::kDefaultSize, byteArrayClass()));
  NativeCallStateStack::makeCurrent(&fresh);
  {
    // More references than the save area has words, registered before any native call.
    uint32_t kept[NativeCallSaveArea::kWords + 1] = {};
    NativeReferenceScope scope;
    for (uint32_t& k : kept) scope.add(&k);
    const uint32_t* save = NativeCallState::saveArea(Zarn_nativeCallStateFrame);
    for (uint32_t i = 0; i < NativeCallSaveArea::kWords; ++i) EXPECT_EQ(save[i], 0u) << i;
    EXPECT_TRUE(FrameWalk::ofRunningThread().done()) << "no compiled code has called a native yet";
  }
  NativeCallStateStack::makeCurrent(previous);
}

TEST_F(NativeBridge, CallCodeRunsCompiledCode) {
  // The leaf receives 41 in r0 and returns it plus one.
  EXPECT_EQ(Kernel::callCode(code(reinterpret_cast<const void*>(nbAddOne)), 41), 42u);
}

// Reads up to the first NUL, so a buffer the conversion left unterminated would show the 0x55 fill
// bytes.
std::string utf8Of(const char* bytes) { return bytes; }

// Results count the terminating NUL: "abc" needs 4 bytes. A buffer one byte short answers -1 but
// still holds the terminated prefix "ab". A null buffer or a size of 0 only counts. In modified
// UTF-8, char 0 takes two bytes, so "x" plus those two plus NUL gives 4. For latin1, char 0 and
// chars above 255 become '?'.
TEST_F(NativeBridge, StringConversionsAnswerBytesWrittenOrMinusOne) {
  const uint16_t abc[] = {'a', 'b', 'c'};
  const uint16_t zero[] = {'x', 0};
  const uint16_t wide[] = {0x100};
  const uint16_t mixed[] = {0xe9, 0x20ac};
  struct Case {
    const char* name;
    const uint16_t* chars;
    int32_t count;
    bool latin1;
    int32_t size;  // -1: no buffer
    int32_t result;
    std::string written;
  };
  const Case cases[] = {
      {"utf8 fits", abc, 3, false, 4, 4, "abc"},
      {"utf8 one short", abc, 3, false, 3, -1, "ab"},
      {"utf8 counts", abc, 3, false, -1, 4, ""},
      {"utf8 size 0 counts", abc, 3, false, 0, 4, ""},
      {"utf8 char 0", zero, 2, false, 8, 4, "x\xc0\x80"},
      {"utf8 two and three bytes", mixed, 2, false, 8, 6, "\xc3\xa9\xe2\x82\xac"},
      {"utf8 three bytes do not fit", mixed, 2, false, 5, -1, "\xc3\xa9"},
      {"latin1 above 255", wide, 1, true, 4, 2, "?"},
      {"latin1 char 0", zero, 2, true, 4, 3, "x?"},
      {"latin1 truncated", abc, 3, true, 3, -1, "ab"},
      {"latin1 counts", abc, 3, true, -1, 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t string = ZarnKNI_NewStringUtf16(c.chars, c.count);
    ASSERT_NE(string, 0u);
    char buffer[16];
    std::memset(buffer, 0x55, sizeof buffer);
    char* out = c.size < 0 ? nullptr : buffer;
    const int32_t size = c.size < 0 ? 0 : c.size;
    const int32_t result = c.latin1 ? ZarnKNI_StringToLatin1(string, out, size) : ZarnKNI_StringToUtf8(string, out, size);
    EXPECT_EQ(result, c.result);
    if (c.size > 0) {
      EXPECT_EQ(utf8Of(buffer), c.written);
    }
  }

  // A region outside the string raises StringIndexOutOfBoundsException.
  const uint32_t string = ZarnKNI_NewStringUtf16(abc, 3);
  char buffer[8];
  // Start 1, count 2 covers "bc"; with its terminator that is 3 bytes.
  EXPECT_EQ(ZarnKNI_StringRegionToUtf8(string, 1, 2, buffer, sizeof buffer), 3);
  EXPECT_EQ(utf8Of(buffer), "bc");
  EXPECT_EQ(Throw::pending(), 0u);
  // Start 2 with count 2 runs past the length of 3, so the call answers -1 and leaves
  // StringIndexOutOfBoundsException pending.
  EXPECT_EQ(ZarnKNI_StringRegionToLatin1(string, 2, 2, buffer, sizeof buffer), -1);
  EXPECT_EQ(classOf(Throw::takePending()), world().stringIndex.address());
}

std::u16string charsOf(uint32_t string) {
  std::u16string text;
  for (uint32_t i = 0; i < NativeInterface::stringLength(string); ++i) text += NativeInterface::stringCharAt(string, i);
  return text;
}

// A length of -1 reads up to the terminator. A multibyte form cut off by the length or by the
// terminator is dropped along with the rest of the input. A null pointer answers 0 without
// raising.
TEST_F(NativeBridge, NewStringFromModifiedUtf8) {
  struct Case {
    const char* bytes;
    int32_t length;
    std::u16string text;
  };
  const Case cases[] = {
      {"A\xc3\xa9", 3, u"A\u00e9"},
      {"A\xc3\xa9", -1, u"A\u00e9"},
      {"\xe2\x82\xac\xc0\x80z", -1, std::u16string(u"\u20ac\0z", 3)},
      {"ab\xe2\x82", 4, u"ab"},        // a three-byte form cut by the end is dropped
      {"ab\xc3\xa9x", 3, u"ab"},       // so is a two-byte form
      {"a\xe2\x82", -1, u"a"},         // and one cut by the terminator
      {"", -1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const uint32_t string = ZarnKNI_NewStringUtf8(c.bytes, c.length);
    ASSERT_NE(string, 0u);
    EXPECT_EQ(charsOf(string), c.text);
  }
  EXPECT_EQ(ZarnKNI_NewStringUtf8(nullptr, 3), 0u);
  EXPECT_EQ(Throw::pending(), 0u);

  const char* const arguments[] = {"-Xexcept", "\xc3\xa9"};
  // Builds a String[] whose elements are decoded from the given C strings.
  const uint32_t array = ModifiedUtf8::toStringArray(arguments, 2);
  ASSERT_NE(array, 0u);
  EXPECT_EQ(charsOf(ObjectLayout::arrayElement(array, 0)), u"-Xexcept");
  EXPECT_EQ(charsOf(ObjectLayout::arrayElement(array, 1)), u"\u00e9");
}

// NewIntArray and NewByteArray answer 0 for a negative or oversized length and leave nothing
// pending. NewStringUtf16 raises for a negative count or null chars, while its Safe form does not.
// NewBlankStringSafe still raises for a negative size, and a blank string of length 2 holds two
// zero chars.
TEST_F(NativeBridge, FailuresOfTheAllocationServices) {
  EXPECT_EQ(ZarnKNI_NewIntArray(-1), 0u);
  EXPECT_EQ(ZarnKNI_NewByteArray(0x7fffffff), 0u);
  EXPECT_EQ(Throw::pending(), 0u);
  const uint32_t array = ZarnKNI_NewIntArray(3);
  ASSERT_NE(array, 0u);
  EXPECT_EQ(ObjectLayout::arrayLength(array), 3);

  const uint16_t chars[] = {'a'};
  EXPECT_EQ(ZarnKNI_NewStringUtf16(chars, -1), 0u);
  EXPECT_EQ(classOf(Throw::takePending()), world().negativeArraySize.address());
  EXPECT_EQ(ZarnKNI_NewStringUtf16(nullptr, 1), 0u);
  EXPECT_EQ(classOf(Throw::takePending()), world().nullPointer.address());
  EXPECT_EQ(ZarnKNI_NewStringUtf16Safe(nullptr, 1), 0u);
  EXPECT_EQ(ZarnKNI_NewStringUtf16Safe(chars, -1), 0u);
  EXPECT_EQ(Throw::pending(), 0u);
  EXPECT_EQ(ZarnKNI_NewBlankStringSafe(-1), 0u);  // a negative size still raises
  EXPECT_EQ(classOf(Throw::takePending()), world().negativeArraySize.address());
  const uint32_t blank = ZarnKNI_NewBlankString(2);
  EXPECT_EQ(charsOf(blank), std::u16string(2, u'\0'));
}

// Each case takes the pending exception before the next, so every raise starts with nothing
// pending. An unmapped code gives Error. Dotted names resolve like slashed ones. A class with a
// negative instance size gives NoClassDefFoundError, a non-Throwable gives ClassCastException, an
// unknown name leaves nothing pending, and throwing null gives NullPointerException.
TEST_F(NativeBridge, ThrowServicesLeaveThePendingException) {
  struct Case {
    const char* name;
    void (*raise)();
    uint32_t expectedClass;
  };
  const World& w = world();
  const Case cases[] = {
      {"code 0", [] { ZarnKNI_ThrowByCode(0); }, w.nullPointer.address()},
      {"code 1", [] { ZarnKNI_ThrowByCode(1); }, w.arrayIndex.address()},
      {"code 16", [] { ZarnKNI_ThrowByCode(16); }, w.stringIndex.address()},
      {"code 17", [] { ZarnKNI_ThrowByCode(17); }, w.illegalArgument.address()},
      {"code 19", [] { ZarnKNI_ThrowByCode(19); }, w.ioException.address()},
      {"code 20", [] { ZarnKNI_ThrowByCode(20); }, w.indexOutOfBounds.address()},
      {"unknown code", [] { ZarnKNI_ThrowByCode(5); }, w.error.address()},
      {"by name", [] { ZarnKNI_ThrowByClassName("java/io/IOException"); }, w.ioException.address()},
      {"dotted name", [] { ZarnKNI_ThrowByClassName("java.io.IOException"); }, w.ioException.address()},
      {"class in error", [] { ZarnKNI_ThrowByClassName("Broken"); }, w.noClassDef.address()},
      {"not a Throwable", [] { ZarnKNI_ThrowByClassName("java/lang/String"); }, w.classCast.address()},
      {"unknown class", [] { ZarnKNI_ThrowByClassName("no/such/Class"); }, 0},
      {"null", [] { ZarnKNI_Throw(0); }, w.nullPointer.address()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.raise();
    EXPECT_EQ(classOf(Throw::takePending()), c.expectedClass);
  }

  // Code 18 is the preallocated error, every time; the first exception raised stays pending.
  ZarnKNI_ThrowByCode(18);
  ZarnKNI_ThrowByCode(17);
  EXPECT_EQ(Throw::takePending(), Heap::statics().outOfMemoryError);
  ZarnKNI_ThrowByCode(18);
  EXPECT_EQ(Throw::takePending(), Heap::statics().outOfMemoryError);

  ZarnKNI_ThrowWithMessage("java/lang/IllegalArgumentException", "bad \xc3\xa9");
  const uint32_t thrown = Throw::takePending();
  ASSERT_EQ(classOf(thrown), w.illegalArgument.address());
  // The detail message at +16 is a String decoded from the modified UTF-8 argument.
  EXPECT_EQ(charsOf(ObjectLayout::wordAt(thrown + 16)), u"bad \u00e9");
}

using NativeBridgeDeathTest = NativeBridge;

// The top is placed so that freeWords words remain below the limit. A plain entry needs at least
// two free words and an interior entry at least four, one more than each entry uses. Failing cases
// must die on the quoted assertion, which runs in a child process. The top is restored after each
// case.
TEST_F(NativeBridgeDeathTest, RegistrationNeedsMoreRoomThanTheEntry) {
  struct Case {
    uint32_t freeWords;
    bool interior;
    bool fits;
  };
  const Case cases[] = {{2, false, true}, {1, false, false}, {4, true, true}, {3, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.freeWords << (c.interior ? " interior" : ""));
    const uint32_t top = Zarn_nativeCallStateAdr;
    Zarn_nativeCallStateAdr = Zarn_nativeCallStateLimit - 4 * c.freeWords;
    uint32_t variable = 0;
    auto push = [&] {
      NativeReferenceScope scope;
      if (c.interior) {
        scope.addInterior(&variable, 0);
      } else {
        scope.add(&variable);
      }
    };
    if (c.fits) {
      push();
    } else {
      EXPECT_DEATH(push(), c.interior ? "\\(Zarn_nativeCallStateAdr \\+ 3\\) < Zarn_nativeCallStateLimit"
                                      : "\\(Zarn_nativeCallStateAdr \\+ 1\\) < Zarn_nativeCallStateLimit");
    }
    Zarn_nativeCallStateAdr = top;
  }
}

}  // namespace
