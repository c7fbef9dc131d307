/*
 * Holds the bodies of the call dispatcher's natives. ZARN_NATIVE_ENTRY wraps each body in an entry
 * stub that has the same name without "Body".
 */
#include "kernel/call_dispatcher.h"

#include "kernel/event_registry.h"
#include "kernel/exceptions.h"
#include "kernel/native_call.h"
#include "kernel/native_interface.h"
#include "kernel/thread_scheduler.h"
#include "kernel/vm_thread.h"

extern "C" {

uint32_t CallDispatcher_currentSignalBody() noexcept {
  return VMThread::getAsyncNativeState(ThreadScheduler::current());
}

void CallDispatcher_handleEventBody(uint32_t hook, int32_t a, int32_t b) noexcept {
  // The hook's class is not known here, so handleEvent(II)V is looked up on the hook itself; 0
  // means there is none, and the event is dropped.
  const uint32_t code = ManagedMethods::virtualFor(hook, "handleEvent", "(II)V");
  // The receiver goes first, and the two ints are passed as their 32-bit patterns.
  if (code != 0) NativeCall::callManaged(code, {hook, static_cast<uint32_t>(a), static_cast<uint32_t>(b)});
}

void CallDispatcher_rethrowBody(uint32_t throwable) noexcept { ZarnKNI_Throw(throwable); }

}  // extern "C"

ZARN_NATIVE_ENTRY(CallDispatcher_currentSignal, CallDispatcher_currentSignalBody, 0)
ZARN_NATIVE_ENTRY(CallDispatcher_handleEvent, CallDispatcher_handleEventBody, 0)
ZARN_NATIVE_ENTRY(CallDispatcher_rethrow, CallDispatcher_rethrowBody, 0)
