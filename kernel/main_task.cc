/*
 * Builds and runs the boot's main task and carries its exit and virtual-machine state protocol.
 * create allocates the MainTask object and stores it in the kernel statics, then init allocates
 * the ROM lock table, starts the scheduler, makes the main thread, attaches the host's state
 * listener and starts that thread, in that order. Later, requestVmState and commitVmState consult
 * and notify the host, and exit or requestExit set the statics the slice driver reads. The extern
 * "C" natives wrap these: bodies raise NullPointerException when no task is active, and steps run
 * under the assembly switching entries that restore the caller's registers, then throw or switch.
 */
#include "kernel/main_task.h"

#include <atomic>
#include <cstdint>

#include "kernel/async_native_state.h"
#include "kernel/class_registry.h"
#include "kernel/class_runtime.h"
#include "kernel/event_registry.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/kernel.h"
#include "kernel/kernel_statics.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/object_layout.h"
#include "kernel/signal.h"
#include "kernel/signature_coder.h"
#include "kernel/thread_scheduler.h"
#include "kernel/vm_thread.h"
#include "romimage/layout/image_directory.h"

using ObjectLayout::wordAt;

// The image name of the entry class, zero-terminated; defined by the ROM image (romgen), absent
// from a program linked without one.
extern "C" const char zarn_romMainClass[] __attribute__((weak));

namespace {

constexpr char kMainTaskClass[] = "MainTask";
constexpr char kObjectArrayClass[] = "[Ljava/lang/Object;";

// java/lang/Thread's fields after the VMThread: the Runnable its run() calls.
constexpr uint32_t kJavaThreadTargetOffset = 16;

// Shorthand for the kernel statics, where the main task, the exit code, the exit request and the
// ROM lock table live.
KernelStatics& ks() { return Kernel::statics(); }

// The main thread: a java/lang/Thread whose target is the task, with its VMThread registered,
// as the constructor Thread(Runnable) makes it. 0 when the heap has no room or the table is
// full (the error pending).
uint32_t newMainThread(uint32_t task, int32_t priority) {
  // The setup supplies the java/lang/Thread and VMThread classes, so ThreadScheduler::init must
  // already have run, as init does.
  const SchedulerSetup& setup = ThreadScheduler::setup();
  // Locals added to the scope are held across the allocations that follow; javaThread is added
  // only once it exists.
  NativeReferenceScope scope;
  scope.add(&task);
  uint32_t javaThread = Heap::newObject(setup.javaThreadClass);
  if (javaThread == 0) return 0;
  scope.add(&javaThread);
  const uint32_t vm = Heap::newObject(setup.vmThreadClass);
  if (vm == 0) return 0;
  VMThread::init(vm, javaThread, task);
  // VMThread::init may leave an exception pending, so the thread is not linked to a half-made
  // VMThread.
  if (Throw::pending() != 0) return 0;
  // Both links are set, as Thread(Runnable) would set them, so the thread's run() calls the task.
  wordAt(javaThread + kJavaThreadVMThreadOffset) = vm;
  wordAt(javaThread + kJavaThreadTargetOffset) = task;
  VMThread::setPriorityFields(vm, priority);
  VMThread::checkRunnable(vm);
  if (Throw::pending() != 0) return 0;
  ThreadScheduler::setPriority(javaThread, priority);
  return Throw::pending() != 0 ? 0 : javaThread;
}

// The host signals the state listener with its run state; the task keeps where that state
// lies.
bool attachHostListener(uint32_t task) {
  NativeReferenceScope scope;
  scope.add(&task);
  // The signal's address goes to the host as a raw pointer, so it must be pinned and never move.
  Heap::pinNextAllocation();
  const uint32_t signal = Signal::create();
  if (signal == 0) return false;
  MainTask::at(task).stateSignal = signal;
  // The host answers with the address of its run-state word, which readHostState later loads.
  void* word = Kernel::hostServices().setStateListener(reinterpret_cast<void*>(static_cast<uintptr_t>(signal)));
  MainTask::at(task).hostStateWord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(word));
  return true;
}

int32_t readHostState(uint32_t word) {
  // The word is read with an atomic load because it is the host's word, read here by address.
  return reinterpret_cast<std::atomic<int32_t>*>(static_cast<uintptr_t>(word))->load();
}

// The signature id of main(String[]).
uint16_t managerMainSignature() {
  // Builds the signature id of main(String[]): one String parameter, where the 1 gives the
  // String[] form.
  SignatureCoder coder(ClassRegistry::global());
  coder.reset();
  coder.putClassName("java/lang/String", 1);
  coder.endParameters();
  return static_cast<uint16_t>(coder.finish());
}

}  // namespace

