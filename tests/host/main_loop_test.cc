/*
 * Drives the host main loop against a fake kernel table and fake neighbour hooks that log each
 * call into a shared Script, then checks the logged order, boot arguments, heap answers and
 * timing. SetUp points the global script at the fixture's Script, binds the fakes, maps the heap
 * block and resets the named wake-up event. TearDown unbinds the neighbours and the wait clock and
 * stops the tick, so each test starts from the same state. Tests steer the kernel through the
 * Script's callbacks: iterate picks each slice's answer, exitCode picks each run's code, and
 * onStart runs inside kernel start, where wait objects can be registered.
 */
#include "host/main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/kernel_interface.h"
#include "host/native_wait.h"
#include "host/vm_thread.h"
#include "platform/event.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds since start on the steady clock, truncated toward zero, so it serves as a
// lower bound in timing checks.
long msSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// What the stand-in kernel and neighbours do and saw. The main loop runs on the test's
// thread, so only the marked fields are touched by other threads.
struct Script {
  // Every call the fakes log, in order; tests compare it whole or count entries in it.
  std::vector<std::string> trace;
  // One entry per kernel start, holding copies of that boot's argument strings.
  std::vector<std::vector<std::string>> bootArguments;
  // Two entries per start: the block reported for an ask of size 0, then for an ask of 4096 bytes.
  std::vector<std::pair<uint32_t, uint32_t>> heapAnswers;
  std::function<void()> onStart = [] {};
  // Called with the 1-based slice number; the default answer ends the kernel on its first slice.
  std::function<int32_t(int slice)> iterate = [](int) { return kKernelEnded; };
  // Called with the 0-based run number; the default 0 ends the loop after one boot, as the
  // exit-code cases show.
  std::function<int32_t(int run)> exitCode = [](int) { return 0; };
  std::function<bool()> isPaused = [] { return false; };
  // Pre-incremented by the fake iterate, so the first slice passed on is 1.
  int slices = 0;
  // Post-incremented by the fake exit-code call, so the first run passed on is 0.
  int runs = 0;
  bool anyPending = false;
  // The queue the neighbour hook hands out; every post must target it.
  UpcallQueue* amsQueue = nullptr;
  std::vector<std::string> posts;           // upcall posts
  std::vector<std::pair<void*, int32_t>> signals;
  std::vector<int32_t> eventWords;          // from the UI-thread stand-in
  std::atomic<int> preemptions{0};          // from the tick thread
};
// Points at the running fixture's Script between SetUp and TearDown; the free fake functions reach
// test state only through it.
Script* script = nullptr;
// Its address is the event sink bound at each kernel start, so window events reach the kernel only
// after a boot.
int sinkObject;

// Logs the boot and copies argv, then asks for the heap block twice: first with base 1 and size 0,
// then with size 4096 and the base just returned. The first answer is checked to be the managed
// block and the second to be 0, 0. It then binds the event sink and runs the test's onStart hook.
int32_t kernelStart(int32_t count, char** vector) {
  script->trace.push_back("start");
  script->bootArguments.emplace_back(vector, vector + count);
  uint32_t base = 1, size = 0;
  vm_getHeapBlock(&base, &size);
  script->heapAnswers.emplace_back(base, size);
  size = 4096;
  vm_getHeapBlock(&base, &size);  // the heap never grows
  script->heapAnswers.emplace_back(base, size);
  os_bindEventSink(&sinkObject);
  script->onStart();
  return 0;
}
// Logs the slice length the loop passes, which is 50 in the order test, and lets the script pick
// the answer.
int32_t kernelIterate(int32_t ms) {
  script->trace.push_back("xIterate " + std::to_string(ms));
  return script->iterate(++script->slices);
}
void kernelShutdown() { script->trace.push_back("shutdown"); }
int32_t kernelExitCode() {
  script->trace.push_back("exitCode");
  return script->exitCode(script->runs++);
}
void kernelRequestPreemption() { script->preemptions++; }
void kernelSignal(void* signal) { script->signals.emplace_back(signal, -1); }
void kernelSignalWithValue(void* signal, int32_t value) { script->signals.emplace_back(signal, value); }
void kernelPostEvent(int32_t word) { script->eventWords.push_back(word); }
int32_t kernelDispatchAll() {
  script->trace.push_back("dispatchAll");
  return 1;
}
int32_t kernelAnyPending() { return script->anyPending; }
// Reads only the first variadic value, as an int32, so it serves formats with one integer; it
// records target, code, param, format and that value as one space-separated string.
int32_t kernelPost(UpcallQueue* queue, int32_t target, int32_t code, int32_t param, const char* format, ...) {
  va_list values;
  va_start(values, format);
  int32_t value = va_arg(values, int32_t);
  va_end(values);
  EXPECT_EQ(queue, script->amsQueue);
  script->posts.push_back(std::to_string(target) + " " + std::to_string(code) + " " +
                          std::to_string(param) + " " + format + " " + std::to_string(value));
  return 1;
}

