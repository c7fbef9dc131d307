#include "kernel/native_call.h"

#include <algorithm>

#include "kernel/exceptions.h"
#include "kernel/native_call_state.h"
#include "kernel/thread_stack.h"

namespace {

constexpr uint32_t kMaxArgumentWords = 8;
constexpr const char* kNoStateStack = "NativeCall.enterManaged without a NativeCallStateStack";
constexpr const char* kStateStackExhausted = "NativeCallStateStack exhausted";

uint32_t& word(uint32_t address) { return *NativeCallState::word(address); }

// Copies the words into an array of at least four (the call routines always load r0-r3).
template <typename Call>
NativeCall::Result call(Call routine, uint32_t code, std::initializer_list<uint32_t> words) {
  uint32_t array[kMaxArgumentWords] = {};
  const uint32_t count = static_cast<uint32_t>(std::min<size_t>(words.size(), kMaxArgumentWords));
  std::copy_n(words.begin(), count, array);
  const uint64_t result = routine(code, array, count);
  return {static_cast<uint32_t>(result), static_cast<uint32_t>(result >> 32)};
}

}  // namespace

extern "C" void NativeCall_enterManaged(uint32_t catchPoint) noexcept {
  if (Zarn_nativeCallStateFrame == 0) Throw::fatalError(kNoStateStack);
  const uint32_t header = Zarn_nativeCallStateAdr;
  // The frame needs its header and room for the save area of its own native calls.
  if (header + 4 * (NativeCallFrameHeader::kWords + NativeCallSaveArea::kWords) > Zarn_nativeCallStateLimit) {
    Throw::fatalError(kStateStackExhausted);
  }
  // The limits first: the first entry from the host looks for the outermost compiled frame from
  // the frame of its caller's level.
  ThreadStack::enterFromNative();
  word(header) = Zarn_nativeCallStateFrame;
  word(header + 4) = catchPoint;
  Zarn_nativeCallStateFrame = header + 4 * NativeCallFrameHeader::kWords;
  Zarn_nativeCallStateAdr = Zarn_nativeCallStateFrame;
}

extern "C" void NativeCall_leaveManaged() noexcept {
  const uint32_t frame = Zarn_nativeCallStateFrame;
  const uint32_t link = NativeCallState::enclosingFrame(frame);
  Zarn_nativeCallStateAdr = frame - 4 * NativeCallFrameHeader::kWords;
  Zarn_nativeCallStateFrame = link;
  if (link == Zarn_nativeCallStateBase) ThreadStack::statics().currentLimit = ThreadStack::statics().nativeLimit;
}

NativeCall::Result NativeCall::callManaged(uint32_t code, std::initializer_list<uint32_t> words) noexcept {
  return call(NativeCall_callManaged, code, words);
}

NativeCall::Result NativeCall::callFromHost(uint32_t code, std::initializer_list<uint32_t> words) noexcept {
  return call(NativeCall_callFromHost, code, words);
}
