/*
 * Runs a compile job as a series of turns on its own system stack: start runs the job to its first
 * progress report, each resume answers that report and runs to the next, and Turn carries the
 * percent, whether the job finished and its status back to the caller. Between turns the caller
 * must see its own thread-stack words, heap mode and pending exception, while the job gets back
 * the ones it set. Only one compile is active at a time; abandon and the shutdown hook refuse the
 * pending report and end the job. SetUp installs known caller words, and TearDown abandons any job
 * before restoring the saved statics.
 */
#include "compiler/image/compile_worker.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/thread_stack.h"

namespace compiler {
namespace {

// The current frame address, cut to 32 bits, stands in for sp inside the job.
uint32_t here() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__builtin_frame_address(0))); }

// What the job saw of the words its turns run with.
struct Seen {
  std::vector<bool> answers;
  bool onOwnStack = true;      // every turn: nesting 1, its sp between the installed limit and top
  bool modeKept = true;        // its allocation mode came back at every turn
  bool pendingKept = true;     // its pending exception came back at every turn
};

// A job of `steps` progress steps; it stops early once a step is refused.
CompileWorker::Job steppingJob(int steps, Seen& seen) {
  // The job sets its own mode and pending exception once, then checks after every report that both
  // came back; with 4 steps it reports 25, 50, 75 and 100 percent, then clears the pending
  // exception and returns status 7.
  return [steps, &seen](ProgressListener& baton) {
    Heap::statics().mode = Heap::kImmovableMode;
    Throw_pendingException = 0x1230;
    for (int i = 1; i <= steps; i++) {
      const ThreadStackStatics& t = ThreadStack::statics();
      const uint32_t sp = here();
      if (t.systemStackNesting != 1 || sp <= t.systemStackLimit || sp >= t.systemStackTop) seen.onOwnStack = false;
      const bool goOn = baton.report(i * 100 / steps);
      seen.answers.push_back(goOn);
      if (Heap::statics().mode != Heap::kImmovableMode) seen.modeKept = false;
      if (Throw_pendingException != 0x1230) seen.pendingKept = false;
      if (!goOn) break;
    }
    Throw_pendingException = 0;
    return 7;
  };
}

class CompileWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ThreadStack::statics();
    ThreadStackStatics& t = ThreadStack::statics();
    t.currentLimit = 0x1000;
    t.systemStackTop = 0x2000;
    t.systemStackLimit = 0x1800;
    // Nesting 0 here lets the job's check for nesting 1 show that the worker entered its own
    // stack.
    t.systemStackNesting = 0;
    Heap::statics().mode = Heap::kOrdinaryMode;
    Throw_pendingException = 0;
  }
  void TearDown() override {
    // Abandoning first ends a job a failed test left running before the statics it uses are
    // restored.
    CompileWorker::abandon();
    ThreadStack::statics() = saved_;
    Heap::statics().mode = Heap::kOrdinaryMode;
    Throw_pendingException = 0;
  }

  // The caller's words are as SetUp left them.
  static void expectCallerWords() {
    const ThreadStackStatics& t = ThreadStack::statics();
    EXPECT_EQ(t.currentLimit, 0x1000u);
    EXPECT_EQ(t.systemStackTop, 0x2000u);
    EXPECT_EQ(t.systemStackLimit, 0x1800u);
    EXPECT_EQ(t.systemStackNesting, 0);
    EXPECT_EQ(Heap::statics().mode, Heap::kOrdinaryMode);
    EXPECT_EQ(Throw_pendingException, 0u);
  }

  ThreadStackStatics saved_{};
};

TEST_F(CompileWorkerTest, EveryProgressStepIsATurnOfItsOwnAndTheCallerKeepsItsWords) {
  Seen seen;
  CompileWorker::Turn turn;
  ASSERT_TRUE(CompileWorker::start(steppingJob(4, seen), turn));
  std::vector<int32_t> percents;
  while (!turn.finished) {
    expectCallerWords();
    EXPECT_TRUE(CompileWorker::active());
    percents.push_back(turn.percent);
    ASSERT_TRUE(CompileWorker::resume(true, turn));
  }
  expectCallerWords();
  EXPECT_EQ(percents, (std::vector<int32_t>{25, 50, 75, 100}));
  EXPECT_EQ(turn.status, 7);
  EXPECT_FALSE(CompileWorker::active());
  EXPECT_TRUE(seen.onOwnStack);
  EXPECT_TRUE(seen.modeKept);
  EXPECT_TRUE(seen.pendingKept);
}

TEST_F(CompileWorkerTest, ARefusedStepReachesTheJob) {
  Seen seen;
  CompileWorker::Turn turn;
  // With 10 steps, start stops at the first report; resume(true) answers it and runs to the
  // second, and resume(false) refuses that one, so the job breaks and finishes with answers {true,
  // false}.
  ASSERT_TRUE(CompileWorker::start(steppingJob(10, seen), turn));
  ASSERT_TRUE(CompileWorker::resume(true, turn));
  ASSERT_TRUE(CompileWorker::resume(false, turn));
  EXPECT_TRUE(turn.finished);
  EXPECT_EQ(seen.answers, (std::vector<bool>{true, false}));
  expectCallerWords();
}

TEST_F(CompileWorkerTest, AbandonCancelsAndJoinsAndANewCompileCanStart) {
  Seen seen;
  CompileWorker::Turn turn;
  ASSERT_TRUE(CompileWorker::start(steppingJob(10, seen), turn));
  EXPECT_FALSE(CompileWorker::start(steppingJob(1, seen), turn)) << "one compile at a time";
  // Abandon answers the one outstanding report with false, so the job records {false}; resume then
  // has nothing to continue and fails.
  CompileWorker::abandon();
  EXPECT_FALSE(CompileWorker::active());
  EXPECT_EQ(seen.answers, (std::vector<bool>{false}));
  EXPECT_FALSE(CompileWorker::resume(true, turn));
  expectCallerWords();

  Seen again;
  ASSERT_TRUE(CompileWorker::start(steppingJob(1, again), turn));
  CompileWorker_abandonAtShutdown();
  EXPECT_FALSE(CompileWorker::active());
  EXPECT_EQ(again.answers, (std::vector<bool>{false}));
}

}  // namespace
}  // namespace compiler
