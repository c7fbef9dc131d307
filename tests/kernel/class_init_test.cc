/*
 * Tests class initialisation by calling the compiled entry `ClassRuntime_initializeClass` directly
 * on hand-built class records, and the `ClassInit` state helpers it relies on. Each record's
 * static initialiser is a plain function that appends its index to `ran`, so a test can see which
 * initialisers ran and in what order. `ClassInitTest` rebuilds four records before each test, with
 * record 1 a subclass of record 0, and leaves no current thread. `ClassInitFailureTest` also boots
 * a heap, thread stacks and the throw machinery over a small throwable hierarchy. It swaps in an
 * assembly initialiser that throws, so the tests can check how a failing initialiser is turned
 * into an error and remembered.
 */
#include "kernel/class_init.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/object_layout.h"
#include "kernel/thread_scheduler.h"
#include "kernel/thread_stack.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/image_memory.h"
#include "romimage/layout/rom_image_header.h"
#include "romimage/layout/vtable.h"

namespace {

using zarn::romimage::addressOf;
using zarn::romimage::ClassFlag;
using zarn::romimage::ClassRecord;

// Every test record starts with these flags; the flag-based failed state is begun with `kPrepared`
// cleared, so `kPrepared` has to be present here for a record to read as not failed.
constexpr uint32_t kLoadedClass = ClassFlag::kOrdinary | ClassFlag::kDefinedAtRunTime | ClassFlag::kPrepared;

// The compiled code's entry, called here with the C convention it shares.
using InitializeEntry = void (*)(uint32_t classRecord);
// The entry is reached through its address, so the test calls the same code that compiled code
// branches to, with the record's 32-bit address as the only argument.
const auto initializeClass = reinterpret_cast<InitializeEntry>(&ClassRuntime_initializeClass);

// The records the static initialisers below belong to, and the order in which they ran.
std::array<ClassRecord, 4> records{};
// Indices of the initialisers in the order they ran; `SetUp` clears it before each test.
std::vector<int> ran;
// Starts true so that the recursion test can only pass if `initialiseSelfUser` actually ran and
// stored false.
bool initialisedInsideOwnInitialiser = true;

// Gives the 32-bit image address of record i, the form that both `ClassInit` and the compiled
// entry take.
uint32_t recordOf(int i) { return addressOf(&records[static_cast<size_t>(i)]); }

// Static initialisers: plain functions, called as compiled code calls them (argument 0).
extern "C" void initialiseBase() noexcept { ran.push_back(0); }
extern "C" void initialiseDerived() noexcept { ran.push_back(1); }
// Re-enters initialisation of its own class (record 2) while that class is begun but not finished,
// then records whether the class already counts as initialised at that point; the recursion test
// expects false.
extern "C" void initialiseSelfUser() noexcept {
  ran.push_back(2);
  // Initialisation reached again through the class's own initialiser returns at once.
  initializeClass(recordOf(2));
  initialisedInsideOwnInitialiser = ClassInit::isInitialized(recordOf(2));
}

// Narrows a function's address to the 32-bit word that a record's `staticInitializer` field holds.
uint32_t codeOf(void (*f)() noexcept) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f)); }

class ClassInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lock fast paths of the compiled entries run for the current thread; none is
    // registered here, so every lock is taken and left at once.
    savedCurrent_ = ThreadScheduler::statics().current;
    // The previous current thread is saved so that `TearDown` can restore it for the code run
    // after this fixture.
    ThreadScheduler::statics().current = 0;
    // Zeroing the whole array also clears the superclass, initialiser and state-byte words that
    // earlier tests may have set.
    records = {};
    ran.clear();
    for (int i = 0; i < 4; ++i) records[static_cast<size_t>(i)].flags = kLoadedClass;
    records[0].staticInitializer = codeOf(initialiseBase);
    // Record 1's superclass is record 0, so initialising 1 has to run 0's initialiser first;
    // records 2 and 3 have no superclass, and record 3 has no initialiser.
    records[1].superclass = recordOf(0);
    records[1].staticInitializer = codeOf(initialiseDerived);
    records[2].staticInitializer = codeOf(initialiseSelfUser);
  }
  void TearDown() override { ThreadScheduler::statics().current = savedCurrent_; }

 private:
  uint32_t savedCurrent_ = 0;
};

// Initialises the subclass twice and then the superclass; the expected `ran` of {0, 1} shows the
// superclass ran first and neither initialiser ran again.
TEST_F(ClassInitTest, TheSuperclassIsInitialisedFirstAndEachInitialiserRunsOnce) {
  initializeClass(recordOf(1));
  initializeClass(recordOf(1));
  initializeClass(recordOf(0));
  EXPECT_EQ(ran, (std::vector<int>{0, 1}));
  for (int i : {0, 1}) {
    EXPECT_TRUE(ClassInit::isInitialized(recordOf(i)));
    EXPECT_FALSE(ClassInit::hasFailed(recordOf(i)));
  }
}

