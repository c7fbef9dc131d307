#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kernel/event_queue.h"
#include "kernel/heap.h"
#include "kernel/native_events.h"
#include "kernel/object_layout.h"
#include "kernel/thread_scheduler.h"
#include "kernel/upcall_queue.h"
#include "kernel/vm_thread.h"

// The world of the thread tests, defined in thread_scheduler_test.cc.
namespace threads_test {
uint32_t newThread(int32_t priority, std::function<void()> body);
bool signalWaitFor(uint32_t signal, int64_t micros);
}  // namespace threads_test

// The world of the event tests, defined in upcall_queue_test.cc.
namespace events_test {
void start();
void stop();
uint32_t intArrayClass();
uint32_t newEventQueue();
}  // namespace events_test

namespace {

constexpr int32_t kPerProducer = 100000;
constexpr int32_t kProducers = 2;
constexpr int32_t kTypedKind = 10;

// Decoding reuses one int[1] (the test heap has no collector to take back 200,000 of them).
uint32_t gScratch = 0;
const Upcalls::Allocators kScratchAllocators = {
    [](int32_t n) noexcept { return n == 1 ? gScratch : 0u; },
    [](int32_t) noexcept { return 0u; },
    [](int32_t) noexcept { return 0u; },
};

// Per event code: the next param expected, and the faults seen.
std::map<int32_t, int32_t> gNextParam;
int64_t gDelivered = 0;
int64_t gUpcallFaults = 0;

Upcalls::Delivery check(const DecodedUpcall& event) noexcept {
  const int32_t value = static_cast<int32_t>(ObjectLayout::arrayElement(event.payload, 0));
  int32_t& next = gNextParam[event.code];
  if (event.param != next || value != 3 * event.param) ++gUpcallFaults;
  next = event.param + 2;
  ++gDelivered;
  return Upcalls::Delivery::kDelivered;
}

TEST(EventSoakTest, TwoNativeThreadsPostUpcallsAndEventWordsWithoutLossDuplicationOrReordering) {
  events_test::start();
  gScratch = Heap::newArray(1, events_test::intArrayClass());
  gNextParam.clear();
  gDelivered = gUpcallFaults = 0;
  Upcalls::setAllocatorsForTest(&kScratchAllocators);
  Upcalls::setDeliveryForTest(check);
  const uint32_t queue = events_test::newEventQueue();
  NativeEvents::setDefaultQueue(queue);

  // Each producer posts its odd events into a queue of its own and its even ones into a queue
  // that both share, whose poster lock keeps them apart.
  UpcallQueue* shared = upcall_createQueue(64, 5);
  UpcallQueue* own[kProducers] = {upcall_createQueue(64, 0), upcall_createQueue(48, 0)};
  for (int32_t p = 0; p < kProducers; ++p) gNextParam[200 + p] = 0, gNextParam[100 + p] = 1;

  // The consumer of the event words: a managed thread that waits on the queue when it is empty.
  int64_t wordsTaken = 0;
  int64_t wordFaults = 0;
  VMThread::start(threads_test::newThread(5,
                                          [&] {
                                            int32_t next[kProducers] = {0, 0};
                                            while (wordsTaken < int64_t{kProducers} * kPerProducer) {
                                              const int32_t word = EventQueue::take(queue);
                                              if (word == EventQueue::kEmpty) {
                                                threads_test::signalWaitFor(queue, 0);
                                                continue;
                                              }
                                              const int32_t p = static_cast<uint32_t>(word) >> 28;
                                              if (p >= kProducers || word != EventWord::typed(kTypedKind, p << 24 | next[p])) {
                                                ++wordFaults;
                                              } else {
                                                ++next[p];
                                              }
                                              ++wordsTaken;
                                            }
                                          }),
                  false);

  // A full queue makes a producer try again, until the test gives up.
  std::atomic<bool> givenUp{false};
  std::vector<std::thread> producers;
  for (int32_t p = 0; p < kProducers; ++p) {
    producers.emplace_back([p, shared, &own, &givenUp] {
      for (int32_t i = 0; i < kPerProducer && !givenUp; ++i) {
        while (!NativeEvents::post(*EventWord::typed(kTypedKind, p << 24 | i)) && !givenUp) std::this_thread::yield();
        UpcallQueue* q = i % 2 == 0 ? shared : own[p];
        const int32_t code = (i % 2 == 0 ? 200 : 100) + p;
        while (upcall_post(q, kUpcallTarget, code, i, "i", 3 * i) != kUpcallPosted && !givenUp) {
          std::this_thread::yield();
        }
      }
    });
  }

  // The virtual-machine thread: drain the upcall queues, then run a slice, until everything
  // has arrived (or give up after a minute).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);  // a hang guard only: slow, loaded machines stay far inside it
  const int64_t total = int64_t{kProducers} * kPerProducer;
  while ((gDelivered < total || wordsTaken < total) && std::chrono::steady_clock::now() < deadline) {
    upcall_dispatchAll();
    ThreadScheduler::runSlice(0);
  }
  givenUp = true;
  for (std::thread& t : producers) t.join();
  upcall_dispatchAll();

  EXPECT_EQ(gDelivered, total);
  EXPECT_EQ(gUpcallFaults, 0);
  EXPECT_EQ(wordsTaken, total);
  EXPECT_EQ(wordFaults, 0);
  EXPECT_EQ(upcall_anyPending(), 0);
  EXPECT_TRUE(EventQueue::isEmpty(queue));

  for (UpcallQueue* q : {shared, own[0], own[1]}) upcall_destroyQueue(q);
  Upcalls::setDeliveryForTest(nullptr);
  Upcalls::setAllocatorsForTest(nullptr);
  NativeEvents::setDefaultQueue(0);
  events_test::stop();
}

}  // namespace
