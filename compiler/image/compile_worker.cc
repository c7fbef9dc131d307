#include "compiler/image/compile_worker.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <utility>

#include "compiler/image/image_roots.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/thread_stack.h"
#include "platform/thread.h"

namespace compiler {

namespace {

// The words of the waiting virtual-machine side that a turn of the worker replaces.
struct CallerWords {
  uint32_t currentLimit = 0;
  uint32_t systemStackTop = 0;
  uint32_t systemStackLimit = 0;
  int32_t systemStackNesting = 0;
  int32_t heapMode = Heap::kOrdinaryMode;
};

struct WorkerState {
  std::mutex lock;
  std::condition_variable turnChanged;
  bool workerTurn = false;  // who holds the baton
  bool finished = false;
  bool answer = true;       // the listener's answer to the last progress step
  bool active = false;      // a worker thread exists
  int32_t percent = 0;
  int32_t status = 0;
  platform::Thread thread;
  CompileWorker::Job job;

  // The worker's stack, as its thread found it.
  uint32_t stackTop = 0;
  uint32_t stackLimit = 0;
  // The waiting side's words during a turn; the compile's allocation mode while it waits.
  CallerWords caller;
  int32_t compileHeapMode = Heap::kOrdinaryMode;
  // Pending exceptions kept for the collector while their side does not run.
  HeldReference callerPending;
  HeldReference compilePending;
};

WorkerState& state() {
  static WorkerState s;
  return s;
}

uint32_t addressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The worker takes the processor: the thread-stack words describe its stack, and the
// compile's pending exception and allocation mode come back.
void beginTurn(WorkerState& s) {
  ThreadStackStatics& t = ThreadStack::statics();
  HeapStatics& h = Heap::statics();
  s.caller = {t.currentLimit, t.systemStackTop, t.systemStackLimit, t.systemStackNesting, h.mode};
  s.callerPending.set(Throw::takePending());
  t.systemStackTop = s.stackTop;
  t.systemStackLimit = s.stackLimit;
  t.systemStackNesting = 1;
  h.mode = s.compileHeapMode;
  Throw::setPending(s.compilePending.get());
  s.compilePending.set(0);
}

// The worker gives the processor back: the waiting side's words as they were.
void endTurn(WorkerState& s) {
  ThreadStackStatics& t = ThreadStack::statics();
  HeapStatics& h = Heap::statics();
  s.compileHeapMode = h.mode;
  s.compilePending.set(Throw::takePending());
  t.currentLimit = s.caller.currentLimit;
  t.systemStackTop = s.caller.systemStackTop;
  t.systemStackLimit = s.caller.systemStackLimit;
  t.systemStackNesting = s.caller.systemStackNesting;
  h.mode = s.caller.heapMode;
  Throw::setPending(s.callerPending.get());
  s.callerPending.set(0);
}

// Worker side: hands the baton over and waits until it comes back.
void handOver(WorkerState& s, bool finished) {
  endTurn(s);
  std::unique_lock guard(s.lock);
  s.finished = finished;
  s.workerTurn = false;
  s.turnChanged.notify_all();
  if (finished) return;
  s.turnChanged.wait(guard, [&s] { return s.workerTurn; });
  guard.unlock();
  beginTurn(s);
}

// The progress listener of the compile: every step is a hand-over.
class Baton final : public ProgressListener {
 public:
  explicit Baton(WorkerState& s) : s_(s) {}
  bool report(int32_t percent) override {
    s_.percent = percent;
    handOver(s_, false);
    return s_.answer;
  }

 private:
  WorkerState& s_;
};

void findStack(WorkerState& s) {
  pthread_attr_t attributes;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
  }
  if (low == nullptr || size < CompileWorker::kStackReserve) {
    // Measured from here instead: the stack asked for, less what the thread's start used.
    const uint32_t here = addressOf(__builtin_frame_address(0));
    s.stackTop = here;
    s.stackLimit = here - CompileWorker::kStackSize + 2 * CompileWorker::kStackReserve;
    return;
  }
  s.stackTop = addressOf(low) + static_cast<uint32_t>(size);
  s.stackLimit = addressOf(low) + CompileWorker::kStackReserve;
}

void workerMain(void*) {
  WorkerState& s = state();
  findStack(s);
  {
    std::unique_lock guard(s.lock);
    s.turnChanged.wait(guard, [&s] { return s.workerTurn; });
  }
  beginTurn(s);
  Baton baton(s);
  s.status = s.job(baton);
  handOver(s, true);
}

// Virtual-machine side: one turn of the worker; joins it once the job has ended.
void runTurn(WorkerState& s, CompileWorker::Turn& turn) {
  {
    std::unique_lock guard(s.lock);
    s.workerTurn = true;
    s.turnChanged.notify_all();
    s.turnChanged.wait(guard, [&s] { return !s.workerTurn; });
  }
  turn = {};
  if (!s.finished) {
    turn.percent = s.percent;
    return;
  }
  s.thread.join();
  s.active = false;
  s.job = nullptr;
  turn.finished = true;
  turn.status = s.status;
}

}  // namespace

bool CompileWorker::start(Job job, Turn& turn) noexcept {
  WorkerState& s = state();
  if (s.active) return false;
  s.job = std::move(job);
  s.workerTurn = false;
  s.finished = false;
  s.answer = true;
  s.percent = 0;
  s.status = 0;
  s.compileHeapMode = Heap::statics().mode;
  s.compilePending.set(0);
  if (!s.thread.start(workerMain, nullptr, kStackSize)) {
    s.job = nullptr;
    return false;
  }
  s.active = true;
  runTurn(s, turn);
  return true;
}

bool CompileWorker::resume(bool goOn, Turn& turn) noexcept {
  WorkerState& s = state();
  if (!s.active) return false;
  s.answer = goOn;
  runTurn(s, turn);
  return true;
}

void CompileWorker::abandon() noexcept {
  Turn turn;
  while (resume(false, turn) && !turn.finished) {
  }
}

bool CompileWorker::active() noexcept { return state().active; }

}  // namespace compiler

extern "C" void CompileWorker_abandonAtShutdown() noexcept { compiler::CompileWorker::abandon(); }
