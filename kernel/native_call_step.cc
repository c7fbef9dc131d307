/*
 * Runs the native side of the state machine of a blocking native call. currentState finds the
 * running thread's async state, or completes it with a work buffer. advance moves the state's wait
 * record to its next state and tells the managed step what to do. waitMicros and endWait bracket
 * the wait that managed code performs. The extern C functions are the natives of the managed
 * class; currentState sits behind an entry stub because it allocates.
 */
#include "kernel/native_call_step.h"

#include "host/native_wait.h"
#include "kernel/async_native_state.h"
#include "kernel/heap.h"
#include "kernel/kernel.h"
#include "kernel/kernel_statics.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/native_interface.h"
#include "kernel/thread_scheduler.h"
#include "kernel/vm_thread.h"

namespace {

constexpr char kUndefinedState[] = "Undefined asynch state";
constexpr int64_t kMicrosPerMilli = 1000;

}  // namespace

uint32_t NativeCallStep::currentState() noexcept {
  uint32_t state = VMThread::getAsyncNativeState(ThreadScheduler::current());
  if (state == 0 || AsyncNativeState::workBuffer(state) != 0) return state;
  // Registered because the allocation may move the state object; the scope keeps the variable
  // current and drops the entry on return.
  NativeReferenceScope scope;
  scope.add(&state);
  // Pinned, so the buffer address stored in the state stays valid.
  Heap::pinNextAllocation();
  const uint32_t buffer = Heap::newArray(Kernel::statics().nativeWorkBufferSize, NativeInterface::classes().byteArray);
  // With no room the answer is 0 and the state stays without a buffer, so the next call tries
  // again.
  if (buffer == 0) return 0;
  AsyncNativeState::workBuffer(state) = buffer;
  return state;
}

int32_t NativeCallStep::advance(uint32_t state) noexcept {
  NativeWaitRecord* record = AsyncNativeState::record(state);
  // Cleared at every step, before the switch, so neither still refers to an earlier wait.
  vm_currentWaitRecord = nullptr;
  record->wakeHook = nullptr;
  switch (record->state) {
    case kWaitIdle:
      record->state = kWaitCalled;
      // The native's first call starts with the Signal cleared and no time-out.
      Signal::at(state).signalled = 0;
      record->timeoutMs = 0;
      return kCallNative;
    case kWaitAsked:
      return kWait;
    case kWaitCalled:
    case kWaitWoken:
    case kWaitTimedOut:
      record->state = kWaitIdle;
      AsyncNativeState::release(state);
      return kFinal;
    case kWaitRetry:
      // After a retry the native sees state 3 on its next call, as it does after a wake-up.
      record->state = kWaitWoken;
      return kRetry;
    default:
      Kernel::fatalError(kUndefinedState);
  }
}

int64_t NativeCallStep::waitMicros(uint32_t state) noexcept {
  const int32_t timeout = AsyncNativeState::record(state)->timeoutMs;
  // The int32 time-out is widened to 64 bits by the multiply: 250 ms gives 250000. A time-out of 0
  // or below gives 0, which means no limit.
  return timeout <= 0 ? 0 : timeout * kMicrosPerMilli;
}

void NativeCallStep::endWait(uint32_t state, bool signalled) noexcept {
  NativeWaitRecord* record = AsyncNativeState::record(state);
  record->timeoutMs = 0;
  record->state = signalled ? kWaitWoken : kWaitTimedOut;
}

extern "C" {

uint32_t NativeCall_currentStateBody() noexcept { return NativeCallStep::currentState(); }

int32_t NativeCall_advance(uint32_t state) noexcept { return NativeCallStep::advance(state); }

int64_t NativeCall_waitMicros(uint32_t state) noexcept { return NativeCallStep::waitMicros(state); }

void NativeCall_endWait(uint32_t state, int32_t signalled) noexcept { NativeCallStep::endWait(state, signalled != 0); }

void NativeCall_initStatics() noexcept {
  // currentState sizes each new work buffer from this value.
  Kernel::statics().nativeWorkBufferSize = static_cast<int32_t>(kNativeWorkAreaBytes);
}

}  // extern "C"

// currentState allocates, so compiled code reaches its body through a stub; it takes no argument
// words beyond the fourth.
ZARN_NATIVE_ENTRY(NativeCall_currentState, NativeCall_currentStateBody, 0)
