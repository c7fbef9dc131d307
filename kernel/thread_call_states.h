#pragma once

// The native call state stacks of the threads (native_call_state.h). Every managed thread gets
// a stack of its own when it starts; the host thread keeps the kernel's first stack. The stack
// of the running thread is the installed one, and a switch installs the next thread's.
//
// So compiled code that C++ called on a thread (a class initialiser, an event handler, a
// listener of the registry, a trace) may block or be pre-empted like any other code: the frames
// and registered variables of the suspended thread stay on its own stack, where the collector
// and the compactor find them, and the thread goes on with them when it runs again.

#include <cstdint>

#include "kernel/native_call_state.h"

namespace ThreadCallStates {

inline constexpr uint32_t kThreadStackSize = NativeCallStateStack::kDefaultSize;

// The host thread's stack, allocated with the byte[] class given and installed. False when the
// heap has no room.
bool boot(uint32_t byteArrayClass) noexcept;
// The stack of a thread being started (registered in the thread table): a pinned byte[] of its
// own. False, with the heap's error pending, when the heap has no room.
bool allocate(uint32_t thread) noexcept;
// The stack of a thread: the kernel's first one for the host thread, null for a thread without
// one of its own.
NativeCallStateStack* of(uint32_t thread) noexcept;
// Installs the stack of newThread and answers true when it is the thread's own. The host thread,
// and a thread that never got a stack of its own, run on the kernel's first stack. The stack of
// oldThread, when it has ended, is given up.
bool switchTo(uint32_t newThread, uint32_t oldThread) noexcept;

// Every stack, the installed one synchronised with the globals first.
using StackVisitor = void (*)(const NativeCallStateStack& stack, void* context);
void forEach(StackVisitor visit, void* context) noexcept;

// The storage arrays.
using RootVisitor = void (*)(uint32_t* slot, void* context);
void visitRoots(RootVisitor visit, void* context) noexcept;

// Shutdown: every stack is forgotten (the heap goes back to the host).
void clear() noexcept;

}  // namespace ThreadCallStates
