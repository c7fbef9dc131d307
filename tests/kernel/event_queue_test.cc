/*
 * Tests the kernel's event-word queues and the code around them. A queue holds 255 words in order
 * and refuses more, and a put signals the reader only when the reader had nothing left to take.
 * Raw puts need the ring's address published, while putLocal does not. The EventWord builders mask
 * each value into its field, and NativeEvents::kernelAction picks what the kernel does with a
 * word. The C entry points post into the default queue, or into the registered queue of a running
 * task.
 */
#include "kernel/event_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/kernel_statics.h"
#include "kernel/main_task.h"
#include "kernel/native_events.h"
#include "kernel/signal.h"

// The world of the event tests, defined in upcall_queue_test.cc.
namespace events_test {
void start();
void stop();
uint32_t newEventQueue();
}  // namespace events_test

namespace {

class EventQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { events_test::start(); }
  // Clears the default queue before stopping the world, so every test starts with none; the
  // builders test relies on its first key press being dropped.
  void TearDown() override {
    NativeEvents::setDefaultQueue(0);
    events_test::stop();
  }
};

// Takes words until take answers kEmpty, so the result is the queue's contents in arrival order
// and the queue is left empty for the next check.
std::vector<int32_t> takeAll(uint32_t queue) {
  std::vector<int32_t> words;
  for (int32_t w = EventQueue::take(queue); w != EventQueue::kEmpty; w = EventQueue::take(queue)) words.push_back(w);
  return words;
}

TEST_F(EventQueueTest, Holds255WordsDropsTheNextAndGivesThemBackInOrder) {
  const uint32_t queue = events_test::newEventQueue();
  std::vector<int32_t> expected;
  for (int32_t i = 0; i < 255; ++i) {
    EXPECT_TRUE(EventQueue::put(queue, 1000 + i));
    expected.push_back(1000 + i);
  }
  // The 256th word is refused by both the raw put and putLocal, and the refused 7 must not show up
  // in the drained contents.
  EXPECT_FALSE(EventQueue::put(queue, 7));
  EXPECT_FALSE(EventQueue::putLocal(queue, 7));
  EXPECT_EQ(takeAll(queue), expected);
  EXPECT_TRUE(EventQueue::isEmpty(queue));
  // The indices wrap: the next 255 words also fit.
  for (int32_t i = 0; i < 255; ++i) EXPECT_TRUE(EventQueue::putLocal(queue, i));
  EXPECT_EQ(takeAll(queue).size(), 255u);
}

TEST_F(EventQueueTest, APutSignalsTheReaderWhenItMakesTheReadersNextWordAvailable) {
  const uint32_t queue = events_test::newEventQueue();
  // Clears the queue's signal flag first, so the answer shows whether this one put raised it.
  auto signalledAfterPut = [&](int32_t word) {
    Signal::at(queue).signalled = 0;
    EventQueue::put(queue, word);
    return Signal::isSignalled(queue);
  };
  EXPECT_TRUE(signalledAfterPut(1));   // the reader found it empty
  EXPECT_FALSE(signalledAfterPut(2));  // the reader has a word to take first
  EXPECT_EQ(EventQueue::take(queue), 1);
  // Taking 1 still leaves 2 for the reader, so putting 3 raises no signal; 4 does, because takeAll
  // emptied the queue.
  EXPECT_FALSE(signalledAfterPut(3));
  EXPECT_EQ(takeAll(queue), (std::vector<int32_t>{2, 3}));
  EXPECT_TRUE(signalledAfterPut(4));
}

TEST_F(EventQueueTest, RawPutsNeedAPublishedRing) {
  const uint32_t queue = events_test::newEventQueue();
  // Zeroing ringAddress unpublishes the ring; raw puts into it, and into queue 0, are then
  // refused.
  EventQueue::at(queue).ringAddress = 0;
  EXPECT_FALSE(EventQueue::put(queue, 1));
  EXPECT_FALSE(EventQueue::put(0, 1));
  // putLocal still succeeds without a published ring, and its word comes out ahead of the later
  // raw put of 3.
  EXPECT_TRUE(EventQueue::putLocal(queue, 2));
  EventQueue::publishAddress(queue);
  EXPECT_TRUE(EventQueue::put(queue, 3));
  EXPECT_EQ(takeAll(queue), (std::vector<int32_t>{2, 3}));
}

