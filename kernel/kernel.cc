#include "kernel/kernel.h"

#include <unistd.h>

#include <vector>

#include "host/fatal_error.h"
#include "host/host_clock.h"
#include "host/main_loop.h"
#include "host/vm_thread.h"
#include "kernel/arithmetic_helpers.h"
#include "kernel/async_native_state.h"
#include "kernel/class_registry.h"
#include "kernel/class_runtime.h"
#include "kernel/compactor.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/kernel_statics.h"
#include "kernel/main_task.h"
#include "kernel/mark_sweep_collector.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/native_interface.h"
#include "kernel/object_layout.h"
#include "kernel/object_lock.h"
#include "kernel/signature_coder.h"
#include "kernel/thread_scheduler.h"
#include "kernel/thread_stack.h"
#include "kernel/type_checks.h"
#include "kernel/vm_thread.h"
#include "platform/debug_output.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/rom_image_header.h"

// The ROM image defines these symbols (romgen). A program linked without an image boots
// nothing: the symbols are then 0.
extern "C" {
extern const uint8_t zarn_romHeader[] __attribute__((weak));
extern const uint8_t zarn_romImageDirectory[] __attribute__((weak));
extern const uint8_t zarn_romPackageNames[] __attribute__((weak));
extern const uint8_t zarn_romClassNames[] __attribute__((weak));
extern const uint8_t zarn_romSignatures[] __attribute__((weak));
extern const uint8_t zarn_romMethodNames[] __attribute__((weak));
extern const uint8_t zarn_romFieldNames[] __attribute__((weak));
}

// The compiler's hook (kernel.h), defined strong by the compiler, which is linked above the
// kernel: a program without it has no compile to end.
extern "C" [[gnu::weak]] void CompileWorker_abandonAtShutdown() noexcept {}

