/*
 * Exercises the kernel's start-up, slice and stop paths, the virtual-machine state protocol,
 * kernel statics, the ROM property table and the fatal halt, all against host services made of
 * plain functions. Those functions write into the global HostRecord, so each test can check what
 * the kernel asked of the host. The state-protocol tests run the main task's steps on a
 * MainTaskObject in ordinary memory, reached through Kernel::statics().mainTask. The boot tests
 * link a small ROM image of class records, name tables, a lookup table and an initialiser list,
 * install it with setRomImageForTest, and then drive Kernel::start, Kernel::xIterate and
 * Kernel::shutdown in that order. A gtest listener installs, before each test, host services whose
 * fatal report ends the process, so an unexpected halt cannot hang the run.
 */
#include "kernel/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/arithmetic_helpers.h"
#include "kernel/context_switch.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/kernel_statics.h"
#include "kernel/main_task.h"
#include "kernel/monitor.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/object_layout.h"
#include "kernel/object_lock.h"
#include "kernel/signal.h"
#include "kernel/thread_scheduler.h"
#include "kernel/thread_stack.h"
#include "kernel/vm_thread.h"
#include "romimage/builder/class_lookup_table_builder.h"
#include "romimage/builder/name_table_builder.h"
#include "romimage/builder/signature_encoder.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/image_hash.h"
#include "romimage/layout/image_memory.h"
#include "romimage/layout/object_header.h"
#include "romimage/layout/rom_image_header.h"
#include "romimage/layout/rom_string.h"
#include "romimage/layout/vtable.h"
#include "tests/romimage/linked_image.h"

namespace {

using namespace zarn::romimage;

// --- The host as the kernel sees it ---

struct HostRecord {
  // Last value passed to setTickPeriod; the first boot test expects 10000.
  int32_t tickPeriod = 0;
  // Counts startTick calls, so a boot can be checked to start the tick once.
  int ticksStarted = 0;
  std::vector<uint32_t> listeners;  // every setStateListener argument
  // Each entry reads "commit" or "request", then "from>to code", for example "request 0>3 7".
  std::vector<std::string> notifications;
  // The answer notifyStateChange gives while answerLikeTheHost is false.
  int32_t notifyAnswer = 0;
  bool answerLikeTheHost = false;  // 1 for a committed change to 0 (the run ends), else 0
  // Each block handed back through releaseHeapBlock, in order of release.
  std::vector<uint32_t> releasedBlocks;
  std::u16string fatalText;
  // Atomic because a detached thread sets it while the gtest thread polls it.
  std::atomic<bool> fatal{false};
  // Microseconds: after a 5000000 µs sleep, a slice answers 5000, and adding 2000000 here turns
  // that into 3000.
  int64_t now = 1000000;
};
// One global record, because the host services are context-free function pointers that can only
// reach shared state.
HostRecord host;
// The host's run-state word. setStateListener hands out its address, and the kernel reads the
// state the host allows from it.
std::atomic<int32_t> hostRunState{3};

// 512 KiB, 32-byte aligned, handed to the kernel as its heap.
alignas(32) uint8_t gHeapBlock[512 * 1024];

// Answers the block only when asked with *size == 0. Any other call gets base and size 0, so there
// is a single block to hand out.
void getHeapBlock(uint32_t* base, uint32_t* size) noexcept {
  if (*size == 0) {
    *base = addressOf(gHeapBlock);
    *size = sizeof gHeapBlock;
  } else {
    *base = *size = 0;
  }
}
// Records the block so tests can check that shutdown releases exactly gHeapBlock once.
uint32_t releaseHeapBlock(uint32_t block) noexcept {
  host.releasedBlocks.push_back(block);
  return block;
}
void setTickPeriod(int32_t micros) noexcept { host.tickPeriod = micros; }
void startTick() noexcept { ++host.ticksStarted; }
void rearmTick() noexcept {}
int64_t clock() noexcept { return host.now; }
// Records the signal's address cut to 32 bits, so a null listener shows as 0. The returned
// hostRunState address is what the boot test later finds in the task's hostStateWord.
void* setStateListener(void* signal) noexcept {
  host.listeners.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(signal)));
  return &hostRunState;
}
int32_t notifyStateChange(bool committed, int32_t from, int32_t to, int32_t code) noexcept {
  host.notifications.push_back(std::string(committed ? "commit " : "request ") + std::to_string(from) + ">" +
                               std::to_string(to) + " " + std::to_string(code));
  // With answerLikeTheHost set, the answer is 1 only for a committed change to state 0, for
  // example "commit 3>0 2"; every other call answers 0.
  if (host.answerLikeTheHost) return committed && to == 0 ? 1 : 0;
  return host.notifyAnswer;
}
// The text is stored before the atomic flag is set, so a thread that sees fatal set also sees the
// text.
void writeFatalError(std::u16string_view message) noexcept {
  host.fatalText = message;
  host.fatal = true;
}
int32_t bootStackAllowance() noexcept { return 4096; }

// Aggregate initialisation is positional, so the order of these functions must follow the member
// order of Kernel::HostServices.
constexpr Kernel::HostServices kTestHost = {getHeapBlock, releaseHeapBlock, setTickPeriod,   startTick,
                                           rearmTick,    clock,            setStateListener, notifyStateChange,
                                           writeFatalError, bootStackAllowance};

// A fatal error halts the virtual-machine thread for good: in a test binary, a hang until the
// run's time-out. Every test but those that install host services of their own runs with the
// host's services whose fatal-error report ends the run at once, naming the message.
void endRunOnFatalError(std::u16string_view message) noexcept {
  // Keeps ASCII as it is and turns every other UTF-16 unit into '?', since the report goes to a
  // narrow stderr stream.
  std::string text;
  for (char16_t c : message) text += c < 0x80 ? static_cast<char>(c) : '?';
  std::fprintf(stderr, "Zarn_os_fatalError: %s (not expected by the test)\n", text.c_str());
  // std::_Exit ends the process without running destructors or atexit handlers, so the halted
  // virtual-machine thread cannot keep the run alive.
  std::_Exit(EXIT_FAILURE);
}

