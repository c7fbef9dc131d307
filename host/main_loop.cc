/*
 * Drives the virtual machine on its own thread through one or more runs. vm_mainLoop initialises
 * the run record with vm_onLifecycle as the callback and sets the running state. It then calls
 * vm_runSlice repeatedly, sleeping on the wake-up event for the time each slice answers. The first
 * slice boots the kernel, and later slices poll native waits, dispatch upcalls and iterate the
 * kernel. When the kernel ends, the stop notification reaches vm_onLifecycle, which sets the flags
 * that end the run and may ask for another one. Other threads stop the loop through
 * vm_requestShutdown or os_postWindowEvent, both of which set the wake-up event.
 */
#include "host/main_loop.h"

#include "host/kernel_interface.h"
#include "host/native_wait.h"
#include "host/neighbour_hooks.h"
#include "host/vm_thread.h"
#include "platform/event.h"

namespace {

// Field order must match HostNeighbours.
constexpr HostNeighbours kRealNeighbours = {
    file_init,          file_term,        window_startUiThread, window_stopUiThread,
    window_isPaused,    push_loadList,    push_resumeListeners, push_afterVmExit,
    push_shutdown,      wma_closeAll,     media_coUninitialize, ams_getUpcallQueue};

const HostNeighbours* neighbours = &kRealNeighbours;

// Set by vm_bindKernel; vm_kernel dereferences it, so it must be bound before any slice or
// run-state signal.
const KernelInterface* kernel = nullptr;

// The run-state record. The state is written by the virtual-machine and UI threads and
// read by both and by the kernel; vm_setRunState also reads the value, the booted and
// notified states and the listener on the UI thread. The rest belongs to the
// virtual-machine thread.
struct RunStateRecord {
  // Boot arguments handed to the kernel's start.
  int32_t count = 0;
  char** vector = nullptr;
  std::atomic<int32_t> state{kVmStopped};
  std::atomic<int32_t> value{0};
  // The target of the last committed notification; 0 means no kernel is booted.
  std::atomic<int32_t> booted{0};
  // The target of the last notification, committed or not.
  std::atomic<int32_t> lastNotified{0};
  std::atomic<void*> listener{nullptr};
  VmLifecycleCallback callback = nullptr;
};
RunStateRecord run;

// Main-loop flags, set from the lifecycle callback and from any thread asking to stop.
std::atomic<bool> shutdownRequested{false};
std::atomic<bool> runEnded{false};
std::atomic<int32_t> lastExitCode{0};
std::atomic<bool> restartWanted{false};

std::atomic<platform::Event*> wakeupEvent{nullptr};
std::atomic<void*> eventSink{nullptr};

// Exit codes after which the kernel boots again.
bool wantsRestart(int32_t code) { return code == 1 || code == 2 || code == 5; }

// The answer of a slice in which no kernel runs: wait for the next event (or native wait
// time-out) while stopped, else start the next slice at once.
int32_t idleAnswer() {
  // A non-stopped state answers 0, so the next slice starts at once.
  if (run.state.load() != kVmStopped) return 0;
  return vm_nextWaitTimeout();
}

}  // namespace

void vm_bindKernel(const KernelInterface* bound) noexcept { kernel = bound; }

const KernelInterface& vm_kernel() noexcept { return *kernel; }

void vm_setNeighboursForTest(const HostNeighbours* replacement) noexcept {
  neighbours = replacement != nullptr ? replacement : &kRealNeighbours;
}

void vm_init(int32_t count, char** vector, VmLifecycleCallback callback) noexcept {
  run.count = count;
  run.vector = vector;
  run.callback = callback;
  run.state = kVmStopped;
  run.value = 0;
  run.booted = 0;
  run.lastNotified = 0;
  run.listener = nullptr;
}

bool vm_setRunState(int32_t state, int32_t value, int32_t* oldValue) noexcept {
  // The exchange returns the old value and stores the new one in one step.
  int32_t previous = run.value.exchange(value);
  if (oldValue != nullptr) *oldValue = previous;
  run.state = state;
  if (void* listener = run.listener.load()) {
    if (UpcallQueue* queue = neighbours->ams_getUpcallQueue()) {
      vm_kernel().upcall_post(queue, -1, kAmsUpcallCode, kAmsRunStateParam, "i", state);
    }
    vm_kernel().signalWithValue(listener, state);
  }
  // True only when nothing is pending: the new state already matches both the booted and the last
  // notified state.
  return state == run.booted && state == run.lastNotified;
}

std::atomic<int32_t>* vm_setStateListener(void* signal) noexcept {
  run.listener = signal;
  if (signal != nullptr) vm_kernel().signalWithValue(signal, run.state.load());
  return &run.state;
}