uint32_t MainTask::create(uint32_t args) noexcept {
  const uint32_t c = ClassRuntime::systemClass(kMainTaskClass);
  if (c == 0) return 0;
  NativeReferenceScope scope;
  scope.add(&args);
  uint32_t task = Heap::newObject(c);
  if (task != 0) {
    scope.add(&task);
    at(task).state = kNew;
    at(task).notifyHost = 1;
    // The task is stored in the statics before init, so getActive can find it once init marks it
    // active.
    ks().mainTask = task;
    if (init(task, kMainThreadPriority)) {
      at(task).args = args;
      return task;
    }
  }
  // Construction threw: the exception is dropped and there is no main task.
  Throw::takePending();
  ks().mainTask = 0;
  return 0;
}

bool MainTask::init(uint32_t task, int32_t priority) noexcept {
  NativeReferenceScope scope;
  scope.add(&task);
  // Stays -1 until exit stores a code.
  ks().exitCode = -1;
  const uint32_t lockTableClass = ClassRuntime::systemClass(kObjectArrayClass);
  // One slot per ROM object: the lock of ROM object n lives in slot n.
  const uint32_t lockTable = Heap::newArray(static_cast<int32_t>(VMGlobals::romObjectCount()), lockTableClass);
  if (lockTable == 0) return false;
  ks().romLockTable = lockTable;
  // Marked active before the scheduler and thread steps, so getActive already answers the task
  // during them.
  at(task).active = 1;
  if (!ThreadScheduler::init()) return false;
  uint32_t javaThread = newMainThread(task, priority);
  if (javaThread == 0) return false;
  scope.add(&javaThread);
  if (!attachHostListener(task)) return false;
  VMThread::start(VMThread::ofJavaThread(javaThread), false);
  if (Throw::pending() != 0) return false;
  // Reached only when every step succeeded; a failure leaves the state at 0 (new).
  at(task).state = kRunning;
  return true;
}

uint32_t MainTask::getActive() noexcept {
  const uint32_t task = ks().mainTask;
  return task != 0 && at(task).active != 0 ? task : 0;
}

void MainTask::exit(int32_t code, bool direct) noexcept {
  ks().exitCode = code;
  // A task that is not active is not marked exiting, but the code and the exit request are stored
  // either way.
  if (const uint32_t task = getActive()) at(task).state = kExiting;
  // Directly or through the active task, the effect is the same request.
  (void)direct;
  requestExit();
}

void MainTask::requestExit() noexcept {
  // The slice driver reads and clears this flag and then answers -3; endSlice makes the running
  // slice end.
  ks().exitRequested = 1;
  ThreadScheduler::endSlice();
}

// States 0, 2 and 3 count as live; only 4 (ended) does not.
bool MainTask::isLive(uint32_t task) noexcept { return task != 0 && at(task).state < kEnded; }

// A live task reports 0; an ended one reports the stored code, e.g. 7 after exit(7) and finish.
int32_t MainTask::exitCodeOf(uint32_t task) noexcept { return isLive(task) ? 0 : ks().exitCode; }

// Only a state above the current one is checked against the host. Example: current 1, request 3,
// host word reads 1; hostMaximumState becomes 1 and the answer is 2 with nothing changed. Asking
// for 0 from 1 skips the host read and answers 0.
int32_t MainTask::requestVmState(uint32_t task, int32_t state, int32_t arg) noexcept {
  MainTaskObject& t = at(task);
  if (state == t.currentVmState) {
    t.requestedVmState = state;
    return 1;
  }
  if (state > t.currentVmState) {
    if (t.hostStateWord != 0) t.hostMaximumState = readHostState(t.hostStateWord);
    if (state > t.hostMaximumState) return 2;
  }
  t.requestedVmState = state;
  notifyHost(task, false, t.currentVmState, state, arg);
  return 0;
}

// The argument only decides whether anything happens and whether the listener is dropped. The
// value made current is requestedVmState, so a commit normally follows a requestVmState of the
// same state.
void MainTask::commitVmState(uint32_t task, int32_t state, int32_t arg) noexcept {
  MainTaskObject& t = at(task);
  if (state == t.currentVmState) return;
  if (state == kVmStopped && t.hostStateWord != 0) {
    Kernel::hostServices().setStateListener(nullptr);
    t.hostStateWord = 0;
  }
  const int32_t from = t.currentVmState;
  t.currentVmState = t.requestedVmState;
  // endSlice only asks for the switch; the switching entry makes it after this step returns.
  if (notifyHost(task, true, from, t.requestedVmState, arg) != 0) ThreadScheduler::endSlice();
}

