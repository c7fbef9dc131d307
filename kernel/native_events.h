#pragma once

// Event words: how the main window's input and system events reach the managed world, one 32-bit
// int each, bits 0-3 the kind:
//   0 pen moved, 1 pen down, 2 pen up   x in bits 19-31, y in bits 6-18, button in bits 4-5
//   3 key pressed, 4 key released       signed key code in bits 4-31
//   6 stop                              the whole word is 6: ends the native-event dispatcher
//   8 media player event                slot in bits 28-31, subtype in 24-27, value in 4-23
//   9 system event                      code in bits 4-31 (0x39, 0x59 screen flush,
//                                       0x69 | quarter turns << 12 orientation)
//   10-15 typed values                  signed value in bits 4-31 (12: a character)
// -1 is never queued: the host takes it as the request to shut the virtual machine down.
//
// NativeEvents builds the words (every builder masks values to their fields) and posts them into
// the kernel's default EventQueue, the native-event dispatcher's queue; the host's
// os_postWindowEvent reaches it through NativeEvents_post from the UI thread.

#include <cstdint>
#include <optional>

namespace EventWord {

inline constexpr int32_t kPenMoved = 0;
inline constexpr int32_t kPenDown = 1;
inline constexpr int32_t kPenUp = 2;
inline constexpr int32_t kKeyPressed = 3;
inline constexpr int32_t kKeyReleased = 4;
inline constexpr int32_t kStop = 6;
inline constexpr int32_t kPlayerEvent = 8;
inline constexpr int32_t kSystemEvent = 9;
inline constexpr int32_t kFirstTyped = 10;
inline constexpr int32_t kCharacter = 12;
inline constexpr int32_t kLastTyped = 15;
inline constexpr int32_t kKindMask = 0xf;

inline constexpr int32_t kStopWord = kStop;
inline constexpr int32_t kShutdownWord = -1;
inline constexpr int32_t kOrientationCode = 0x69;

constexpr int32_t kindOf(int32_t word) { return word & kKindMask; }

constexpr int32_t keyWord(int32_t kind, int32_t code) {
  return static_cast<int32_t>((static_cast<uint32_t>(code) & 0x0fffffffu) << 4 | static_cast<uint32_t>(kind));
}
constexpr int32_t keyPressed(int32_t code) { return keyWord(kKeyPressed, code); }
constexpr int32_t keyReleased(int32_t code) { return keyWord(kKeyReleased, code); }

constexpr int32_t penWord(int32_t kind, int32_t button, int32_t x, int32_t y) {
  return static_cast<int32_t>((static_cast<uint32_t>(x) & 0x1fffu) << 19 | (static_cast<uint32_t>(y) & 0x1fffu) << 6 |
                              (static_cast<uint32_t>(button) & 3u) << 4 | static_cast<uint32_t>(kind));
}
constexpr int32_t penMoved(int32_t x, int32_t y) { return penWord(kPenMoved, 0, x, y); }
constexpr int32_t penDown(int32_t button, int32_t x, int32_t y) { return penWord(kPenDown, button, x, y); }
constexpr int32_t penUp(int32_t button, int32_t x, int32_t y) { return penWord(kPenUp, button, x, y); }

constexpr int32_t playerEvent(int32_t slot, int32_t subtype, int32_t value) {
  return static_cast<int32_t>((static_cast<uint32_t>(slot) & 0xfu) << 28 | (static_cast<uint32_t>(subtype) & 0xfu) << 24 |
                              (static_cast<uint32_t>(value) & 0xfffffu) << 4 | static_cast<uint32_t>(kPlayerEvent));
}

// A typed value of kind 10 to 15; nothing for another kind.
constexpr std::optional<int32_t> typed(int32_t kind, int32_t value) {
  if (kind < kFirstTyped || kind > kLastTyped) return std::nullopt;
  return keyWord(kind, value);
}

}  // namespace EventWord

// What the native-event dispatcher does with a word before forwarding (NativeEventDispatcher.handle).
namespace KernelEventAction {
inline constexpr int32_t kForward = 0;   // not consumed: goes to the display's queue
inline constexpr int32_t kExitKey = 1;   // the release of the exit key: Scheduler.onExitKey(0)
inline constexpr int32_t kPlayer = 2;    // MediaRegistry.dispatchPlayerEvent(slot, subtype, value)
inline constexpr int32_t kRotate = 3;    // Scheduler.rotateScreen(word >> 12)
inline constexpr int32_t kStop = 4;      // the stop word: the dispatcher thread ends
}  // namespace KernelEventAction

namespace NativeEvents {

// The key code the platform gives the exit key (the private game action 107).
inline constexpr int32_t kExitKeyGameAction = 107;

// The action for a word, given the exit key's code.
int32_t kernelAction(int32_t word, int32_t exitKeyCode) noexcept;

// The default queue (an EventQueue, pinned; 0: words are dropped). Set by the native-event
// dispatcher; dropped when the kernel stops, so no word reaches a heap that is gone.
void setDefaultQueue(uint32_t queue) noexcept;
uint32_t defaultQueue() noexcept;

// Puts the word into the default queue (any thread); false when it was dropped.
bool post(int32_t word) noexcept;

}  // namespace NativeEvents

// Natives of zarn/nopkg/NativeEvents.java and zarn/nopkg/NativeEventDispatcher.java. The
// builders and posts are plain functions: they neither allocate nor throw, so native code may
// call them from any thread.
extern "C" {
void NativeEvents_keyPressed(int32_t code) noexcept;
void NativeEvents_keyReleased(int32_t code) noexcept;
void NativeEvents_penMoved(int32_t x, int32_t y) noexcept;
void NativeEvents_penDown(int32_t button, int32_t x, int32_t y) noexcept;
void NativeEvents_penUp(int32_t button, int32_t x, int32_t y) noexcept;
void NativeEvents_playerEvent(int32_t slot, int32_t subtype, int32_t value) noexcept;
void NativeEvents_typed(int32_t kind, int32_t value) noexcept;
void NativeEvents_post(int32_t word) noexcept;
void NativeEvents_postDefault(int32_t word) noexcept;
void NativeEvents_setDefaultQueue(uint32_t queue) noexcept;
int32_t NativeEvents_kernelAction(int32_t word, int32_t exitKeyCode) noexcept;

// The dispatcher's host binding (os_bindEventSink / os_unbindEventSink).
void NativeEventDispatcher_bindEventSink(uint32_t queue) noexcept;
void NativeEventDispatcher_unbindEventSink() noexcept;
// The exit key's code from the display layer (Canvas_getKeyCode of game action 107).
int32_t NativeEventDispatcher_exitKeyCode(uint32_t owner) noexcept;
// MainTask.postToQueue for the dispatcher's forwarding.
void NativeEventDispatcher_postToQueue(uint32_t task, int32_t index, int32_t word) noexcept;
// The display layer's key map: the key code of a game action. Until the display natives are
// linked, the stand-in knows only the exit key (-11 on this platform).
int32_t Canvas_getKeyCode(uint32_t toolkit, int32_t gameAction) noexcept;
}