// Reinstalls its own services at the start of every test. A test that installs kTestHost in its
// SetUp or body replaces them only for its own run.
class FatalErrorsEndTheRun : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { Kernel::setHostServicesForTest(&services_); }

 private:
  // Starts from the services the kernel holds when the listener is built and swaps in only the
  // fatal-error report.
  static Kernel::HostServices hostServicesEndingTheRun() {
    Kernel::HostServices services = Kernel::hostServices();
    services.writeFatalError = endRunOnFatalError;
    return services;
  }
  Kernel::HostServices services_ = hostServicesEndingTheRun();
};

// Runs during static initialisation, so the listener is in place before the first test starts;
// gtest owns the appended listener.
const bool kFatalErrorsEndTheRun = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new FatalErrorsEndTheRun);
  return true;
}();

// Saves and restores the scheduler's current and host threads around tests that run the main
// task's steps on the gtest thread as the host thread.
class HostThreadScope {
 public:
  // Zeroing both fields lets the main-task steps run on the gtest thread as the host thread. The
  // destructor puts back the saved values even when an ASSERT ends a test early.
  HostThreadScope() : current_(ThreadScheduler::statics().current), hostThread_(ThreadScheduler::statics().hostThread) {
    ThreadScheduler::statics().current = ThreadScheduler::statics().hostThread = 0;
  }
  ~HostThreadScope() {
    ThreadScheduler::statics().current = current_;
    ThreadScheduler::statics().hostThread = hostThread_;
  }

 private:
  uint32_t current_;
  uint32_t hostThread_;
};

// --- The virtual-machine state protocol, on a task in plain memory ---

class VmStateTest : public ::testing::Test {
 protected:
  // Host services are installed before resetStatics, and mainTask is set after it. The step bodies
  // reach the task only through Kernel::statics().mainTask, which here is task_.
  void SetUp() override {
    host.notifications.clear();
    host.listeners.clear();
    host.notifyAnswer = 0;
    hostRunState = MainTask::kVmRunning;
    Kernel::setHostServicesForTest(&kTestHost);
    Kernel::resetStatics();
    task_ = MainTaskObject{};
    task_.active = 1;
    task_.notifyHost = 1;
    task_.state = MainTask::kRunning;
    // Points the task at hostRunState, so a test changes what the host allows by writing that
    // word.
    task_.hostStateWord = addressOf(&hostRunState);
    Kernel::statics().mainTask = address();
  }
  void TearDown() override {
    // Clears the pointer to task_ so no later test reaches the destroyed fixture's task.
    Kernel::statics().mainTask = 0;
    Kernel::setHostServicesForTest(nullptr);
  }
  uint32_t address() { return addressOf(&task_); }

  // Declared before task_, so it is constructed first and restores the scheduler's threads last.
  HostThreadScope hostThread_;
  MainTaskObject task_{};
};

// The answers show 0 as accepted, 1 as already current and 2 as refused. A refusal above the
// host's state sends no notification, so only the two accepted requests reach the host.
TEST_F(VmStateTest, RequestsAnswerAcceptedCurrentOrRefusedByTheHost) {
  struct Step {
    const char* what;
    int32_t hostState;
    int32_t request;
    int32_t answer;
    int32_t requestedAfter;
  };
  // Trace: with the host at 1, a request for 3 answers 2 and leaves requestedVmState at 0; a
  // request for 1 answers 0, records 1 and notifies "request 0>1 7". After the host goes back to
  // 3, a request for 3 is accepted.
  const Step steps[] = {
      {"already current", 3, 0, 1, 0},
      {"above a paused host", 1, 3, 2, 0},
      {"up to what the host allows", 1, 1, 0, 1},
      {"running allowed again", 3, 3, 0, 3},
  };
  for (const Step& s : steps) {
    hostRunState = s.hostState;
    EXPECT_EQ(MainTask_requestVmStateBody(s.request, 7), s.answer) << s.what;
    EXPECT_EQ(task_.requestedVmState, s.requestedAfter) << s.what;
  }
  EXPECT_EQ(task_.hostMaximumState, 3);
  EXPECT_EQ(host.notifications, (std::vector<std::string>{"request 0>1 7", "request 0>3 7"}));

  // A request below the current state needs no permission of the host.
  task_.currentVmState = 3;
  // With current state 3 and the host at 1, a request for 1 is still accepted and notified, which
  // makes the third notification. After notifyHost is cleared, the request for 0 adds none.
  hostRunState = 1;
  EXPECT_EQ(MainTask_requestVmStateBody(1, 0), 0);
  task_.notifyHost = 0;
  EXPECT_EQ(MainTask_requestVmStateBody(0, 0), 0);
  EXPECT_EQ(host.notifications.size(), 3u) << "a task that does not notify tells the host nothing";
}

// Committing the current state again (3 with code 9) sends no notification. Committing 0 clears
// hostStateWord and registers a null listener, recorded as 0.
TEST_F(VmStateTest, CommitMakesTheRequestedStateCurrentAndStateZeroDropsTheListener) {
  EXPECT_EQ(MainTask_requestVmStateBody(3, 0), 0);
  MainTask_commitVmStateStep(3, 0);
  EXPECT_EQ(task_.currentVmState, 3);
  MainTask_commitVmStateStep(3, 9);  // already current: nothing
  EXPECT_EQ(MainTask_requestVmStateBody(0, 0), 0);
  // The same answer answerLikeTheHost would give to a committed change to 0.
  host.notifyAnswer = 1;
  MainTask_commitVmStateStep(0, 2);
  EXPECT_EQ(task_.currentVmState, 0);
  EXPECT_EQ(task_.hostStateWord, 0u);
  EXPECT_EQ(host.listeners, (std::vector<uint32_t>{0}));
  EXPECT_EQ(host.notifications,
            (std::vector<std::string>{"request 0>3 0", "commit 0>3 0", "request 3>0 0", "commit 3>0 2"}));
}

