// Stands in for the kernel until it exists: the first slice ends the run with exit code 0,
// so the runtime starts, shuts down in order and ends.
#include "host/kernel_interface.h"

namespace {

int32_t start(int32_t, char**) { return 0; }
int32_t xIterate(int32_t) { return -3; }
void shutdown() {}
int32_t exitCode() { return 0; }
void requestPreemption() {}
void signal(void*) {}
void signalWithValue(void*, int32_t) {}
void postEvent(int32_t) {}
int32_t dispatchAll() { return 1; }
int32_t anyPending() { return 0; }
int32_t post(UpcallQueue*, int32_t, int32_t, int32_t, const char*, ...) { return 0; }

constexpr KernelInterface kPlaceholder = {start,  xIterate,        shutdown,  exitCode,
                                          requestPreemption, signal, signalWithValue,
                                          postEvent, dispatchAll, anyPending, post};

}  // namespace

const KernelInterface* kernel_entryPoints() noexcept { return &kPlaceholder; }