// Aggregate initialisation is positional, so these entries must follow KernelInterface's member
// order.
constexpr KernelInterface kStandInKernel = {
    kernelStart,       kernelIterate, kernelShutdown,        kernelExitCode,
    kernelRequestPreemption, kernelSignal, kernelSignalWithValue, kernelPostEvent,
    kernelDispatchAll, kernelAnyPending, kernelPost};

void note(const char* name) { script->trace.push_back(name); }
// Positional like the kernel table; the pause hook turns the script's bool into 0 or 1, and the
// load-list hook logs whether it was passed 1.
constexpr HostNeighbours kStandInNeighbours = {
    [] { note("file_init"); return 0; },
    [](int32_t exitValue) { note("file_term"); return exitValue; },
    [] { note("window_startUiThread"); return 0; },
    [] { note("window_stopUiThread"); return 0; },
    [] { return static_cast<int32_t>(script->isPaused()); },
    [](int32_t start) { note(start == 1 ? "push_loadList 1" : "push_loadList ?"); },
    [] { note("push_resumeListeners"); },
    [] { note("push_afterVmExit"); },
    [] { note("push_shutdown"); },
    [] { note("wma_closeAll"); },
    [] { note("media_coUninitialize"); },
    [] { return script->amsQueue; },
};

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script = &script_;
    vm_bindKernel(&kStandInKernel);
    vm_setNeighboursForTest(&kStandInNeighbours);
    // The heap size is set before mapping, so the mapped block has the size that the first heap
    // answer is checked against.
    os_heapSize = kManagedHeapBytes;
    ASSERT_TRUE(os_mapHeapBlock());
    // Clears the auto-reset wake-up event, so a signal left over from an earlier test cannot end
    // an idle wait early.
    platform::Event::named(kWakeupEventName, platform::Event::Reset::Auto).reset();
  }
  void TearDown() override {
    // Restores the real neighbours and clock and stops the tick, so later tests are not affected.
    vm_setNeighboursForTest(nullptr);
    vm_setWaitClockForTest(nullptr);
    os_disableTick();
    script = nullptr;
  }
  void runLoop(std::vector<std::string> arguments = {}) {
    std::vector<char*> vector;
    // The pointers point into the strings of the local arguments vector, which lives until
    // vm_mainLoop returns.
    for (std::string& a : arguments) vector.push_back(a.data());
    vm_mainLoop(static_cast<int32_t>(vector.size()), vector.data());
  }
  // Counts trace entries that equal entry exactly.
  int count(const std::string& entry) const {
    return static_cast<int>(std::count(script_.trace.begin(), script_.trace.end(), entry));
  }
  Script script_;
};

// Each case lists the exit codes of successive runs. Codes 1, 2 and 5 must boot again, so
// {1,2,5,0} gives four boots and {5,5,4} gives three, while 3, 7, -1 and 0 stop the loop.
TEST_F(MainLoopTest, ExitCodes1_2And5BootAgainWithoutArgumentsOnTheSameHeapBlock) {
  struct Case {
    std::vector<int32_t> codes;
  };
  const Case cases[] = {{{1, 2, 5, 0}}, {{3}}, {{2, 7}}, {{-1}}, {{5, 5, 4}}};
  for (const Case& c : cases) {
    // The Script is shared across cases, so the per-case logs and the run counter are cleared
    // here.
    script_.bootArguments.clear();
    script_.heapAnswers.clear();
    script_.runs = 0;
    script_.exitCode = [&](int run) { return c.codes[run]; };
    runLoop({"-ginstall", "http://h/a.jad"});

    ASSERT_EQ(script_.bootArguments.size(), c.codes.size());
    EXPECT_EQ(script_.bootArguments[0], (std::vector<std::string>{"-ginstall", "http://h/a.jad"}));
    // Only the first boot gets the command line; each reboot gets no arguments.
    for (size_t boot = 1; boot < c.codes.size(); boot++) EXPECT_TRUE(script_.bootArguments[boot].empty());
    // The answers come in pairs per boot, and every boot sees the same block address and size.
    for (size_t i = 0; i < script_.heapAnswers.size(); i += 2) {
      EXPECT_EQ(script_.heapAnswers[i], std::make_pair(kHeapBlockAddress, kManagedHeapBytes));
      EXPECT_EQ(script_.heapAnswers[i + 1], std::make_pair(0u, 0u));
    }
  }
}