// exitCodeOf answers 0 while the task is live, including while it is kExiting. Only kEnded exposes
// the stored code 3, and clearing active makes getActive answer 0.
TEST_F(VmStateTest, ExitMarksTheTaskExitingAndRequestsTheEnd) {
  EXPECT_TRUE(MainTask::isLive(address()));
  EXPECT_EQ(MainTask::exitCodeOf(address()), 0);
  MainTask_exitStep(3, 1);
  EXPECT_EQ(Kernel::statics().exitCode, 3);
  EXPECT_EQ(Kernel::statics().exitRequested, 1);
  EXPECT_EQ(task_.state, MainTask::kExiting);
  EXPECT_EQ(MainTask::exitCodeOf(address()), 0) << "still live";
  task_.state = MainTask::kEnded;
  EXPECT_FALSE(MainTask::isLive(address()));
  EXPECT_EQ(MainTask::exitCodeOf(address()), 3);
  task_.active = 0;
  EXPECT_EQ(MainTask::getActive(), 0u);
}

// --- Kernel statics ---

TEST(KernelStaticsTest, PropertyProviderAnswersTheOneItReplaces) {
  // After resetStatics there is no provider, so the first setter answers 0; each setter answers
  // the provider it replaces. Kernel_exitCode reads -1 after a reset.
  Kernel::resetStatics();
  EXPECT_EQ(Kernel_setPropertyProvider(0x1230), 0u);
  EXPECT_EQ(Kernel_setPropertyProvider(0x4560), 0x1230u);
  EXPECT_EQ(Kernel_exitCode(), -1);
}

// Offsets 1 and 5 share their alignment modulo 4, while 1 and 2 do not, so both comparison paths
// meet a difference in the last byte. A difference at index 4 with n 4 lies outside the compared
// range. An n of 0 or below compares nothing and answers true.
TEST(KernelStaticsTest, BytesEqualComparesWordsOnlyWhenTheAlignmentsAgree) {
  alignas(8) uint8_t a[16];
  alignas(8) uint8_t b[16];
  struct Case {
    const char* what;
    uint32_t offsetA;
    uint32_t offsetB;
    int32_t n;
    int differsAt;  // -1: equal
    bool expected;
  };
  const Case cases[] = {
      {"same alignment, last byte differs", 1, 5, 7, 6, false},
      {"other alignment, last byte differs", 1, 2, 7, 6, false},
      {"same alignment, equal", 1, 5, 7, -1, true},
      {"other alignment, first byte differs", 3, 0, 9, 0, false},
      {"a difference past n", 0, 4, 4, 4, true},
      {"n of 0", 0, 0, 0, 0, true},
      {"negative n", 0, 0, -5, 0, true},
  };
  for (const Case& c : cases) {
    // Refilled for every case, so the byte flipped by an earlier case does not carry over.
    for (int i = 0; i < 16; ++i) a[i] = b[i] = static_cast<uint8_t>(0x40 + i);
    uint8_t* x = a + c.offsetA;
    uint8_t* y = b + c.offsetB;
    // Eleven bytes cover the largest n of 9. From offset 5 they still end within the 16-byte
    // buffer.
    std::memcpy(y, x, 11);
    if (c.differsAt >= 0) y[c.differsAt] ^= 0xff;
    EXPECT_EQ(Kernel::bytesEqual(addressOf(x), addressOf(y), c.n), c.expected) << c.what;
  }
}

TEST(KernelStaticsTest, ExitCodeFromNativeClearsTheSavedFramePointerWord) {
  uint32_t save[NativeCallSaveArea::kWords] = {1, 2, 3, 4, 5, 6, 0x7000, 0x6000, 0x5000};
  // The native-call frame pointer is a global, so it is saved here and restored at the end for the
  // tests that follow.
  const uint32_t frame = Zarn_nativeCallStateFrame;
  Zarn_nativeCallStateFrame = addressOf(save);
  Kernel::resetStatics();
  Kernel::statics().exitCode = 5;
  // Besides answering the exit code, the call zeroes the saved frame-pointer word and leaves the
  // stack-pointer word at 0x6000.
  EXPECT_EQ(Kernel_exitCodeFromNative(), 5);
  EXPECT_EQ(save[NativeCallSaveArea::kFramePointer], 0u);
  EXPECT_EQ(save[NativeCallSaveArea::kStackPointer], 0x6000u);
  Zarn_nativeCallStateFrame = frame;
}

// The ROM property table: a String[][] of 16 rows over strings held in plain memory.
class RomPropertyTest : public ::testing::Test {
 protected:
  // Both the text and its RomString live behind unique_ptr, so their addresses stay fixed as the
  // vectors grow. offset holds the address of the UTF-16 data, and count holds its length in
  // units.
  uint32_t string(const std::u16string& text) {
    texts_.push_back(std::make_unique<std::u16string>(text));
    auto s = std::make_unique<RomString>();
    s->offset = addressOf(texts_.back()->data());
    s->count = static_cast<uint32_t>(text.size());
    strings_.push_back(std::move(s));
    return addressOf(strings_.back().get());
  }
  // Word 3 holds the length and the elements start at word 4; words 0 to 2 stay 0. Moving an inner
  // vector when arrays_ grows keeps its buffer, so the returned address stays valid.
  uint32_t array(const std::vector<uint32_t>& elements) {
    arrays_.emplace_back(4 + elements.size(), 0);
    std::vector<uint32_t>& a = arrays_.back();
    a[3] = static_cast<uint32_t>(elements.size());
    std::copy(elements.begin(), elements.end(), a.begin() + 4);
    return addressOf(a.data());
  }
  // The low four bits of stringHash choose one of the 16 rows.
  static uint32_t rowOf(const std::u16string& key) { return stringHash(key.data(), static_cast<uint32_t>(key.size())) & 15; }
  // Another key, prefix and a number, that falls into the row of key.
  static std::u16string keyInRowOf(const std::u16string& key, const std::u16string& prefix) {
    // Tries prefix1, prefix2 and so on, for example "k1", "k2" for the prefix "k", and answers the
    // first one that differs from key and falls into key's row.
    for (int i = 1;; ++i) {
      std::u16string candidate = prefix;
      for (char c : std::to_string(i)) candidate += static_cast<char16_t>(c);
      if (candidate != key && rowOf(candidate) == rowOf(key)) return candidate;
    }
  }

