@ The Kernel routines of compiled code: the call of a code address and the interface-call stub.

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
        b       Throw_throwKindAt
        .size   Kernel_lookupInterfaceMethod, . - Kernel_lookupInterfaceMethod

        .section .note.GNU-stack, "", %progbits