int32_t vm_notifyStateChange(bool committed, int32_t from, int32_t to, int32_t code) noexcept {
  int32_t result = 0;
  if (run.callback != nullptr) result = run.callback(committed, from, to, code, run.value.load());
  run.lastNotified = to;
  // Only a committed change moves booted, so the uncommitted notice before a start or shutdown
  // leaves it as it was.
  if (committed) run.booted = to;
  return result;
}

int32_t vm_onLifecycle(bool committed, int32_t, int32_t to, int32_t code, int32_t) noexcept {
  // Uncommitted changes and changes to any state but 0 leave the run going.
  if (!committed || to != kVmStopped) return 0;
  lastExitCode = code;
  runEnded = true;
  os_setWakeupEvent();
  restartWanted = wantsRestart(code);
  return 1;
}

int32_t vm_runSlice(int32_t ms) noexcept {
  const KernelInterface& k = vm_kernel();
  // Boots once: booted is 0 only before the first committed start. It also needs a state above 0,
  // such as the 3 that vm_mainLoop sets. After the commit, booted is 1, so the next slice skips
  // this block.
  if (run.booted == 0 && run.state.load() > kVmStopped) {
    vm_notifyStateChange(false, 0, 1, 0);
    k.start(run.count, run.vector);
    vm_notifyStateChange(true, 0, 1, 0);
  }
  // Waits are polled every slice, even before the kernel boots.
  vm_pollWaits();
  if (run.booted == 0) return idleAnswer();

  k.upcall_dispatchAll();
  int32_t r = k.xIterate(ms);
  // The stop notices carry the kernel's exit code. The committed one resets booted to 0 and calls
  // vm_onLifecycle, which ends the run.
  if (r == kKernelEnded) {
    int32_t code = k.exitCode();
    vm_notifyStateChange(false, run.booted, kVmStopped, code);
    k.shutdown();
    vm_notifyStateChange(true, run.booted, kVmStopped, code);
    return idleAnswer();
  }
  // A positive result is a wait in ms, shortened to the nearest native wait, e.g. r 50 with a wait
  // due in 20 gives 20; pending upcalls answer -1.
  if (r > 0) {
    if (k.upcall_anyPending()) return -1;
    int32_t waits = vm_nextWaitTimeout();
    return waits < r ? waits : r;
  }
  return r;
}

void vm_requestShutdown() noexcept {
  // State 0 is stored before the flag, then the event wakes a loop that is sleeping.
  vm_setRunState(kVmStopped, 0, nullptr);
  shutdownRequested = true;
  os_setWakeupEvent();
}

void os_setWakeupEvent() noexcept {
  if (platform::Event* event = wakeupEvent.load()) event->set();
}

void os_waitWakeup(int32_t ms) noexcept {
  platform::Event* event = wakeupEvent.load();
  // Without an event, or for 0 or negative waits, returns at once.
  if (event == nullptr || ms <= 0) return;
  event->wait(static_cast<uint32_t>(ms));
}

void os_bindEventSink(void* sink) noexcept {
  // Created here, so setting or waiting has an effect only after a sink is bound; auto-reset lets
  // each set release one wait.
  wakeupEvent = &platform::Event::named(kWakeupEventName, platform::Event::Reset::Auto);
  eventSink = sink;
}

void os_unbindEventSink() noexcept { eventSink = nullptr; }

void os_postWindowEvent(int32_t word) noexcept {
  if (eventSink.load() == nullptr) return;
  if (word == -1) {
    vm_requestShutdown();
  } else {
    vm_kernel().postEvent(word);
  }
  os_setWakeupEvent();
}

int32_t vm_lastExitCode() noexcept { return lastExitCode.load(); }

void vm_mainLoop(int32_t count, char** vector) noexcept {
  os_disableTick();
  runEnded = false;
  shutdownRequested = false;

  // Started in this order; the shutdown calls after the loop stop them again.
  neighbours->file_init();
  neighbours->window_startUiThread();
  neighbours->push_loadList(1);

  for (;;) {
    neighbours->push_resumeListeners();
    vm_init(count, vector, vm_onLifecycle);
    // The running state lets the first slice boot the kernel.
    vm_setRunState(kVmRunning, 0, nullptr);
    while (!runEnded) {
      // While paused, no slices run; the loop only waits in 50 ms steps until a shutdown is
      // requested.
      if (neighbours->window_isPaused() && !shutdownRequested) {
        os_waitWakeup(kPausedWaitMs);
        continue;
      }
      int32_t wait = vm_runSlice(kSliceMs);
      if (wait > 0) os_waitWakeup(wait);
    }
    // Cleared here, because vm_onLifecycle sets it again at the end of the next run.
    runEnded = false;
    count = 0;  // a restarted virtual machine boots without arguments
    neighbours->push_afterVmExit();
    neighbours->wma_closeAll();
    // A shutdown request overrides a restart code.
    if (shutdownRequested || !restartWanted) break;
  }

  neighbours->push_shutdown();
  neighbours->window_stopUiThread();
  neighbours->media_coUninitialize();
  neighbours->file_term(0);
}
