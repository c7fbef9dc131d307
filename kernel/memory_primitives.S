@ Bulk copies and clearing (memory_primitives.h).
@
@ Leaves in the C calling convention: arguments in r0-r2, r4-r9 saved around the block
@ transfers that need them, nothing called. Copies align the destination with single bytes
@ first; a source that is then word-aligned too moves in 32-byte blocks (eight registers per
@ ldm/stm) and single words; a source that is not is read in aligned words, each destination
@ word merged from two neighbouring source words shifted by 8 x (source misalignment) bits
@ (little-endian). The last 0 to 3 bytes go one by one.

        .syntax unified
        .arm
        .text

@ Kernel_copyBytes(source r0, destination r1, count r2): upwards from the lowest address.
        .global Kernel_copyBytes
        .type   Kernel_copyBytes, %function
        .balign 4
Kernel_copyBytes:
        cmp     r2, #4
        blo     .Lup_bytes
        ands    r3, r1, #3
        beq     .Lup_destination_aligned
        rsb     r3, r3, #4              @ 1 to 3 bytes up to the destination's word boundary
        sub     r2, r2, r3
1:      ldrb    ip, [r0], #1
        strb    ip, [r1], #1
        subs    r3, r3, #1
        bne     1b
.Lup_destination_aligned:
        ands    r3, r0, #3
        bne     .Lup_shifted
        subs    r2, r2, #32
        blo     .Lup_words
        push    {r4-r9}
2:      ldmia   r0!, {r3-r9, ip}
        stmia   r1!, {r3-r9, ip}
        subs    r2, r2, #32
        bhs     2b
        pop     {r4-r9}
.Lup_words:
        add     r2, r2, #32             @ 0 to 31 bytes left
3:      subs    r2, r2, #4
        ldrhs   r3, [r0], #4
        strhs   r3, [r1], #4
        bhs     3b
        add     r2, r2, #4              @ 0 to 3 bytes left
.Lup_bytes:
4:      subs    r2, r2, #1
        ldrbhs  r3, [r0], #1
        strbhs  r3, [r1], #1
        bhs     4b
        bx      lr

@ Destination aligned, source misaligned by r3 = m (1 to 3) bytes, r2 >= 1 bytes left.
.Lup_shifted:
        cmp     r2, #4
        blo     .Lup_bytes
        push    {r4, r5}
        bic     r0, r0, #3
        ldr     ip, [r0], #4            @ the aligned word holding the next source byte
        lsl     r3, r3, #3              @ 8m: the lower word moves down by this
        rsb     r4, r3, #32             @ 32 - 8m: the upper word moves up by this
5:      ldr     r5, [r0], #4
        lsr     ip, ip, r3
        orr     ip, ip, r5, lsl r4
        str     ip, [r1], #4
        mov     ip, r5
        sub     r2, r2, #4
        cmp     r2, #4
        bhs     5b
        sub     r0, r0, #4
        add     r0, r0, r3, lsr #3      @ the next source byte
        pop     {r4, r5}
        b       .Lup_bytes
        .size   Kernel_copyBytes, . - Kernel_copyBytes

@ Kernel_copyBytesBackward(source r0, destination r1, count r2): downwards from both ends.
        .global Kernel_copyBytesBackward
        .type   Kernel_copyBytesBackward, %function
        .balign 4
Kernel_copyBytesBackward:
        add     r0, r0, r2
        add     r1, r1, r2
        cmp     r2, #4
        blo     .Ldown_bytes
        ands    r3, r1, #3              @ 1 to 3 bytes above the destination's word boundary
        beq     .Ldown_destination_aligned
        sub     r2, r2, r3
1:      ldrb    ip, [r0, #-1]!
        strb    ip, [r1, #-1]!
        subs    r3, r3, #1
        bne     1b
.Ldown_destination_aligned:
        ands    r3, r0, #3
        bne     .Ldown_shifted
        subs    r2, r2, #32
        blo     .Ldown_words
        push    {r4-r9}
2:      ldmdb   r0!, {r3-r9, ip}
        stmdb   r1!, {r3-r9, ip}
        subs    r2, r2, #32
        bhs     2b
        pop     {r4-r9}
.Ldown_words:
        add     r2, r2, #32
3:      subs    r2, r2, #4
        ldrhs   r3, [r0, #-4]!
        strhs   r3, [r1, #-4]!
        bhs     3b
        add     r2, r2, #4
.Ldown_bytes:
4:      subs    r2, r2, #1
        ldrbhs  r3, [r0, #-1]!
        strbhs  r3, [r1, #-1]!
        bhs     4b
        bx      lr

@ Destination end aligned, source end misaligned by r3 = m (1 to 3) bytes, r2 >= 1 bytes left.
.Ldown_shifted:
        cmp     r2, #4
        blo     .Ldown_bytes
        push    {r4, r5}
        bic     r0, r0, #3
        ldr     ip, [r0]                @ the aligned word holding the last m source bytes
        lsl     r3, r3, #3              @ 8m: the lower word moves down by this
        rsb     r4, r3, #32             @ 32 - 8m: the upper word moves up by this
5:      ldr     r5, [r0, #-4]!
        lsl     ip, ip, r4
        orr     ip, ip, r5, lsr r3
        str     ip, [r1, #-4]!
        mov     ip, r5
        sub     r2, r2, #4
        cmp     r2, #4
        bhs     5b
        add     r0, r0, r3, lsr #3      @ just above the next source byte
        pop     {r4, r5}
        b       .Ldown_bytes
        .size   Kernel_copyBytesBackward, . - Kernel_copyBytesBackward

@ Kernel_zeroBytes(address r0, count r1): word-aligned address, count a multiple of 4.
@ Below 64 bytes: stores of 12 bytes and a final 8 or 4; from 64 bytes: stores of 32 bytes
@ and a final 16, 8 and 4 as needed.
        .global Kernel_zeroBytes
        .type   Kernel_zeroBytes, %function
        .balign 4
Kernel_zeroBytes:
        mov     r2, #0
        mov     r3, #0
        mov     ip, #0
        cmp     r1, #64
        bhs     .Lzero_blocks
        subs    r1, r1, #12
        blo     2f
1:      stmia   r0!, {r2, r3, ip}
        subs    r1, r1, #12
        bhs     1b
2:      add     r1, r1, #12             @ 0, 4 or 8 bytes left
        tst     r1, #8
        stmne   r0!, {r2, r3}
        tst     r1, #4
        strne   r2, [r0]
        bx      lr

.Lzero_blocks:
        push    {r4-r8}
        mov     r4, #0
        mov     r5, #0
        mov     r6, #0
        mov     r7, #0
        mov     r8, #0
        sub     r1, r1, #32
3:      stmia   r0!, {r2-r8, ip}
        subs    r1, r1, #32
        bhs     3b
        @ r1 is now (bytes left) - 32: bits 2 to 4 still give the 0 to 28 bytes left.
        tst     r1, #16
        stmne   r0!, {r2-r5}
        pop     {r4-r8}
        tst     r1, #8
        stmne   r0!, {r2, r3}
        tst     r1, #4
        strne   r2, [r0]
        bx      lr
        .size   Kernel_zeroBytes, . - Kernel_zeroBytes

        .section .note.GNU-stack, "", %progbits
