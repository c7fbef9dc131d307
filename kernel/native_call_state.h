#pragma once

// The native call state stack: the one small stack on which compiled code saves its callee-saved
// registers, frame pointer, stack pointer and return address before each native call, and on
// which native code registers the variables that hold managed references across anything that
// may allocate.
//
// It is a sequence of frames, from low to high addresses:
//   header word 0   the frame position when the frame was pushed (link to the enclosing frame)
//   header word 1   the machine stack pointer of the call from C++ that pushed the frame: exception
//                   dispatch resumes there when an exception escapes the compiled code it called
//   save area       nine words written at each native call made by compiled code of this level:
//                   r4, r5, r6, r7, r8, r9, frame pointer, stack pointer, address of the call
//   entries         one word: the address of a variable that holds a reference; three words:
//                   -1, the address of a variable that holds an address inside an object, the
//                   object
// The frame position (Zarn_nativeCallStateFrame) is the address just past the header of the
// innermost frame, where its save area begins. The base frame has no header: a managed thread
// runs with the frame position at the base, the host thread at the base + 4 (it always counts as
// running inside a native chain). C++ runs as a native of the level whose save area describes
// the compiled code that called it, and enters compiled code only through a call that pushes a
// new frame (native_call.h).

#include <cstdint>

extern "C" {

// The globals that describe the installed stack; read and written by compiled code, the entry
// routines and native code. All four are 0 while no stack is installed (before kernel start and
// after shutdown).
extern uint32_t Zarn_nativeCallStateBase;   // address of the first word of the storage
extern uint32_t Zarn_nativeCallStateAdr;    // the top: address of the next free word
extern uint32_t Zarn_nativeCallStateLimit;  // address just past the storage
extern uint32_t Zarn_nativeCallStateFrame;  // the frame position

// Clears the four globals at shutdown.
void NativeCall_clearStatePointers() noexcept;

}  // extern "C"

// Words of a save area, from the frame position.
struct NativeCallSaveArea {
  static constexpr uint32_t kRegisters = 0;       // r4 .. r9
  static constexpr uint32_t kFramePointer = 6;
  static constexpr uint32_t kStackPointer = 7;
  static constexpr uint32_t kCodeAddress = 8;     // the call instruction itself
  static constexpr uint32_t kWords = 9;
};

// Words of a frame header, below the frame position.
struct NativeCallFrameHeader {
  static constexpr uint32_t kLinkOffset = 8;       // frame position - 8
  static constexpr uint32_t kCatchPointOffset = 4; // frame position - 4
  static constexpr uint32_t kWords = 2;
};

// A stack object. Only the installed stack is described by the globals; the others keep their
// top and frame position here.
struct NativeCallStateStack {
  static constexpr uint32_t kDefaultSize = 256;

  uint32_t storage = 0;     // pinned byte[]: a reference the collector must keep alive
  uint32_t base = 0;
  uint32_t limit = 0;
  uint32_t savedTop = 0;
  uint32_t savedFrame = 0;

  // Allocates pinned storage of the given size (the byte[] class given) and sets the stack to
  // its empty state: frame position at base + 4 (the host thread's base frame), the top past
  // that frame's save area. False when the heap has no room.
  static bool init(NativeCallStateStack& stack, uint32_t size, uint32_t byteArrayClass) noexcept;
  // Makes the stack a managed thread's own over storage (a pinned byte[]): frame position at
  // the base (a managed thread's base frame), the top past its save area, whose frame-pointer
  // word is 0 (no compiled caller yet).
  static void attachThreadStorage(NativeCallStateStack& stack, uint32_t storage) noexcept;
  // Stores the globals into the current stack, makes this one current and installs its base,
  // limit, top and frame position.
  static void makeCurrent(NativeCallStateStack* stack) noexcept;
  // The current stack with the globals stored into it, or null.
  static NativeCallStateStack* current() noexcept;
  // True for the stack's base frame (that of a managed thread or of the host thread).
  bool isBaseFrame(uint32_t framePosition) const noexcept { return framePosition - base <= 4; }
  // Reports every registered variable of the stack, frame by frame from its saved frame position
  // down: entry is the one-word entry, or the three-word entry of an interior pointer (interior
  // true). The installed stack must be synchronised first (current()).
  using EntryVisitor = void (*)(uint32_t* entry, bool interior, void* context);
  static void visitEntries(const NativeCallStateStack& stack, EntryVisitor visit, void* context) noexcept;
};

// Frame positions of the installed stack.
namespace NativeCallState {

inline uint32_t* word(uint32_t address) { return reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(address)); }

// The save area of the frame at a position.
inline uint32_t* saveArea(uint32_t framePosition) { return word(framePosition); }

// True for the base frame of a managed thread (the base) and of the host thread (base + 4).
inline bool isBaseFrame(uint32_t framePosition) {
  return framePosition - Zarn_nativeCallStateBase <= 4;
}

// The position of the enclosing frame.
inline uint32_t enclosingFrame(uint32_t framePosition) {
  return *word(framePosition - NativeCallFrameHeader::kLinkOffset);
}

// After a host entry ran managed code: the current save area describes no compiled code any more.
void clearSavedFramePointer() noexcept;

// The host thread's base frame (base + 4) becomes the frame position, the top at least past its
// save area: the level at which the host enters managed code.
void enterHostBaseFrame() noexcept;
// A managed thread's base frame (the base) becomes the frame position, the top just past its
// save area.
void enterManagedBaseFrame() noexcept;

// A failed registration: the assertion text of native code, then a trap.
[[noreturn]] void assertionFailed(const char* file, int line, const char* expression) noexcept;

}  // namespace NativeCallState

// Registration of native variables that hold managed references, for the lifetime of the scope:
// the top is remembered at construction and set back at destruction. After any allocation the
// variables hold the current addresses of their objects.
class NativeReferenceScope {
 public:
  NativeReferenceScope() noexcept : top_(Zarn_nativeCallStateAdr) {}
  ~NativeReferenceScope() { Zarn_nativeCallStateAdr = top_; }
  NativeReferenceScope(const NativeReferenceScope&) = delete;
  NativeReferenceScope& operator=(const NativeReferenceScope&) = delete;

  // A variable that holds a reference (or 0).
  void add(uint32_t* variable) noexcept;
  // A variable that holds an address inside object; the compactor moves both together. The
  // object's current address is the entry's last word (object()).
  uint32_t* addInterior(uint32_t* variable, uint32_t object) noexcept;

 private:
  uint32_t top_;
};
