/*
 * Keeps the four globals that describe the installed native call state stack, moves them between
 * stack objects, walks a stack's registered entries, and pushes the one-word and three-word
 * entries of NativeReferenceScope. Only one stack is live in the globals at a time. makeCurrent
 * and current() copy the top and frame position back into the outgoing stack object, so a stack
 * that is not installed keeps its state in savedTop and savedFrame. Entry pushes and the
 * base-frame resets move only the top and the frame position; base and limit change only when a
 * stack is installed or the pointers are cleared.
 */
#include "kernel/native_call_state.h"

#include <string>

#include "kernel/heap.h"
#include "kernel/object_layout.h"
#include "platform/debug_output.h"

extern "C" {
uint32_t Zarn_nativeCallStateBase = 0;
uint32_t Zarn_nativeCallStateAdr = 0;
uint32_t Zarn_nativeCallStateLimit = 0;
uint32_t Zarn_nativeCallStateFrame = 0;
}

namespace {

// The stack whose values are in the globals, or null; storeGlobals writes back into it before any
// switch.
NativeCallStateStack* gCurrent = nullptr;

// First word of a three-word interior entry; visitEntries tells the two entry sizes apart by it.
constexpr uint32_t kInteriorMarker = 0xffffffff;

void storeGlobals(NativeCallStateStack& stack) {
  stack.savedTop = Zarn_nativeCallStateAdr;
  stack.savedFrame = Zarn_nativeCallStateFrame;
}

void installGlobals(const NativeCallStateStack& stack) {
  Zarn_nativeCallStateBase = stack.base;
  Zarn_nativeCallStateLimit = stack.limit;
  Zarn_nativeCallStateAdr = stack.savedTop;
  Zarn_nativeCallStateFrame = stack.savedFrame;
}

// Room for n more words: the top plus n must stay strictly below the limit.
void checkRoom(uint32_t words, const char* expression, int line) {
  // Compares byte addresses: n words are 4 * n bytes, and a top that would land exactly on the
  // limit is already refused.
  if (Zarn_nativeCallStateAdr + 4 * words >= Zarn_nativeCallStateLimit) {
    NativeCallState::assertionFailed(__FILE__, line, expression);
  }
}

}  // namespace

extern "C" void NativeCall_clearStatePointers() noexcept {
  Zarn_nativeCallStateBase = 0;
  Zarn_nativeCallStateAdr = 0;
  Zarn_nativeCallStateLimit = 0;
  Zarn_nativeCallStateFrame = 0;
  // Dropping gCurrent too keeps a later makeCurrent from storing these zeros into a stack object.
  gCurrent = nullptr;
}

bool NativeCallStateStack::init(NativeCallStateStack& stack, uint32_t size, uint32_t byteArrayClass) noexcept {
  // Pinned, so base and limit, computed once from the storage address, stay valid.
  Heap::pinNextAllocation();
  const uint32_t storage = Heap::newArrayOrNull(static_cast<int32_t>(size), byteArrayClass);
  if (storage == 0) return false;
  stack.storage = storage;
  stack.base = storage + ObjectLayout::kArrayElementsOffset;
  stack.limit = stack.base + size;
  // The host thread's base frame (base + 4) with the top past its save area: references that
  // native code registers before the first native call of compiled code stay clear of the words
  // that call saves.
  stack.savedFrame = stack.base + 4;
  // With a 4-byte offset and a 36-byte save area, a base B gives frame position B + 4 and top B +
  // 40.
  stack.savedTop = stack.savedFrame + 4 * NativeCallSaveArea::kWords;
  return true;
}

void NativeCallStateStack::attachThreadStorage(NativeCallStateStack& stack, uint32_t storage) noexcept {
  stack.storage = storage;
  stack.base = storage + ObjectLayout::kArrayElementsOffset;
  stack.limit = stack.base + static_cast<uint32_t>(ObjectLayout::arrayLength(storage));
  stack.savedFrame = stack.base;
  stack.savedTop = stack.base + 4 * NativeCallSaveArea::kWords;
  // Save area word 6, at base + 24; 0 says this level has no compiled caller yet.
  NativeCallState::saveArea(stack.base)[NativeCallSaveArea::kFramePointer] = 0;
}

