/*
 * Keeps a singly linked list of native wait objects and a poll walk that runs at the start of
 * every slice. Registration appends an object or resets one already listed. Each walk turns a
 * pending relative time-out into a deadline, marks cancelled objects woken and expired ones timed
 * out, then calls the poll callback with vm_currentWaitRecord pointing at the object's record.
 * pollSuccessor lets callbacks unlink any object during the walk. vm_nextWaitTimeout tells the
 * main loop how long it may sleep, and vm_completeWait wakes the record's owner and the loop.
 */
#include "host/native_wait.h"

#include "host/host_clock.h"
#include "host/kernel_interface.h"
#include "host/main_loop.h"

// Restored after each callback, so nested walks see their own record.
NativeWaitRecord* vm_currentWaitRecord = nullptr;

namespace {

// Answered when no object has a deadline.
constexpr int32_t kNoTimeout = 0x7FFFFFFF;

// The wait list; only the virtual-machine thread touches it.
NativeWaitObject* head = nullptr;
// The object the running poll walk visits next: unlinking it moves the walk past it, so
// a callback may unregister any object, not only its own.
NativeWaitObject* pollSuccessor = nullptr;

int64_t hostClock() { return os_currentTimeMillis(); }
int64_t (*clockNow)() = hostClock;

// Recovers the object from its embedded record via offsetof; only valid for records inside a
// NativeWaitObject.
NativeWaitObject* objectOf(NativeWaitRecord* record) {
  return reinterpret_cast<NativeWaitObject*>(reinterpret_cast<char*>(record) -
                                             offsetof(NativeWaitObject, record));
}

bool isLinked(NativeWaitObject* object) {
  for (NativeWaitObject* o = head; o != nullptr; o = o->next) {
    if (o == object) return true;
  }
  return false;
}

// Walking the link pointers also handles the head. Moving pollSuccessor past the object keeps a
// running walk valid, and an object not in the list is ignored.
void unlink(NativeWaitObject* object) {
  for (NativeWaitObject** link = &head; *link != nullptr; link = &(*link)->next) {
    if (*link == object) {
      if (pollSuccessor == object) pollSuccessor = object->next;
      *link = object->next;
      object->next = nullptr;
      return;
    }
  }
}

// The relative time-out is consumed once, e.g. now 1000 and 250 ms give deadline 1250 and time-out
// 0.
void startDeadline(NativeWaitObject* object, int64_t now) {
  if (object->record.timeoutMs != 0) {
    object->deadline = now + object->record.timeoutMs;
    object->record.timeoutMs = 0;
  }
}

}  // namespace

void vm_setWaitClockForTest(int64_t (*now)()) noexcept { clockNow = now != nullptr ? now : hostClock; }

NativeWaitRecord* vm_registerWait(NativeWaitObject* object, NativeWaitPoll poll,
                                  void* userData) noexcept {
  // A second registration keeps the object's place but resets all of its fields.
  if (!isLinked(object)) {
    object->next = nullptr;
    NativeWaitObject** tail = &head;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = object;
  }
  object->userData = userData;
  object->poll = poll;
  object->record.wakeHook = vm_cancelWaitHook;
  object->cancelRequest = 0;
  object->record.releaseHook = nullptr;
  object->record.timeoutMs = 0;
  object->deadline = 0;
  object->record.state = kWaitCalled;
  return &object->record;
}

void vm_unregisterWait(NativeWaitObject* object) noexcept {
  // Cleared before the call, so an unregister from inside the hook does not run it twice.
  if (object->record.releaseHook != nullptr) {
    auto hook = object->record.releaseHook;
    object->record.releaseHook = nullptr;
    hook(&object->record);
  }
  unlink(object);
}

void vm_cancelWaitHook(NativeWaitRecord* record) noexcept { objectOf(record)->cancelRequest = 1; }

void vm_completeWait(NativeWaitRecord* record) noexcept {
  if (record->wakeHook != nullptr) {
    record->wakeHook(record);
  } else {
    // A record with no wake hook lies inside a thread's Signal, found at the fixed offset.
    vm_kernel().signal(reinterpret_cast<char*>(record) - kAsyncStateRecordOffset);
  }
  os_setWakeupEvent();
}

void vm_pollWaits() noexcept {
  int64_t now = clockNow();
  // Saved and restored so a walk started inside a callback does not disturb the outer one.
  NativeWaitObject* saved = pollSuccessor;  // a callback may run a nested walk
  for (NativeWaitObject* object = head; object != nullptr; object = pollSuccessor) {
    pollSuccessor = object->next;
    startDeadline(object, now);
    // The exchange clears the request, so a cancel arriving during the callback is seen next
    // slice.
    if (object->cancelRequest.exchange(0) != 0) {
      object->record.state = kWaitWoken;
    } else {
      if (object->deadline != 0 && now >= object->deadline) {
        object->record.state = kWaitTimedOut;
        object->deadline = 0;
      }
      // An idle object is called only when it is cancelled or its deadline passes.
      if (object->record.state == kWaitAsked) continue;
    }
    NativeWaitRecord* outer = vm_currentWaitRecord;
    vm_currentWaitRecord = &object->record;
    int32_t finished = object->poll(object, object->userData);
    vm_currentWaitRecord = outer;
    // Unlinking an object that its callback already unregistered does nothing.
    if (finished != 0) unlink(object);
  }
  pollSuccessor = saved;
}

int32_t vm_nextWaitTimeout() noexcept {
  int64_t now = clockNow();
  int64_t nearest = kNoTimeout;
  for (NativeWaitObject* object = head; object != nullptr; object = object->next) {
    startDeadline(object, now);
    // A pending cancel needs a poll at once.
    if (object->cancelRequest.load() != 0) return 0;
    if (object->deadline == 0) continue;
    // A deadline that passed after the last poll is due now, not forgotten.
    int64_t left = object->deadline - now;
    // Example: deadline 1250 at now 1300 clamps to 0.
    if (left < 0) left = 0;
    if (left < nearest) nearest = left;
  }
  return static_cast<int32_t>(nearest);
}
