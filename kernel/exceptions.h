#pragma once

// Throw: how managed exceptions are raised and delivered.
//
// Compiled code raises exceptions through a few entry routines (athrow, the trap stubs of null
// references, array bounds, division by zero, class casts and missing classes, the prologue's
// stack check). Each records its compiled caller in the current save area (native_call.h), builds
// the exception object for a trap (a Throwable records its backtrace when it is allocated), traces
// the throw when "-Xexcept" asked for it, and searches for a handler by walking the frames: a
// frame's descriptor word locates its exception table (entries {start, end (exclusive), handler,
// catch class or 0}, ended by a word below 2), and a synchronized frame's lock is released when
// the search leaves it. The handler runs with the frame's registers restored and the exception in
// r0. When the exception leaves the compiled code that C++ called (NativeCall::callManaged), it
// becomes that call's pending exception; when it leaves the outermost frame of a thread or of a
// host entry, the main task's uncaught-exception handling receives it.
//
// C++ never throws across frames: it leaves a pending exception (Throw::setPending and the raise
// functions), which the entry stub of the native thrown from throws at the native call once the
// C++ frames are gone. Dispatch allocates nothing, so it works when the heap is exhausted.

#include <cstdint>

extern "C" {

// The pending exception of the running native (a reference: a collector root), 0 when none.
extern uint32_t Throw_pendingException;

// --- Entry routines of compiled code; none returns to its caller. ---

// athrow: throws r0 at the caller's call; null throws java/lang/NullPointerException there.
void Throw_athrow(uint32_t throwable) noexcept;
// Trap stubs, reached by a conditional BL right after the check: the exception is thrown at that
// BL (lr - 4) in the frame fp.
void Throw_nullPointer() noexcept;   // kind 0
void Throw_arrayIndex() noexcept;    // kind 2
void Throw_arithmetic() noexcept;    // kind 1
// Three stubs 20 bytes apart: kinds 5 (java/lang/Error), 6 (ClassCastException) and 7
// (NoClassDefFoundError). They may also be called as the code of a method, with any arguments.
void Throw_stubErrorClassCastNoClassDef() noexcept;
inline constexpr uint32_t kThrowStubSpacing = 20;
// The prologue's stack check: after the frame is pushed (sp below r10), or before sp is lowered
// for a frame of more than 100 bytes (r0 the stack pointer about to be used). The stack grows and
// the prologue continues, or the stack-overflow error is thrown at the call of the method.
void Throw_stackOverflow() noexcept;
void Throw_stackOverflowFromFrame() noexcept;
// For a native stub on the system stack: throws the native's pending exception as if it had been
// thrown at the call that returns to returnAddress.
void Throw_throwFromNative(uint32_t, uint32_t, uint32_t returnAddress, uint32_t throwable) noexcept;
// Kind at codeAddress in the frame framePointer, entered by branch (the division routines).
void Throw_throwKindAt(int32_t kind, uint32_t codeAddress, uint32_t framePointer) noexcept;
// The throwable thrown as if by the instruction at codeAddress in the frame framePointer; entered
// by branch.
void Throw_throwObjectAt(uint32_t throwable, uint32_t codeAddress, uint32_t framePointer) noexcept;
// A new instance of the class (no message), thrown as if by the instruction at codeAddress in
// the frame framePointer; entered by branch (the array store check).
void Throw_throwNewAt(uint32_t classRecord, uint32_t codeAddress, uint32_t framePointer) noexcept;


}  // extern "C"

// The classes whose objects the kernel makes for traps, codes and its own errors.
struct ThrowClasses {
  uint32_t nullPointerException = 0;
  uint32_t arithmeticException = 0;
  uint32_t arrayIndexOutOfBoundsException = 0;
  uint32_t error = 0;
  uint32_t classCastException = 0;
  uint32_t noClassDefFoundError = 0;
  uint32_t negativeArraySizeException = 0;
  uint32_t outOfMemoryError = 0;
  uint32_t runtimeException = 0;
  uint32_t stringIndexOutOfBoundsException = 0;
  uint32_t illegalArgumentException = 0;
  uint32_t ioException = 0;
  uint32_t indexOutOfBoundsException = 0;
  uint32_t illegalMonitorStateException = 0;
  uint32_t stackOverflowError = 0;
  uint32_t backtraceChunk = 0;
  uint32_t byteArray = 0;   // storage of the native call state stack
};