int32_t MainTask::notifyHost(uint32_t task, bool committed, int32_t from, int32_t to, int32_t arg) noexcept {
  // With notifyHost at 0 the host is never called and the answer is 0, so commits never end the
  // slice.
  if (at(task).notifyHost == 0) return 0;
  return Kernel::hostServices().notifyStateChange(committed, from, to, arg);
}

void MainTask::finish(uint32_t task) noexcept {
  // The task takes over the current code context, and releases it at its end.
  releaseNativeStates();
  at(task).state = kEnded;
  CodeContext::release();
  at(task).codeContext = 0;
  EventRegistry_unregisterAllOf(task);
}

void MainTask::releaseNativeStates() noexcept {
  const SchedulerStatics& s = ThreadScheduler::statics();
  // The loop is bounded by both the table size and the table's capacity, so an oversized tableSize
  // cannot index past the table.
  for (uint32_t i = 0; i < s.tableSize && i < kThreadTableCapacity; ++i) {
    const uint32_t thread = s.threadTable[i];
    if (thread == 0 || VMThread::at(thread).asyncNativeState == 0) continue;
    SignalObject& state = Signal::at(VMThread::at(thread).asyncNativeState);
    // Every link, monitor and result word of the state's signal is cleared before
    // AsyncNativeState::release runs.
    state.header.lockWord = 0;
    state.next = 0;
    state.previous = 0;
    state.monitor = 0;
    state.objectResult = 0;
    // The record and its work buffer are cleared; the release hook runs once and is cleared.
    NativeWaitRecord* record = AsyncNativeState::record(VMThread::at(thread).asyncNativeState);
    record->state = kWaitIdle;
    record->wakeHook = nullptr;
    record->timeoutMs = 0;
    state.waitRecord[AsyncNativeWords::kWorkBuffer] = 0;
    AsyncNativeState::release(VMThread::at(thread).asyncNativeState);
  }
}

bool MainTask::growLockTable(int32_t n) noexcept {
  uint32_t old = ks().romLockTable;
  const int32_t length = old == 0 ? 0 : ObjectLayout::arrayLength(old);
  // Rejects a negative n and any sum that would overflow an int. Example: length 10, n 5 gives 15
  // slots with the first 10 copied.
  if (n < 0 || length > INT32_MAX - n) return false;
  NativeReferenceScope scope;
  // Held in the scope because newArray may move the old table before the copy.
  scope.add(&old);
  const uint32_t grown = Heap::newArray(length + n, ObjectLayout::classOf(old));
  if (grown == 0) return false;
  for (int32_t i = 0; i < length; ++i) {
    ObjectLayout::arrayElement(grown, static_cast<uint32_t>(i)) = ObjectLayout::arrayElement(old, static_cast<uint32_t>(i));
  }
  // The old table is only replaced after the copy completes; on failure the old table stays.
  ks().romLockTable = grown;
  return true;
}

uint32_t MainTask::staticInitializerList(uint32_t image) noexcept {
  const uint32_t directory = Kernel::RomImage::current().imageDirectory;
  // The directory's first word is its record count; an image at or past it, or no directory,
  // answers 0.
  if (directory == 0 || image >= zarn::romimage::load32(directory)) return 0;
  return zarn::romimage::imageDirectoryRecord(directory, image)->staticInitializerList;
}

std::string_view MainTask::entryClass() noexcept {
  const char* named = zarn_romMainClass;
  // The weak symbol is null when no image defines it; an empty name also falls back to the
  // manager's class.
  if (named == nullptr || *named == '\0') return kManagerMainClass;
  return named;
}

uint32_t MainTask::managerEntry() noexcept {
  // Answers 0 when the class is missing, the method name is unknown, or methodCode finds no match.
  const uint32_t c = ClassRuntime::systemClass(entryClass());
  if (c == 0) return 0;
  const uint16_t name = ClassRuntime::methodNameTable().lookup(kManagerMainMethod, false);
  if (name == SymbolTable::kNoName) return 0;
  return ClassRuntime::methodCode(c, name, managerMainSignature());
}

