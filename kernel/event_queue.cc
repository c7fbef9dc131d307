/*
 * Carries event words through a 256-slot ring of ints that has one reader and any number of
 * writers. Writers take turns through a spin lock and signal the reader only when the word they
 * publish is the next one it will read; the reader takes without locking. put writes through a raw
 * address that publishAddress must store first, while putLocal reads the ring field on every call.
 * The main task keeps an Object[] of queues that grows by one slot per registration, and
 * postToTaskQueue reaches a queue by its index there.
 */
#include "kernel/event_queue.h"

#include <atomic>
#include <thread>

#include "kernel/heap.h"
#include "kernel/kernel_statics.h"
#include "kernel/main_task.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/native_interface.h"
#include "kernel/object_layout.h"

namespace {

// Taken by every writer of every queue: the UI thread (the host's window events) and the
// virtual-machine thread (forwarding, the dispatcher's stop word) both write into the default
// queue. The reader never takes it.
std::atomic<uint32_t> gPosterLock{0};

class PosterLock {
 public:
  // Spins with a yield until the exchange finds the word 0; the destructor clears it, so the lock
  // lasts exactly as long as the scope.
  PosterLock() {
    while (gPosterLock.exchange(1, std::memory_order_acquire) != 0) std::this_thread::yield();
  }
  ~PosterLock() { gPosterLock.store(0, std::memory_order_release); }
  PosterLock(const PosterLock&) = delete;
  PosterLock& operator=(const PosterLock&) = delete;
};

int32_t* ringOf(uint32_t ringAddress) {
  return reinterpret_cast<int32_t*>(static_cast<uintptr_t>(ringAddress));
}

uint32_t elementsOf(uint32_t array) { return array + ObjectLayout::kArrayElementsOffset; }

// Stores the word into the ring whose element 0 lies at ring and publishes it.
bool putAt(uint32_t queue, uint32_t ring, int32_t word) {
  EventQueueObject& q = EventQueue::at(queue);
  bool wakeReader;
  {
    PosterLock lock;
    const int32_t w = q.write;
    // The index wraps through the mask: w = 255 gives next = 0. A put that would make write equal
    // read is refused, so one slot always stays empty and read == write can only mean empty.
    const int32_t next = (w + 1) & EventQueue::kIndexMask;
    if (next == __atomic_load_n(&q.read, __ATOMIC_ACQUIRE)) return false;
    // The word is stored before the sequentially consistent store of write, so a reader that sees
    // the new write index also sees the word.
    ringOf(ring)[w] = word;
    __atomic_store_n(&q.write, next, __ATOMIC_SEQ_CST);
    // The reader's next word is this one: it may have found the queue empty and be about to
    // wait, or be waiting already.
    wakeReader = __atomic_load_n(&q.read, __ATOMIC_SEQ_CST) == w;
  }
  // The signal is sent after the lock is released, so the reader's wake-up does not wait on other
  // writers.
  if (wakeReader) Signal::signal(queue);
  return true;
}

}  // namespace

uint32_t EventQueue::publishAddress(uint32_t queue) noexcept {
  EventQueueObject& q = at(queue);
  // A null ring publishes 0, and put then refuses every word.
  __atomic_store_n(&q.ringAddress, q.ring == 0 ? 0 : elementsOf(q.ring), __ATOMIC_RELEASE);
  return queue;
}

bool EventQueue::put(uint32_t queue, int32_t word) noexcept {
  if (queue == 0) return false;
  // The acquire load pairs with the release store in publishAddress, so a nonzero address is a
  // complete one.
  const uint32_t ring = __atomic_load_n(&at(queue).ringAddress, __ATOMIC_ACQUIRE);
  return ring != 0 && putAt(queue, ring, word);
}

bool EventQueue::putLocal(uint32_t queue, int32_t word) noexcept {
  // Reading ring here on every call finds the array wherever it lies now, not at an address
  // published earlier.
  if (queue == 0 || at(queue).ring == 0) return false;
  return putAt(queue, elementsOf(at(queue).ring), word);
}

int32_t EventQueue::take(uint32_t queue) noexcept {
  EventQueueObject& q = at(queue);
  const int32_t r = q.read;
  if (r == __atomic_load_n(&q.write, __ATOMIC_ACQUIRE)) return kEmpty;
  const int32_t word = ringOf(elementsOf(q.ring))[r];
  // read advances only after the word has been read out, so a writer cannot reuse the slot too
  // early.
  __atomic_store_n(&q.read, (r + 1) & kIndexMask, __ATOMIC_SEQ_CST);
  return word;
}

bool EventQueue::isEmpty(uint32_t queue) noexcept {
  const EventQueueObject& q = at(queue);
  return q.read == __atomic_load_n(&q.write, __ATOMIC_ACQUIRE);
}

int32_t EventQueue::registerWithTask(uint32_t queue) noexcept {
  uint32_t old = Kernel::statics().eventQueues;
  const int32_t length = old == 0 ? 0 : ObjectLayout::arrayLength(old);
  // queue and old are held in the scope across the allocation, which may move them.
  NativeReferenceScope scope;
  scope.add(&queue);
  scope.add(&old);
  // With two queues registered, the new array has three slots: entries 0 and 1 are copied, the
  // queue goes into slot 2, and 2 is returned.
  const uint32_t table = Heap::newArray(length + 1, NativeInterface::classes().objectArray);
  if (table == 0) return -1;
  for (int32_t i = 0; i < length; ++i) {
    ObjectLayout::arrayElement(table, static_cast<uint32_t>(i)) = ObjectLayout::arrayElement(old, static_cast<uint32_t>(i));
  }
  ObjectLayout::arrayElement(table, static_cast<uint32_t>(length)) = queue;
  Kernel::statics().eventQueues = table;
  return length;
}

void EventQueue::postToTaskQueue(int32_t index, int32_t word) noexcept {
  const uint32_t table = Kernel::statics().eventQueues;
  // A missing table or an index outside it posts nothing.
  if (table == 0 || index < 0 || index >= ObjectLayout::arrayLength(table)) return;
  putLocal(ObjectLayout::arrayElement(table, static_cast<uint32_t>(index)), word);
}

extern "C" {

void EventQueue_put(uint32_t queue, int32_t word) noexcept { EventQueue::put(queue, word); }

void EventQueue_putLocal(uint32_t queue, int32_t word) noexcept { EventQueue::putLocal(queue, word); }

int32_t EventQueue_takeFrom(uint32_t queue) noexcept { return EventQueue::take(queue); }

int32_t EventQueue_isEmptyQueue(uint32_t queue) noexcept { return EventQueue::isEmpty(queue) ? 1 : 0; }

uint32_t EventQueue_publishAddressOf(uint32_t queue) noexcept { return EventQueue::publishAddress(queue); }

int32_t MainTask_registerEventQueueBody(uint32_t queue) noexcept { return EventQueue::registerWithTask(queue); }

void MainTask_postToQueue(uint32_t task, int32_t index, int32_t word) noexcept {
  // A null task, or one whose state is not kRunning, gets nothing.
  if (task != 0 && MainTask::at(task).state == MainTask::kRunning) EventQueue::postToTaskQueue(index, word);
}

}  // extern "C"

ZARN_NATIVE_ENTRY(MainTask_registerEventQueue, MainTask_registerEventQueueBody, 0)
