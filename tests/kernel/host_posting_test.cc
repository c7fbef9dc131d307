#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/kernel_interface.h"
#include "host/main_loop.h"
#include "kernel/event_queue.h"
#include "kernel/native_events.h"
#include "kernel/object_layout.h"
#include "kernel/upcall_queue.h"

// The world of the event tests, defined in upcall_queue_test.cc.
namespace events_test {
void start();
void stop();
uint32_t newEventQueue();
std::string describe(uint32_t object);
}  // namespace events_test

namespace {

void* pointer(uint32_t object) { return reinterpret_cast<void*>(static_cast<uintptr_t>(object)); }

UpcallQueue* gAmsQueue = nullptr;
UpcallQueue* amsQueue() { return gAmsQueue; }

std::vector<std::string> gUpcalls;
Upcalls::Delivery record(const DecodedUpcall& event) noexcept {
  gUpcalls.push_back(std::to_string(event.code) + "/" + std::to_string(event.param) + ":" +
                     events_test::describe(event.payload));
  return Upcalls::Delivery::kDelivered;
}

// The host's posting functions as the UI thread calls them: window events reach the kernel's
// default event queue and run-state changes the application manager's upcall queue, while the
// virtual-machine thread (the test's) drains both at the same time.
TEST(HostPostingTest, WindowEventsAndRunStatesPostedFromASecondOsThreadArriveInOrder) {
  events_test::start();
  vm_bindKernel(kernel_entryPoints());
  gUpcalls.clear();
  Upcalls::setDeliveryForTest(record);
  const uint32_t events = events_test::newEventQueue();
  NativeEvents::setDefaultQueue(events);
  gAmsQueue = upcall_createQueue(static_cast<int32_t>(UpcallQueues::kApplicationManager.capacity),
                                 UpcallQueues::kApplicationManager.priority);
  HostNeighbours neighbours{};
  neighbours.ams_getUpcallQueue = amsQueue;
  vm_setNeighboursForTest(&neighbours);
  vm_init(0, nullptr, nullptr);
  const uint32_t listener = events_test::newEventQueue();  // any Signal
  vm_setStateListener(pointer(listener));

  os_unbindEventSink();
  os_postWindowEvent(1);  // no sink yet: dropped
  os_bindEventSink(pointer(events));

  constexpr int32_t kWords = 2000;  // many times the ring: the reader keeps pace
  constexpr int32_t kStateChanges = 100;
  std::atomic<bool> posted{false};
  std::thread ui([&posted, events] {
    const EventQueueObject& q = EventQueue::at(events);
    for (int32_t i = 0; i < kWords; ++i) {
      // A word that meets a full ring is dropped without telling the UI thread: it paces itself.
      while (((__atomic_load_n(&q.write, __ATOMIC_ACQUIRE) - __atomic_load_n(&q.read, __ATOMIC_ACQUIRE)) &
              EventQueue::kIndexMask) > 200) {
        std::this_thread::yield();
      }
      os_postWindowEvent(*EventWord::typed(10, i));
      const int32_t change = i / (kWords / kStateChanges);
      if (i % (kWords / kStateChanges) == 0) vm_setRunState(change % 2 == 0 ? kVmRunning : kVmPaused, 0, nullptr);
      std::this_thread::yield();
    }
    posted = true;
  });

  std::vector<int32_t> words;
  auto drain = [&] {
    upcall_dispatchAll();
    for (int32_t w = EventQueue::take(events); w != EventQueue::kEmpty; w = EventQueue::take(events)) {
      words.push_back(w);
    }
  };
  while (!posted) {
    drain();
    std::this_thread::yield();
  }
  ui.join();
  drain();

  int32_t faults = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(words.size()); ++i) {
    if (words[i] != *EventWord::typed(10, i)) ++faults;
  }
  EXPECT_EQ(faults, 0);
  EXPECT_EQ(static_cast<int32_t>(words.size()), kWords);
  ASSERT_EQ(static_cast<int32_t>(gUpcalls.size()), kStateChanges);
  for (int32_t k = 0; k < kStateChanges; ++k) {
    EXPECT_EQ(gUpcalls[k], "210/5:int[" + std::to_string(k % 2 == 0 ? kVmRunning : kVmPaused) + "]") << k;
  }

  os_unbindEventSink();
  vm_setStateListener(nullptr);
  vm_setNeighboursForTest(nullptr);
  upcall_destroyQueue(gAmsQueue);
  gAmsQueue = nullptr;
  Upcalls::setDeliveryForTest(nullptr);
  NativeEvents::setDefaultQueue(0);
  events_test::stop();
}

}  // namespace