  std::vector<std::unique_ptr<std::u16string>> texts_;
  std::vector<std::unique_ptr<RomString>> strings_;
  std::vector<std::vector<uint32_t>> arrays_;
};

TEST_F(RomPropertyTest, KeysAreFoundByEqualityWithinTheirRow) {
  // Two keys that fall into one row.
  const std::u16string first = u"k0";
  // A second key in the same row as first, so a lookup must compare contents and cannot stop at
  // the first key in the row.
  const std::u16string second = keyInRowOf(first, u"k");
  std::vector<std::vector<uint32_t>> rows(16);
  for (const auto& [key, value] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"streamable.contents", u""}, {first, u"one"}, {second, u"two"}, {u"file.separator", u"/"}}) {
    // Each row holds key and value strings in turn.
    rows[rowOf(key)].push_back(string(key));
    rows[rowOf(key)].push_back(string(value));
  }
  std::vector<uint32_t> rowArrays;
  // An empty row is stored as 0, not as an empty array.
  for (const auto& r : rows) rowArrays.push_back(r.empty() ? 0 : array(r));
  struct FakeHeader {
    RomImageHeader header{};
    uint32_t sentinelSize = kFreeListSentinelSize;
  } fake;
  fake.header.systemPropertyTable = array(rowArrays);
  // From here on, romProperty reads the table this fake header points to.
  VMGlobals::install(addressOf(&fake.header));

  struct Case {
    std::u16string key;
    const char16_t* expected;  // null: none
  };
  const Case cases[] = {
      {u"streamable.contents", u""},
      {first, u"one"},
      {second, u"two"},
      {u"file.separator", u"/"},
      {u"file.separatorX", nullptr},
  };
  for (const Case& c : cases) {
    // Each lookup key is a fresh RomString, so a match comes from equal contents, not from the
    // same object.
    const uint32_t value = VMGlobals::romProperty(string(c.key));
    if (c.expected == nullptr) {
      EXPECT_EQ(value, 0u);
    } else {
      ASSERT_NE(value, 0u);
      EXPECT_TRUE(StringView(value).equals(c.expected, static_cast<uint32_t>(std::u16string(c.expected).size())));
    }
  }
  // A key whose row holds only other keys.
  const std::u16string stranger = keyInRowOf(first, u"s");
  EXPECT_EQ(VMGlobals::romProperty(string(stranger)), 0u);

  fake.header.systemPropertyTable = 0;
  VMGlobals::install(addressOf(&fake.header));
  EXPECT_EQ(VMGlobals::romProperty(string(u"file.separator")), 0u) << "no table, no property";
  // Uninstalls the header, because it lives in this test's stack frame.
  VMGlobals::install(0);
}

