/*
 * Exercises the native wait list with a fake clock and a fake kernel table that records only
 * Signal calls. Each Probe owns a wait object and logs the record states its poll callback sees
 * and the order of polls. A Probe can answer finished after a set number of polls, or unregister
 * another object from inside its poll. SetUp sets the time to 1000 and binds the clock and kernel;
 * TearDown unregisters all three probes, which is harmless for unregistered ones since
 * unregistering twice runs the hook once.
 */
#include "host/native_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/kernel_interface.h"

namespace {

// Fake time in milliseconds, moved by hand between polls.
int64_t fakeNow = 0;
int64_t fakeClock() { return fakeNow; }

// What the stand-in kernel saw of Signal entries.
std::vector<void*> signalled;
void recordSignal(void* signal) { signalled.push_back(signal); }

int32_t upcallPost(UpcallQueue*, int32_t, int32_t, int32_t, const char*, ...) { return 0; }

// Only the Signal entry matters to wait objects.
constexpr KernelInterface kStandInKernel = {
    [](int32_t, char**) { return 0; }, [](int32_t) { return 0; }, [] {}, [] { return 0; }, [] {},
    recordSignal, [](void*, int32_t) {}, [](int32_t) {}, [] { return 1; }, [] { return 0; },
    upcallPost};

// A wait object with a name and a log of the states its polls saw.
struct Probe {
  NativeWaitObject object{};
  std::string name;
  std::vector<int32_t> seen;
  std::vector<std::string>* order = nullptr;
  int32_t finishAfter = 1000;            // polls before it answers "finished"
  // An object this probe unregisters from inside its own poll, to test removal during a pass over
  // the list.
  NativeWaitObject* unregisterOnPoll = nullptr;
};

// Checks that vm_currentWaitRecord is this object's record during the callback, and answers
// nonzero once the object has been polled finishAfter times.
int32_t pollProbe(NativeWaitObject* object, void* userData) {
  auto* probe = static_cast<Probe*>(userData);
  EXPECT_EQ(vm_currentWaitRecord, &object->record);
  probe->seen.push_back(vm_currentWaitRecord->state);
  if (probe->order) probe->order->push_back(probe->name);
  if (probe->unregisterOnPoll) vm_unregisterWait(probe->unregisterOnPoll);
  return static_cast<int32_t>(probe->seen.size()) >= probe->finishAfter;
}

class NativeWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeNow = 1000;
    signalled.clear();
    vm_setWaitClockForTest(fakeClock);
    vm_bindKernel(&kStandInKernel);
  }
  void TearDown() override {
    for (Probe* p : {&a_, &b_, &c_}) vm_unregisterWait(&p->object);
    vm_setWaitClockForTest(nullptr);
  }
  // Names the probe, points it at the shared order log and registers it; tests set the state and
  // time-out on the returned record.
  NativeWaitRecord* add(Probe& probe, const char* name) {
    probe.name = name;
    probe.order = &order_;
    return vm_registerWait(&probe.object, pollProbe, &probe);
  }
  Probe a_, b_, c_;
  std::vector<std::string> order_;
};

// At 1000 the 200 ms time-out becomes the deadline 1200. At 1199 nothing is polled and 1 ms
// remains; at 1200 the poll sees timed-out, and because finishAfter is 1 the object is unlinked.
TEST_F(NativeWaitTest, IdleObjectWithRelativeTimeoutIsPolledOnceWhenItExpires) {
  NativeWaitRecord* record = add(a_, "a");
  record->state = kWaitAsked;
  record->timeoutMs = 200;
  a_.finishAfter = 1;

  vm_pollWaits();  // the relative time-out becomes a deadline at 1200
  EXPECT_EQ(vm_nextWaitTimeout(), 200);
  fakeNow = 1199;
  vm_pollWaits();
  EXPECT_TRUE(a_.seen.empty());
  EXPECT_EQ(vm_nextWaitTimeout(), 1);
  fakeNow = 1200;
  vm_pollWaits();
  EXPECT_EQ(a_.seen, std::vector<int32_t>{kWaitTimedOut});
  fakeNow = 1400;
  vm_pollWaits();  // finished and unlinked
  EXPECT_EQ(a_.seen.size(), 1u);
  // With nothing left to wait on, the answer is 0x7FFFFFFF.
  EXPECT_EQ(vm_nextWaitTimeout(), 0x7FFFFFFF);
}

