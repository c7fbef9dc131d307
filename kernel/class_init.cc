#include "kernel/class_init.h"

#include "kernel/exceptions.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/object_lock.h"
#include "kernel/type_checks.h"
#include "romimage/layout/class_record.h"

using zarn::romimage::ClassFlag;
using zarn::romimage::ClassRecord;

namespace {

ClassRecord& record(uint32_t address) { return *reinterpret_cast<ClassRecord*>(static_cast<uintptr_t>(address)); }

// The separate state byte of a record that cannot be written, or null.
int8_t* stateByte(uint32_t c) {
  return reinterpret_cast<int8_t*>(static_cast<uintptr_t>(record(c).initStateByte));
}

}  // namespace

bool ClassInit::isInitialized(uint32_t c) noexcept {
  if ((record(c).flags & kFinished) != 0) return true;
  const int8_t* byte = stateByte(c);
  return byte != nullptr && *byte < 0;
}

ClassInit::Action ClassInit::begin(uint32_t c) noexcept {
  if (int8_t* byte = stateByte(c)) {
    if (*byte == kByteNotBegun) {
      *byte = kByteRunning;
      return Action::kRun;
    }
    return *byte >= kByteFailed ? Action::kFailed : Action::kNothing;
  }
  uint32_t& flags = record(c).flags;
  if ((flags & kBegun) == 0) {
    flags |= kBegun;
    return Action::kRun;
  }
  return (flags & kPrepared) == 0 ? Action::kFailed : Action::kNothing;
}

void ClassInit::finish(uint32_t c) noexcept {
  if (int8_t* byte = stateByte(c)) {
    *byte = kByteFinished;
  } else {
    record(c).flags |= kFinished;
  }
}

void ClassInit::markFailed(uint32_t c) noexcept {
  if (int8_t* byte = stateByte(c)) {
    *byte = kByteFailed;
  } else {
    // Begun and no longer prepared: erroneous for good.
    record(c).flags = (record(c).flags | kBegun) & ~kPrepared;
  }
}

bool ClassInit::hasFailed(uint32_t c) noexcept {
  if (const int8_t* byte = stateByte(c)) return *byte >= kByteFailed;
  return (record(c).flags & (kBegun | kPrepared)) == kBegun;
}

extern "C" {

int32_t ClassInit_begin(uint32_t c) noexcept { return static_cast<int32_t>(ClassInit::begin(c)); }

void ClassInit_finish(uint32_t c) noexcept { ClassInit::finish(c); }

void ClassInit_markFailed(uint32_t c) noexcept { ClassInit::markFailed(c); }

uint32_t ClassInit_superclass(uint32_t c) noexcept {
  if ((record(c).flags & (ClassFlag::kArray | ClassFlag::kPrimitive)) != 0) return 0;
  const uint32_t superclass = record(c).superclass;
  return superclass == 0 || ClassInit::isInitialized(superclass) ? 0 : superclass;
}

// The attempt on a class that failed before.
void ClassInit_raiseNoClassDefFoundBody() noexcept { Throw::raiseKind(Throw::kNoClassDef); }

// A throwable left the initialisation of c, whose lock this thread holds: c is marked failed,
// its lock released, and what is to be thrown on is left pending: the throwable itself when it
// is a java/lang/Error, else a new java/lang/Error without message. A thread waiting for the
// lock gets it now; the switch to it that the release may ask for is made when the exception
// reaches its handler (Throw_enterHandler).
void ClassInit_failBody(uint32_t c, uint32_t throwable) noexcept {
  NativeReferenceScope scope;
  scope.add(&throwable);
  ClassInit::markFailed(c);
  ObjectLock::exit(c);
  Throw::takePending();  // the thread owns the lock; nothing to report from its release
  const uint32_t error = Throw::classes().error;
  if (throwable != 0 && error != 0 && TypeCheck::isInstance(throwable, error)) {
    Throw::setPending(throwable);
  } else {
    Throw::raise(error);
  }
}

}  // extern "C"

ZARN_NATIVE_ENTRY(ClassInit_raiseNoClassDefFound, ClassInit_raiseNoClassDefFoundBody, 0)
ZARN_NATIVE_ENTRY(ClassInit_fail, ClassInit_failBody, 0)

