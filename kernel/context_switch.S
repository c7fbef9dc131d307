@ The thread switch (context_switch.h): the ten context words, the switch and pre-emption
@ routines, a new thread's entry, and the kernel entries whose C++ step may make their thread
@ block or yield. Every switch leaves nothing of these routines on the managed stack but the
@ context (and, for a pre-emption, the caller's r0-r3 above it), so a suspended thread consists
@ of compiled frames and resumes in its compiled caller.

#include "kernel/context_switch.h"

        .syntax unified
        .arm
        .text

        .equ    LOCK_WORD, 8                    @ object header word 2

@ uint32_t Kernel_saveContext(thread r0): pushes r4-r12 and the return address, records sp in
@ the thread and answers 0 with the context still pushed; Kernel_resumeContext makes it return
@ again, answering 1.
        .global Kernel_saveContext
        .type   Kernel_saveContext, %function
        .balign 4
Kernel_saveContext:
        stmfd   sp!, {r4-r12, lr}
        str     sp, [r0, #ZARN_VMTHREAD_SAVED_SP]
        mov     r0, #0
        bx      lr
        .size   Kernel_saveContext, . - Kernel_saveContext

@ Kernel_resumeContext(thread r0): never returns to its caller.
        .global Kernel_resumeContext
        .type   Kernel_resumeContext, %function
        .balign 4
Kernel_resumeContext:
        ldr     sp, [r0, #ZARN_VMTHREAD_SAVED_SP]
        mov     r0, #1
        ldmfd   sp!, {r4-r12, pc}
        .size   Kernel_resumeContext, . - Kernel_resumeContext

@ Kernel_switchThread(): the context of the current thread, then the scheduler below it on an
@ 8-byte aligned stack with the frame chain ended. Resumed, it returns to its caller.
        .global Kernel_switchThread
        .type   Kernel_switchThread, %function
        .balign 4
Kernel_switchThread:
        stmfd   sp!, {r4-r12, lr}
        ldr     r0, =ThreadScheduler_statics
        ldr     r0, [r0, #ZARN_SCHEDULER_CURRENT]
        str     sp, [r0, #ZARN_VMTHREAD_SAVED_SP]
        bic     sp, sp, #7
        mov     fp, #0
        bl      ThreadScheduler_reschedule      @ ends in a resume
        .size   Kernel_switchThread, . - Kernel_switchThread

@ Kernel_preempt(): as Kernel_switchThread, after clearing the pre-emption flag; the scheduler
@ re-arms the host's tick before it reschedules.
        .global Kernel_preempt
        .type   Kernel_preempt, %function
        .balign 4
Kernel_preempt:
        stmfd   sp!, {r4-r12, lr}
        ldr     r0, =ThreadScheduler_statics
        ldr     r0, [r0, #ZARN_SCHEDULER_CURRENT]
        str     sp, [r0, #ZARN_VMTHREAD_SAVED_SP]
        ldr     r1, =ThreadScheduler_preemptionFlag
        mov     r2, #0
        str     r2, [r1]
        bic     sp, sp, #7
        mov     fp, #0
        bl      ThreadScheduler_preemptSwitch   @ ends in a resume
        .size   Kernel_preempt, . - Kernel_preempt

@ The pre-emption point of compiled code (BLNE after the inline test of the flag), and the switch
@ a step asked for, made where r0-r3 are live (a handler's entry). The caller's r0-r3, r12 and
@ return address stay above the context while the thread is suspended; both resume at the same
@ place, so walks read such a thread alike.
        .global ThreadScheduler_yieldOnTick
        .global ThreadScheduler_yieldOnRequest
        .global ThreadScheduler_preemptResume
        .type   ThreadScheduler_yieldOnTick, %function
        .type   ThreadScheduler_yieldOnRequest, %function
        .balign 4
ThreadScheduler_yieldOnTick:
        push    {r0-r3, ip, lr}
        adr     lr, ThreadScheduler_preemptResume
        b       Kernel_preempt
ThreadScheduler_yieldOnRequest:
        push    {r0-r3, ip, lr}
        adr     lr, ThreadScheduler_preemptResume
        b       Kernel_switchThread
ThreadScheduler_preemptResume:
        pop     {r0-r3, ip, lr}
        bx      lr
        .size   ThreadScheduler_yieldOnTick, . - ThreadScheduler_yieldOnTick
        .size   ThreadScheduler_yieldOnRequest, . - ThreadScheduler_yieldOnRequest

@ The pre-emption poll: a load and a compare while no tick is pending. Keeps r0-r3.
        .global ThreadScheduler_checkPreemption
        .global VMThread_checkPreemption
        .type   ThreadScheduler_checkPreemption, %function
        .type   VMThread_checkPreemption, %function
        .balign 4
ThreadScheduler_checkPreemption:
VMThread_checkPreemption:
        ldr     ip, =ThreadScheduler_preemptionFlag
        ldr     ip, [ip]
        cmp     ip, #0
        bxeq    lr
        b       ThreadScheduler_yieldOnTick
        .size   ThreadScheduler_checkPreemption, . - ThreadScheduler_checkPreemption
        .size   VMThread_checkPreemption, . - VMThread_checkPreemption

@ The first resume of a new thread lands here with sp at the top of its stack, r10 its limit
@ for compiled code and fp 0 (the end of its frame chain): the thread body runs the thread,
@ then the thread ends and gives up the processor for good.
        .global ThreadScheduler_threadEntry
        .type   ThreadScheduler_threadEntry, %function
        .balign 4
ThreadScheduler_threadEntry:
        ldr     r4, =ThreadScheduler_statics
        ldr     r0, [r4, #ZARN_SCHEDULER_CURRENT]
        ldr     ip, [r4, #ZARN_SCHEDULER_THREAD_BODY]
        blx     ip
        bl      ThreadScheduler_endCurrentThread
        bl      VMThread_switchIfRequested
        bl      ThreadScheduler_resumedAfterEnd @ an ended thread is in no queue: fatal
        .size   ThreadScheduler_threadEntry, . - ThreadScheduler_threadEntry

@ The switch a kernel step asked for; returns at once when none was asked.
        .global VMThread_switchIfRequested
        .type   VMThread_switchIfRequested, %function
        .balign 4
VMThread_switchIfRequested:
        ldr     ip, =ThreadScheduler_statics
        ldrb    ip, [ip, #ZARN_SCHEDULER_SWITCH_REQUESTED]
        cmp     ip, #0
        bxeq    lr
        b       Kernel_switchThread
        .size   VMThread_switchIfRequested, . - VMThread_switchIfRequested

@ The end shared by the switching entries, entered by branch with lr the return address into
@ compiled code: the caller's registers are reloaded from the save area (the compactor may have
@ moved what they refer to), a pending exception is thrown at the call, and otherwise the switch
@ that the step asked for is made.
        .type   ThreadScheduler_finishStep, %function
        .balign 4
ThreadScheduler_finishStep:
        ldr     ip, =Zarn_nativeCallStateFrame
        ldr     ip, [ip]
        cmp     ip, #0
        ldmiane ip, {r4-r9}
        ldr     ip, =Throw_pendingException
        ldr     r2, [ip]
        cmp     r2, #0
        bne     Throw_throwPendingAtCall        @ never returns
        b       VMThread_switchIfRequested
        .size   ThreadScheduler_finishStep, . - ThreadScheduler_finishStep

@ A kernel entry whose C++ step may ask for a switch. Compiled code calls it by BL with the
@ arguments in r0-r3. The step runs as a native of the caller (recorded in the current save
@ area), on an 8-byte aligned stack with the frame chain ended; then ThreadScheduler_finishStep.
        .macro  SWITCHING_ENTRY name, step
        .global \name
        .type   \name, %function
        .balign 4
\name:
        mov     ip, lr
        bl      NativeCall_recordCaller         @ keeps r0-r3 and ip
        push    {r4, r5, fp, ip}                @ ip: the return address into compiled code
        mov     r4, sp
        bic     sp, sp, #7
        mov     fp, #0
        bl      \step
        mov     sp, r4
        pop     {r4, r5, fp, lr}
        b       ThreadScheduler_finishStep
        .size   \name, . - \name
        .endm

        SWITCHING_ENTRY VMThread_start, VMThread_startStep
        SWITCHING_ENTRY VMThread_sleep, VMThread_sleepStep
        SWITCHING_ENTRY VMThread_yield, VMThread_yieldStep
        SWITCHING_ENTRY VMThread_setPriority, VMThread_setPriorityStep
        SWITCHING_ENTRY Monitor_enter, Monitor_enterStep
        SWITCHING_ENTRY Monitor_exit, Monitor_exitStep
        SWITCHING_ENTRY Monitor_endWait, Monitor_endWaitStep
        SWITCHING_ENTRY ThreadScheduler_endSlice, ThreadScheduler_endSliceStep
        SWITCHING_ENTRY ObjectLock_enterSlow, ObjectLock_enterStep
        SWITCHING_ENTRY ObjectLock_exitSlow, ObjectLock_exitStep

@ monitorenter and the entry of a synchronized method (object in r0): an unlocked object
@ becomes thinly locked by the current thread with one compare and one store; everything else
@ (null, a locked object, a ROM object) takes the slow path, which may block.
        .global ObjectLock_monitorEnter
        .type   ObjectLock_monitorEnter, %function
        .balign 4
ObjectLock_monitorEnter:
        cmp     r0, #0
        beq     ObjectLock_enterSlow
        ldr     r1, [r0, #LOCK_WORD]
        cmp     r1, #0
        bne     ObjectLock_enterSlow
        ldr     r1, =ThreadScheduler_statics
        ldr     r1, [r1, #ZARN_SCHEDULER_CURRENT]
        str     r1, [r0, #LOCK_WORD]
        bx      lr
        .size   ObjectLock_monitorEnter, . - ObjectLock_monitorEnter

@ monitorexit and the return of a synchronized method (object in r0): the thin lock of the
@ current thread is released with one compare and one store; everything else takes the slow
@ path, which may throw or yield.
        .global ObjectLock_monitorExit
        .type   ObjectLock_monitorExit, %function
        .balign 4
ObjectLock_monitorExit:
        cmp     r0, #0
        beq     ObjectLock_exitSlow
        ldr     r1, [r0, #LOCK_WORD]
        ldr     r2, =ThreadScheduler_statics
        ldr     r2, [r2, #ZARN_SCHEDULER_CURRENT]
        cmp     r1, r2
        bne     ObjectLock_exitSlow
        mov     r1, #0
        str     r1, [r0, #LOCK_WORD]
        bx      lr
        .size   ObjectLock_monitorExit, . - ObjectLock_monitorExit

        .section .note.GNU-stack, "", %progbits