namespace Kernel {

namespace {

constexpr char kNoRomImage[] = "kernel: no ROM image is linked; nothing to run";
constexpr char kFatalXIterate[] = "xIterate";
constexpr char kFatalBoot[] = "Kernel start";
constexpr int32_t kKernelEnded = -3;
constexpr int32_t kRunAgain = -1;
constexpr uint32_t kSaveAreaBytes = 4 * NativeCallSaveArea::kWords;

uint32_t addressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

void* hostSetStateListener(void* signal) noexcept { return vm_setStateListener(signal); }
void hostWriteFatalError(std::u16string_view message) noexcept { os_writeFatalError(message); }

constexpr HostServices kHostServices = {
    vm_getHeapBlock,    vm_releaseHeapBlock,  os_setTickPeriod,      os_startTick,
    os_rearmTick,       os_currentTimeMicros, hostSetStateListener,  vm_notifyStateChange,
    hostWriteFatalError, os_getBootStackAllowance};

const HostServices* services = &kHostServices;
const RomImage* romOverride = nullptr;
RomImage bootedImage;

// Set when a boot found no image: the first slice ends the run.
bool runsWithoutImage = false;

[[noreturn]] void haltForever() noexcept {
  for (;;) pause();
}

void clearStackLimits() {
  ThreadStackStatics& t = ThreadStack::statics();
  t.currentLimit = 0;
  t.managedLimit = 0;
  t.nativeLimit = 0;
}

// The native-call state between slices: the base frame's save area, the top past it. As every
// host entry does on its return, the save area's frame-pointer word is cleared: the base frame
// is the one managed threads run in, so after a slice it still holds the last native call of a
// thread that is suspended now, and walks made between slices (an allocation of the host's
// event dispatch) must end there instead of entering that thread's stack.
void resetNativeCallState() {
  Zarn_nativeCallStateFrame = Zarn_nativeCallStateBase;
  if (Zarn_nativeCallStateBase == 0) {
    Zarn_nativeCallStateAdr = 0;
    return;
  }
  Zarn_nativeCallStateAdr = Zarn_nativeCallStateBase + kSaveAreaBytes;
  NativeCallState::saveArea(Zarn_nativeCallStateBase)[NativeCallSaveArea::kFramePointer] = 0;
}

// The host thread runs managed code from inside a native chain: its frame position is the
// base + 4, and compiled code checks the managed limit (on the first entry derived from the
// host's stack position).
void enterFromHost() {
  ThreadStack::enterFromNative();
  NativeCallState::enterHostBaseFrame();
}

void leaveToHost() {
  resetNativeCallState();
  ThreadStack::leaveToNative();
}

// --- Calls of managed methods that C++ makes: printing on the console streams ---

uint16_t signatureOf(std::string_view parameterClass) {
  SignatureCoder coder(ClassRegistry::global());
  coder.reset();
  if (!parameterClass.empty()) coder.putClassName(parameterClass, 0);
  coder.endParameters();
  return static_cast<uint16_t>(coder.finish());
}

// The code that a virtual method of an image class dispatches to for the object.
uint32_t virtualCode(uint32_t object, std::string_view className, std::string_view method,
                     std::string_view parameterClass) {
  const uint32_t c = ClassRuntime::systemClass(className);
  if (c == 0 || object == 0) return 0;
  const uint16_t name = ClassRuntime::methodNameTable().lookup(method, false);
  const uint16_t signature = signatureOf(parameterClass);
  const auto* record = zarn::romimage::pointerTo<zarn::romimage::ClassRecord>(c);
  const zarn::romimage::MethodEntry* entries = zarn::romimage::methodEntries(record);
  for (uint32_t i = 0; i < record->methodCount; ++i) {
    if (entries[i].nameId != name || entries[i].signatureId != signature) continue;
    if (entries[i].vtableSlot == zarn::romimage::kNoVtableSlot) return entries[i].code;
    return zarn::romimage::VtableView(ObjectLayout::vtableOf(object)).slot(entries[i].vtableSlot);
  }
  return 0;
}

void printOnSystemErr(const char* text) noexcept {
  uint32_t stream = statics().systemErr;
  if (stream == 0) return;
  NativeReferenceScope scope;
  scope.add(&stream);
  const uint32_t string = newString(text);
  if (string == 0) return;
  const uint32_t code = virtualCode(stream, "java/io/PrintStream", "print", "java/lang/String");
  if (code != 0) NativeCall::callManaged(code, {stream, string});
}

void printStackTrace(uint32_t throwable) noexcept {
  const uint32_t code = virtualCode(throwable, "java/lang/Throwable", "printStackTrace", "");
  if (code != 0) NativeCall::callManaged(code, {throwable});
}

// An exception that escaped every frame of a host entry: the main task's uncaught-exception
// handling. A registered receiver takes it without printing; otherwise it is printed.
void reportUncaught(uint32_t throwable) noexcept {
  if (statics().uncaughtReceiver != 0) return;
  printStackTrace(throwable);
  Throw::takePending();
}

void installThrowHooks() {
  ThrowHooks hooks = Throw::hooks();
  hooks.unlockForUnwind = ObjectLock::unlockForUnwind;
  hooks.reportUncaught = reportUncaught;
  hooks.abandonBlockingNative = AsyncNativeState::abandonCurrent;
  hooks.printOnSystemErr = printOnSystemErr;
  hooks.printStackTrace = printStackTrace;
  Throw::setHooks(hooks);
}

// The code of VMThread.run(VMThread), every new thread's first call.
uint32_t threadBodyCode(uint32_t vmThreadClass) {
  if (vmThreadClass == 0) return 0;
  const uint16_t name = ClassRuntime::methodNameTable().lookup("run", false);
  if (name == SymbolTable::kNoName) return 0;
  SignatureCoder coder(ClassRegistry::global());
  coder.reset();
  coder.putClassName("VMThread", 0);
  coder.endParameters();
  return ClassRuntime::methodCode(vmThreadClass, name, static_cast<uint16_t>(coder.finish()));
}

void configureScheduler() {
  SchedulerSetup setup;
  setup.vmThreadClass = ClassRuntime::systemClass("VMThread");
  setup.monitorClass = ClassRuntime::systemClass("Monitor");
  setup.signalClass = ClassRuntime::systemClass("Signal");
  setup.javaThreadClass = ClassRuntime::systemClass("java/lang/Thread");
  setup.threadBody = threadBodyCode(setup.vmThreadClass);
  setup.threadTableSize = VMGlobals::threadTableSize();
  setup.clock = services->clock;
  setup.rearmTick = services->rearmTick;
  ThreadScheduler::configure(setup);
}

}  // namespace

// --- The ROM image and the host ---

RomImage RomImage::linked() noexcept {
  RomImage image;
  image.header = addressOf(zarn_romHeader);
  image.imageDirectory = addressOf(zarn_romImageDirectory);
  image.names = {addressOf(zarn_romPackageNames), addressOf(zarn_romClassNames), addressOf(zarn_romSignatures),
                 addressOf(zarn_romMethodNames), addressOf(zarn_romFieldNames)};
  return image;
}

const RomImage& RomImage::current() noexcept { return bootedImage; }

const HostServices& hostServices() noexcept { return *services; }

void setHostServicesForTest(const HostServices* replacement) noexcept {
  services = replacement != nullptr ? replacement : &kHostServices;
}

void setRomImageForTest(const RomImage* image) noexcept { romOverride = image; }

// --- Host entries ---

int32_t start(int32_t count, char** vector) noexcept {
  bootedImage = romOverride != nullptr ? *romOverride : RomImage::linked();
  resetStatics();
  // The collector's test modes: "-Xgcstress" collects and compacts at every allocation and
  // pre-emption poll, "-Xgcmapcheck" checks the call-site maps' slots whenever a thread stops.
  // The kernel takes them out of the arguments the program receives.
  MarkSweepCollector::modes() = CollectorModes{};
  std::vector<char*> arguments;
  for (int32_t i = 0; i < count; ++i) {
    const std::string_view argument = vector[i] != nullptr ? vector[i] : "";
    if (argument == "-Xgcstress") {
      MarkSweepCollector::modes().stress = true;
    } else if (argument == "-Xgcmapcheck") {
      MarkSweepCollector::modes().mapCheck = true;
    } else {
      arguments.push_back(vector[i]);
    }
  }
  runsWithoutImage = bootedImage.header == 0;
  if (runsWithoutImage) {
    platform::writeDebugLine(kNoRomImage);
    statics().exitCode = 0;
    return 0;
  }

  // The heap over the host's block, with the image's header installed.
  VMGlobals::install(bootedImage.header);
  ClassRegistry::boot(bootedImage.names, bootedImage.imageDirectory);
  CodeContext::reset();
  ClassRuntime::clearCodeRanges();
  uint32_t block = 0;
  uint32_t blockSize = 0;
  services->getHeapBlock(&block, &blockSize);
  HeapStart heap{bootedImage.header, block, blockSize, ClassRuntime::systemClass("java/lang/OutOfMemoryError"),
                 {services->getHeapBlock, services->releaseHeapBlock}};
  if (!Heap::init(heap)) fatalError(kFatalBoot);

  const zarn::romimage::RomImageHeader& h = VMGlobals::header();
  ThreadStack::Config stacks;
  stacks.initialStackSize = h.initialStackSize;
  stacks.maximumStackSize = h.maximumStackSize;
  stacks.nativeReserve = h.nativeStackReserve;
  stacks.hostStackAllowance = static_cast<uint32_t>(services->bootStackAllowance());
  stacks.byteArrayClass = ClassRuntime::systemClass("[B");
  ThreadStack::init(stacks);

  // The boot objects, the tick, the host thread and the collectors.
  if (!Throw::boot(Throw::lookUpClasses())) fatalError(kFatalBoot);
  NativeInterface::setClasses(NativeInterface::lookUpClasses());
  TypeCheck::setArrayStoreExceptionClass(ClassRuntime::systemClass("java/lang/ArrayStoreException"));
  ArithmeticHelpers::bindKernelEntries(reinterpret_cast<const void*>(Throw_athrow),
                                       reinterpret_cast<const void*>(ObjectLock_monitorEnter),
                                       reinterpret_cast<const void*>(ObjectLock_monitorExit),
                                       reinterpret_cast<const void*>(static_cast<uintptr_t>(heap.outOfMemoryErrorClass)));
  installThrowHooks();
  services->setTickPeriod(static_cast<int32_t>(VMGlobals::tickMicros()));
  configureScheduler();
  const uint32_t host = VMThread::createHostThread();
  if (host == 0) fatalError(kFatalBoot);
  ThreadScheduler::initHostThread(host);
  MarkSweepCollector_install();
  Compactor_install();

  // The arguments and the main task.
  const uint32_t args = ModifiedUtf8::toStringArray(arguments.data(), static_cast<int32_t>(arguments.size()));
  if (args == 0) Throw::takePending();
  MainTask::create(args);
  services->startTick();

  clearStackLimits();
  resetNativeCallState();
  return 0;
}

int32_t xIterate(int32_t ms) noexcept {
  if (runsWithoutImage) return kKernelEnded;
  enterFromHost();
  const uint32_t task = statics().mainTask;
  if (task != 0) MainTask::at(task).active = 1;
  int32_t result = ThreadScheduler::runSlice(ms);
  if (task != 0) MainTask::at(task).active = 0;
  if (const uint32_t escaped = Throw::takePending()) fatalError(kFatalXIterate, escaped);
  if (statics().exitRequested != 0) {
    statics().exitRequested = 0;
    result = kKernelEnded;
  } else if (result == ThreadScheduler::kSliceEnded) {
    result = kRunAgain;
  }
  leaveToHost();
  return result;
}

void shutdown() noexcept {
  if (runsWithoutImage) {
    runsWithoutImage = false;
    return;
  }
  enterFromHost();
  // A suite compile that waits for its managed thread's next turn ends first: it still uses
  // the heap, and its worker thread holds the compile lock.
  CompileWorker_abandonAtShutdown();
  const uint32_t task = statics().mainTask;
  // Kept apart from the exit code, which the host may still ask for: a task that is still
  // exiting counts as live and would record 0.
  statics().exitCodeAtShutdown = MainTask::exitCodeOf(task);
  services->setStateListener(nullptr);
  Heap::runFinalizers();
  if (task != 0) MainTask::finish(task);
  Heap::releaseAll();
  NativeCall_clearStatePointers();
  clearStackLimits();
  statics().mainTask = 0;  // its memory went back to the host
}

int32_t exitCode() noexcept { return Kernel_exitCodeFromNative(); }

void requestPreemption() noexcept { __atomic_store_n(&ThreadScheduler_preemptionFlag, 1u, __ATOMIC_RELAXED); }

// --- The fatal halt ---

void fatalError(std::u16string_view message, uint32_t) noexcept {
  clearStackLimits();
  ThreadStackStatics& t = ThreadStack::statics();
  if (t.reservedNesting == 0) t.reservedNesting = 1;  // the reserved stack counts as in use
  services->writeFatalError(message);
  haltForever();
}

void fatalError(std::string_view message, uint32_t detail) noexcept {
  std::u16string text;
  for (char c : message) text += static_cast<char16_t>(static_cast<unsigned char>(c));
  fatalError(std::u16string_view(text), detail);
}

// --- Helpers ---

uint32_t newString(std::string_view utf8) noexcept {
  return ZarnKNI_NewStringUtf8(utf8.data(), static_cast<int32_t>(utf8.size()));
}

std::u16string stringChars(uint32_t string) noexcept {
  std::u16string text;
  if (string == 0) return text;
  const uint32_t length = NativeInterface::stringLength(string);
  text.reserve(length);
  for (uint32_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(NativeInterface::stringCharAt(string, i)));
  return text;
}

}  // namespace Kernel

extern "C" void Kernel_fatalError(uint32_t message, uint32_t detail) noexcept {
  const std::u16string text = Kernel::stringChars(message);
  Kernel::fatalError(std::u16string_view(text), detail);
}