// An asked object without a time-out is not polled. Completing it from another thread makes the
// next time-out 0 and the next poll see the woken state, and no kernel Signal is sent.
TEST_F(NativeWaitTest, CompletionFromAnotherThreadMakesTheNextPollSeeTheWokenState) {
  NativeWaitRecord* record = add(a_, "a");
  record->state = kWaitAsked;
  vm_pollWaits();
  EXPECT_TRUE(a_.seen.empty());
  EXPECT_EQ(vm_nextWaitTimeout(), 0x7FFFFFFF);

  std::thread completer([record] { vm_completeWait(record); });
  completer.join();
  EXPECT_EQ(vm_nextWaitTimeout(), 0);
  vm_pollWaits();
  EXPECT_EQ(a_.seen, std::vector<int32_t>{kWaitWoken});
  EXPECT_EQ(vm_nextWaitTimeout(), 0x7FFFFFFF);  // the request was consumed
  EXPECT_TRUE(signalled.empty());
}

// Registering a linked object again leaves it first in the order, and its single poll sees the
// called state.
TEST_F(NativeWaitTest, RegisteringTwiceLinksOnceAndKeepsThePlace) {
  add(a_, "a");
  add(b_, "b");
  add(a_, "a");
  vm_pollWaits();
  EXPECT_EQ(order_, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(a_.seen, std::vector<int32_t>{kWaitCalled});
}

// a unregisters b while the list is being walked; the walk still reaches c, and b stays gone on
// the next pass.
TEST_F(NativeWaitTest, CallbackMayUnregisterTheObjectAfterItsOwn) {
  add(a_, "a");
  add(b_, "b");
  add(c_, "c");
  a_.unregisterOnPoll = &b_.object;
  vm_pollWaits();
  EXPECT_EQ(order_, (std::vector<std::string>{"a", "c"}));
  order_.clear();
  a_.unregisterOnPoll = nullptr;
  vm_pollWaits();
  EXPECT_EQ(order_, (std::vector<std::string>{"a", "c"}));
}

int unregisterHookRuns = 0;
void countUnregister(NativeWaitRecord*) { unregisterHookRuns++; }

TEST_F(NativeWaitTest, UnregisterRunsItsHookOnceAndUnlinks) {
  unregisterHookRuns = 0;
  NativeWaitRecord* record = add(a_, "a");
  record->releaseHook = countUnregister;
  vm_unregisterWait(&a_.object);
  vm_unregisterWait(&a_.object);
  EXPECT_EQ(unregisterHookRuns, 1);
  vm_pollWaits();
  EXPECT_TRUE(a_.seen.empty());
}

// The deadline 1030 is passed by the time 1080, so the time-out reads 0 rather than negative and
// the next poll times out.
TEST_F(NativeWaitTest, DeadlineThatPassedSinceThePollIsDueAtOnce) {
  NativeWaitRecord* record = add(a_, "a");
  record->state = kWaitAsked;
  record->timeoutMs = 30;
  vm_pollWaits();
  fakeNow += 80;  // a long slice ran past the deadline
  EXPECT_EQ(vm_nextWaitTimeout(), 0);
  vm_pollWaits();
  EXPECT_EQ(a_.seen, std::vector<int32_t>{kWaitTimedOut});
}

TEST_F(NativeWaitTest, CompletingAThreadRecordSignalsItsAsyncState) {
  // A thread's record lies inside its Signal and has no wake hook.
  alignas(4) char asyncState[kAsyncStateRecordOffset + sizeof(NativeWaitRecord)] = {};
  // The record sits kAsyncStateRecordOffset bytes into the buffer, and completion must signal the
  // buffer's start.
  auto* record = reinterpret_cast<NativeWaitRecord*>(asyncState + kAsyncStateRecordOffset);
  vm_completeWait(record);
  EXPECT_EQ(signalled, std::vector<void*>{asyncState});
}

}  // namespace
