@ The routines at the boundary between compiled code and C++: the save of the compiled caller
@ before a native call, the shared part of the natives' entry stubs, and the calls from C++
@ into compiled code.

        .syntax unified
        .arm
        .text

        .equ    SAVE_FP, 24                     @ save area: r4-r9, fp, sp, call address
        .equ    SAVE_SP, 28
        .equ    SAVE_CODE, 32
        .equ    SAVE_BYTES, 36
        .equ    CURRENT_LIMIT, 0                @ ThreadStack_statics
        .equ    ON_SYSTEM_STACK, 0x100          @ entry stub flag
        .equ    STACK_WORDS_MASK, 0xff

@ Called by compiled code right before the BL of a native: the caller's r4-r9, fp, sp and the
@ address of the native call (this routine's return address) go to the save area at the frame
@ position, and the top moves past them. r0-r3 are kept; nothing is stored before kernel start.
        .global NativeCall_enterNative
        .type   NativeCall_enterNative, %function
        .balign 4
NativeCall_enterNative:
        ldr     ip, =Zarn_nativeCallStateFrame
        ldr     ip, [ip]
        cmp     ip, #0
        bxeq    lr
        stmia   ip, {r4-r9, fp, sp, lr}
        add     ip, ip, #SAVE_BYTES
        ldr     lr, =Zarn_nativeCallStateAdr
        str     ip, [lr]
        ldr     lr, [ip, #-4]                   @ the return address, stored last
        bx      lr
        .size   NativeCall_enterNative, . - NativeCall_enterNative

@ The same record for the kernel's entry routines: ip holds the entry's return address into
@ compiled code and sp is the compiled caller's. Keeps r0-r3 and ip.
        .global NativeCall_recordCaller
        .type   NativeCall_recordCaller, %function
        .balign 4
NativeCall_recordCaller:
        push    {r0-r3}
        ldr     r0, =Zarn_nativeCallStateFrame
        ldr     r1, [r0]
        cmp     r1, #0
        beq     1f
        stmia   r1, {r4-r9, fp}
        add     r2, sp, #16
        sub     r3, ip, #4
        str     r2, [r1, #SAVE_SP]
        str     r3, [r1, #SAVE_CODE]
        add     r1, r1, #SAVE_BYTES
        ldr     r0, =Zarn_nativeCallStateAdr
        str     r1, [r0]
1:      pop     {r0-r3}
        bx      lr
        .size   NativeCall_recordCaller, . - NativeCall_recordCaller

@ The shared part of every native entry stub. ip points at the stub's {body, flags}, lr is the
@ return address into compiled code, r0-r3 and the words at sp are the arguments.
        .global NativeCall_callNative
        .type   NativeCall_callNative, %function
        .balign 4
NativeCall_callNative:
        push    {r0-r3}
        ldr     r0, =Zarn_nativeCallStateFrame
        ldr     r1, [r0]
        cmp     r1, #0
        beq     1f
        stmia   r1, {r4-r9, fp}
        add     r2, sp, #16                     @ the caller's sp
        sub     r3, lr, #4                      @ the native call
        str     r2, [r1, #SAVE_SP]
        str     r3, [r1, #SAVE_CODE]
        add     r1, r1, #SAVE_BYTES
        ldr     r0, =Zarn_nativeCallStateAdr
        str     r1, [r0]
1:      pop     {r0-r3}

        push    {r4-r8, fp, lr}
        mov     r4, sp                          @ r4: below the caller's frame
        add     r5, sp, #28                     @ r5: the caller's stack arguments
        ldr     r6, [ip]                        @ r6: the body
        ldr     r7, [ip, #4]                    @ r7: the flags
        tst     r7, #ON_SYSTEM_STACK
        blne    ThreadStack_enterSystemStack    @ keeps r0-r3
        mov     r8, sp                          @ r8: sp after the stack switch
        mov     fp, #0                          @ walks from C++ start at the save area
        and     ip, r7, #STACK_WORDS_MASK
        sub     sp, sp, ip, lsl #2
        bic     sp, sp, #7
2:      subs    ip, ip, #1
        ldrpl   lr, [r5, ip, lsl #2]
        strpl   lr, [sp, ip, lsl #2]
        bpl     2b
        blx     r6
        mov     sp, r8
        tst     r7, #ON_SYSTEM_STACK
        blne    ThreadStack_leaveSystemStack    @ keeps r0 and r1
        mov     sp, r4
        pop     {r4-r8, fp, lr}

        @ The compactor may have moved what the caller's registers refer to: the save area
        @ holds their current values.
        ldr     ip, =Zarn_nativeCallStateFrame
        ldr     ip, [ip]
        cmp     ip, #0
        ldmiane ip, {r4-r9}
        ldr     ip, =Throw_pendingException
        ldr     r2, [ip]
        cmp     r2, #0
        bxeq    lr
        b       Throw_throwPendingAtCall        @ thrown at the native call; never returns
        .size   NativeCall_callNative, . - NativeCall_callNative

@ Copies argument words 4 and up of the array at r5 (r6 words) to the outgoing stack area and
@ loads words 0-3 into r0-r3; r7 becomes the number of stack words. Clobbers ip, lr, r8.
        .macro  LOAD_ARGUMENTS
        subs    r7, r6, #4
        movlt   r7, #0
        sub     sp, sp, r7, lsl #2
        add     r8, r5, #16
        mov     ip, r7
3:      subs    ip, ip, #1
        ldrpl   lr, [r8, ip, lsl #2]
        strpl   lr, [sp, ip, lsl #2]
        bpl     3b
        ldmia   r5, {r0-r3}
        .endm

@ uint64_t NativeCall_callManaged(code, words, count): compiled code called from C++ in a new
@ native call state frame. The frame header keeps this routine's stack position, where exception
@ dispatch resumes (NativeCall_managedCatch) when the exception escapes the compiled code.
        .global NativeCall_callManaged
        .type   NativeCall_callManaged, %function
        .balign 4
NativeCall_callManaged:
        push    {r4-r11, lr}
        sub     sp, sp, #4                      @ the catch point, 8-byte aligned
        mov     r4, r0
        mov     r5, r1
        mov     r6, r2
        mov     r0, sp
        bl      NativeCall_enterManaged
        LOAD_ARGUMENTS
        ldr     ip, =ThreadStack_statics
        ldr     r10, [ip, #CURRENT_LIMIT]
        mov     fp, #0
        blx     r4
        add     sp, sp, r7, lsl #2              @ r7 is callee-saved in compiled code
        mov     r4, r0
        mov     r5, r1
        bl      NativeCall_leaveManaged
        mov     r0, r4
        mov     r1, r5
        add     sp, sp, #4
        pop     {r4-r11, pc}
        .size   NativeCall_callManaged, . - NativeCall_callManaged

@ Exception dispatch resumes here with sp at the catch point of the innermost callManaged and
@ the exception in r0: it becomes the pending exception and the call answers 0.
        .global NativeCall_managedCatch
        .type   NativeCall_managedCatch, %function
        .balign 4
NativeCall_managedCatch:
        bl      Throw_setPendingException
        bl      NativeCall_leaveManaged
        mov     r0, #0
        mov     r1, #0
        add     sp, sp, #4
        pop     {r4-r11, pc}
        .size   NativeCall_managedCatch, . - NativeCall_managedCatch

@ uint64_t NativeCall_callFromHost(code, words, count): the host's entry into compiled code, with
@ no native call state frame; r10 and r11 are 0 for the callee. Afterwards the current save area
@ describes no compiled code any more: its frame-pointer word is cleared.
        .global NativeCall_callFromHost
        .type   NativeCall_callFromHost, %function
        .balign 4
NativeCall_callFromHost:
        push    {r4-r11, lr}
        sub     sp, sp, #4
        mov     r4, r0
        mov     r5, r1
        mov     r6, r2
        LOAD_ARGUMENTS
        mov     r10, #0
        mov     fp, #0
        blx     r4
        add     sp, sp, r7, lsl #2
        ldr     ip, =Zarn_nativeCallStateFrame
        ldr     ip, [ip]
        cmp     ip, #0
        movne   r2, #0
        strne   r2, [ip, #SAVE_FP]
        add     sp, sp, #4
        pop     {r4-r11, pc}
        .size   NativeCall_callFromHost, . - NativeCall_callFromHost

        .section .note.GNU-stack, "", %progbits