// Where dispatch hands over to other parts of the kernel. The defaults release the lock with
// ObjectLock::unlockForUnwind and make an uncaught exception the fatal error "Uncaught exception"
// (kernel start installs the main task's handling); a null hook keeps its default, and tracing
// prints nothing until its printers are installed.
struct ThrowHooks {
  // Releases the lock of a synchronized frame that an exception leaves; answers the exception to
  // continue with.
  uint32_t (*unlockForUnwind)(uint32_t throwable, uint32_t lock) noexcept;
  // An exception escaped every frame of a thread or of a host entry.
  void (*reportUncaught)(uint32_t throwable) noexcept;
  // Every throw abandons the running thread's blocking native call, if any.
  void (*abandonBlockingNative)() noexcept;
  // Exception tracing: prints text on java/lang/System.err when it is set, and the throwable's
  // printStackTrace.
  void (*printOnSystemErr)(const char* text) noexcept;
  void (*printStackTrace)(uint32_t throwable) noexcept;
};

struct ThrowStatics {
  // References: the collector marks them and the compactor updates them.
  uint32_t stackOverflowError;            // preallocated, backtrace null
  uint32_t illegalMonitorStateException;  // preallocated
  ThrowClasses classes;
  bool traceEnabled;                      // "-Xexcept": every throw prints its stack trace
};

class Throw {
 public:
  // Throw kinds of the trap stubs and Throw_throwKindAt.
  static constexpr int32_t kNullPointer = 0;
  static constexpr int32_t kArithmetic = 1;
  static constexpr int32_t kArrayIndex = 2;
  static constexpr int32_t kError = 3;
  static constexpr int32_t kErrorStub = 5;
  static constexpr int32_t kClassCast = 6;
  static constexpr int32_t kNoClassDef = 7;

  static ThrowStatics& statics() noexcept;
  static const ThrowClasses& classes() noexcept { return statics().classes; }

  // Kernel start: the classes, the trace off, the preallocated StackOverflowError (backtrace
  // null) and IllegalMonitorStateException, and the native call state stack (256 bytes, made
  // current). False when the heap has no room for them.
  static bool boot(const ThrowClasses& classes) noexcept;
  // The classes by name, from the global class registry.
  static ThrowClasses lookUpClasses() noexcept;

  static const ThrowHooks& hooks() noexcept;
  // Returns the previous hooks.
  static ThrowHooks setHooks(const ThrowHooks& hooks) noexcept;
  static void setTraceEnabled(bool enabled) noexcept { statics().traceEnabled = enabled; }
  // The kernel's halt for broken invariants (Kernel::fatalError).
  [[noreturn]] static void fatalError(const char* message) noexcept;

  // --- Raising from C++: the exception is left pending. ---

  static uint32_t pending() noexcept { return Throw_pendingException; }
  // The pending exception, which is cleared.
  static uint32_t takePending() noexcept;
  // The first exception raised stays pending: a native does not go on after a throw.
  static void setPending(uint32_t throwable) noexcept;
  // A new instance of the class with the message (a String or 0), pending.
  static void raise(uint32_t classRecord, uint32_t message = 0) noexcept;
  static void raiseKind(int32_t kind) noexcept;

  // A new Throwable of the class with the message (a String or 0) and the backtrace of the
  // running compiled code; 0 when memory ran out (the OutOfMemoryError is then pending).
  static uint32_t newThrowable(uint32_t classRecord, uint32_t message) noexcept;
  // The object of a kind, made without running a constructor (no message); 0 when memory ran out.
  static uint32_t newForKind(int32_t kind) noexcept;
  // Records the backtrace of the running compiled code in a Throwable that has none: the code
  // address of the innermost call and of every caller up to the outermost frame. Returns the
  // object's current address, or 0 when memory ran out.
  static uint32_t fillBacktrace(uint32_t throwable) noexcept;

  // True when the throwable is an instance of the catch class (TypeCheck::catchMatches).
  static bool catchMatches(uint32_t throwable, uint32_t catchClass) noexcept;

  // "-Xexcept" tracing and the release of a blocking native call; returns the object's current
  // address.
  static uint32_t traceThrow(uint32_t throwable) noexcept;

  // --- Delivery; only the entry routines call these, on the thread stack of the throw, with
  // the throwing compiled code recorded in the current save area. ---

  [[noreturn]] static void throwObject(uint32_t throwable) noexcept;
  [[noreturn]] static void throwKind(int32_t kind) noexcept;
  [[noreturn]] static void rethrow(uint32_t throwable) noexcept;
  [[noreturn]] static void dispatch(uint32_t throwable) noexcept;

  using RootVisitor = void (*)(uint32_t* slot, void* context);
  static void visitRoots(RootVisitor visit, void* context) noexcept;
};
