#include "kernel/exceptions.h"

#include "kernel/class_registry.h"
#include "kernel/frame_walk.h"
#include "kernel/heap.h"
#include "kernel/kernel.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/native_interface.h"
#include "kernel/object_layout.h"
#include "kernel/object_lock.h"
#include "kernel/thread_call_states.h"
#include "kernel/thread_stack.h"
#include "kernel/type_checks.h"

using FrameLayout::at;
using ObjectLayout::wordAt;

extern "C" {
uint32_t Throw_pendingException = 0;
}

namespace {

// java/lang/Throwable: the backtrace (first BacktraceChunk), then the detail message.
constexpr uint32_t kBacktraceOffset = 12;
constexpr uint32_t kMessageOffset = 16;
// BacktraceChunk: the next chunk, then four code addresses (0 where not filled).
constexpr uint32_t kChunkNextOffset = 12;
constexpr uint32_t kChunkEntriesOffset = 16;
constexpr uint32_t kChunkEntries = 4;

// Exception tables: 16-byte entries ended by a word below 2.
constexpr uint32_t kTableEntryBytes = 16;

constexpr const char* kUncaughtException = "Uncaught exception";
constexpr const char* kUnknownExceptionType = "unknown exception type";
constexpr const char* kMissingExceptionClass = "Throw: exception class not booted";
constexpr const char* kThrowingText = "\nThrowing ";

// Without the main task's handling (kernel start installs it), nothing takes an exception that
// escaped every frame.
[[noreturn]] void uncaughtIsFatal(uint32_t) noexcept { Throw::fatalError(kUncaughtException); }

ThrowStatics gThrow{};
ThrowHooks gHooks{ObjectLock::unlockForUnwind, uncaughtIsFatal, nullptr, nullptr, nullptr};

// How compiled code continues after dispatch; Throw_resume loads it and jumps to pc.
struct ResumeState {
  uint32_t registers[FrameLayout::kSavedRegisterCount];  // r4 .. r9
  uint32_t fp;
  uint32_t sp;
  uint32_t pc;
  uint32_t r0;
  uint32_t r1;
  uint32_t r2;
  uint32_t lr;
};
static_assert(sizeof(ResumeState) == 13 * 4);

}  // namespace

extern "C" {
[[noreturn]] void Throw_resume(const ResumeState* state) noexcept;
void Throw_enterHandler() noexcept;
void Throw_unlockAndRethrow() noexcept;
void Throw_uncaughtTrampoline() noexcept;
}

namespace {

uint32_t codeAddressOf(void (*routine)() noexcept) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(routine));
}

uint32_t classFor(uint32_t classRecord) {
  if (classRecord == 0) Throw::fatalError(kMissingExceptionClass);
  return classRecord;
}

uint32_t classOfKind(int32_t kind) {
  const ThrowClasses& c = gThrow.classes;
  switch (kind) {
    case Throw::kNullPointer: return c.nullPointerException;
    case Throw::kArithmetic: return c.arithmeticException;
    case Throw::kArrayIndex: return c.arrayIndexOutOfBoundsException;
    case Throw::kError:
    case Throw::kErrorStub: return c.error;
    case Throw::kClassCast: return c.classCastException;
    case Throw::kNoClassDef: return c.noClassDefFoundError;
    default: Throw::fatalError(kUnknownExceptionType);
  }
}

// The handler of the first entry whose range holds the code address and whose class matches.
// Ranges compare unsigned: code may lie anywhere in the address space.
uint32_t findHandler(uint32_t table, uint32_t codeAddress, uint32_t throwable) {
  for (uint32_t entry = table;; entry += kTableEntryBytes) {
    const uint32_t start = at(entry);
    if ((start & ~1u) == 0) return 0;
    const uint32_t end = at(entry + 4);
    const uint32_t catchClass = at(entry + 12);
    if (start <= codeAddress && codeAddress < end &&
        (catchClass == 0 || Throw::catchMatches(throwable, catchClass))) {
      return at(entry + 8);
    }
  }
}

[[noreturn]] void resume(const FrameLayout::RegisterSlots& slots, ResumeState& state) {
  for (uint32_t i = 0; i < FrameLayout::kSavedRegisterCount; ++i) state.registers[i] = *slots[i];
  Throw_resume(&state);
}

void releaseIfStackOverflow(uint32_t throwable) {
  if (throwable != 0 && throwable == gThrow.stackOverflowError) ThreadStack::releaseReservedStackSpace();
}

}  // namespace