TEST_F(MainLoopTest, RunsNeighboursKernelAndShutdownInOrder) {
  // Exit code 2 and then 0 gives two runs, each logging the same sequence between neighbour setup
  // and final shutdown.
  script_.exitCode = [](int run) { return run == 0 ? 2 : 0; };
  runLoop();
  // Each run ends on its first slice because the default iterate answers kKernelEnded.
  const std::vector<std::string> oneRun = {"push_resumeListeners", "start", "dispatchAll", "xIterate 50",
                                           "exitCode", "shutdown", "push_afterVmExit", "wma_closeAll"};
  std::vector<std::string> expected = {"file_init", "window_startUiThread", "push_loadList 1"};
  expected.insert(expected.end(), oneRun.begin(), oneRun.end());
  expected.insert(expected.end(), oneRun.begin(), oneRun.end());
  expected.insert(expected.end(), {"push_shutdown", "window_stopUiThread", "media_coUninitialize", "file_term"});
  EXPECT_EQ(script_.trace, expected);
}

// Slice 1 answers 1 and arms four paused polls. No slice may run while the window reports paused,
// and polls must come about 50 ms apart, hence the 45 ms lower bound, before a second slice ends
// the kernel.
TEST_F(MainLoopTest, PausedWindowWaitsIn50MsStepsWithoutSlices) {
  int pausedPolls = 0;
  std::vector<Clock::time_point> pollTimes;
  script_.iterate = [&](int slice) {
    if (slice == 1) {
      pausedPolls = 4;
      return 1;
    }
    return kKernelEnded;
  };
  script_.isPaused = [&] {
    if (pausedPolls == 0) return false;
    pausedPolls--;
    pollTimes.push_back(Clock::now());
    return true;
  };
  runLoop();
  // Two slices in all: none ran during the four paused polls.
  EXPECT_EQ(script_.slices, 2);
  ASSERT_EQ(pollTimes.size(), 4u);
  for (size_t i = 1; i < pollTimes.size(); i++) {
    auto step = std::chrono::duration_cast<std::chrono::milliseconds>(pollTimes[i] - pollTimes[i - 1]);
    EXPECT_GE(step.count(), 45);
    EXPECT_LT(step.count(), 2000);
  }
}

// A shutdown request from another thread, made 100 ms into a paused state, must stop the loop
// after one boot even though exit code 2 would otherwise boot again.
TEST_F(MainLoopTest, ShutdownRequestEndsTheLoopWhateverTheCodeEvenWhilePaused) {
  std::atomic<bool> paused{false};
  std::thread requester;
  script_.iterate = [&](int slice) {
    if (slice == 1) {
      paused = true;
      requester = std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        vm_requestShutdown();
      });
      return 5;
    }
    return kKernelEnded;  // the application manager reacted to the state 0
  };
  script_.isPaused = [&] { return paused.load(); };
  script_.exitCode = [](int) { return 2; };
  runLoop();
  requester.join();
  EXPECT_EQ(script_.bootArguments.size(), 1u);
  EXPECT_EQ(script_.slices, 2);
  EXPECT_EQ(count("file_term"), 1);
}

// Slice 1 answers kNoWakeUp and starts a thread that posts a window event 150 ms later. The loop
// must sleep until that post, so slice 2 comes at least 150 ms after the start and the word
// reaches the kernel.
TEST_F(MainLoopTest, IdleKernelSleepsUntilTheWakeUpEvent) {
  std::thread poster;
  auto start = Clock::now();
  script_.iterate = [&](int slice) {
    if (slice == 1) {
      poster = std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        os_postWindowEvent(0x123);
      });
      return kNoWakeUp;
    }
    return kKernelEnded;
  };
  runLoop();
  poster.join();
  EXPECT_EQ(script_.slices, 2);
  EXPECT_GE(msSince(start), 150);
  EXPECT_EQ(script_.eventWords, std::vector<int32_t>{0x123});
}

