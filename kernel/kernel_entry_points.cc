// The kernel's table of the entry points the host calls (host/kernel_interface.h).

#include "host/kernel_interface.h"
#include "kernel/kernel.h"
#include "kernel/kernel_statics.h"
#include "kernel/native_events.h"
#include "kernel/signal.h"
#include "kernel/upcall_queue.h"

namespace {

// Plain adapters whose signatures fit the KernelInterface slots; each forwards to the noexcept
// Kernel entry of the same name.
int32_t start(int32_t count, char** vector) { return Kernel::start(count, vector); }
int32_t xIterate(int32_t ms) { return Kernel::xIterate(ms); }
void shutdown() { Kernel::shutdown(); }
int32_t exitCode() { return Kernel::exitCode(); }
void requestPreemption() { Kernel::requestPreemption(); }

// The host passes a signal object as a void pointer; its address is the 32-bit object reference
// that Signal expects.
uint32_t objectAt(void* signal) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(signal)); }
void signal(void* s) { Signal::signal(objectAt(s)); }
void signalWithValue(void* s, int32_t value) { Signal::signalWithValue(objectAt(s), value); }

// Events and upcalls go straight to the native-event and upcall-queue routines.
void postEvent(int32_t word) { NativeEvents_post(word); }
int32_t dispatchAll() { return upcall_dispatchAll(); }
int32_t anyPending() { return upcall_anyPending(); }

// The initialisers are positional, so their order must follow the fields of KernelInterface;
// upcall_post needs no adapter.
constexpr KernelInterface kEntryPoints = {start,  xIterate, shutdown,        exitCode,    requestPreemption,
                                          signal, signalWithValue, postEvent, dispatchAll, anyPending,
                                          upcall_post};

}  // namespace

// The table is a namespace-scope constant, so the pointer stays valid for the whole run.
const KernelInterface* kernel_entryPoints() noexcept { return &kEntryPoints; }