// --- Set-up ---

ThrowStatics& Throw::statics() noexcept { return gThrow; }

const ThrowHooks& Throw::hooks() noexcept { return gHooks; }

ThrowHooks Throw::setHooks(const ThrowHooks& hooks) noexcept {
  const ThrowHooks previous = gHooks;
  gHooks = hooks;
  if (gHooks.unlockForUnwind == nullptr) gHooks.unlockForUnwind = ObjectLock::unlockForUnwind;
  if (gHooks.reportUncaught == nullptr) gHooks.reportUncaught = uncaughtIsFatal;
  return previous;
}

bool Throw::boot(const ThrowClasses& classes) noexcept {
  gThrow.classes = classes;
  gThrow.traceEnabled = false;  // each boot reads "-Xexcept" from its own arguments
  Throw_pendingException = 0;
  // Made without a constructor and without a backtrace.
  gThrow.stackOverflowError = Heap::newObjectOrNull(classFor(classes.stackOverflowError));
  gThrow.illegalMonitorStateException = Heap::newObjectOrNull(classFor(classes.illegalMonitorStateException));
  if (gThrow.stackOverflowError == 0 || gThrow.illegalMonitorStateException == 0) return false;
  return ThreadCallStates::boot(classes.byteArray);
}

ThrowClasses Throw::lookUpClasses() noexcept {
  ClassRegistry& registry = ClassRegistry::global();
  auto find = [&registry](const char* name) -> uint32_t {
    const uint32_t key = registry.keyOfName(name, false);
    return key == 0 ? 0 : registry.findClass(key);
  };
  ThrowClasses c;
  c.nullPointerException = find("java/lang/NullPointerException");
  c.arithmeticException = find("java/lang/ArithmeticException");
  c.arrayIndexOutOfBoundsException = find("java/lang/ArrayIndexOutOfBoundsException");
  c.error = find("java/lang/Error");
  c.classCastException = find("java/lang/ClassCastException");
  c.noClassDefFoundError = find("java/lang/NoClassDefFoundError");
  c.negativeArraySizeException = find("java/lang/NegativeArraySizeException");
  c.outOfMemoryError = find("java/lang/OutOfMemoryError");
  c.runtimeException = find("java/lang/RuntimeException");
  c.stringIndexOutOfBoundsException = find("java/lang/StringIndexOutOfBoundsException");
  c.illegalArgumentException = find("java/lang/IllegalArgumentException");
  c.ioException = find("java/io/IOException");
  c.indexOutOfBoundsException = find("java/lang/IndexOutOfBoundsException");
  c.illegalMonitorStateException = find("java/lang/IllegalMonitorStateException");
  c.stackOverflowError = find("StackOverflowError");
  c.backtraceChunk = find("BacktraceChunk");
  c.byteArray = find("[B");
  return c;
}

void Throw::visitRoots(RootVisitor visit, void* context) noexcept {
  visit(&Throw_pendingException, context);
  visit(&gThrow.stackOverflowError, context);
  visit(&gThrow.illegalMonitorStateException, context);
  ThreadCallStates::visitRoots(visit, context);
}

// --- Raising from C++ ---

uint32_t Throw::takePending() noexcept {
  const uint32_t throwable = Throw_pendingException;
  Throw_pendingException = 0;
  return throwable;
}

void Throw::setPending(uint32_t throwable) noexcept {
  if (Throw_pendingException == 0) Throw_pendingException = throwable;
}

void Throw::raise(uint32_t classRecord, uint32_t message) noexcept {
  const uint32_t throwable = newThrowable(classRecord, message);
  if (throwable != 0) setPending(throwable);
}

void Throw::raiseKind(int32_t kind) noexcept {
  const uint32_t throwable = newForKind(kind);
  if (throwable != 0) setPending(throwable);
}

uint32_t Throw::newThrowable(uint32_t classRecord, uint32_t message) noexcept {
  NativeReferenceScope scope;
  scope.add(&message);
  uint32_t throwable = Heap::newObject(classFor(classRecord));
  if (throwable == 0) return 0;
  scope.add(&throwable);
  throwable = fillBacktrace(throwable);
  if (throwable != 0) wordAt(throwable + kMessageOffset) = message;
  return throwable;
}

