/*
 * Classifies event words for the native-event dispatcher and posts the words EventWord builds into
 * one process-wide default queue. The queue handle is atomic, stored with release and loaded with
 * acquire, so natives on any thread post to whatever queue the dispatcher last set. The extern C
 * functions are thin natives over these and over the host's event-sink and main-task calls.
 * Canvas_getKeyCode has a weak default.
 */
#include "kernel/native_events.h"

#include <atomic>

#include "host/main_loop.h"
#include "kernel/event_queue.h"

namespace {

constexpr int32_t kPlatformExitKeyCode = -11;

// The orientation words: 0x69 | quarter turns << 12, quarter turns 0 to 3.
constexpr int32_t kOrientationMask = 0xfff;
// The largest accepted orientation word is 0x69 with three quarter turns, 0x3069.
constexpr int32_t kLargestOrientationWord = 0x3069;

std::atomic<uint32_t> gDefaultQueue{0};

}  // namespace

int32_t NativeEvents::kernelAction(int32_t word, int32_t exitKeyCode) noexcept {
  // Only the exact word 6 stops the dispatcher; a kind-6 word with other bits set falls to the
  // default case and is forwarded.
  if (word == EventWord::kStopWord) return KernelEventAction::kStop;
  switch (EventWord::kindOf(word)) {
    case EventWord::kKeyReleased:
      // The arithmetic shift restores the signed code: the exit key -11 is built as 0xffffff54,
      // and 0xffffff54 >> 4 gives -11 back.
      return (word >> 4) == exitKeyCode ? KernelEventAction::kExitKey : KernelEventAction::kForward;
    case EventWord::kPlayerEvent:
      return KernelEventAction::kPlayer;
    case EventWord::kSystemEvent:
      // A rotation needs code 0x69 in the low 12 bits and a word from 0 to 0x3069. So 0x2069
      // rotates, while 0x4069 and negative words are forwarded.
      return (word & kOrientationMask) == EventWord::kOrientationCode && word >= 0 && word <= kLargestOrientationWord
                 ? KernelEventAction::kRotate
                 : KernelEventAction::kForward;
    default:
      return KernelEventAction::kForward;
  }
}

void NativeEvents::setDefaultQueue(uint32_t queue) noexcept { gDefaultQueue.store(queue, std::memory_order_release); }

uint32_t NativeEvents::defaultQueue() noexcept { return gDefaultQueue.load(std::memory_order_acquire); }

// The queue is read on each post, so a queue set or cleared in the meantime applies from the next
// word on.
bool NativeEvents::post(int32_t word) noexcept { return EventQueue::put(defaultQueue(), word); }

extern "C" {

void NativeEvents_keyPressed(int32_t code) noexcept { NativeEvents::post(EventWord::keyPressed(code)); }

void NativeEvents_keyReleased(int32_t code) noexcept { NativeEvents::post(EventWord::keyReleased(code)); }

void NativeEvents_penMoved(int32_t x, int32_t y) noexcept { NativeEvents::post(EventWord::penMoved(x, y)); }

void NativeEvents_penDown(int32_t button, int32_t x, int32_t y) noexcept {
  NativeEvents::post(EventWord::penDown(button, x, y));
}

void NativeEvents_penUp(int32_t button, int32_t x, int32_t y) noexcept {
  NativeEvents::post(EventWord::penUp(button, x, y));
}

void NativeEvents_playerEvent(int32_t slot, int32_t subtype, int32_t value) noexcept {
  NativeEvents::post(EventWord::playerEvent(slot, subtype, value));
}

void NativeEvents_typed(int32_t kind, int32_t value) noexcept {
  // Kinds outside 10 to 15 post nothing.
  if (const auto typedWord = EventWord::typed(kind, value)) NativeEvents::post(*typedWord);
}

void NativeEvents_post(int32_t word) noexcept { NativeEvents::post(word); }

void NativeEvents_postDefault(int32_t word) noexcept { NativeEvents::post(word); }

void NativeEvents_setDefaultQueue(uint32_t queue) noexcept { NativeEvents::setDefaultQueue(queue); }

int32_t NativeEvents_kernelAction(int32_t word, int32_t exitKeyCode) noexcept {
  return NativeEvents::kernelAction(word, exitKeyCode);
}

void NativeEventDispatcher_bindEventSink(uint32_t queue) noexcept {
  // The queue's 32-bit address is passed to the host as a pointer-sized handle.
  os_bindEventSink(reinterpret_cast<void*>(static_cast<uintptr_t>(queue)));
}

void NativeEventDispatcher_unbindEventSink() noexcept { os_unbindEventSink(); }

int32_t NativeEventDispatcher_exitKeyCode(uint32_t owner) noexcept {
  return Canvas_getKeyCode(owner, NativeEvents::kExitKeyGameAction);
}

void NativeEventDispatcher_postToQueue(uint32_t task, int32_t index, int32_t word) noexcept {
  MainTask_postToQueue(task, index, word);
}

// Weak, so a strong definition linked into the program replaces it. This one answers -11 for game
// action 107 and 0 for every other action.
[[gnu::weak]] int32_t Canvas_getKeyCode(uint32_t, int32_t gameAction) noexcept {
  return gameAction == NativeEvents::kExitKeyGameAction ? kPlatformExitKeyCode : 0;
}

}  // extern "C"