// ClassRuntime_initializeClass, laid out as compiled code: a frame whose descriptor word names
// the exception table below, so that a throwable out of the superclass's initialisation, the
// static initialiser or the NoClassDefFoundError of a failed class reaches the handler. The
// frame keeps only the class record (in r4), which never moves: class records are ROM objects
// or pinned. Plain C steps run on an 8-byte aligned stack (r5 keeps sp).
asm(R"(
        .syntax unified
        .text
        .balign 4
        .global ClassRuntime_initializeClass
        .type   ClassRuntime_initializeClass, %function
ClassRuntime_initializeClass:
        ldr     r1, [r0, #0x0c]                 @ flags
        tst     r1, #0x00200000                 @ finished
        bxne    lr
        ldr     r2, [r0, #0x30]                 @ the state byte's address, or 0
        cmp     r2, #0
        beq     1f
        ldrsb   r3, [r2]
        cmp     r3, #0
        bxlt    lr                              @ finished
1:      ldr     ip, .Lclass_init_descriptor
        push    {r4-r9, fp, ip, lr}
        add     fp, sp, #36
        mov     r4, r0
        bl      ObjectLock_monitorEnter         @ may wait for another thread's initialisation
.Lclass_init_try:                               @ (a return address, as are the .Lci_ret labels)
        mov     r0, r4
        mov     r5, sp
        bic     sp, sp, #7
        bl      ClassInit_begin
.Lci_ret1:
        mov     sp, r5
        cmp     r0, #1
        beq     .Lclass_init_run
        bgt     .Lclass_init_failed
        b       .Lclass_init_unlock             @ running (this thread) or finished meanwhile
.Lclass_init_failed:
        bl      ClassInit_raiseNoClassDefFound  @ thrown at this call
.Lci_ret2:
        b       .Lclass_init_unlock             @ (not reached)
.Lclass_init_run:
        mov     r0, r4
        mov     r5, sp
        bic     sp, sp, #7
        bl      ClassInit_superclass
.Lci_ret3:
        mov     sp, r5
        cmp     r0, #0
        blne    ClassRuntime_initializeClass
.Lci_ret4:
        ldr     r1, [r4, #0x2c]                 @ the static initialiser
        cmp     r1, #0
        beq     2f
        mov     r0, #0
        blx     r1
2:      mov     r0, r4
        mov     r5, sp
        bic     sp, sp, #7
        bl      ClassInit_finish
.Lci_ret5:
        mov     sp, r5
.Lclass_init_try_end:
.Lclass_init_unlock:
        mov     r0, r4
        bl      ObjectLock_monitorExit
.Lci_ret6:
        pop     {r4-r9, fp, ip, lr}
        bx      lr
.Lclass_init_handler:                           @ r0: the throwable; r4: the class
        mov     r1, r0
        mov     r0, r4
        bl      ClassInit_fail                  @ throws on at this call, outside the table's range
.Lci_ret7:
        .balign 4
.Lclass_init_descriptor:
        .word   .Lclass_init_table + 1
.Lclass_init_table:
        .word   .Lclass_init_try, .Lclass_init_try_end, .Lclass_init_handler, 0
        .word   0
        .size   ClassRuntime_initializeClass, . - ClassRuntime_initializeClass

@ The routine's call-site map (the format of compiled code's maps): an entry for every return
@ address, each with an empty bitmap, as the frame holds no reference that can move.
        .balign 4
        .global ClassRuntime_initializeClassMap
        .type   ClassRuntime_initializeClassMap, %object
ClassRuntime_initializeClassMap:
        .word   .Lclass_init_try                @ code base: the first return address
        .word   0                               @ no next map
        .word   .Lci_ret7 + 4 - .Lclass_init_try
        .word   9                               @ entries
        .word   1                               @ bitmap words
        .word   0
        .word   (.Lci_ret1 - .Lclass_init_try) / 4
        .word   (.Lci_ret2 - .Lclass_init_try) / 4
        .word   (.Lci_ret3 - .Lclass_init_try) / 4
        .word   (.Lci_ret4 - .Lclass_init_try) / 4
        .word   (2b - .Lclass_init_try) / 4
        .word   (.Lci_ret5 - .Lclass_init_try) / 4
        .word   (.Lci_ret6 - .Lclass_init_try) / 4
        .word   (.Lci_ret7 - .Lclass_init_try) / 4
        .size   ClassRuntime_initializeClassMap, . - ClassRuntime_initializeClassMap
        .syntax divided
)");
