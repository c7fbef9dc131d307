#pragma once

#include <atomic>
#include <cstdint>

struct UpcallQueue;

// The main loop of the virtual-machine thread: it boots the kernel, drives it in time
// slices, waits on the wake-up event between them, and restarts or ends the virtual
// machine when a run ends. Also the host's record of the run state.

// VmRunState: the host's view of the virtual machine.
inline constexpr int32_t kVmStopped = 0;
inline constexpr int32_t kVmPaused = 1;
inline constexpr int32_t kVmRunning = 3;

inline constexpr int32_t kSliceMs = 50;        // longest slice
inline constexpr int32_t kPausedWaitMs = 50;   // wait step while the main window is inactive
inline constexpr int32_t kNoWakeUp = 0x7FFFFFFF;
inline constexpr int32_t kKernelEnded = -3;    // xIterate: the kernel has ended

inline constexpr int32_t kAmsUpcallCode = 210;
inline constexpr int32_t kAmsRunStateParam = 5;

inline constexpr const char* kWakeupEventName = "zarnwakeup";

// Told of every run-state notification: (committed, from, to, code, run-state value).
using VmLifecycleCallback = int32_t (*)(bool committed, int32_t from, int32_t to, int32_t code,
                                        int32_t value);

// Runs the virtual machine until the process is to end: starts the file back-end, the UI
// thread and the push list, boots and runs the kernel, boots it again without arguments
// after the exit codes 1, 2 and 5, and shuts the neighbours down in order at the end.
void vm_mainLoop(int32_t count, char** vector) noexcept;

// The exit code of the last run of the virtual machine that ended (0 before any): the process
// ends with it.
int32_t vm_lastExitCode() noexcept;

// Stores the boot arguments and the callback; clears the run state and the listener.
void vm_init(int32_t count, char** vector, VmLifecycleCallback callback) noexcept;

// Stores a new run state (and its value, the old value into *oldValue); while a listener
// is attached, posts it to the application manager (upcall 210, param 5) and signals the
// listener with it. True when the state equals both the booted and the last notified state.
bool vm_setRunState(int32_t state, int32_t value, int32_t* oldValue) noexcept;

// Attaches the main task's state signal (or detaches with null), signalling it at once
// with the current state. Answers the run-state word, which the kernel reads.
std::atomic<int32_t>* vm_setStateListener(void* signal) noexcept;

// Tells the lifecycle callback of a state change and answers its result (0 without one);
// records `to` as the last notified state and, when committed, as the booted state.
int32_t vm_notifyStateChange(bool committed, int32_t from, int32_t to, int32_t code) noexcept;

// One slice of at most ms milliseconds; answers how long to wait before the next one
// (positive), or 0 / -1 for "at once".
int32_t vm_runSlice(int32_t ms) noexcept;

// The lifecycle callback of this host: a committed change to 0 ends the run, and asks
// for a restart when the code is 1, 2 or 5. 1 when it ended the run, else 0.
int32_t vm_onLifecycle(bool committed, int32_t from, int32_t to, int32_t code,
                       int32_t value) noexcept;

// Asks the virtual machine to stop for good (any thread): state 0, then the wake-up.
void vm_requestShutdown() noexcept;

// The auto-reset wake-up event "zarnwakeup". It exists once the kernel's event dispatcher
// has bound its sink; until then setting it does nothing and waiting returns at once.
void os_setWakeupEvent() noexcept;
void os_waitWakeup(int32_t ms) noexcept;
void os_bindEventSink(void* sink) noexcept;
void os_unbindEventSink() noexcept;

// An event word of the main window (UI thread): -1 asks for shutdown, every other word
// goes to the kernel's event queue; dropped while no sink is bound.
void os_postWindowEvent(int32_t word) noexcept;

// The neighbours the main loop calls. Tests replace them; null restores the real ones.
struct HostNeighbours {
  int32_t (*file_init)();
  int32_t (*file_term)(int32_t exitValue);
  int32_t (*window_startUiThread)();
  int32_t (*window_stopUiThread)();
  int32_t (*window_isPaused)();
  void (*push_loadList)(int32_t startListening);
  void (*push_resumeListeners)();
  void (*push_afterVmExit)();
  void (*push_shutdown)();
  void (*wma_closeAll)();
  void (*media_coUninitialize)();
  UpcallQueue* (*ams_getUpcallQueue)();
};
void vm_setNeighboursForTest(const HostNeighbours* neighbours) noexcept;