// Only initialiser 2 runs, once, even though it calls the entry again on its own class; the class
// is finished only after the outer call returns.
TEST_F(ClassInitTest, RecursionThroughTheOwnInitialiserReturnsWhileRunning) {
  initializeClass(recordOf(2));
  EXPECT_EQ(ran, (std::vector<int>{2}));
  EXPECT_FALSE(initialisedInsideOwnInitialiser);
  EXPECT_TRUE(ClassInit::isInitialized(recordOf(2)));
}

// With no initialiser to run, the first call still sets both `kBegun` and `kFinished` in the
// flags.
TEST_F(ClassInitTest, AClassWithoutInitialiserIsMarkedFinishedOnFirstUse) {
  initializeClass(recordOf(3));
  EXPECT_TRUE(ClassInit::isInitialized(recordOf(3)));
  EXPECT_EQ(records[3].flags & (ClassInit::kBegun | ClassInit::kFinished), ClassInit::kBegun | ClassInit::kFinished);
  EXPECT_TRUE(ran.empty());
}

// When `initStateByte` points at a byte, the state moves from `kByteNotBegun` to `kByteFinished`
// there and the flags stay exactly `kLoadedClass`. Record 0 has no state byte, so its initialiser
// runs through the flags as before.
TEST_F(ClassInitTest, ARecordWithAStateByteKeepsItsStateThere) {
  int8_t state = ClassInit::kByteNotBegun;
  records[1].initStateByte = addressOf(&state);
  initializeClass(recordOf(1));
  EXPECT_EQ(state, ClassInit::kByteFinished);
  EXPECT_EQ(records[1].flags, kLoadedClass);  // the flags are not written
  EXPECT_EQ(ran, (std::vector<int>{0, 1}));
}

// Table of states: flag states use `kBegun`, `kFinished` and the loss of `kPrepared`; byte states
// are 0 not begun, 1 running, -1 finished, and 2 or more failed (the case with 5 shows any larger
// value also reads as failed).
TEST_F(ClassInitTest, BeginReadsEveryStateOfFlagsAndByte) {
  struct Case {
    const char* what;
    uint32_t flags;
    int byte;  // -128: no state byte
    ClassInit::Action action;
    bool initialised;
    bool failed;
  };
  // -128 cannot be a state byte in any case of the table, so it marks "no byte".
  constexpr int kNoByte = -128;
  constexpr uint32_t kBegun = ClassInit::kBegun;
  constexpr uint32_t kFinished = ClassInit::kFinished;
  const Case cases[] = {
      {"not begun", kLoadedClass, kNoByte, ClassInit::Action::kRun, false, false},
      {"running", kLoadedClass | kBegun, kNoByte, ClassInit::Action::kNothing, false, false},
      {"finished", kLoadedClass | kBegun | kFinished, kNoByte, ClassInit::Action::kNothing, true, false},
      {"failed: begun, no longer prepared", (kLoadedClass | kBegun) & ~ClassFlag::kPrepared, kNoByte,
       ClassInit::Action::kFailed, false, true},
      {"byte not begun", kLoadedClass, 0, ClassInit::Action::kRun, false, false},
      {"byte running", kLoadedClass, 1, ClassInit::Action::kNothing, false, false},
      {"byte finished", kLoadedClass, -1, ClassInit::Action::kNothing, true, false},
      {"byte failed", kLoadedClass, 2, ClassInit::Action::kFailed, false, true},
      {"byte above failed", kLoadedClass, 5, ClassInit::Action::kFailed, false, true},
  };
  // Each case gets a fresh local record and byte. `isInitialized` and `hasFailed` are checked
  // before `begin`, because `begin` on a `kRun` case moves the record to running.
  for (const Case& c : cases) {
    ClassRecord r{};
    int8_t byte = static_cast<int8_t>(c.byte);
    r.flags = c.flags;
    if (c.byte != kNoByte) r.initStateByte = addressOf(&byte);
    const uint32_t record = addressOf(&r);
    EXPECT_EQ(ClassInit::isInitialized(record), c.initialised) << c.what;
    EXPECT_EQ(ClassInit::hasFailed(record), c.failed) << c.what;
    EXPECT_EQ(ClassInit::begin(record), c.action) << c.what;
    if (c.action == ClassInit::Action::kRun) {
      // Begun is running: a second look finds nothing to do.
      EXPECT_EQ(ClassInit::begin(record), ClassInit::Action::kNothing) << c.what;
    }
  }
}