// A fixed wait clock, so deadlines made from relative time-outs do not move while a slice runs.
int64_t fixedNow() { return 5000; }

// Never answers finished, so the object stays registered until the test unregisters it.
int32_t keepPolling(NativeWaitObject*, void*) { return 0; }

// Per the table: a pending upcall turns kNoWakeUp into -1, a wait deadline of 200 shows through
// when the kernel answers kNoWakeUp, the kernel's 40 wins over a 200 ms deadline, and kKernelEnded
// comes back as 0.
TEST_F(MainLoopTest, SliceAnswerCombinesKernelUpcallsAndWaitObjects) {
  struct Case {
    int32_t iterate;
    bool upcallPending;
    int32_t waitTimeout;  // a wait object with this relative time-out; 0 for none
    int32_t expected;
  };
  const Case cases[] = {
      {kNoWakeUp, false, 0, kNoWakeUp}, {kNoWakeUp, true, 0, -1}, {40, false, 0, 40},
      {kNoWakeUp, false, 200, 200},     {40, false, 200, 40},     {-1, true, 0, -1},
      {0, false, 0, 0},                 {kKernelEnded, false, 0, 0},
  };
  vm_setWaitClockForTest(fixedNow);
  for (const Case& c : cases) {
    NativeWaitObject object{};
    if (c.waitTimeout != 0) {
      NativeWaitRecord* record = vm_registerWait(&object, keepPolling, nullptr);
      record->state = kWaitAsked;
      record->timeoutMs = c.waitTimeout;
    }
    script_.iterate = [&](int) { return c.iterate; };
    script_.anyPending = c.upcallPending;
    // Each case boots again through vm_init and sets the VM running, hence eight starts for eight
    // cases.
    vm_init(0, nullptr, vm_onLifecycle);
    vm_setRunState(kVmRunning, 0, nullptr);
    EXPECT_EQ(vm_runSlice(kSliceMs), c.expected) << c.iterate << " " << c.waitTimeout;
    // Removing the object before the next case keeps its deadline out of that case's answer.
    vm_unregisterWait(&object);
  }
  EXPECT_EQ(count("start"), 8);
}

// Shared between the poll callback and the test; seenState stays -1 until the first poll.
struct WaitProbe {
  std::atomic<int32_t> seenState{-1};
  Clock::time_point polledAt;
};

// Notes the time and the state of the record being polled, then answers 1 so the object finishes
// after this poll.
int32_t recordPoll(NativeWaitObject*, void* userData) {
  auto* probe = static_cast<WaitProbe*>(userData);
  probe->polledAt = Clock::now();
  probe->seenState = vm_currentWaitRecord->state;
  return 1;
}

// Case one completes an object without a time-out from another thread after 100 ms and expects the
// woken state. Case two gives it a 200 ms time-out and expects the timed-out state. iterate
// answers kNoWakeUp until the poll happens, so the loop must sleep until completion or deadline.
TEST_F(MainLoopTest, WaitObjectsWakeTheLoopByCompletionOrTimeOut) {
  struct Case {
    int32_t timeoutMs;         // relative time-out of the idle object, 0 for none
    int32_t completeAfterMs;   // completion from another thread, 0 for none
    int32_t expectedState;
  };
  const Case cases[] = {{0, 100, kWaitWoken}, {200, 0, kWaitTimedOut}};
  for (const Case& c : cases) {
    WaitProbe probe;
    NativeWaitObject object{};
    std::thread completer;
    Clock::time_point start;
    script_.slices = 0;
    // Registering inside kernel start puts the object in place before the first slice and starts
    // the timer at that moment.
    script_.onStart = [&] {
      start = Clock::now();
      NativeWaitRecord* record = vm_registerWait(&object, recordPoll, &probe);
      record->state = kWaitAsked;
      record->timeoutMs = c.timeoutMs;
      if (c.completeAfterMs != 0) {
        completer = std::thread([record, &c] {
          std::this_thread::sleep_for(std::chrono::milliseconds(c.completeAfterMs));
          vm_completeWait(record);
        });
      }
    };
    script_.iterate = [&](int) { return probe.seenState.load() < 0 ? kNoWakeUp : kKernelEnded; };
    runLoop();
    if (completer.joinable()) completer.join();

    EXPECT_EQ(probe.seenState.load(), c.expectedState);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(probe.polledAt - start).count();
    // One of the two delays is 0 in each case; the check allows 5 ms of slack below the other.
    EXPECT_GE(waited, c.timeoutMs + c.completeAfterMs - 5);
    EXPECT_LT(waited, 3000);
    EXPECT_LE(script_.slices, 3);  // it slept between slices instead of spinning
  }
}

