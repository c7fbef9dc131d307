#pragma once

// The kernel's side of the event registry. The registry itself is managed code
// (zarn/nopkg/EventRegistry.java: the listener table keyed by event id, its registrations,
// cursors and call events); C++ reaches it at two places: every upcall event drained between
// slices goes to EventRegistry.postUpcall, and the end of the main task unregisters what the task
// registered (EventRegistry.unregisterAllOf). Both are found by name in the ROM image, as the
// kernel finds the other managed methods it calls.
//
// The same lookup finds the foreground display's hook for two-int events, whose class the kernel
// does not name (CallDispatcher.forwardToAms).

#include <cstdint>
#include <string_view>

#include "kernel/upcall_queue.h"

// Event ids registered in the system.
namespace EventIds {
inline constexpr int32_t kApplicationManager = 210;
inline constexpr int32_t kFileSystemRoots = 300;
inline constexpr int32_t kMediaPlayer = 400;
inline constexpr int32_t kMediaHandler = 401;
inline constexpr int32_t kMediaIgnored = 402;
inline constexpr int32_t kNativeUi = 600;
inline constexpr int32_t kPush = 1100;
inline constexpr int32_t kNetworkIndicator = 1600;
}  // namespace EventIds

// Answers of the managed EventRegistry.postUpcall.
namespace UpcallStatus {
inline constexpr int32_t kDelivered = 0;   // queued for every registration of its code, or none
inline constexpr int32_t kNoRoom = 1;      // the call dispatcher's ring cannot take it yet
inline constexpr int32_t kFailed = 2;      // the posting threw; the event is dropped
}  // namespace UpcallStatus

namespace ManagedMethods {

// The code of a static method (or constructor, "<init>") declared by the class of a slash-form
// name, by its name and descriptor ("(IIILjava/lang/Object;)I"); 0 when there is none.
uint32_t declared(std::string_view className, std::string_view name, std::string_view descriptor) noexcept;
// The code that the object's class runs for a virtual method of that name and descriptor,
// searched from the object's class up its superclasses; 0 when there is none.
uint32_t virtualFor(uint32_t object, std::string_view name, std::string_view descriptor) noexcept;

}  // namespace ManagedMethods

namespace EventRegistryBridge {

// Hands a drained upcall event to EventRegistry.postUpcall on the host thread between slices.
// Without a registry (no ROM image) the event is dropped.
Upcalls::Delivery postUpcall(const DecodedUpcall& event) noexcept;

}  // namespace EventRegistryBridge

extern "C" {
// The end of a task: EventRegistry.unregisterAllOf(task). When the task is the kernel's main
// task, the kernel stops with it, and the native-event queue the host posts into is dropped.
void EventRegistry_unregisterAllOf(uint32_t task) noexcept;
}
