#pragma once

// The main task: the kernel object that stands for the running system. One per boot, kept in
// the kernel statics. It owns the exit code, makes the main java/lang/Thread (whose run() is
// MainTask.run in zarn/nopkg/MainTask.java: the static initialisers of the ROM image in list
// order, then the application manager's entry), and carries the virtual-machine state protocol
// between the application manager and the host:
//   requestVmState(state, arg): 1 when state is already current; 2 when it is above what the
//     host allows (nothing changes); else it becomes the requested state, the host is told,
//     and the answer is 0;
//   commitVmState(state, arg): nothing when state is current; otherwise the requested state
//     becomes current (state 0 first drops the host's listener), the host is told, and a
//     non-zero answer of the host ends the running slice.
// VM states: 0 stopped, 1 paused, 3 running. Task states: 0 new, 2 running, 3 exiting, 4 ended.

#include <cstdint>
#include <string_view>

// The fields of zarn/nopkg/MainTask.java, in declaration order, each at the next multiple of
// its size.
struct MainTaskObject {
  uint32_t vtable;
  uint32_t headerWord;
  uint32_t lockWord;
  int32_t state;
  uint8_t active;           // set while the kernel runs inside a host slice (and the boot)
  uint8_t pad0[3];
  uint32_t args;            // java/lang/String[]
  uint8_t notifyHost;       // 1: state changes are reported to the host
  uint8_t pad1[3];
  uint32_t codeContext;
  uint32_t copiedReferences;
  uint32_t stateSignal;     // Signal, pinned, the host's state listener
  int32_t hostMaximumState; // the last state read from the host
  uint32_t hostStateWord;   // address of the host's run-state word, 0 when detached
  int32_t currentVmState;
  int32_t requestedVmState;
};
static_assert(sizeof(MainTaskObject) == 56);

class MainTask {
 public:
  static constexpr int32_t kNew = 0;
  static constexpr int32_t kRunning = 2;
  static constexpr int32_t kExiting = 3;
  static constexpr int32_t kEnded = 4;

  static constexpr int32_t kVmStopped = 0;
  static constexpr int32_t kVmPaused = 1;
  static constexpr int32_t kVmRunning = 3;

  static constexpr int32_t kMainThreadPriority = 5;

  // The class whose main(String[]) runs after the static initialisers when the image names
  // none: the application manager's entry. The one place that names it.
  static constexpr std::string_view kManagerMainClass = "com/zarn/ams/Main";
  static constexpr std::string_view kManagerMainMethod = "main";
  static constexpr std::string_view kManagerMainSignature = "([Ljava/lang/String;)V";

  static MainTaskObject& at(uint32_t task) noexcept {
    return *reinterpret_cast<MainTaskObject*>(static_cast<uintptr_t>(task));
  }

  // A new task (state 0, notify host 1) initialised for priority 5 with the arguments; 0 when
  // any step fails (its exception is dropped).
  static uint32_t create(uint32_t args) noexcept;
  // Exit code -1, the ROM lock table, active, the scheduler, the main thread (not yet
  // scheduled), the host listener, the main thread started, state 2. False when a step fails.
  static bool init(uint32_t task, int32_t priority) noexcept;

  // The kernel's task while it is active, else 0.
  static uint32_t getActive() noexcept;

  static void exit(int32_t code, bool direct) noexcept;
  static void requestExit() noexcept;
  static bool isLive(uint32_t task) noexcept;
  static int32_t exitCodeOf(uint32_t task) noexcept;

  static int32_t requestVmState(uint32_t task, int32_t state, int32_t arg) noexcept;
  static void commitVmState(uint32_t task, int32_t state, int32_t arg) noexcept;
  static int32_t notifyHost(uint32_t task, bool committed, int32_t from, int32_t to, int32_t arg) noexcept;

  // The end of the task at shutdown: the code context is taken over and released, the
  // blocking-native states of all threads are released, state 4.
  static void finish(uint32_t task) noexcept;
  static void releaseNativeStates() noexcept;

  // Replaces the ROM lock table by one n slots longer, the contents copied. False when the
  // heap has no room (its error pending).
  static bool growLockTable(int32_t n) noexcept;

  // The first address of image's static-initialiser list, or 0.
  static uint32_t staticInitializerList(uint32_t image) noexcept;
  // The class whose main(String[]) the main thread calls: the one the linked image names
  // (romgen -main; a test build names a test program), else kManagerMainClass.
  static std::string_view entryClass() noexcept;
  // The code address of the entry class's main(String[]), or 0.
  static uint32_t managerEntry() noexcept;
};

// Natives of zarn/nopkg/MainTask.java. Plain functions where the native neither allocates,
// throws nor switches; entry stubs over a body (native_call.h) where it may allocate or throw;
// switching entries over a step where it may end the running slice (exit, requestExit,
// commitVmState), so that the switch to the host is made as soon as the step returns.
extern "C" {
uint32_t MainTask_getActive() noexcept;
uint32_t MainTask_uncaughtReceiver() noexcept;
int32_t MainTask_staticInitializerList(int32_t image) noexcept;
void MainTask_setExceptionTrace() noexcept;

// Entry stubs (only their addresses are taken) and their bodies.
void MainTask_getStateSignal() noexcept;
void MainTask_isLive() noexcept;
void MainTask_exitCodeOf() noexcept;
void MainTask_requestVmState() noexcept;
void MainTask_growLockTable() noexcept;
void MainTask_managerEntry() noexcept;
uint32_t MainTask_getStateSignalBody() noexcept;
int32_t MainTask_isLiveBody(uint32_t task) noexcept;
int32_t MainTask_exitCodeOfBody(uint32_t task) noexcept;
int32_t MainTask_requestVmStateBody(int32_t state, int32_t arg) noexcept;
void MainTask_growLockTableBody(int32_t n) noexcept;
int32_t MainTask_managerEntryBody() noexcept;

// Switching entries and their steps.
void MainTask_exit() noexcept;
void MainTask_requestExit() noexcept;
void MainTask_commitVmState() noexcept;
void MainTask_exitStep(int32_t code, int32_t direct) noexcept;
void MainTask_requestExitStep() noexcept;
void MainTask_commitVmStateStep(int32_t state, int32_t arg) noexcept;
}
