/*
 * Keeps each object's lock state in its lock word, or for a ROM object in a slot of the ROM lock
 * table, and assigns identity hashes from the seed in gLock. enter takes a thin lock by storing
 * the current thread into a zero state; any other state goes through inflate, which allocates a
 * Monitor and installs it. Because that allocation can move both the object and the heap-array
 * lock table, inflate reads the state and its slot again afterwards. exit and unlockForUnwind undo
 * a thin lock by storing 0, or leave the monitor. The extern "C" functions pass natives and
 * compiled code's slow paths straight to these methods.
 */
#include "kernel/object_lock.h"

#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/kernel.h"
#include "kernel/kernel_statics.h"
#include "kernel/monitor.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/object_layout.h"
#include "kernel/thread_scheduler.h"
#include "romimage/layout/object_header.h"

namespace {

namespace rom = zarn::romimage;

ObjectLockStatics gLock{rom::kIdentityHashSeed};

constexpr const char* kNoRomLockSlot = "ObjectLock: the ROM lock table has no slot for the object";

uint32_t& lockWord(uint32_t object) {
  return ObjectLayout::wordAt(object + ObjectLayout::kLockWordOffset);
}

// Only the ROM form (n << 1) | 1 sets bit 0; word 7, for example, names table slot 3.
bool isRomLockWord(uint32_t word) { return (word & 1) != 0; }

// Slot n of the ROM lock table. The table is a heap array: the slot's address is good only
// until the next allocation.
uint32_t& romLockSlot(uint32_t word) {
  const uint32_t table = Kernel::statics().romLockTable;
  const uint32_t n = word >> 1;
  // A missing table or an index at or past the array length cannot be recovered from, so the
  // kernel stops.
  if (table == 0 || n >= static_cast<uint32_t>(ObjectLayout::arrayLength(table))) Kernel::fatalError(kNoRomLockSlot);
  return ObjectLayout::arrayElement(table, n);
}

}  // namespace

ObjectLockStatics& ObjectLock::statics() noexcept { return gLock; }

void ObjectLock::reset() noexcept { gLock = ObjectLockStatics{rom::kIdentityHashSeed}; }

int32_t ObjectLock::identityHash(uint32_t object) noexcept {
  uint32_t& header = ObjectLayout::wordAt(object + ObjectLayout::kHeaderWordOffset);
  // The arithmetic shift keeps a hash with its top bit set negative; a non-zero field means a hash
  // was already assigned.
  if (const int32_t hash = static_cast<int32_t>(header) >> rom::kIdentityHashShift; hash != 0) return hash;
  // From the start value the low 23 bits of the seed never become all zero: a hash is never 0.
  gLock.seed = rom::stepIdentityHashSeed(gLock.seed);
  // OR-ing leaves the low header bits (mark, ROM, pin count) untouched; seed bits shifted past bit
  // 31 are dropped.
  if ((header >> rom::kIdentityHashShift) == 0) header |= gLock.seed << rom::kIdentityHashShift;
  return static_cast<int32_t>(header) >> rom::kIdentityHashShift;
}

uint32_t* ObjectLock::lockStateSlot(uint32_t object) noexcept {
  uint32_t& word = lockWord(object);
  return isRomLockWord(word) ? &romLockSlot(word) : &word;
}

uint32_t ObjectLock::lockState(uint32_t object) noexcept { return *lockStateSlot(object); }

void ObjectLock::enter(uint32_t object) noexcept {
  if (object == 0) {
    ThreadScheduler::raise(ThreadError::kNullPointer);
    return;
  }
  const uint32_t current = ThreadScheduler::current();
  uint32_t& word = lockWord(object);
  // Only a heap object can have a zero lock word, because the ROM form always sets bit 0.
  if (word == 0) {
    word = current;
    return;
  }
  // For a heap object the slot is the word itself and is known to be non-zero here, so only a free
  // ROM table slot takes the thin lock.
  uint32_t* slot = lockStateSlot(object);
  if (slot != &word && *slot == 0) {
    *slot = current;
    return;
  }
  // A monitor, or a thin owner (which may be the current thread: a recursive entry inflates).
  uint32_t monitor = *slot;
  if (!Monitor::isMonitor(monitor)) {
    monitor = inflate(object);
    // No room for a monitor: the error is pending and the object stays unlocked.
    if (monitor == 0) return;
  }
  Monitor::enterFor(monitor, ThreadScheduler::current());
}

