@ Type tests of compiled code (type_checks.h).
@
@ Entered by BL with the compiled code's registers: arguments in r0-r2, the result in r0,
@ r4-r11 kept, r3 and ip used freely. The common cases (a null object, the object's own class,
@ java/lang/Object, an ancestor at depth 1 to 4 found in the display, an interface found in
@ the interface-table chain) take no call; deeper classes and arrays go to the C++ test with
@ the stack pointer aligned to 8 bytes. A failed test is thrown at the call: the trap stubs are
@ entered by branch with lr unchanged, so lr - 4 is the faulting place and fp the caller's frame.

        .syntax unified
        .arm
        .text

        .equ    CLASS_FLAGS, 0x0c
        .equ    CLASS_SUPERCLASS, 0x14
        .equ    CLASS_DEPTH, 0x20
        .equ    CLASS_VTABLE, 0x24
        .equ    FLAG_INTERFACE, 0x200
        .equ    FLAG_PRIMITIVE, 0x01000000
        .equ    ARRAY_LENGTH, 12
        .equ    ARRAY_ELEMENTS, 16
        .equ    CLASS_CAST_STUB, 20             @ the ClassCastException entry of the error stubs

@ instanceOfNonNull(object r0, class r1) -> r0 = 1 or 0. The object is not null. Uses r2, r3
@ and ip; returns to lr.
        .type   instanceOfNonNull, %function
        .balign 4
instanceOfNonNull:
        ldr     r2, [r0]                        @ V: the object's vtable
        ldr     r3, [r1, #CLASS_VTABLE]
        cmp     r2, r3
        beq     .Lyes
        ldrsh   r3, [r1, #CLASS_DEPTH]
        cmp     r3, #4
        bgt     .Lslow                          @ deeper than the display
        ldr     ip, [r1, #CLASS_SUPERCLASS]
        cmp     ip, #0
        bne     .Ldisplay
        ldr     ip, [r1, #CLASS_FLAGS]
        tst     ip, #FLAG_PRIMITIVE
        tsteq   ip, #FLAG_INTERFACE
        beq     .Lyes                           @ java/lang/Object
.Ldisplay:
        cmp     r3, #1
        blt     .Linterface
        sub     ip, r2, r3, lsl #2
        ldr     ip, [ip, #-4]                   @ the ancestor at the class's depth
        cmp     ip, r1
        beq     .Lyes
.Linterface:
        ldr     ip, [r1, #CLASS_FLAGS]
        tst     ip, #FLAG_INTERFACE
        beq     .Larray
        ldr     r3, [r2, #4]                    @ the first interface-table entry
1:      cmp     r3, #0
        beq     .Lno
        ldr     ip, [r3]
        cmp     ip, r1
        beq     .Lyes
        ldr     r3, [r3, #4]
        b       1b
.Larray:
        ldr     r3, [r2, #-4]                   @ the size word: negative for arrays
        cmp     r3, #0
        bge     .Lno
.Lslow:
        push    {r4, lr}
        mov     r4, sp
        bic     sp, sp, #7
        bl      TypeCheck_isInstanceSlow
        mov     sp, r4
        pop     {r4, pc}
.Lyes:
        mov     r0, #1
        bx      lr
.Lno:
        mov     r0, #0
        bx      lr
        .size   instanceOfNonNull, . - instanceOfNonNull

@ TypeCheck_isInstance(object r0, class r1) -> r0 = 1 or 0.
        .global TypeCheck_isInstance
        .type   TypeCheck_isInstance, %function
        .balign 4
TypeCheck_isInstance:
        cmp     r0, #0
        bxeq    lr
        b       instanceOfNonNull
        .size   TypeCheck_isInstance, . - TypeCheck_isInstance

@ TypeCheck_checkCast(object r0, class r1) -> r0 = the object.
        .global TypeCheck_checkCast
        .type   TypeCheck_checkCast, %function
        .balign 4
TypeCheck_checkCast:
        cmp     r0, #0
        bxeq    lr
        push    {r0, lr}
        bl      instanceOfNonNull
        cmp     r0, #0
        pop     {r0, lr}
        bxne    lr
        b       Throw_stubErrorClassCastNoClassDef + CLASS_CAST_STUB
        .size   TypeCheck_checkCast, . - TypeCheck_checkCast

@ TypeCheck_storeArrayElement(array r0, index r1, value r2): the type test comes before the
@ bounds test, so a wrongly typed value at a bad index raises ArrayStoreException.
        .global TypeCheck_storeArrayElement
        .type   TypeCheck_storeArrayElement, %function
        .balign 4
TypeCheck_storeArrayElement:
        cmp     r0, #0
        beq     .Lnull_array
        cmp     r2, #0
        beq     .Lbounds
        push    {r0, r1, r2, lr}
        ldr     r1, [r0]                        @ the array's vtable
        ldr     r1, [r1]                        @ its class
        ldr     r1, [r1, #CLASS_SUPERCLASS]     @ the component class
        mov     r0, r2
        bl      instanceOfNonNull
        cmp     r0, #0
        pop     {r0, r1, r2, lr}
        beq     .Lwrong_type
.Lbounds:
        ldr     r3, [r0, #ARRAY_LENGTH]
        cmp     r1, r3
        bhs     .Lbad_index                     @ unsigned: a negative index too
        add     r3, r0, #ARRAY_ELEMENTS
        str     r2, [r3, r1, lsl #2]
        bx      lr
.Lnull_array:
        b       Throw_nullPointer
.Lbad_index:
        b       Throw_arrayIndex
.Lwrong_type:
        ldr     r0, =TypeCheck_arrayStoreExceptionClass
        ldr     r0, [r0]
        sub     r1, lr, #4
        mov     r2, fp
        b       Throw_throwNewAt                @ a new ArrayStoreException at the call
        .ltorg
        .size   TypeCheck_storeArrayElement, . - TypeCheck_storeArrayElement

        .section .note.GNU-stack, "", %progbits