uint32_t Throw::newForKind(int32_t kind) noexcept {
  const uint32_t throwable = Heap::newObject(classFor(classOfKind(kind)));
  return throwable == 0 ? 0 : fillBacktrace(throwable);
}

uint32_t Throw::fillBacktrace(uint32_t throwable) noexcept {
  // A Throwable records its backtrace once, when it is allocated.
  if (throwable == 0 || wordAt(throwable + kBacktraceOffset) != 0) return throwable;
  const uint32_t chunkClass = classFor(gThrow.classes.backtraceChunk);
  NativeReferenceScope scope;
  uint32_t chunk = 0;
  scope.add(&throwable);
  scope.add(&chunk);
  uint32_t count = kChunkEntries;
  for (FrameWalk walk = FrameWalk::ofRunningThread(); !walk.done(); walk.next()) {
    if (count == kChunkEntries) {
      const uint32_t next = Heap::newObject(chunkClass);
      if (next == 0) return 0;
      wordAt(chunk == 0 ? throwable + kBacktraceOffset : chunk + kChunkNextOffset) = next;
      chunk = next;
      count = 0;
    }
    wordAt(chunk + kChunkEntriesOffset + 4 * count++) = walk.codeAddress();
  }
  return throwable;
}

bool Throw::catchMatches(uint32_t throwable, uint32_t catchClass) noexcept {
  return TypeCheck::catchMatches(ObjectLayout::vtableOf(throwable), catchClass);
}

void Throw::fatalError(const char* message) noexcept { Kernel::fatalError(message); }

uint32_t Throw::traceThrow(uint32_t throwable) noexcept {
  if (gThrow.traceEnabled && throwable != Heap::statics().outOfMemoryError) {
    // What the printing raises is dropped; a pending exception of the thrower stays.
    uint32_t pendingBefore = takePending();
    NativeReferenceScope scope;
    scope.add(&throwable);
    scope.add(&pendingBefore);
    if (gHooks.printOnSystemErr != nullptr) gHooks.printOnSystemErr(kThrowingText);
    if (gHooks.printStackTrace != nullptr) gHooks.printStackTrace(throwable);
    Throw_pendingException = pendingBefore;
  }
  if (gHooks.abandonBlockingNative != nullptr) gHooks.abandonBlockingNative();
  return throwable;
}

// --- Delivery ---

void Throw::throwObject(uint32_t throwable) noexcept { dispatch(traceThrow(throwable)); }

void Throw::throwKind(int32_t kind) noexcept {
  uint32_t throwable = newForKind(kind);
  if (throwable == 0) throwable = takePending();
  if (throwable == 0) throwable = Heap::statics().outOfMemoryError;
  throwObject(throwable);
}

void Throw::rethrow(uint32_t throwable) noexcept {
  if (throwable == gThrow.stackOverflowError) ThreadStack::useRuntimeReservedStackSpace();
  dispatch(throwable);
}

void Throw::dispatch(uint32_t throwable) noexcept {
  const uint32_t level = Zarn_nativeCallStateFrame;
  if (level == 0) Throw::fatalError(kUncaughtException);
  uint32_t* save = NativeCallState::saveArea(level);
  FrameLayout::RegisterSlots slots;
  for (uint32_t i = 0; i < FrameLayout::kSavedRegisterCount; ++i) slots[i] = save + NativeCallSaveArea::kRegisters + i;
  // The frame examined, its code address and its sp there (the frame pointer of the frame
  // examined before it).
  uint32_t f = save[NativeCallSaveArea::kFramePointer];
  uint32_t low = save[NativeCallSaveArea::kStackPointer];
  uint32_t a = save[NativeCallSaveArea::kCodeAddress];

  for (;;) {
    if (f == 0) {
      // The exception leaves the compiled code of this level: C++ called it (the call's catch
      // point takes it), or it was a thread's or a host entry's outermost code.
      releaseIfStackOverflow(throwable);
      ResumeState state{};
      state.r0 = throwable;
      if (!NativeCallState::isBaseFrame(level)) {
        state.sp = at(level - NativeCallFrameHeader::kCatchPointOffset);
        state.pc = codeAddressOf(NativeCall_managedCatch);
      } else {
        state.sp = low;
        state.lr = a + 4;
        state.pc = codeAddressOf(Throw_uncaughtTrampoline);
      }
      resume(slots, state);
    }

    const uint32_t descriptor = at(f - FrameLayout::kDescriptor);
    if ((descriptor & FrameLayout::kHasExceptionTable) != 0) {
      const uint32_t handler = findHandler(descriptor & ~3u, a, throwable);
      if (handler != 0) {
        releaseIfStackOverflow(throwable);
        ResumeState state{};
        state.fp = f;
        state.sp = low;
        state.pc = codeAddressOf(Throw_enterHandler);
        state.r0 = throwable;
        state.r1 = handler;
        state.r2 = !ThreadStack::inNativeChain() && !ThreadStack::reservedSpaceInUse() ? 1 : 0;
        resume(slots, state);
      }
    }

    // A synchronized method keeps its lock object in r4 for its whole body.
    const bool synchronized = (descriptor & FrameLayout::kSynchronized) != 0;
    const uint32_t lock = synchronized ? *slots[0] : 0;
    FrameLayout::recordSavedRegisters(f, low, slots);
    const uint32_t returnAddress = at(f - FrameLayout::kReturnAddress);
    const uint32_t caller = at(f - FrameLayout::kCallerFramePointer);
    if (synchronized) {
      // Leave the frame as a return would and release the lock in a frame of its own, called
      // from the return address; the search then starts afresh at the caller.
      releaseIfStackOverflow(throwable);
      ResumeState state{};
      state.fp = caller;
      state.sp = f;
      state.lr = returnAddress;
      state.pc = codeAddressOf(Throw_unlockAndRethrow);
      state.r0 = throwable;
      state.r1 = lock;
      resume(slots, state);
    }
    a = returnAddress - 4;
    low = f;
    f = caller;
  }
}