// fatalError never returns, so it runs on a detached thread. The gtest thread polls up to 500
// times 10 ms. kTestHost replaces the listener's services, so the report is recorded instead of
// ending the process.
TEST(FatalErrorTest, WritesTheMessageAndHaltsTheThreadForGood) {
  host.fatal = false;
  Kernel::setHostServicesForTest(&kTestHost);
  std::thread([] { Kernel::fatalError("MarkStack", 0x1234); }).detach();
  for (int i = 0; i < 500 && !host.fatal; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(host.fatal);
  // Only the message reaches the host; the value 0x1234 does not.
  EXPECT_EQ(host.fatalText, u"MarkStack") << "the detail is not shown";
  EXPECT_EQ(ThreadStack::statics().currentLimit, 0u);
  EXPECT_NE(ThreadStack::statics().reservedNesting, 0);
  // The halt leaves reservedNesting non-zero, so it is reset here for the tests that follow.
  ThreadStack::statics().reservedNesting = 0;
  Kernel::setHostServicesForTest(nullptr);
}

// Kernel invariants broken by a bug end in the fatal halt with their texts, never in a silent
// corruption. Each breaks one on a thread of its own, which the halt then keeps for good.
TEST(FatalErrorTest, BrokenKernelInvariantsHaltWithTheirTexts) {
  // Captureless lambdas convert to plain function pointers, which std::thread can run directly.
  struct Case {
    const char* text;
    void (*breakIt)();
  };
  const Case cases[] = {
      {"RRSS in use at thread switch.",
       [] {
         ThreadStack::statics().reservedNesting = 1;
         ThreadStack::switchLimits(0, 0);
       }},
      {"throwStack while already using runtime reserved stack space (RRSS)",
       [] {
         ThreadStack::statics().reservedNesting = 2;
         ThreadStack::throwStack(0, 0);
       }},
      {"useRuntimeReservedStackSpace when stackLimit is 0",
       [] {
         ThreadStack::statics().reservedNesting = 0;
         ThreadStack::statics().currentLimit = 0;
         ThreadStack::useRuntimeReservedStackSpace();
       }},
      {"NativeCall.enterManaged without a NativeCallStateStack",
       [] {
         Zarn_nativeCallStateFrame = 0;
         NativeCall_enterManaged(0);
       }},
  };
  // Every case changes the thread-stack statics or the native-call frame. Both are saved here and
  // restored after all the halted threads have been left behind.
  const ThreadStackStatics savedStack = ThreadStack::statics();
  const uint32_t savedFrame = Zarn_nativeCallStateFrame;
  Kernel::setHostServicesForTest(&kTestHost);
  for (const Case& c : cases) {
    host.fatal = false;
    host.fatalText.clear();
    std::thread(c.breakIt).detach();
    for (int i = 0; i < 500 && !host.fatal; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(host.fatal) << c.text;
    std::u16string expected;
    // Widens the ASCII case text to UTF-16 to compare it with what the host received.
    for (const char* p = c.text; *p != 0; ++p) expected += static_cast<char16_t>(*p);
    EXPECT_EQ(host.fatalText, expected);
    EXPECT_NE(ThreadStack::statics().reservedNesting, 0) << c.text << ": the halt marks the reserved space used";
  }
  Kernel::setHostServicesForTest(nullptr);
  ThreadStack::statics() = savedStack;
  Zarn_nativeCallStateFrame = savedFrame;
}

// --- Boot, slices and stop over a small ROM image ---
//
// The main thread's body stands in for VMThread.run and MainTask.run of the class library:
// it runs the image's static initialisers in list order and then the application manager's
// entry, both plain functions called as compiled code calls them.

std::vector<std::string> gEvents;
// These globals steer managerMain. KernelBootTest::SetUp resets each of them.
int32_t gExitWith = -1;        // the manager's exit code; -1: it just returns
int64_t gSleepMicros = 0;      // the manager sleeps this long first
// The boot test that sets this expects "ran on after the commit" never to be recorded.
int32_t gStopWith = -1;        // >= 0: the manager runs the VM state to 3, then commits 0 with it
std::vector<std::u16string> gManagerArgs;

// Copies a string object's characters one unit at a time through StringView.
std::u16string textOf(uint32_t string) {
  std::u16string text;
  StringView view(string);
  for (uint32_t i = 0; i < view.count(); ++i) text += static_cast<char16_t>(view.charAt(i));
  return text;
}

// extern "C" functions, so their addresses can be placed in the image's initialiser list and
// called with one word argument.
extern "C" void initializeFirst(uint32_t) noexcept { gEvents.push_back("first initialiser"); }
extern "C" void initializeSecond(uint32_t) noexcept { gEvents.push_back("second initialiser"); }

// Records its string arguments, then sleeps, stops or exits as the globals ask. Each kernel entry
// is called through a cast function pointer, as compiled code would call it.
extern "C" void managerMain(uint32_t args) noexcept {
  for (int32_t i = 0; i < ObjectLayout::arrayLength(args); ++i) {
    gManagerArgs.push_back(textOf(ObjectLayout::arrayElement(args, static_cast<uint32_t>(i))));
  }
  gEvents.push_back("manager");
  if (gSleepMicros != 0) {
    reinterpret_cast<void (*)(int64_t)>(&VMThread_sleep)(gSleepMicros);
    gEvents.push_back("woke");
  }
  if (gStopWith >= 0) {
    const auto request = reinterpret_cast<int32_t (*)(int32_t, int32_t)>(&MainTask_requestVmState);
    const auto commit = reinterpret_cast<void (*)(int32_t, int32_t)>(&MainTask_commitVmState);
    gEvents.push_back("request 3: " + std::to_string(request(3, 0)));
    commit(3, 0);
    gEvents.push_back("request 0: " + std::to_string(request(0, 0)));
    commit(0, gStopWith);
    gEvents.push_back("ran on after the commit");
  }
  if (gExitWith >= 0) reinterpret_cast<void (*)(int32_t, int32_t)>(&MainTask_exit)(gExitWith, 1);
}

extern "C" void runMainThread(uint32_t) noexcept {
  // The list holds function addresses and ends with a 0 word. The two entries are called in list
  // order with argument 0.
  for (uint32_t at = MainTask::staticInitializerList(0); load32(at) != 0; at += 4) {
    reinterpret_cast<void (*)(uint32_t)>(load32(at))(0);
  }
  // A 0 entry means there is no manager to run, so the thread just returns.
  const uint32_t entry = MainTask::managerEntry();
  if (entry == 0) return;
  reinterpret_cast<void (*)(uint32_t)>(entry)(MainTask::at(Kernel::statics().mainTask).args);
}

struct BootClass {
  const char* package;
  const char* name;
  // 8 for the byte record and 5 for the char record in kBootClasses; 0 for class types.
  uint8_t code;  // primitive (element) type code
  uint16_t dims;
  uint32_t flags;
  int element;  // superclass or element type, -1 none
  uint32_t sizeWord;  // 0: no vtable
};
// Indices into kBootClasses, which also give each class's slot in the record area.
enum : int {
  kObject, kString, kThread, kOutOfMemoryError, kMonitorState, kStackOverflow, kNullPointer, kNoClassDef, kError,
  kVMThread, kMonitor, kSignal, kMainTask, kManager, kByte, kChar, kByteArray, kCharArray, kObjectArray,
  kStringArray, kClassCount
};
constexpr uint32_t kOrdinary = ClassFlag::kOrdinary | ClassFlag::kRomState | ClassFlag::kExported;
constexpr uint32_t kThrowable = kOrdinary | ClassFlag::kThrowable;
constexpr uint32_t kArrayFlags = ClassFlag::kArray | ClassFlag::kRomState | ClassFlag::kExported;
// Primitive records carry only their type code. Array records name their element type in the
// element field, and class records name their superclass there.
const BootClass kBootClasses[kClassCount] = {
    {"java/lang", "Object", 0, 0, kOrdinary, -1, 12},
    {"java/lang", "String", 0, 0, kOrdinary, kObject, kStringInstanceSize},
    {"java/lang", "Thread", 0, 0, kOrdinary, kObject, 20},
    {"java/lang", "OutOfMemoryError", 0, 0, kThrowable, kObject, 20},
    {"java/lang", "IllegalMonitorStateException", 0, 0, kThrowable, kObject, 20},
    {"", "StackOverflowError", 0, 0, kThrowable, kOutOfMemoryError, 20},
    {"java/lang", "NullPointerException", 0, 0, kThrowable, kObject, 20},
    {"java/lang", "NoClassDefFoundError", 0, 0, kThrowable, kObject, 20},
    {"java/lang", "Error", 0, 0, kThrowable, kObject, 20},
    {"", "VMThread", 0, 0, kOrdinary, kObject, sizeof(VMThreadObject)},
    {"", "Monitor", 0, 0, kOrdinary, kObject, 32},
    {"", "Signal", 0, 0, kOrdinary, kObject, 56},
    {"", "MainTask", 0, 0, kOrdinary, kObject, sizeof(MainTaskObject)},
    {"com/zarn/ams", "Main", 0, 0, kOrdinary, kObject, 0},
    {"", "", 8, 0, ClassFlag::kPrimitiveRecord, -1, 0},
    {"", "", 5, 0, ClassFlag::kPrimitiveRecord, -1, 0},
    {"", "", 8, 1, kArrayFlags, kByte, arraySizeWord(0, false)},
    {"", "", 5, 1, kArrayFlags, kChar, arraySizeWord(1, false)},
    {"java/lang", "Object", 0, 1, kArrayFlags, kObject, kReferenceArraySizeWord},
    {"java/lang", "String", 0, 1, kArrayFlags, kString, kReferenceArraySizeWord},
};
// Bytes per class record. records_ holds 128 × 20 / 8 = 320 uint64 words, which also keeps every
// record 8-byte aligned.
constexpr uint32_t kRecordStride = 128;

class KernelBootTest : public ::testing::Test {
 protected:
  // Globals and host state are reset before the image is built. The host services and the ROM
  // image are installed after that, so the next Kernel::start sees this image.
  void SetUp() override {
    gEvents.clear();
    gManagerArgs.clear();
    gExitWith = -1;
    gSleepMicros = 0;
    gStopWith = -1;
    host.answerLikeTheHost = false;
    host.listeners.clear();
    host.notifications.clear();
    host.releasedBlocks.clear();
    host.ticksStarted = 0;
    host.now = 1000000;
    hostRunState = 0;
    ThreadScheduler_preemptionFlag = 0;
    buildImage();
    Kernel::setHostServicesForTest(&kTestHost);
    Kernel::setRomImageForTest(&rom_);
  }
  void TearDown() override {
    Kernel::setRomImageForTest(nullptr);
    Kernel::setHostServicesForTest(nullptr);
  }

  // Builds the name and lookup tables and the initialiser list, links them, and then fills the
  // class records at the address that linking bound to "records".
  void buildImage() {
    NameTableBuilder packages("packages", kPackageNamesShape);
    NameTableBuilder classNames("classNames", kClassNamesShape);
    NameTableBuilder signatures("signatures", kSignaturesShape);
    NameTableBuilder methods("methods", kMethodNamesShape);
    NameTableBuilder fields("fields", kFieldNamesShape);
    ClassLookupTableBuilder lookup("lookup", kRomClassLookupShape);
    uint32_t keys[kClassCount] = {};
    for (int i = 0; i < kClassCount; ++i) {
      const BootClass& c = kBootClasses[i];
      // Primitive records are left out of the lookup table; only class and array types get a key.
      if (c.code != 0 && c.dims == 0) continue;  // primitive types are not listed
      const uint16_t p = *c.package ? packages.intern(c.package) : 0;
      // An array of primitives uses its element type code in place of an interned class name.
      const uint16_t n = c.code != 0 ? c.code : classNames.intern(c.name);
      // The record's address is given as symbol "records" plus 128 × i and is resolved by link().
      keys[i] = lookup.add(p, n, c.dims, {"records", static_cast<int32_t>(kRecordStride * i)});
    }
    ASSERT_TRUE(lookup.ok()) << lookup.error();
    // Only the VMThread and String[] types resolve to class keys; every other type answers 0.
    SignatureEncoder encoder(signatures, [&keys](std::string_view type) -> uint32_t {
      if (type == "LVMThread;") return keys[kVMThread];
      if (type == "[Ljava/lang/String;") return keys[kStringArray];
      return 0;
    });
    const uint16_t runSignature = encoder.idOf("(LVMThread;)V");
    const uint16_t mainSignature = encoder.idOf("([Ljava/lang/String;)V");
    ASSERT_TRUE(encoder.ok()) << encoder.error();
    const uint16_t run = methods.intern("run");
    const uint16_t main = methods.intern("main");

    ImageBlock initializers("initializers");
    initializers.put32(addressOf(reinterpret_cast<const void*>(&initializeFirst)));
    initializers.put32(addressOf(reinterpret_cast<const void*>(&initializeSecond)));
    // The terminating 0 is what ends the loop in runMainThread.
    initializers.put32(0);
    ImageBlock directory("directory");
    directory.put32(1);
    directory.put32(0);
    directory.putAddress({"lookup", 0});
    directory.putAddress({"initializers", 0});
    image_ = LinkedImage{};
    for (const auto* table : {&packages, &classNames, &signatures, &methods, &fields}) image_.add(table->emit());
    image_.add(lookup.emit());
    image_.add(initializers);
    image_.add(directory);
    // Sized before define, which takes its data address. It must not be resized afterwards, or the
    // linked addresses would go stale.
    records_.assign(kRecordStride * kClassCount / 8, 0);
    image_.define("records", addressOf(records_.data()));
    ASSERT_TRUE(image_.link());

    for (int i = 0; i < kClassCount; ++i) {
      const BootClass& c = kBootClasses[i];
      ClassRecord& r = record(i);
      // Records use ROM object numbers 1 to kClassCount. h.romObjectCount is kClassCount + 1, and
      // the first boot test expects a ROM lock table of that length.
      r.object.headerWord = romHeaderWord(static_cast<uint32_t>(i + 1));
      r.object.lockWord = romLockWord(static_cast<uint32_t>(i + 1));
      r.flags = c.flags;
      // A primitive record's key is its type code; every other record takes its key from the
      // lookup table.
      r.classKey = c.code != 0 && c.dims == 0 ? c.code : keys[i];
      r.superclass = c.element < 0 ? 0 : recordAddress(c.element);
      // Arrays get kArrayInstanceSize. Primitives get 1 << (code == 5), so byte (8) gives 1 and
      // char (5) gives 2. Class records get sizeWord.
      r.instanceSize = c.dims > 0 ? kArrayInstanceSize : (c.code != 0 ? 1u << (c.code == 5) : c.sizeWord);
      r.depth = c.element < 0 ? 0 : 1;
      // The vtable pointer targets word 5, which holds the record's address; word 4, just before
      // it, holds sizeWord. Classes with sizeWord 0 keep no vtable.
      if (c.sizeWord != 0) {
        vtables_[i][4] = c.sizeWord;
        vtables_[i][5] = recordAddress(i);
        r.vtable = addressOf(&vtables_[i][5]);
      }
    }
    // VMThread.run and Main.main are the only methods. They are what the boot's main thread and
    // runMainThread reach.
    addMethod(kVMThread, run, runSignature, &runMainThread);
    addMethod(kManager, main, mainSignature, &managerMain);

    // The header points the static area at statics_ and takes the default sizes for stacks, thread
    // table and tick.
    header_ = FakeHeader{};
    RomImageHeader& h = header_.header;
    h.staticAreaStart = addressOf(statics_);
    h.staticAreaEnd = addressOf(statics_) + sizeof statics_;
    h.initialStackSize = kDefaultInitialStackSize;
    h.maximumStackSize = kDefaultMaximumStackSize;
    h.nativeStackReserve = kDefaultNativeStackReserve;
    h.romObjectCount = kClassCount + 1;
    h.threadTableSize = kDefaultThreadTableSize;
    h.tickMicros = kDefaultTickMicros;
    h.codeMapList = kNoCodeMapList;
    rom_.header = addressOf(&header_.header);
    rom_.imageDirectory = image_.address("directory");
    rom_.names = {image_.address("packages"), image_.address("classNames"), image_.address("signatures"),
                  image_.address("methods"), image_.address("fields")};
  }

  // Writes a single static public method entry into the record, pointing at the given C function.
  // The last two fields are kNoVtableSlot and 4.
  void addMethod(int c, uint16_t name, uint16_t signature, void (*code)(uint32_t) noexcept) {
    ClassRecord& r = record(c);
    r.methodCount = 1;
    auto* entry = const_cast<MethodEntry*>(methodEntries(&r));
    *entry = {MethodFlag::kStatic | MethodFlag::kPublic, name, signature,
              addressOf(reinterpret_cast<const void*>(code)), kNoVtableSlot, 4};
  }

  // Byte offset 128 × i into records_, matching the offsets given to the lookup table.
  ClassRecord& record(int i) {
    return *reinterpret_cast<ClassRecord*>(reinterpret_cast<uint8_t*>(records_.data()) + kRecordStride * i);
  }
  uint32_t recordAddress(int i) { return addressOf(&record(i)); }

  // Kernel::start takes a char* vector, so the literals are passed through const_cast. Start must
  // answer 0, and the main task's address is answered.
  uint32_t boot(std::vector<const char*> args) {
    std::vector<char*> vector;
    for (const char* a : args) vector.push_back(const_cast<char*>(a));
    EXPECT_EQ(Kernel::start(static_cast<int32_t>(vector.size()), vector.data()), 0);
    return Kernel::statics().mainTask;
  }

  struct FakeHeader {
    RomImageHeader header{};
    uint32_t sentinelSize = kFreeListSentinelSize;
  };
  LinkedImage image_;
  std::vector<uint64_t> records_;
  // Eight words per class, of which only words 4 and 5 are written.
  uint32_t vtables_[kClassCount][8] = {};
  uint32_t statics_[16] = {};
  FakeHeader header_;
  Kernel::RomImage rom_;
};

// Trace: the boot sets up the tick, the listener and the helper table, but runs nothing managed.
// The first slice runs both initialisers and the manager, which exits with 3, so xIterate answers
// -3. Shutdown then ends the task, drops the listener and releases the heap block.
TEST_F(KernelBootTest, BootRunsInitialisersThenTheManagerAndExitEndsTheKernelWithItsCode) {
  gExitWith = 3;
  // Turned on first, so the check below shows that the boot resets the trace.
  Throw::setTraceEnabled(true);  // left on by an earlier run
  const uint32_t task = boot({"-Xexcept", "pr\xc3\xa9s"});
  ASSERT_NE(task, 0u);
  const MainTaskObject& t = MainTask::at(task);
  EXPECT_FALSE(Throw::statics().traceEnabled) << "a boot starts with the trace off";
  EXPECT_EQ(t.state, MainTask::kRunning);
  EXPECT_EQ(t.notifyHost, 1);
  EXPECT_EQ(MainTask::getActive(), task) << "active during the boot";
  EXPECT_EQ(Kernel::exitCode(), -1);
  EXPECT_EQ(host.tickPeriod, 10000);
  EXPECT_EQ(host.ticksStarted, 1);
  ASSERT_EQ(host.listeners.size(), 1u);
  EXPECT_EQ(host.listeners[0], t.stateSignal);
  // The host keeps the state signal's address: it is pinned, and it has the monitor it waits on.
  EXPECT_TRUE(Heap::isImmovable(t.stateSignal));
  EXPECT_TRUE(Monitor::isMonitor(Signal::at(t.stateSignal).monitor));
  // The kernel entries of the helper table that compiled images call through.
  EXPECT_EQ(ArithmeticHelpers_longTable[ArithmeticHelpers::kAthrow], reinterpret_cast<const void*>(Throw_athrow));
  EXPECT_EQ(ArithmeticHelpers_longTable[ArithmeticHelpers::kMonitorExit],
            reinterpret_cast<const void*>(ObjectLock_monitorExit));
  EXPECT_EQ(ArithmeticHelpers_longTable[ArithmeticHelpers::kOutOfMemoryErrorClass],
            reinterpret_cast<const void*>(recordAddress(kOutOfMemoryError)));
  EXPECT_EQ(t.hostStateWord, addressOf(&hostRunState));
  EXPECT_EQ(ObjectLayout::arrayLength(Kernel::statics().romLockTable), kClassCount + 1);
  EXPECT_EQ(Zarn_nativeCallStateFrame, Zarn_nativeCallStateBase);
  EXPECT_EQ(Zarn_nativeCallStateAdr, Zarn_nativeCallStateBase + 36);
  EXPECT_TRUE(gEvents.empty()) << "nothing managed runs before the first slice";

  EXPECT_EQ(Kernel::xIterate(0), -3);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"first initialiser", "second initialiser", "manager"}));
  EXPECT_EQ(gManagerArgs, (std::vector<std::u16string>{u"-Xexcept", u"pr\u00e9s"}));
  EXPECT_EQ(Kernel::exitCode(), 3);
  EXPECT_EQ(MainTask::getActive(), 0u) << "inactive between slices";

  Kernel::shutdown();
  EXPECT_EQ(Kernel::exitCode(), 3) << "the stop keeps the exit code";
  // The task was still kExiting when shutdown began, so exitCodeAtShutdown stayed 0 while the exit
  // code remained 3.
  EXPECT_EQ(Kernel::statics().exitCodeAtShutdown, 0) << "the task was still exiting";
  EXPECT_EQ(t.state, MainTask::kEnded);
  EXPECT_EQ(host.listeners.back(), 0u);
  EXPECT_EQ(host.releasedBlocks, (std::vector<uint32_t>{addressOf(gHeapBlock)}));
  EXPECT_EQ(Zarn_nativeCallStateFrame, 0u);
}