// Checks both storage forms: record 0 keeps its state in flags, `withByte` in a state byte. After
// `markFailed`, every later `begin` returns `kFailed` and never `kRun` again.
TEST_F(ClassInitTest, AFailureIsRememberedForGood) {
  int8_t byte = 0;
  ClassRecord withByte{};
  withByte.flags = kLoadedClass;
  withByte.initStateByte = addressOf(&byte);
  for (uint32_t record : {recordOf(0), addressOf(&withByte)}) {
    ASSERT_EQ(ClassInit::begin(record), ClassInit::Action::kRun);
    ClassInit::markFailed(record);
    EXPECT_TRUE(ClassInit::hasFailed(record));
    EXPECT_FALSE(ClassInit::isInitialized(record));
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(ClassInit::begin(record), ClassInit::Action::kFailed);
  }
}

// `ClassInit_superclass` returns the superclass only while that superclass still needs
// initialising (0 once `finish` has run). An array record returns 0 even though its superclass
// word is non-zero.
TEST_F(ClassInitTest, OnlyAnUninitialisedSuperclassIsInitialisedFirst) {
  EXPECT_EQ(ClassInit_superclass(recordOf(1)), recordOf(0));
  ClassInit::finish(recordOf(0));
  EXPECT_EQ(ClassInit_superclass(recordOf(1)), 0u);
  records[3].flags = ClassFlag::kArray;  // an array's superclass word is its component
  records[3].superclass = recordOf(2);
  EXPECT_EQ(ClassInit_superclass(recordOf(3)), 0u);
}

// --- Initialisers that throw, through the exception dispatch of compiled code ---

// The throwable the throwing initialisers throw, and an initialiser that throws it as compiled
// code's athrow does (entered by branch, so the throw is at the initialiser's call).
extern "C" {
// The throwable address that the assembly initialiser loads into r0 before it branches to
// `Throw_athrow`; each failure test allocates it first.
uint32_t gThrownByInitialiser = 0;
// Defined by the assembly block below; declared here so that `codeOf` can take its address.
void initialiseThrowing() noexcept;
}
// The `=gThrownByInitialiser` load is served from the literal pool that `.ltorg` places right
// after the branch.
asm(R"(
        .text
        .balign 4
        .global initialiseThrowing
initialiseThrowing:
        ldr     r0, =gThrownByInitialiser
        ldr     r0, [r0]
        b       Throw_athrow
        .ltorg
)");

// A class as the exception code reads it: the record, and the vtable with the ancestor display
// (depths 4 to 1), the size word and the record.
struct ThrowableClass {
  ClassRecord record{};
  uint32_t words[7]{};

  // Builds record and vtable words from the superclass chain. Example: with object (depth 0),
  // throwable (1), error (2) and noClassDef (3), defining noClassDef writes its own record to
  // words[1], error's to words[2] and throwable's to words[3], and leaves words[0] zero. Each
  // record at depth d lies d+1 words before the vtable word.
  void define(const ThrowableClass* superclass) {
    // `super` has to be set before the loop, which follows it upward from `this`.
    super = superclass;
    record.flags = ClassFlag::kOrdinary | ClassFlag::kThrowable;
    record.instanceSize = 20;
    record.superclass = superclass == nullptr ? 0 : addressOf(&superclass->record);
    record.depth = superclass == nullptr ? 0 : static_cast<uint16_t>(superclass->record.depth + 1);
    // The size word sits just before the record word at the vtable address; it must match
    // `instanceSize` (callers that change one change both).
    words[4] = 20;
    words[5] = addressOf(&record);
    record.vtable = addressOf(&words[5]);
    // The walk stops at the depth-0 root, so the root itself never appears in the display.
    for (const ThrowableClass* c = this; c != nullptr && c->record.depth > 0; c = c->super) {
      words[4 - c->record.depth] = addressOf(&c->record);
    }
  }
  uint32_t address() const { return addressOf(&record); }
  const ThrowableClass* super = nullptr;
};

