#include "kernel/signal.h"

#include "kernel/heap.h"
#include "kernel/monitor.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/thread_scheduler.h"

uint32_t Signal::create() noexcept {
  uint32_t signal = Heap::newObject(ThreadScheduler::setup().signalClass);
  if (signal == 0) return 0;
  NativeReferenceScope scope;
  scope.add(&signal);
  const uint32_t monitor = newMonitor();
  if (monitor == 0) return 0;
  at(signal).monitor = monitor;
  return signal;
}

uint32_t Signal::newMonitor() noexcept {
  const bool immovable = Heap::setImmovableMode(false);
  const uint32_t monitor = Monitor::create();
  if (immovable) Heap::setImmovableMode(true);
  return monitor;
}

void Signal::signal(uint32_t signal) noexcept {
  // The signalled byte first (after whatever was posted with it), then the request: the scheduler
  // clears the request before it reads the signalled bytes, so a signal that races with its walk
  // is seen by the next one.
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  __atomic_store_n(&at(signal).signalled, uint8_t{1}, __ATOMIC_RELAXED);
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  __atomic_store_n(&ThreadScheduler::statics().rescheduleRequest, uint8_t{1}, __ATOMIC_RELAXED);
}

void Signal::signalWithValue(uint32_t signal, int32_t value) noexcept {
  at(signal).result = value;
  Signal::signal(signal);
}

bool Signal::isSignalled(uint32_t signal) noexcept {
  return __atomic_load_n(&at(signal).signalled, __ATOMIC_RELAXED) != 0;
}

// --- Natives ---

extern "C" {

void Signal_signal(uint32_t signal) noexcept { Signal::signal(signal); }

void Signal_signalWithValue(uint32_t signal, int32_t value) noexcept { Signal::signalWithValue(signal, value); }

void Signal_listSignal(uint32_t signal) noexcept { ThreadScheduler::listSignal(signal); }

void Signal_unlistSignal(uint32_t signal) noexcept { ThreadScheduler::unlistSignal(signal); }

uint32_t Signal_newMonitorBody() noexcept { return Signal::newMonitor(); }

}  // extern "C"

ZARN_NATIVE_ENTRY(Signal_newMonitor, Signal_newMonitorBody, 0)