// A slice answers the time until the next wake-up in milliseconds. 5000000 µs gives 5000, and
// after the clock moves 2000000 µs it gives 3000. Once the clock reaches the wake-up, the thread
// finishes and the slice answers -3.
TEST_F(KernelBootTest, ASliceWithoutLimitAnswersTheNextWakeUpAndTheLastThreadEndsTheKernel) {
  gSleepMicros = 5000000;
  boot({});
  EXPECT_EQ(Kernel::xIterate(0), 5000) << "the main thread sleeps 5 s";
  EXPECT_EQ(gManagerArgs, std::vector<std::u16string>{}) << "no arguments: an empty array";
  host.now += 2000000;
  EXPECT_EQ(Kernel::xIterate(0), 3000);
  host.now += 3000000;
  EXPECT_EQ(Kernel::xIterate(0), -3) << "no live thread is left";
  EXPECT_EQ(gEvents.back(), "woke");
  EXPECT_EQ(Kernel::exitCode(), -1) << "nobody asked to exit";
  Kernel::shutdown();
  EXPECT_EQ(Kernel::exitCode(), -1);
}

// After the committed state 0, the manager never records "ran on after the commit", and the slice
// does not answer -3. The second boot reuses the heap block without a shutdown in between. After
// the final shutdown, releasedBlocks holds gHeapBlock just once.
TEST_F(KernelBootTest, ACommittedStateZeroEndsTheRunAndTheNextBootStartsOverWithoutAShutdown) {
  hostRunState = 3;
  host.answerLikeTheHost = true;
  gStopWith = 2;
  boot({"-ginstall"});
  EXPECT_NE(Kernel::xIterate(0), -3) << "the kernel has not ended; the host ends the run";
  EXPECT_EQ(gEvents, (std::vector<std::string>{"first initialiser", "second initialiser", "manager", "request 3: 0",
                                               "request 0: 0"}));
  EXPECT_EQ(host.notifications,
            (std::vector<std::string>{"request 0>3 0", "commit 0>3 0", "request 3>0 0", "commit 3>0 2"}));
  EXPECT_EQ(host.listeners.back(), 0u) << "state 0 drops the host's listener";

  // The host boots again over the same heap block, without Kernel.shutdown and without arguments.
  gEvents.clear();
  gStopWith = -1;
  gExitWith = 0;
  EXPECT_NE(boot({}), 0u);
  EXPECT_EQ(Kernel::xIterate(0), -3);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"first initialiser", "second initialiser", "manager"}));
  // gManagerArgs is not cleared between the boots: its single entry comes from the first boot, and
  // the second boot added none.
  EXPECT_EQ(gManagerArgs.size(), 1u) << "only the first boot had an argument";
  EXPECT_EQ(Kernel::exitCode(), 0);
  Kernel::shutdown();
  EXPECT_EQ(host.releasedBlocks, (std::vector<uint32_t>{addressOf(gHeapBlock)}));
}

TEST_F(KernelBootTest, WithoutAnImageTheFirstSliceEndsTheRun) {
  // A default RomImage stands for a host with no image at all. start still answers 0, and the
  // first slice answers -3 with exit code 0.
  Kernel::RomImage none;
  Kernel::setRomImageForTest(&none);
  EXPECT_EQ(Kernel::start(0, nullptr), 0);
  EXPECT_EQ(Kernel::xIterate(50), -3);
  EXPECT_EQ(Kernel::exitCode(), 0);
  Kernel::shutdown();
}

}  // namespace
