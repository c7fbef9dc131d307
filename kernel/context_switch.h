#pragma once

// The thread switch. While a managed thread is not running, its stack holds at its saved stack
// pointer ten context words, from low to high addresses: r4, r5, r6, r7, r8, r9, r10 (the
// stack-limit register), r11 (the frame pointer), r12 and the resume address.
//
// A switch happens only where no C++ frame lies on the managed stack, so that every suspended
// thread is made of compiled frames and its context: in these routines, called by compiled code,
// and in the host thread's slices (ThreadScheduler::runSlice), which run on the host's native
// stack. Kernel steps in C++ that make their thread block or yield do the bookkeeping and ask for
// a switch (ThreadScheduler::requestSwitch); the entry routine that called them makes it with
// VMThread_switchIfRequested after the C++ frames are gone, so the suspended thread resumes
// directly in its compiled caller.
//
// This header is shared with context_switch.S: the offsets below are plain macros for the
// assembler, checked against the C++ layouts where those are defined.

#define ZARN_CONTEXT_BYTES 40                // ten words
#define ZARN_VMTHREAD_SAVED_SP 16            // VMThread: saved stack pointer
#define ZARN_SCHEDULER_CURRENT 0             // SchedulerStatics: the running VMThread
#define ZARN_SCHEDULER_THREAD_BODY 4         // SchedulerStatics: code of VMThread.run
#define ZARN_SCHEDULER_SWITCH_REQUESTED 8    // SchedulerStatics: byte, a step asked for a switch
#define ZARN_PREEMPT_SAVED_WORDS 6           // ThreadScheduler_yieldOnTick: r0-r3, r12, lr

#ifndef __ASSEMBLER__

#include <cstdint>

// The context words of a suspended thread, at its saved stack pointer.
struct SavedContext {
  uint32_t registers[6];  // r4 .. r9
  uint32_t stackLimit;    // r10
  uint32_t framePointer;  // r11
  uint32_t r12;
  uint32_t resumeAddress;
};
static_assert(sizeof(SavedContext) == ZARN_CONTEXT_BYTES);

extern "C" {

// Pushes the ten context words of the running code on its stack, stores the stack pointer into
// the thread's saved-stack-pointer word and answers 0; when the thread is resumed
// (Kernel_resumeContext) it returns a second time, answering 1, with the stack pointer it was
// called with. The first return leaves the context pushed (sp 40 bytes lower), so the code that
// follows it must end in a resume: an assembly-level primitive, not callable from C++.
[[gnu::returns_twice]] uint32_t Kernel_saveContext(uint32_t thread) noexcept;

// Makes the thread's saved stack pointer current and pops its context: the Kernel_saveContext or
// switch that saved it returns (a new thread starts at ThreadScheduler_threadEntry).
[[noreturn]] void Kernel_resumeContext(uint32_t thread) noexcept;

// Saves the context of the running thread and reschedules (ThreadScheduler::reschedule, which
// runs below the saved context and ends in a resume); returns when the thread is picked again.
void Kernel_switchThread() noexcept;

// The pre-emptive switch: clears the pre-emption flag, saves the context, re-arms the host's
// one-shot tick and reschedules; returns when the thread is picked again.
void Kernel_preempt() noexcept;

// The pre-emption point of compiled code, reached by BLNE after the inline test of
// ThreadScheduler_preemptionFlag: Kernel_preempt, keeping r0-r3 (and r4-r11) for the caller.
// While the thread is suspended here, r0-r3, r12 and the return address into its compiled caller
// lie just above the context (ThreadScheduler::savedResumeAddress reads them).
void ThreadScheduler_yieldOnTick() noexcept;

// The switch a kernel step asked for (ThreadScheduler::requestSwitch), made where r0-r3 are live:
// as ThreadScheduler_yieldOnTick, with Kernel_switchThread in place of Kernel_preempt. Exception
// dispatch makes it at a handler's entry, for the steps it ran while unwinding (the release of a
// synchronized frame's lock, a failed class initialisation's). Keeps r0-r3.
void ThreadScheduler_yieldOnRequest() noexcept;

// The pre-emption poll: returns at once while the flag is 0, otherwise ThreadScheduler_yieldOnTick.
// Keeps r0-r3.
void ThreadScheduler_checkPreemption() noexcept;
// The same poll as the native of VMThread.checkPreemption.
void VMThread_checkPreemption() noexcept;

// The resume address of a new thread's initial context: calls the thread body (the code of
// VMThread.run) with the VMThread, then ends the thread; never returns.
void ThreadScheduler_threadEntry() noexcept;

// Makes the switch that a kernel step asked for (ThreadScheduler::requestSwitch), and returns when
// the thread runs again; returns at once when none was asked. Called by compiled code after a
// native whose step may block or yield, and tail-called by the switching entries.
void VMThread_switchIfRequested() noexcept;

}  // extern "C"

// The address at which a thread suspended in ThreadScheduler_yieldOnTick or
// ThreadScheduler_yieldOnRequest resumes.
extern "C" const char ThreadScheduler_preemptResume[];

#endif  // __ASSEMBLER__
