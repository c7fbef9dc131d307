#pragma once

// EventQueue: a ring of 256 event words on a Signal (zarn/nopkg/EventQueue.java). The kernel's
// native-event dispatcher reads the default queue, into which the host's window procedure posts
// from the UI thread; the display's event thread reads a queue of its own, into which the
// dispatcher forwards. At most 255 words wait; a word put into a full queue is dropped.
//
// The reader owns the read index and the writers the write index; each publishes with one
// release store after the word it covers. Writers take turns through one poster lock: the UI
// thread and managed code both write into the default queue. A put that makes the reader's next
// word available sets the queue's Signal, so a reader that found the queue empty and waits is
// woken; the test is made after publishing, so it cannot miss a reader that emptied the queue in
// the meantime.

#include <cstddef>
#include <cstdint>

#include "kernel/signal.h"

// The fields of zarn/nopkg/EventQueue.java after those of Signal, in declaration order.
struct EventQueueObject {
  SignalObject signal;
  uint32_t ring;         // int[256]; pinned when the queue itself cannot move
  uint32_t ringAddress;  // the raw address of ring element 0, 0 until published
  int32_t write;         // next word to write, 0..255
  int32_t read;          // next word to read, 0..255
};
static_assert(offsetof(EventQueueObject, ring) == 56);
static_assert(offsetof(EventQueueObject, ringAddress) == 60);
static_assert(offsetof(EventQueueObject, write) == 64);
static_assert(offsetof(EventQueueObject, read) == 68);
static_assert(sizeof(EventQueueObject) == 72);

class EventQueue {
 public:
  static constexpr int32_t kRingLength = 256;
  static constexpr int32_t kIndexMask = kRingLength - 1;
  static constexpr int32_t kEmpty = -1;  // what take answers; never queued

  static EventQueueObject& at(uint32_t queue) noexcept {
    return *reinterpret_cast<EventQueueObject*>(static_cast<uintptr_t>(queue));
  }

  // Stores the raw address of ring element 0; answers the queue.
  static uint32_t publishAddress(uint32_t queue) noexcept;
  // Puts the word through the raw ring address (any thread): false when the queue is null, its
  // address is not published yet, or it is full (the word is dropped).
  static bool put(uint32_t queue, int32_t word) noexcept;
  // The same through the ring array, for queues whose ring may move (virtual-machine thread).
  static bool putLocal(uint32_t queue, int32_t word) noexcept;
  // The oldest word, or kEmpty (virtual-machine thread, one reader per queue).
  static int32_t take(uint32_t queue) noexcept;
  static bool isEmpty(uint32_t queue) noexcept;

  // The main task's table of event queues (the kernel static eventQueues, an Object[] that grows
  // by one slot per registration): the index of the new entry, or -1 when the heap had no room
  // (the error pending).
  static int32_t registerWithTask(uint32_t queue) noexcept;
  // putLocal into the queue registered at the index; nothing for an index without a queue.
  static void postToTaskQueue(int32_t index, int32_t word) noexcept;
};

// Natives of zarn/nopkg/EventQueue.java and the two queue-table entries of MainTask.
extern "C" {
void EventQueue_put(uint32_t queue, int32_t word) noexcept;
void EventQueue_putLocal(uint32_t queue, int32_t word) noexcept;
int32_t EventQueue_takeFrom(uint32_t queue) noexcept;
int32_t EventQueue_isEmptyQueue(uint32_t queue) noexcept;
uint32_t EventQueue_publishAddressOf(uint32_t queue) noexcept;

// MainTask.registerEventQueue(queue) -> index: an entry stub over its body (it allocates).
void MainTask_registerEventQueue() noexcept;
int32_t MainTask_registerEventQueueBody(uint32_t queue) noexcept;
// MainTask.postToQueue(task, index, word): putLocal into the task's queue at the index.
void MainTask_postToQueue(uint32_t task, int32_t index, int32_t word) noexcept;
}
