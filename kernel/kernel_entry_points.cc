// The kernel's table of the entry points the host calls (host/kernel_interface.h).

#include "host/kernel_interface.h"
#include "kernel/kernel.h"
#include "kernel/kernel_statics.h"
#include "kernel/signal.h"

// The event entries of the kernel's native-event dispatcher and upcall queues. Until those
// parts are linked, an event word is dropped, no queue has anything to drain, and a posting
// does not fit.
extern "C" {
[[gnu::weak]] void NativeEvents_post(int32_t) noexcept {}
[[gnu::weak]] int32_t upcall_dispatchAll() noexcept { return 1; }
[[gnu::weak]] int32_t upcall_anyPending() noexcept { return 0; }
[[gnu::weak]] int32_t upcall_post(UpcallQueue*, int32_t, int32_t, int32_t, const char*, ...) noexcept { return 0; }
}

namespace {

int32_t start(int32_t count, char** vector) { return Kernel::start(count, vector); }
int32_t xIterate(int32_t ms) { return Kernel::xIterate(ms); }
void shutdown() { Kernel::shutdown(); }
int32_t exitCode() { return Kernel::exitCode(); }
void requestPreemption() { Kernel::requestPreemption(); }

uint32_t objectAt(void* signal) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(signal)); }
void signal(void* s) { Signal::signal(objectAt(s)); }
void signalWithValue(void* s, int32_t value) { Signal::signalWithValue(objectAt(s), value); }

void postEvent(int32_t word) { NativeEvents_post(word); }
int32_t dispatchAll() { return upcall_dispatchAll(); }
int32_t anyPending() { return upcall_anyPending(); }

constexpr KernelInterface kEntryPoints = {start,  xIterate, shutdown,        exitCode,    requestPreemption,
                                          signal, signalWithValue, postEvent, dispatchAll, anyPending,
                                          upcall_post};

}  // namespace

const KernelInterface* kernel_entryPoints() noexcept { return &kEntryPoints; }
