#pragma once

// NativeCall.step, the loop condition of every blocking native call (zarn/nopkg/NativeCall.java):
//
//   result = -1; while (NativeCall.step() != 0) result = theNative(...);
//
// A native that cannot finish sets its thread's record to state 1 (wait up to the time-out in
// milliseconds; 0 waits until woken) or 5 (call me again at once) and returns; -100 is the
// conventional "would block" answer. The step answers 1 while the native is to be called (again)
// and 0 once its last answer is final. The native sees state 2 on its first call, 3 after a
// wake-up or a retry and 4 after a time-out. Only the waiting thread sleeps: it waits on its own
// AsyncNativeState Signal while the other threads run, and vm_completeWait from any native thread
// wakes it for the next slice.
//
// The wait and the pre-emption points are managed code (a thread switches only at the compiled
// boundary); the state machine around them is here:
//   advance: the record's state decides the step: 0 -> 2, call; 1 -> wait; 2, 3, 4 -> 0, final
//            (the release hook runs); 5 -> 3, call again after a pre-emption point.
//   endWait: after the wait, time-out 0 and state 3 (signalled) or 4 (timed out).

#include <cstdint>

namespace NativeCallStep {

// What the managed step does after advance.
inline constexpr int32_t kFinal = 0;       // a pre-emption point, then answer 0
inline constexpr int32_t kCallNative = 1;  // answer 1
inline constexpr int32_t kWait = 2;        // wait on the state for waitMicros, endWait, answer 1
inline constexpr int32_t kRetry = 3;       // a pre-emption point, then answer 1

// The running thread's state, made pinned with a pinned work buffer (the kernel's work-buffer
// size) when missing; 0 when the heap has no room (the error pending).
uint32_t currentState() noexcept;
// Clears vm_currentWaitRecord and the record's wake hook, then takes the state's step.
int32_t advance(uint32_t state) noexcept;
// The wait of state 1 in the unit of Signal.waitFor: the time-out in microseconds, 0 (no limit)
// for a time-out of 0 or below.
int64_t waitMicros(uint32_t state) noexcept;
void endWait(uint32_t state, bool signalled) noexcept;

}  // namespace NativeCallStep

// Natives of zarn/nopkg/NativeCall.java.
extern "C" {
// An entry stub (it allocates) over its body.
void NativeCall_currentState() noexcept;
uint32_t NativeCall_currentStateBody() noexcept;
int32_t NativeCall_advance(uint32_t state) noexcept;
// Answers the low and high word of waitMicros (a long result).
int64_t NativeCall_waitMicros(uint32_t state) noexcept;
void NativeCall_endWait(uint32_t state, int32_t signalled) noexcept;
// The static initialiser's work: the work-buffer size of the host's native wait records.
void NativeCall_initStatics() noexcept;
}
