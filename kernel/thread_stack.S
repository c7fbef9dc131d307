@ Stack routines whose registers are fixed: the switch to and from the system stack, and the
@ prologue's stack-overflow entries, which grow the running thread's stack and continue the
@ prologue on the grown stack.

        .syntax unified
        .arm
        .text

        .equ    CURRENT_LIMIT, 0                @ ThreadStack_statics
        .equ    MANAGED_LIMIT, 4
        .equ    NATIVE_LIMIT, 8
        .equ    SYSTEM_STACK_TOP, 16
        .equ    SYSTEM_STACK_LIMIT, 20
        .equ    SYSTEM_STACK_NESTING, 24
        .equ    RESERVED_SPACE, 552

@ At the outermost entry the current limit becomes the system-stack limit + 552, the caller's sp
@ is pushed at the system-stack top and sp moves there. Every entry loads r10 and counts the
@ nesting. Nothing happens while the host thread runs (system-stack top 0). Keeps r0-r3.
        .global ThreadStack_enterSystemStack
        .type   ThreadStack_enterSystemStack, %function
        .balign 4
ThreadStack_enterSystemStack:
        push    {r4, r5}
        ldr     r4, =ThreadStack_statics
        ldr     r5, [r4, #SYSTEM_STACK_TOP]
        cmp     r5, #0
        beq     2f
        ldr     ip, [r4, #SYSTEM_STACK_NESTING]
        add     ip, ip, #1
        str     ip, [r4, #SYSTEM_STACK_NESTING]
        cmp     ip, #1
        bne     1f
        ldr     ip, [r4, #SYSTEM_STACK_LIMIT]
        add     ip, ip, #RESERVED_SPACE
        str     ip, [r4, #CURRENT_LIMIT]
        mov     r10, ip
        add     ip, sp, #8                      @ the caller's sp
        str     ip, [r5, #-4]!
        mov     ip, r5
        pop     {r4, r5}
        mov     sp, ip
        bx      lr
1:      ldr     r10, [r4, #CURRENT_LIMIT]
2:      pop     {r4, r5}
        bx      lr
        .size   ThreadStack_enterSystemStack, . - ThreadStack_enterSystemStack

@ The last exit restores the sp pushed by the outermost entry (sp must be back where that entry
@ left it) and loads the native limit when no native frame lies below, else the managed limit.
@ Keeps r0 and r1.
        .global ThreadStack_leaveSystemStack
        .type   ThreadStack_leaveSystemStack, %function
        .balign 4
ThreadStack_leaveSystemStack:
        ldr     r2, =ThreadStack_statics
        ldr     r3, [r2, #SYSTEM_STACK_TOP]
        cmp     r3, #0
        bxeq    lr
        ldr     r3, [r2, #SYSTEM_STACK_NESTING]
        subs    r3, r3, #1
        str     r3, [r2, #SYSTEM_STACK_NESTING]
        bxgt    lr
        ldr     r3, =Zarn_nativeCallStateFrame
        ldr     r3, [r3]
        ldr     ip, =Zarn_nativeCallStateBase
        ldr     ip, [ip]
        cmp     r3, ip
        ldreq   r3, [r2, #NATIVE_LIMIT]
        ldrne   r3, [r2, #MANAGED_LIMIT]
        str     r3, [r2, #CURRENT_LIMIT]
        mov     r10, r3
        ldr     sp, [sp]
        bx      lr
        .size   ThreadStack_leaveSystemStack, . - ThreadStack_leaveSystemStack

@ The prologue's overflow entries, reached by BLHI after the check: lr returns into the prologue,
@ fp is the new frame, r0-r3 hold arguments. The state below sp (r0-r4, lr) belongs to the used
@ part of the stack that growth copies; ThreadStack_growAtPrologue answers by how much that part
@ moved (0: the stack cannot grow, and the error is thrown at the method's call).

@ The frame is pushed and sp lowered already.
        .global Throw_stackOverflow
        .type   Throw_stackOverflow, %function
        .balign 4
Throw_stackOverflow:
        mov     ip, lr
        bl      NativeCall_recordCaller
        mov     lr, ip
        push    {r0-r4, lr}
        mov     r4, sp
        mov     r0, sp
        mov     r1, fp
        bic     sp, sp, #7
        bl      ThreadStack_growAtPrologue
        cmp     r0, #0
        beq     1f
        add     sp, r4, r0
        add     fp, fp, r0
        pop     {r0-r4, lr}
        ldr     ip, =ThreadStack_statics
        ldr     r10, [ip, #CURRENT_LIMIT]
        bx      lr
1:      bl      Throw_stackOverflowRefused
        .size   Throw_stackOverflow, . - Throw_stackOverflow

@ A frame of more than 100 bytes: sp is not lowered yet, r0 is the stack pointer the prologue is
@ about to use, which moves with the stack.
        .global Throw_stackOverflowFromFrame
        .type   Throw_stackOverflowFromFrame, %function
        .balign 4
Throw_stackOverflowFromFrame:
        mov     ip, lr
        bl      NativeCall_recordCaller
        mov     lr, ip
        push    {r0-r4, lr}
        mov     r4, sp
        mov     r1, fp                          @ r0: the used part starts at the frame's bottom
        bic     sp, sp, #7
        bl      ThreadStack_growAtPrologue
        cmp     r0, #0
        beq     1f
        add     sp, r4, r0
        add     fp, fp, r0
        ldr     r1, [sp]
        add     r1, r1, r0
        str     r1, [sp]
        pop     {r0-r4, lr}
        ldr     ip, =ThreadStack_statics
        ldr     r10, [ip, #CURRENT_LIMIT]
        bx      lr
1:      bl      Throw_stackOverflowRefused
        .size   Throw_stackOverflowFromFrame, . - Throw_stackOverflowFromFrame

        .section .note.GNU-stack, "", %progbits
