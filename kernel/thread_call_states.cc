/*
 * Keeps one native call state stack for the host thread and one for each thread-table slot, chosen
 * by the thread's tableIndex, so a slot belongs to whichever thread holds that index now. boot
 * gives the host stack its storage and installs it. allocate gives a registered thread a pinned
 * byte array of its own. switchTo installs the next thread's stack, falling back to the host
 * stack, and forgets the stack of an ended thread. forEach and visitRoots hand the stacks and
 * their storage slots to the collector. A stack counts as present only while its storage is
 * nonzero.
 */
#include "kernel/thread_call_states.h"

#include "kernel/heap.h"
#include "kernel/thread_scheduler.h"
#include "kernel/thread_stack.h"
#include "kernel/vm_thread.h"

namespace {

NativeCallStateStack gHost;
NativeCallStateStack gThreads[kThreadTableCapacity];

// Null for thread 0 and for any tableIndex outside 0..kThreadTableCapacity-1, such as the -1 an
// unregistered thread carries.
NativeCallStateStack* slotOf(uint32_t thread) {
  if (thread == 0) return nullptr;
  const int32_t index = VMThread::at(thread).tableIndex;
  if (index < 0 || static_cast<uint32_t>(index) >= kThreadTableCapacity) return nullptr;
  return &gThreads[index];
}

bool isHost(uint32_t thread) { return thread == 0 || thread == ThreadScheduler::statics().hostThread; }

}  // namespace

bool ThreadCallStates::boot(uint32_t byteArrayClass) noexcept {
  // The installed stack is dropped before clear() wipes every slot, so nothing installed points at
  // a wiped stack while the host stack is rebuilt.
  NativeCallStateStack::makeCurrent(nullptr);
  clear();
  if (!NativeCallStateStack::init(gHost, NativeCallStateStack::kDefaultSize, byteArrayClass)) return false;
  NativeCallStateStack::makeCurrent(&gHost);
  return true;
}

bool ThreadCallStates::allocate(uint32_t thread) noexcept {
  NativeReferenceScope scope;
  // thread is held in the scope across Heap::newArray, which may run the heap's collection.
  scope.add(&thread);
  // A thread with no table slot never gets a stack of its own, and the call still succeeds.
  if (slotOf(thread) == nullptr) return true;  // never registered: it cannot run
  Heap::pinNextAllocation();
  const uint32_t storage =
      Heap::newArray(static_cast<int32_t>(kThreadStackSize), ThreadStack::statics().byteArrayClass);
  if (storage == 0) return false;
  // The slot is looked up again after the allocation instead of reusing the first lookup.
  NativeCallStateStack* stack = slotOf(thread);
  if (stack == nullptr) return true;
  NativeCallStateStack::attachThreadStorage(*stack, storage);
  return true;
}

NativeCallStateStack* ThreadCallStates::of(uint32_t thread) noexcept {
  // The host answers gHost only once boot has given it storage; before that it answers null.
  if (isHost(thread)) return gHost.storage != 0 ? &gHost : nullptr;
  NativeCallStateStack* stack = slotOf(thread);
  return stack != nullptr && stack->storage != 0 ? stack : nullptr;
}

bool ThreadCallStates::switchTo(uint32_t newThread, uint32_t oldThread) noexcept {
  if (gHost.storage == 0) return false;  // before the kernel's first stack exists
  NativeCallStateStack* own = isHost(newThread) ? nullptr : of(newThread);
  NativeCallStateStack* previous = NativeCallStateStack::current();
  // With no own stack (the host, or a thread that never got one), gHost is installed.
  NativeCallStateStack::makeCurrent(own != nullptr ? own : &gHost);
  // An ended thread never runs again (it left the thread table already): its stack goes.
  if (previous != nullptr && previous != &gHost && previous != own && !isHost(oldThread) &&
      VMThread::at(oldThread).state == ThreadState::kEnded) {
    *previous = NativeCallStateStack{};
  }
  return own != nullptr;
}

void ThreadCallStates::forEach(StackVisitor visit, void* context) noexcept {
  // The installed stack as the globals describe it, then every other stack.
  const NativeCallStateStack* installed = NativeCallStateStack::current();
  if (Zarn_nativeCallStateBase != 0) {
    NativeCallStateStack globals;
    globals.base = Zarn_nativeCallStateBase;
    globals.limit = Zarn_nativeCallStateLimit;
    globals.savedTop = Zarn_nativeCallStateAdr;
    globals.savedFrame = Zarn_nativeCallStateFrame;
    // The installed stack is reported once, from the globals, and is skipped in the walk below.
    visit(globals, context);
  }
  if (gHost.storage != 0 && &gHost != installed) visit(gHost, context);
  for (const NativeCallStateStack& stack : gThreads) {
    if (stack.storage != 0 && &stack != installed) visit(stack, context);
  }
}

void ThreadCallStates::visitRoots(RootVisitor visit, void* context) noexcept {
  // Every slot is visited, empty ones (storage 0) included.
  visit(&gHost.storage, context);
  for (NativeCallStateStack& stack : gThreads) visit(&stack.storage, context);
}

void ThreadCallStates::clear() noexcept {
  gHost = NativeCallStateStack{};
  for (NativeCallStateStack& stack : gThreads) stack = NativeCallStateStack{};
}
