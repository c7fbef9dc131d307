@ The entry routines through which compiled code throws, and the routines with which exception
@ dispatch continues in compiled code. An entry records its compiled caller in the current save
@ area (NativeCall_recordCaller: r4-r9, fp, sp and the call instruction), aligns sp and continues
@ in C++, which never returns to it: dispatch ends in Throw_resume.

#include "kernel/context_switch.h"

        .syntax unified
        .arm
        .text

        .equ    CURRENT_LIMIT, 0                @ ThreadStack_statics

@ Records the caller (return address lr) and continues in the C++ routine, which does not return.
        .macro  ENTER_FROM_COMPILED target
        mov     ip, lr
        bl      NativeCall_recordCaller
        bic     sp, sp, #7
        bl      \target
        .endm

@ athrow: the throwable in r0, thrown at the call.
        .global Throw_athrow
        .type   Throw_athrow, %function
        .balign 4
Throw_athrow:
        ENTER_FROM_COMPILED Throw_athrowEntry
        .size   Throw_athrow, . - Throw_athrow

@ Throw_throwKindAt(kind, code address, frame pointer): an exception of kind r0 as if raised by
@ the instruction at r1 in the frame r2; entered by branch (the trap stubs, the division
@ routines, the interface-call stub), so it looks called from r1.
        .global Throw_throwKindAt
        .type   Throw_throwKindAt, %function
        .balign 4
Throw_throwKindAt:
        add     lr, r1, #4
        mov     fp, r2
        ENTER_FROM_COMPILED Throw_throwKindEntry
        .size   Throw_throwKindAt, . - Throw_throwKindAt

@ Throws r0 as if by the instruction at r1 in the frame r2; entered by branch.
        .global Throw_throwObjectAt
        .type   Throw_throwObjectAt, %function
        .balign 4
Throw_throwObjectAt:
        add     lr, r1, #4
        mov     fp, r2
        ENTER_FROM_COMPILED Throw_athrowEntry
        .size   Throw_throwObjectAt, . - Throw_throwObjectAt

@ Throws a new instance of the class r0 (no message) as if raised by the instruction at r1 in the
@ frame r2; entered by branch.
        .global Throw_throwNewAt
        .type   Throw_throwNewAt, %function
        .balign 4
Throw_throwNewAt:
        add     lr, r1, #4
        mov     fp, r2
        ENTER_FROM_COMPILED Throw_throwNewEntry
        .size   Throw_throwNewAt, . - Throw_throwNewAt

@ Trap stubs: entered by a conditional BL right after the check, so lr - 4 is the trapping place.
        .macro  TRAP_STUB name, kind
        .global \name
        .type   \name, %function
        .balign 4
\name:
        mov     r0, #\kind
        sub     r1, lr, #4
        mov     r2, fp
        b       Throw_throwKindAt
        .size   \name, . - \name
        .endm

        TRAP_STUB Throw_nullPointer, 0
        TRAP_STUB Throw_arithmetic, 1
        TRAP_STUB Throw_arrayIndex, 2

@ Kinds 5, 6 and 7 at 20-byte intervals: the compiler addresses them as the first + 20 * (kind - 5).
        .global Throw_stubErrorClassCastNoClassDef
        .type   Throw_stubErrorClassCastNoClassDef, %function
        .balign 4
Throw_stubErrorClassCastNoClassDef:
        .irp    kind, 5, 6, 7
        mov     r0, #\kind
        sub     r1, lr, #4
        mov     r2, fp
        b       Throw_throwKindAt
        nop
        .endr
        .size   Throw_stubErrorClassCastNoClassDef, . - Throw_stubErrorClassCastNoClassDef

@ A native's entry stub found a pending exception after the native returned: thrown at the native
@ call (lr is the return address into compiled code, whose registers are restored).
        .global Throw_throwPendingAtCall
        .type   Throw_throwPendingAtCall, %function
        .balign 4
Throw_throwPendingAtCall:
        ENTER_FROM_COMPILED Throw_throwPendingEntry
        .size   Throw_throwPendingAtCall, . - Throw_throwPendingAtCall

@ Throw_throwFromNative(unused, unused, return address, throwable).
        .global Throw_throwFromNative
        .type   Throw_throwFromNative, %function
        .balign 4
Throw_throwFromNative:
        mov     lr, r2
        mov     r0, r3
        b       Throw_athrow
        .size   Throw_throwFromNative, . - Throw_throwFromNative

@ Dispatch left a synchronized frame as a return would: r0 the exception, r1 the lock, lr the
@ return address into the caller. The lock is released in a frame called from there, and the
@ search starts afresh.
        .global Throw_unlockAndRethrow
        .type   Throw_unlockAndRethrow, %function
        .balign 4
Throw_unlockAndRethrow:
        ENTER_FROM_COMPILED Throw_unlockAndRethrowEntry
        .size   Throw_unlockAndRethrow, . - Throw_unlockAndRethrow

@ Throw_resume(state): r4-r9, fp, sp, r0-r2 and lr from the state, r10 from the current stack
@ limit, then on at the state's pc. Words: r4..r9, fp, sp, pc, r0, r1, r2, lr.
        .global Throw_resume
        .type   Throw_resume, %function
        .balign 4
Throw_resume:
        mov     ip, r0
        ldmia   ip, {r4-r9, fp}
        ldr     lr, [ip, #48]
        ldr     r0, [ip, #36]
        ldr     r1, [ip, #40]
        ldr     r2, [ip, #44]
        ldr     r3, [ip, #32]
        ldr     sp, [ip, #28]
        ldr     ip, =ThreadStack_statics
        ldr     r10, [ip, #CURRENT_LIMIT]
        bx      r3
        .size   Throw_resume, . - Throw_resume

@ A handler is entered in its frame with the exception in r0 (r1 the handler, r2 nonzero when a
@ switch may happen first: no native frames below and the reserved space not in use). The switch
@ that a step of the unwinding asked for (a released lock handed to a waiting thread) is made
@ here, else the pre-emption poll runs.
        .global Throw_enterHandler
        .type   Throw_enterHandler, %function
        .balign 4
Throw_enterHandler:
        cmp     r2, #0
        bxeq    r1
        ldr     ip, =ThreadScheduler_statics
        ldrb    ip, [ip, #ZARN_SCHEDULER_SWITCH_REQUESTED]
        cmp     ip, #0
        beq     1f
        bl      ThreadScheduler_yieldOnRequest  @ keeps r0-r3
        bx      r1
1:      bl      ThreadScheduler_checkPreemption @ keeps r0-r3
        bx      r1
        .ltorg
        .size   Throw_enterHandler, . - Throw_enterHandler

@ The exception escaped the outermost compiled frame of a thread or a host entry: the frame was
@ left as a return would (lr the return address, sp the caller's). The main task's handling gets
@ the exception; then the call returns 0 to the entry.
        .global Throw_uncaughtTrampoline
        .type   Throw_uncaughtTrampoline, %function
        .balign 4
Throw_uncaughtTrampoline:
        mov     ip, sp
        bic     sp, sp, #7
        push    {ip, lr}
        bl      Throw_reportUncaught
        pop     {ip, lr}
        mov     sp, ip
        mov     r0, #0
        mov     r1, #0
        bx      lr
        .size   Throw_uncaughtTrampoline, . - Throw_uncaughtTrampoline

        .section .note.GNU-stack, "", %progbits
