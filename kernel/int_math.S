@ Entries of the 32-bit division routines of compiled code.
@
@ The divisor is tested before anything touches a register that the trap needs: on zero, lr
@ still holds the return address into the dividing method and fp that method's frame, so the
@ ArithmeticException is thrown at the division's own call. Otherwise the routine continues in
@ its C++ core by a plain branch, which returns straight to the caller.

        .syntax unified
        .arm
        .text

        .global IntMath_idiv
        .type   IntMath_idiv, %function
        .balign 4
IntMath_idiv:
        cmp     r1, #0
        beq     IntMath_divisionByZero
        b       IntMath_idivNonZero
        .size   IntMath_idiv, . - IntMath_idiv

        .global IntMath_irem
        .type   IntMath_irem, %function
        .balign 4
IntMath_irem:
        cmp     r1, #0
        beq     IntMath_divisionByZero
        b       IntMath_iremNonZero
        .size   IntMath_irem, . - IntMath_irem

@ The trap shared with the long divisions (long_math.S): Throw_throwKindAt(kind, call
@ instruction, frame pointer), entered with lr unchanged so that it appears called from the
@ division's call site.
        .global IntMath_divisionByZero
        .type   IntMath_divisionByZero, %function
        .balign 4
IntMath_divisionByZero:
        mov     r0, #1                  @ throw kind 1: java/lang/ArithmeticException
        sub     r1, lr, #4              @ the call instruction in the dividing method
        mov     r2, fp                  @ the dividing method's frame
        b       Throw_throwKindAt
        .size   IntMath_divisionByZero, . - IntMath_divisionByZero

        .section .note.GNU-stack, "", %progbits