// --- What the entry routines call ---

extern "C" {

[[noreturn]] void Throw_athrowEntry(uint32_t throwable) noexcept {
  if (throwable == 0) Throw::throwKind(Throw::kNullPointer);
  if (throwable == gThrow.stackOverflowError) ThreadStack::useRuntimeReservedStackSpace();
  Throw::throwObject(throwable);
}

[[noreturn]] void Throw_throwKindEntry(int32_t kind) noexcept { Throw::throwKind(kind); }

[[noreturn]] void Throw_throwNewEntry(uint32_t classRecord) noexcept {
  uint32_t throwable = Throw::newThrowable(classRecord, 0);
  if (throwable == 0) throwable = Throw::takePending();
  if (throwable == 0) throwable = Heap::statics().outOfMemoryError;
  Throw::throwObject(throwable);
}

[[noreturn]] void Throw_throwPendingEntry() noexcept { Throw_athrowEntry(Throw::takePending()); }

[[noreturn]] void Throw_unlockAndRethrowEntry(uint32_t throwable, uint32_t lock) noexcept {
  Throw::rethrow(gHooks.unlockForUnwind(throwable, lock));
}

// The stack of the running thread cannot grow: the failing prologue's frame (recorded in the save
// area) never ran its body, so its exception table and lock must not be used; the error is thrown
// at the call of the method, with the reserved space still in use until a handler takes it.
[[noreturn]] void Throw_stackOverflowRefused() noexcept {
  const uint32_t frame = NativeCallState::saveArea(Zarn_nativeCallStateFrame)[NativeCallSaveArea::kFramePointer];
  at(frame - FrameLayout::kDescriptor) = 0;
  Throw::throwObject(gThrow.stackOverflowError);
}

void Throw_reportUncaught(uint32_t throwable) noexcept { gHooks.reportUncaught(throwable); }

void Throw_setPendingException(uint32_t throwable) noexcept { Throw::setPending(throwable); }

// The heap's exceptions.
void Throw_raiseHeapError(HeapError error, const char* message) noexcept {
  const ThrowClasses& c = gThrow.classes;
  switch (error) {
    case HeapError::kError: Throw::raise(c.error); break;
    case HeapError::kNegativeArraySizeException: Throw::raise(c.negativeArraySizeException); break;
    case HeapError::kOutOfMemoryError: Throw::raise(c.outOfMemoryError); break;
    case HeapError::kPreallocatedOutOfMemoryError: Throw::setPending(Heap::statics().outOfMemoryError); break;
    case HeapError::kRuntimeException:
      Throw::raise(c.runtimeException, ModifiedUtf8::toString(reinterpret_cast<const uint8_t*>(message)));
      break;
  }
}

uint32_t Throw_recordAllocationBacktrace(uint32_t throwable) noexcept { return Throw::fillBacktrace(throwable); }

}  // extern "C"