void ObjectLock::exit(uint32_t object) noexcept {
  if (object == 0) {
    ThreadScheduler::raise(ThreadError::kNullPointer);
    return;
  }
  const uint32_t current = ThreadScheduler::current();
  uint32_t& word = lockWord(object);
  // A thin lock held by this thread is released by clearing the word; no monitor is involved.
  if (word == current) {
    word = 0;
    return;
  }
  uint32_t state = word;
  if (isRomLockWord(state)) {
    uint32_t& slot = romLockSlot(state);
    if (slot == current) {
      slot = 0;
      return;
    }
    // The table slot holds the real state: 0, a thread or a monitor.
    state = slot;
  }
  if (Monitor::isMonitor(state)) {
    Monitor::exit(state);
    return;
  }
  // Reached for 0, another thread's thin lock, or a ROM slot that holds neither.
  ThreadScheduler::raise(ThreadError::kIllegalMonitorState);
}

bool ObjectLock::holdsLock(uint32_t object) noexcept {
  if (object == 0) {
    ThreadScheduler::raise(ThreadError::kNullPointer);
    return false;
  }
  const uint32_t state = lockState(object);
  if (state == 0) return false;
  const uint32_t current = ThreadScheduler::current();
  return Monitor::isMonitor(state) ? Monitor::at(state).owner == current : state == current;
}

uint32_t ObjectLock::getMonitor(uint32_t object, bool create) noexcept {
  if (object == 0) {
    ThreadScheduler::raise(ThreadError::kNullPointer);
    return 0;
  }
  const uint32_t state = lockState(object);
  if (Monitor::isMonitor(state)) return state;
  return create ? inflate(object) : 0;
}

uint32_t ObjectLock::inflate(uint32_t object) noexcept {
  if (const uint32_t state = lockState(object); Monitor::isMonitor(state)) return state;
  NativeReferenceScope scope;
  // Registering the local lets the collector update it if Monitor::create moves the object.
  scope.add(&object);
  const uint32_t monitor = Monitor::create();
  if (monitor == 0) return 0;
  // The allocation may have moved the object and the lock table: read the state again.
  const uint32_t state = lockState(object);
  if (Monitor::isMonitor(state)) return state;
  // A thin owner owns the new, free monitor at once, with recursion 0.
  if (state != 0) Monitor::enterFor(monitor, state);
  *lockStateSlot(object) = monitor;
  return monitor;
}

uint32_t ObjectLock::unlockForUnwind(uint32_t exception, uint32_t object) noexcept {
  const uint32_t current = ThreadScheduler::current();
  bool released = false;
  uint32_t* slot = lockStateSlot(object);
  if (*slot == current) {
    *slot = 0;
    released = true;
  } else if (Monitor::isMonitor(*slot)) {
    released = Monitor::exitIfOwner(*slot);
  }
  // An out-of-memory error passes through even when nothing was released, so it is never replaced.
  if (released || exception == Heap::statics().outOfMemoryError) return exception;
  return Throw::statics().illegalMonitorStateException;
}

// --- Natives ---

extern "C" {

int32_t ObjectLock_identityHash(uint32_t object) noexcept { return ObjectLock::identityHash(object); }

int32_t ObjectLock_holdsLockBody(uint32_t object) noexcept { return ObjectLock::holdsLock(object) ? 1 : 0; }

uint32_t ObjectLock_getMonitorBody(uint32_t object, int32_t create) noexcept {
  return ObjectLock::getMonitor(object, create != 0);
}

uint32_t ObjectLock_unlockForUnwind(uint32_t exception, uint32_t object) noexcept {
  return ObjectLock::unlockForUnwind(exception, object);
}

void ObjectLock_enterStep(uint32_t object) noexcept { ObjectLock::enter(object); }

void ObjectLock_exitStep(uint32_t object) noexcept { ObjectLock::exit(object); }

}  // extern "C"

ZARN_NATIVE_ENTRY(ObjectLock_holdsLock, ObjectLock_holdsLockBody, 0)
ZARN_NATIVE_ENTRY(ObjectLock_getMonitor, ObjectLock_getMonitorBody, 0)