class ClassInitFailureTest : public ClassInitTest {
 protected:
  // Builds object ← throwable ← error ← noClassDef and throwable ← runtimeException. The backtrace
  // chunk is re-flagged as a plain 32-byte object and the byte array as an array class, and
  // several throw roles share the error and runtime-exception classes. The heap, the thread stacks
  // and `Throw::boot` then run in that order.
  void SetUp() override {
    ClassInitTest::SetUp();
    object_.define(nullptr);
    throwable_.define(&object_);
    error_.define(&throwable_);
    noClassDef_.define(&error_);
    runtimeException_.define(&throwable_);
    backtraceChunk_.define(&object_);
    backtraceChunk_.record.flags = ClassFlag::kOrdinary;
    backtraceChunk_.record.instanceSize = backtraceChunk_.words[4] = 32;
    byteArray_.define(&object_);
    byteArray_.words[4] = zarn::romimage::arraySizeWord(0, false);
    byteArray_.record.flags = ClassFlag::kArray;
    // Only the free-list sentinel size word of the header is filled in before `Heap::init`
    // receives the header.
    romHeader_[zarn::romimage::kFreeListSentinelSizeOffset / 4] = zarn::romimage::kFreeListSentinelSize;
    ASSERT_TRUE(Heap::init({addressOf(romHeader_), addressOf(heap_), sizeof heap_, error_.address(), {nullptr, nullptr}}));
    ThreadStack::Config stacks;
    stacks.byteArrayClass = byteArray_.address();
    ThreadStack::init(stacks);
    ThrowClasses classes;
    classes.error = error_.address();
    classes.noClassDefFoundError = noClassDef_.address();
    classes.outOfMemoryError = error_.address();
    classes.runtimeException = runtimeException_.address();
    classes.stackOverflowError = error_.address();
    classes.illegalMonitorStateException = runtimeException_.address();
    classes.byteArray = byteArray_.address();
    classes.backtraceChunk = backtraceChunk_.address();
    ASSERT_TRUE(Throw::boot(classes));
    const uint32_t host = addressOf(hostThread_);
    // The host thread buffer is used as both arguments of `switchLimits`.
    ThreadStack::switchLimits(host, host);
    // The host thread owns the class locks this time, so that a lock left held would show.
    ThreadScheduler::statics().current = host;
    // Record 1 now throws; record 0 keeps `initialiseBase`, so the superclass still initialises
    // successfully.
    records[1].staticInitializer = codeOf(initialiseThrowing);
  }
  // Drops any throwable still pending and clears the native and stack state before the base
  // `TearDown` restores the saved current thread.
  void TearDown() override {
    Throw::takePending();
    NativeCall_clearStatePointers();
    ThreadStack::clear();
    ClassInitTest::TearDown();
  }

  // Initialises the class as compiled code would, from C++: what escapes is left pending.
  uint32_t initialiseFromNative(int i) {
    // Runs the entry as managed code with the record as its argument; anything it throws stays
    // pending instead of unwinding through C++.
    NativeCall::callManaged(codeOf(reinterpret_cast<void (*)() noexcept>(&ClassRuntime_initializeClass)),
                            {recordOf(i)});
    // 0 when nothing escaped.
    return Throw::takePending();
  }
  uint32_t classOf(uint32_t object) { return ObjectLayout::classOf(object); }

  ThrowableClass object_, throwable_, error_, noClassDef_, runtimeException_, backtraceChunk_, byteArray_;
  uint32_t romHeader_[32] = {};
  alignas(8) uint32_t hostThread_[33] = {};
  alignas(32) uint8_t heap_[64 * 1024] = {};
};

// A `RuntimeException` from the initialiser is replaced by a new `Error` and the class is marked
// failed. `ran` holds only 0 because the throwing initialiser records nothing. Later attempts
// raise `NoClassDefFoundError` without running anything, and the lock word ends at 0.
TEST_F(ClassInitFailureTest, AnExceptionBecomesAnErrorAndLaterAttemptsNoClassDefFoundError) {
  gThrownByInitialiser = Heap::newObject(runtimeException_.address());
  const uint32_t first = initialiseFromNative(1);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(classOf(first), error_.address()) << "a new java/lang/Error in place of the exception";
  EXPECT_TRUE(ClassInit::hasFailed(recordOf(1)));
  EXPECT_TRUE(ClassInit::isInitialized(recordOf(0))) << "the superclass stays initialised";
  EXPECT_EQ(ran, (std::vector<int>{0}));

  for (int attempt = 0; attempt < 2; ++attempt) {
    const uint32_t later = initialiseFromNative(1);
    ASSERT_NE(later, 0u);
    EXPECT_EQ(classOf(later), noClassDef_.address());
  }
  EXPECT_EQ(records[1].object.lockWord, 0u) << "the lock is left on every path";
}

// noClassDef is a subclass of error, so the thrown object itself reaches the caller, yet the class
// is still marked failed.
TEST_F(ClassInitFailureTest, AnErrorReachesTheCallerAsItIs) {
  gThrownByInitialiser = Heap::newObject(noClassDef_.address());
  EXPECT_EQ(initialiseFromNative(1), gThrownByInitialiser);
  EXPECT_TRUE(ClassInit::hasFailed(recordOf(1)));
}

}  // namespace