void NativeCallStateStack::visitEntries(const NativeCallStateStack& stack, EntryVisitor visit,
                                        void* context) noexcept {
  uint32_t position = stack.savedFrame;
  if (position == 0) return;
  // Each frame's entries lie between its save area and the next frame's header (the top for the
  // innermost one).
  uint32_t end = stack.savedTop;
  for (;;) {
    // Entries start past the frame's nine-word save area. An entry whose first word is the marker
    // spans 12 bytes, any other 4: from P + 36, a marker entry puts the next entry at P + 48.
    for (uint32_t a = position + 4 * NativeCallSaveArea::kWords; a < end;) {
      uint32_t* entry = NativeCallState::word(a);
      const bool interior = *entry == kInteriorMarker;
      visit(entry, interior, context);
      a += interior ? 12 : 4;
    }
    // Uses this stack's own base, not the globals, so a stack that is not installed is walked
    // against its own storage.
    if (stack.isBaseFrame(position)) return;
    // The enclosing frame's entries end where this frame's header begins, 8 bytes below its
    // position.
    end = position - NativeCallFrameHeader::kLinkOffset;
    position = NativeCallState::enclosingFrame(position);
    // A zero link ends the walk just as the base frame does.
    if (position == 0) return;
  }
}

void NativeCallStateStack::makeCurrent(NativeCallStateStack* stack) noexcept {
  // The outgoing stack's top and frame are saved first, so visitEntries still finds its entries
  // while it is not installed.
  if (gCurrent != nullptr) storeGlobals(*gCurrent);
  gCurrent = stack;
  // With a null stack the globals keep their values while nothing is current.
  if (stack != nullptr) installGlobals(*stack);
}

NativeCallStateStack* NativeCallStateStack::current() noexcept {
  // Refreshes the current object so that callers such as visitEntries read its live top and frame
  // position.
  if (gCurrent != nullptr) storeGlobals(*gCurrent);
  return gCurrent;
}

void NativeCallState::clearSavedFramePointer() noexcept {
  // Does nothing while the frame position is 0.
  if (Zarn_nativeCallStateFrame != 0) saveArea(Zarn_nativeCallStateFrame)[NativeCallSaveArea::kFramePointer] = 0;
}

void NativeCallState::enterHostBaseFrame() noexcept {
  if (Zarn_nativeCallStateBase == 0) return;
  Zarn_nativeCallStateFrame = Zarn_nativeCallStateBase + 4;
  const uint32_t pastSaveArea = Zarn_nativeCallStateFrame + 4 * NativeCallSaveArea::kWords;
  // The top is only raised, never lowered, so entries already registered above the save area
  // remain.
  if (Zarn_nativeCallStateAdr < pastSaveArea) Zarn_nativeCallStateAdr = pastSaveArea;
}

void NativeCallState::enterManagedBaseFrame() noexcept {
  if (Zarn_nativeCallStateBase == 0) return;
  Zarn_nativeCallStateFrame = Zarn_nativeCallStateBase;
  // Unlike the host variant, this sets the top outright and drops any entries that were above the
  // save area.
  Zarn_nativeCallStateAdr = Zarn_nativeCallStateBase + 4 * NativeCallSaveArea::kWords;
}

void NativeCallState::assertionFailed(const char* file, int line, const char* expression) noexcept {
  std::string text = "\r\n*** ASSERTION FAILED in ";
  text += file;
  text += "(" + std::to_string(line) + "):\r\n";
  text += expression;
  text += "\r\n";
  platform::writeDebugLine(text);
  // Traps after writing the text, so the function never returns, as its declaration requires.
  __builtin_trap();
}

void NativeReferenceScope::add(uint32_t* variable) noexcept {
  checkRoom(1, "(Zarn_nativeCallStateAdr + 1) < Zarn_nativeCallStateLimit", __LINE__);
  *NativeCallState::word(Zarn_nativeCallStateAdr) = ObjectLayout::addressOf(variable);
  Zarn_nativeCallStateAdr += 4;
}

uint32_t* NativeReferenceScope::addInterior(uint32_t* variable, uint32_t object) noexcept {
  checkRoom(3, "(Zarn_nativeCallStateAdr + 3) < Zarn_nativeCallStateLimit", __LINE__);
  uint32_t* entry = NativeCallState::word(Zarn_nativeCallStateAdr);
  entry[0] = kInteriorMarker;
  entry[1] = ObjectLayout::addressOf(variable);
  entry[2] = object;
  Zarn_nativeCallStateAdr += 12;
  // The caller gets the entry's object word, which the header says holds the object's current
  // address.
  return &entry[2];
}