TEST_F(EventQueueTest, BuildsWordsWithEveryValueMaskedToItsField) {
  struct Case {
    const char* name;
    int32_t word;
    uint32_t expected;
  };
  const Case cases[] = {
      {"key pressed -11", EventWord::keyPressed(-11), 0xFFFFFF53},
      {"key released -11", EventWord::keyReleased(-11), 0xFFFFFF54},
      {"pen at 8191, 8191", EventWord::penMoved(8191, 8191), 8191u << 19 | 8191u << 6},
      {"pen x 8192 wraps to 0", EventWord::penMoved(8192, 5), 5u << 6},
      {"pen down, button 3", EventWord::penDown(7, 1, 2), 1u << 19 | 2u << 6 | 3u << 4 | 1},
      {"pen up", EventWord::penUp(1, 0, 0), 1u << 4 | 2},
      {"player event", EventWord::playerEvent(0x1f, 0x13, 0x1fffff), 0xF3FFFFF8},
      {"character -8", *EventWord::typed(12, -8), 0xFFFFFF8C},
  };
  // Compared as unsigned so that words holding negative values are checked bit for bit.
  for (const Case& c : cases) EXPECT_EQ(static_cast<uint32_t>(c.word), c.expected) << c.name;
  // Shifting right by 4 gives back -11, so the key code sits above the low four bits and keeps its
  // sign.
  EXPECT_EQ(EventWord::keyPressed(-11) >> 4, -11);
  EXPECT_EQ(EventWord::keyReleased(-11) >> 4, -11);
  // typed answers an optional: kinds 9 and 16 give no word, while kind 12 in the cases above does.
  EXPECT_FALSE(EventWord::typed(9, 1).has_value());
  EXPECT_FALSE(EventWord::typed(16, 1).has_value());
}

TEST_F(EventQueueTest, TheKernelConsumesTheExitKeysReleaseOrientationsAndPlayerWords) {
  constexpr int32_t kExitKey = -11;
  struct Case {
    const char* name;
    int32_t word;
    int32_t action;
  };
  const Case cases[] = {
      {"exit key pressed", EventWord::keyPressed(kExitKey), KernelEventAction::kForward},
      {"exit key released", EventWord::keyReleased(kExitKey), KernelEventAction::kExitKey},
      {"other key released", EventWord::keyReleased(-10), KernelEventAction::kForward},
      {"orientation 0", 0x69, KernelEventAction::kRotate},
      {"orientation 3", 0x3069, KernelEventAction::kRotate},
      {"not an orientation", 0x4069, KernelEventAction::kForward},
      {"screen flush", 0x59, KernelEventAction::kForward},
      {"player event", EventWord::playerEvent(1, 2, 3), KernelEventAction::kPlayer},
      {"pen", EventWord::penDown(0, 4, 4), KernelEventAction::kForward},
      {"character", *EventWord::typed(12, 'a'), KernelEventAction::kForward},
      {"stop", EventWord::kStopWord, KernelEventAction::kStop},
  };
  // Only the release of the key passed as the exit key is consumed; its press and other keys'
  // releases are forwarded.
  for (const Case& c : cases) EXPECT_EQ(NativeEvents::kernelAction(c.word, kExitKey), c.action) << c.name;
}

TEST_F(EventQueueTest, TheBuildersPostIntoTheDefaultQueueOnceThereIsOne) {
  NativeEvents_keyPressed(1);  // no default queue yet: dropped
  const uint32_t queue = events_test::newEventQueue();
  NativeEvents_setDefaultQueue(queue);
  NativeEvents_keyPressed(-11);
  NativeEvents_typed(9, 1);  // not a typed kind: nothing
  // The x of 8192 arrives masked to 0, matching the EventWord::penUp(1, 0, 3) expected below.
  NativeEvents_penUp(1, 8192, 3);
  NativeEvents_post(6);
  // NativeEvents_post passes the raw word 6 through unchanged, and the refused typed kind leaves
  // no gap or extra word.
  EXPECT_EQ(takeAll(queue), (std::vector<int32_t>{EventWord::keyPressed(-11), EventWord::penUp(1, 0, 3), 6}));
}

TEST_F(EventQueueTest, ForwardedWordsReachTheRegisteredQueueOfARunningTask) {
  const uint32_t first = events_test::newEventQueue();
  const uint32_t second = events_test::newEventQueue();
  // registerWithTask answers consecutive indices, here 0 and 1, which MainTask_postToQueue takes
  // as its queue index.
  EXPECT_EQ(EventQueue::registerWithTask(first), 0);
  EXPECT_EQ(EventQueue::registerWithTask(second), 1);
  MainTaskObject task{};
  // The kernel entry takes the task object's address as a 32-bit word.
  const uint32_t taskAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&task));
  // Only the post made while the task is in kRunning must be delivered; the other three states
  // drop their words.
  for (int32_t state : {MainTask::kNew, MainTask::kRunning, MainTask::kExiting, MainTask::kEnded}) {
    task.state = state;
    MainTask_postToQueue(taskAddress, 1, 100 + state);
  }
  MainTask_postToQueue(taskAddress, 2, 9);  // no queue at that index
  // Index 1 is the second queue, and only the word 100 + kRunning reached it.
  EXPECT_EQ(takeAll(second), std::vector<int32_t>{100 + MainTask::kRunning});
  EXPECT_TRUE(EventQueue::isEmpty(first));
}

}  // namespace
