#pragma once

// The C++ side of the call dispatcher (zarn/nopkg/CallDispatcher.java): the per-thread Signal on
// which the dispatcher thread waits for events and callers wait for their replies, the throw of a
// reply's exception, and the call of the foreground display's hook, whose class the kernel does
// not name (it is found by method name in the hook's class).

#include <cstdint>

extern "C" {

// CallDispatcher.currentSignal(): the running thread's per-thread Signal (its AsyncNativeState,
// made on first use). An entry stub (it allocates) over its body.
void CallDispatcher_currentSignal() noexcept;
uint32_t CallDispatcher_currentSignalBody() noexcept;

// CallDispatcher.handleEvent(hook, a, b): the hook's handleEvent(int, int); nothing when its class
// has none.
void CallDispatcher_handleEvent() noexcept;
void CallDispatcher_handleEventBody(uint32_t hook, int32_t a, int32_t b) noexcept;

// CallDispatcher.rethrow(t): throws the throwable, whatever its class, as the reply of a call.
void CallDispatcher_rethrow() noexcept;
void CallDispatcher_rethrowBody(uint32_t throwable) noexcept;

}
