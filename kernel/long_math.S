@ Entries of the long division routines of compiled code.
@
@ As for the int divisions (int_math.S), the divisor r2:r3 is tested first, with lr and fp
@ still those of the dividing method, so that a zero divisor throws at the division's call.
@ Otherwise the C++ core runs in an ordinary frame. Compiled code keeps its stack pointer only
@ word aligned, while C++ may keep 64-bit values in doubleword-aligned stack slots, so the frame
@ aligns sp to 8 bytes around the call.

        .syntax unified
        .arm
        .text

        .global LongMath_ldiv
        .type   LongMath_ldiv, %function
        .balign 4
LongMath_ldiv:
        orrs    ip, r2, r3
        beq     IntMath_divisionByZero
        push    {r4, lr}
        mov     r4, sp
        bic     sp, sp, #7
        bl      LongMath_ldivNonZero
        mov     sp, r4
        pop     {r4, pc}
        .size   LongMath_ldiv, . - LongMath_ldiv

        .global LongMath_lrem
        .type   LongMath_lrem, %function
        .balign 4
LongMath_lrem:
        orrs    ip, r2, r3
        beq     IntMath_divisionByZero
        push    {r4, lr}
        mov     r4, sp
        bic     sp, sp, #7
        bl      LongMath_lremNonZero
        mov     sp, r4
        pop     {r4, pc}
        .size   LongMath_lrem, . - LongMath_lrem

        .section .note.GNU-stack, "", %progbits