// The expected signals hold two stopped signals and one running signal for the listener, and none
// for the paused change made after the listener was cleared.
TEST_F(MainLoopTest, RunStateReachesTheListenerAndTheApplicationManager) {
  int listener = 0;
  vm_init(0, nullptr, vm_onLifecycle);
  EXPECT_EQ(vm_setStateListener(&listener)->load(), kVmStopped);
  EXPECT_TRUE(vm_setRunState(kVmStopped, 0, nullptr));  // equals booted and notified state 0

  // From here the neighbour hook returns the listener's address as the queue, which kernelPost
  // checks against each post's queue.
  script_.amsQueue = reinterpret_cast<UpcallQueue*>(&listener);
  int32_t old = -1;
  EXPECT_FALSE(vm_setRunState(kVmRunning, 0, &old));
  EXPECT_EQ(old, 0);
  EXPECT_EQ(script_.posts, std::vector<std::string>{"-1 210 5 i 3"});
  vm_setStateListener(nullptr);
  vm_setRunState(kVmPaused, 0, nullptr);  // no listener: nothing posted or signalled
  EXPECT_EQ(script_.posts.size(), 1u);
  EXPECT_EQ(script_.signals, (std::vector<std::pair<void*, int32_t>>{
                                 {&listener, kVmStopped}, {&listener, kVmStopped}, {&listener, kVmRunning}}));
}

TEST_F(MainLoopTest, WindowEventsAreDroppedUntilASinkIsBound) {
  vm_init(0, nullptr, vm_onLifecycle);
  vm_setRunState(kVmRunning, 0, nullptr);
  // Passing null clears the listener and returns the state word, which is read below to see what
  // -1 did.
  std::atomic<int32_t>* state = vm_setStateListener(nullptr);
  os_unbindEventSink();
  // With no sink bound, neither word reaches the kernel and -1 leaves the state running.
  os_postWindowEvent(-1);
  os_postWindowEvent(0x43);
  EXPECT_EQ(state->load(), kVmRunning);
  EXPECT_TRUE(script_.eventWords.empty());

  os_bindEventSink(&sinkObject);
  os_postWindowEvent(0x43);
  EXPECT_EQ(script_.eventWords, std::vector<int32_t>{0x43});
  // With a sink bound, -1 moves the run state to stopped instead of being queued.
  os_postWindowEvent(-1);
  EXPECT_EQ(state->load(), kVmStopped);
  EXPECT_EQ(script_.eventWords.size(), 1u);  // -1 is never queued
}

// With no period set, starting the tick does nothing. After a period is set, one start gives
// exactly one preemption, no sooner than 10 ms later, and a second preemption needs an explicit
// rearm.
TEST_F(MainLoopTest, TickIsOneShotAndDisabledUntilAPeriodIsSet) {
  // Polls every 10 ms for at most about 3 s until n preemptions have arrived, then returns either
  // way, so a missing tick fails the check that follows.
  auto waitForPreemptions = [&](int n) {
    for (int i = 0; i < 300 && script_.preemptions.load() < n; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  os_startTick();  // no period yet: the call does nothing
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(script_.preemptions.load(), 0);

  os_setTickPeriod(10000);
  auto start = Clock::now();
  os_startTick();
  waitForPreemptions(1);
  EXPECT_GE(msSince(start), 10);
  // No second preemption within another 100 ms shows that the tick fires once.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(script_.preemptions.load(), 1);

  os_rearmTick();
  waitForPreemptions(2);
  EXPECT_EQ(script_.preemptions.load(), 2);
}

}  // namespace
