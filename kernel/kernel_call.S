@ The Kernel routines of compiled code, and the kernel's answers to the hooks through which the
@ arithmetic routines and the heap reach the exception code and the thread stacks. The answers
@ live here, beside routines that every image of compiled code calls, so that they are linked
@ wherever compiled code is.

        .syntax unified
        .arm
        .text

@ Kernel_callCode(code, argument): a tail call of the code with the argument in r0.
        .global Kernel_callCode
        .type   Kernel_callCode, %function
        .balign 4
Kernel_callCode:
        mov     ip, r0
        mov     r0, r1
        bx      ip
        .size   Kernel_callCode, . - Kernel_callCode

@ Walks the interface-table chain that starts at word 1 of the receiver's vtable for the entry
@ whose word 0 is the interface in ip; the entry comes back in ip.
        .global Kernel_lookupInterfaceMethod
        .type   Kernel_lookupInterfaceMethod, %function
        .balign 4
Kernel_lookupInterfaceMethod:
        push    {r1, r2}
        ldr     r1, [r0]                        @ the vtable
        ldr     r1, [r1, #4]                    @ its first interface-table entry
1:      cmp     r1, #0
        beq     2f
        ldr     r2, [r1]
        cmp     r2, ip
        ldrne   r1, [r1, #4]
        bne     1b
        mov     ip, r1
        pop     {r1, r2}
        bx      lr
2:      pop     {r1, r2}
        mov     r0, #5                          @ java/lang/Error at the interface call
        sub     r1, lr, #4
        mov     r2, fp
        b       Throw_throwKindAtEntry
        .size   Kernel_lookupInterfaceMethod, . - Kernel_lookupInterfaceMethod

@ Throw_throwKindAt(kind, code address, frame pointer), entered by branch from the division
@ routines.
        .global Throw_throwKindAt
        .type   Throw_throwKindAt, %function
        .balign 4
Throw_throwKindAt:
        b       Throw_throwKindAtEntry
        .size   Throw_throwKindAt, . - Throw_throwKindAt

@ The heap's exceptions and the backtrace of a new Throwable.
        .global Throw_heapError
        .type   Throw_heapError, %function
        .balign 4
Throw_heapError:
        b       Throw_raiseHeapError
        .size   Throw_heapError, . - Throw_heapError

        .global Throw_fillBacktraceAtAllocation
        .type   Throw_fillBacktraceAtAllocation, %function
        .balign 4
Throw_fillBacktraceAtAllocation:
        b       Throw_recordAllocationBacktrace
        .size   Throw_fillBacktraceAtAllocation, . - Throw_fillBacktraceAtAllocation

@ The runtime reserved stack space around the heap's failure procedure.
        .global ThreadStack_useRuntimeReservedStackSpace
        .type   ThreadStack_useRuntimeReservedStackSpace, %function
        .balign 4
ThreadStack_useRuntimeReservedStackSpace:
        b       ThreadStack_enterReservedSpace
        .size   ThreadStack_useRuntimeReservedStackSpace, . - ThreadStack_useRuntimeReservedStackSpace

        .global ThreadStack_releaseReservedStackSpace
        .type   ThreadStack_releaseReservedStackSpace, %function
        .balign 4
ThreadStack_releaseReservedStackSpace:
        b       ThreadStack_leaveReservedSpace
        .size   ThreadStack_releaseReservedStackSpace, . - ThreadStack_releaseReservedStackSpace

        .section .note.GNU-stack, "", %progbits