extern "C" {

uint32_t MainTask_getActive() noexcept { return MainTask::getActive(); }

uint32_t MainTask_uncaughtReceiver() noexcept { return Kernel::statics().uncaughtReceiver; }

int32_t MainTask_staticInitializerList(int32_t image) noexcept {
  // A negative image answers 0 instead of wrapping to a large unsigned index.
  return image < 0 ? 0 : static_cast<int32_t>(MainTask::staticInitializerList(static_cast<uint32_t>(image)));
}

void MainTask_setExceptionTrace() noexcept { Throw::setTraceEnabled(true); }

uint32_t MainTask_getStateSignalBody() noexcept {
  // Without an active task the body raises NullPointerException and returns 0, which the entry
  // stub then throws.
  const uint32_t task = MainTask::getActive();
  if (task == 0) {
    Throw::raiseKind(Throw::kNullPointer);
    return 0;
  }
  return MainTask::at(task).stateSignal;
}

int32_t MainTask_isLiveBody(uint32_t task) noexcept {
  if (task == 0) {
    Throw::raiseKind(Throw::kNullPointer);
    return 0;
  }
  return MainTask::isLive(task) ? 1 : 0;
}

int32_t MainTask_exitCodeOfBody(uint32_t task) noexcept {
  if (task == 0) {
    Throw::raiseKind(Throw::kNullPointer);
    return 0;
  }
  return MainTask::exitCodeOf(task);
}

int32_t MainTask_requestVmStateBody(int32_t state, int32_t arg) noexcept {
  const uint32_t task = MainTask::getActive();
  if (task == 0) {
    Throw::raiseKind(Throw::kNullPointer);
    return 0;
  }
  return MainTask::requestVmState(task, state, arg);
}

// The result is dropped; on failure the heap's error is left pending for the entry stub to throw.
void MainTask_growLockTableBody(int32_t n) noexcept { MainTask::growLockTable(n); }

int32_t MainTask_managerEntryBody() noexcept {
  const uint32_t code = MainTask::managerEntry();
  // A missing entry becomes NoClassDefFoundError, and the 0 returned beside it is not used.
  if (code == 0) Throw::raiseKind(Throw::kNoClassDef);
  return static_cast<int32_t>(code);
}

// The int flag from compiled code becomes a bool, though exit ignores it.
void MainTask_exitStep(int32_t code, int32_t direct) noexcept { MainTask::exit(code, direct != 0); }

void MainTask_requestExitStep() noexcept { MainTask::requestExit(); }

void MainTask_commitVmStateStep(int32_t state, int32_t arg) noexcept {
  const uint32_t task = MainTask::getActive();
  if (task == 0) {
    Throw::raiseKind(Throw::kNullPointer);
    return;
  }
  MainTask::commitVmState(task, state, arg);
}

}  // extern "C"

// Each line makes the entry stub named first over the body named second.
ZARN_NATIVE_ENTRY(MainTask_getStateSignal, MainTask_getStateSignalBody, 0)
ZARN_NATIVE_ENTRY(MainTask_isLive, MainTask_isLiveBody, 0)
ZARN_NATIVE_ENTRY(MainTask_exitCodeOf, MainTask_exitCodeOfBody, 0)
ZARN_NATIVE_ENTRY(MainTask_requestVmState, MainTask_requestVmStateBody, 0)
ZARN_NATIVE_ENTRY(MainTask_growLockTable, MainTask_growLockTableBody, 0)
ZARN_NATIVE_ENTRY(MainTask_managerEntry, MainTask_managerEntryBody, 0)

// Entries whose step may end the running slice: the step runs as a native of the compiled
// caller (recorded in the current save area) on an 8-byte aligned stack with the frame chain
// ended; then the caller's registers come back from the save area (the compactor may have
// moved what they refer to), a pending exception is thrown at the call, and otherwise the
// switch the step asked for is made.
asm(R"(
        .syntax unified
        .text
        .macro  ZARN_MAIN_TASK_SWITCHING_ENTRY name, step
        .global \name
        .type   \name, %function
        .balign 4
\name:
        mov     ip, lr
        bl      NativeCall_recordCaller
        push    {r4, r5, fp, ip}
        mov     r4, sp
        bic     sp, sp, #7
        mov     fp, #0
        bl      \step
        mov     sp, r4
        pop     {r4, r5, fp, lr}
        ldr     ip, =Zarn_nativeCallStateFrame
        ldr     ip, [ip]
        cmp     ip, #0
        ldmiane ip, {r4-r9}
        ldr     ip, =Throw_pendingException
        ldr     r2, [ip]
        cmp     r2, #0
        bne     Throw_throwPendingAtCall
        b       VMThread_switchIfRequested
        .ltorg
        .size   \name, . - \name
        .endm
        ZARN_MAIN_TASK_SWITCHING_ENTRY MainTask_exit, MainTask_exitStep
        ZARN_MAIN_TASK_SWITCHING_ENTRY MainTask_requestExit, MainTask_requestExitStep
        ZARN_MAIN_TASK_SWITCHING_ENTRY MainTask_commitVmState, MainTask_commitVmStateStep
        .purgem ZARN_MAIN_TASK_SWITCHING_ENTRY
        .syntax divided
)");
