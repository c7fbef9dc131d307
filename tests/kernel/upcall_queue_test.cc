/*
 * Tests the upcall queue, a ring of 32-bit words that native code posts events into with
 * upcall_post or upcall_postSimple, and that upcall_dispatchAll decodes into managed payload
 * objects handed to a delivery hook. The events_test helpers start the thread tests' kernel and
 * point the native interface at fake classes laid out in test memory, so payload strings and
 * arrays can be allocated and rendered as text by describe. Each test installs record as the
 * delivery hook, which collects code, param and payload into gDelivered for deliveredText to
 * check. TearDown destroys every queue made through newQueue before clearing the hooks and
 * stopping the kernel. The last test covers the keyed waiter lists.
 */
#include "kernel/upcall_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/native_wait.h"
#include "kernel/event_queue.h"
#include "kernel/heap.h"
#include "kernel/native_interface.h"
#include "kernel/object_layout.h"
#include "kernel/signal.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/rom_string.h"
#include "romimage/layout/vtable.h"

namespace rom = zarn::romimage;

// The world of the thread tests, defined in thread_scheduler_test.cc.
namespace threads_test {
void startKernel();
void stopKernel();
}  // namespace threads_test

// --- The world of the event tests (declared again in event_queue_test.cc,
// native_call_step_test.cc and event_soak_test.cc): the thread tests' heap, scheduler and
// native call state stack, with the classes the native interface makes strings and arrays of.

namespace events_test {
void start();
void stop();
uint32_t intArrayClass();
// A queue as EventQueue's constructor and publishAddress make it.
uint32_t newEventQueue();
// "null", int[1,2], "text", [..., ...] (an Object[]).
std::string describe(uint32_t object);
}  // namespace events_test

namespace events_test {

namespace {

// A class record with a three-word vtable in test memory. record.vtable points at vtableWords[1],
// which holds the record's own address, so the size word sits one word before the vtable pointer.
struct FakeClass {
  rom::ClassRecord record{};
  uint32_t vtableWords[3]{};  // size word | class record, first interface entry

  FakeClass(uint32_t flags, uint32_t sizeWord, uint32_t instanceSize) {
    record.flags = flags;
    record.instanceSize = instanceSize;
    vtableWords[0] = sizeWord;
    vtableWords[1] = address();
    record.vtable = rom::addressOf(&vtableWords[1]);
  }
  // The record's address is stored inside the object itself, so a copy would still point back at
  // the original.
  FakeClass(const FakeClass&) = delete;
  uint32_t address() const { return rom::addressOf(&record); }
};

constexpr uint32_t kArray = rom::ClassFlag::kArray;
const FakeClass kString(rom::ClassFlag::kOrdinary, rom::kStringInstanceSize, rom::kStringInstanceSize);
const FakeClass kEventQueue(rom::ClassFlag::kOrdinary, sizeof(EventQueueObject), sizeof(EventQueueObject));
const FakeClass kByteArray(kArray, rom::arraySizeWord(0, false), 16);
const FakeClass kCharArray(kArray, rom::arraySizeWord(1, false), 16);
const FakeClass kIntArray(kArray, rom::arraySizeWord(2, false), 16);
const FakeClass kObjectArray(kArray, rom::kReferenceArraySizeWord, 16);

// The native interface classes in place before start, put back by stop so other suites see them
// unchanged.
NativeInterfaceClasses gSavedClasses;

}  // namespace

// Starts the kernel first, then saves the current classes and swaps in the fake ones; stop undoes
// the two steps in reverse order.
void start() {
  threads_test::startKernel();
  gSavedClasses = NativeInterface::classes();
  NativeInterfaceClasses c;
  c.string = kString.address();
  c.charArray = kCharArray.address();
  c.byteArray = kByteArray.address();
  c.intArray = kIntArray.address();
  c.objectArray = kObjectArray.address();
  NativeInterface::setClasses(c);
}

void stop() {
  NativeInterface::setClasses(gSavedClasses);
  threads_test::stopKernel();
}

uint32_t intArrayClass() { return kIntArray.address(); }

// Allocates the queue object, gives its signal a fresh monitor and its ring an int array of
// kRingLength elements, and returns whatever publishAddress answers for it.
uint32_t newEventQueue() {
  uint32_t queue = Heap::newObject(kEventQueue.address());
  EventQueue::at(queue).signal.monitor = Signal::newMonitor();
  EventQueue::at(queue).ring = Heap::newArray(EventQueue::kRingLength, kIntArray.address());
  return EventQueue::publishAddress(queue);
}

// Renders a string as its quoted characters, an int[] as signed decimals, and any other object as
// an array of references described recursively. For example, an Object[] holding int[20] and "ok"
// gives [int[20],"ok"].
std::string describe(uint32_t object) {
  if (object == 0) return "null";
  const uint32_t type = ObjectLayout::classOf(object);
  // Only non-string objects are read as arrays, so a string's length is never taken from the array
  // length field.
  const int32_t length = type == kString.address() ? 0 : ObjectLayout::arrayLength(object);
  std::string text;
  if (type == kString.address()) {
    const rom::StringView s(object);
    text = "\"";
    // Each UTF-16 unit is cast to char, so a unit below 0x100 comes out as that single byte; the
    // "a widened" case depends on this to see \xe9.
    for (uint32_t i = 0; i < s.count(); ++i) text += static_cast<char>(s.charAt(i));
    return text + "\"";
  }
  const bool ints = type == kIntArray.address();
  text = ints ? "int[" : "[";
  for (int32_t i = 0; i < length; ++i) {
    const uint32_t element = ObjectLayout::arrayElement(object, static_cast<uint32_t>(i));
    text += (i == 0 ? "" : ",") + (ints ? std::to_string(static_cast<int32_t>(element)) : describe(element));
  }
  return text + "]";
}

}  // namespace events_test

namespace {

using events_test::describe;

// One delivery as the hook saw it, with the payload already rendered to text while the object was
// live.
struct Delivered {
  int32_t code;
  int32_t param;
  std::string payload;
};

std::vector<Delivered> gDelivered;
// What record returns to the dispatcher; SetUp resets it to kDelivered before each test.
Upcalls::Delivery gAnswer = Upcalls::Delivery::kDelivered;

Upcalls::Delivery record(const DecodedUpcall& event) noexcept {
  gDelivered.push_back({event.code, event.param, describe(event.payload)});
  return gAnswer;
}

// Joins the deliveries as code/param:payload separated by spaces, then clears them so each check
// sees only what arrived since the last one.
std::string deliveredText() {
  std::string text;
  for (const Delivered& d : gDelivered) {
    text += (text.empty() ? "" : " ") + std::to_string(d.code) + "/" + std::to_string(d.param) + ":" + d.payload;
  }
  gDelivered.clear();
  return text;
}

class UpcallQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events_test::start();
    gDelivered.clear();
    gAnswer = Upcalls::Delivery::kDelivered;
    Upcalls::setDeliveryForTest(record);
  }
  void TearDown() override {
    // The queues are destroyed while the kernel is still running, before the hooks are cleared and
    // events_test::stop runs.
    for (UpcallQueue* q : queues_) upcall_destroyQueue(q);
    Upcalls::setDeliveryForTest(nullptr);
    Upcalls::setAllocatorsForTest(nullptr);
    events_test::stop();
  }
  UpcallQueue* newQueue(int32_t capacity, int32_t priority = 0) {
    UpcallQueue* q = upcall_createQueue(capacity, priority);
    queues_.push_back(q);
    return q;
  }
  // Consumes every pending event of the queue without delivering it and moves its indices.
  void advanceTo(UpcallQueue* q, uint32_t index) {
    // With read equal to committedWrite the ring is empty, and the next post starts at index;
    // tests use this to place events across the ring's end.
    q->read = q->committedWrite = index;
  }

 private:
  std::vector<UpcallQueue*> queues_;
};

// The eight words hold the event's header, code and param, then both arguments, with the two
// UTF-16 units of "ok" packed into one word, the low half first. A finished post leaves
// tentativeWrite at -1, and a finished dispatch leaves readCursor at -1.
TEST_F(UpcallQueueTest, PostsTheWordsOfAnEventAndDeliversItsDecodedArguments) {
  UpcallQueue* q = newQueue(16);
  const char16_t ok[] = u"ok";
  ASSERT_EQ(upcall_post(q, kUpcallTarget, 600, 7, "is", 20, ok, 2), kUpcallPosted);
  const uint32_t expected[] = {2, 0xffffffff, 600, 7, 0xfffffffe, 20, 3, 'o' | 'k' << 16};
  EXPECT_EQ(q->committedWrite, 8u);
  EXPECT_EQ(std::vector<uint32_t>(q->words(), q->words() + 8), std::vector<uint32_t>(std::begin(expected), std::end(expected)));
  EXPECT_EQ(q->tentativeWrite, -1);
  EXPECT_EQ(upcall_anyPending(), 1);
  EXPECT_EQ(upcall_dispatchAll(), 1);
  EXPECT_EQ(deliveredText(), "600/7:[int[20],\"ok\"]");
  EXPECT_EQ(upcall_anyPending(), 0);
  EXPECT_EQ(q->readCursor, -1);
}

// Each case is posted and dispatched alone. Judging by the expected payloads, no argument gives
// null, one argument is the payload itself, and two or more are wrapped in an Object[]. An "a"
// byte string becomes one character per byte, for example 0xE9 becomes U+00E9.
TEST_F(UpcallQueueTest, DecodesEachFormatIntoItsPayload) {
  const int32_t three[] = {3, -4, 5};
  const char16_t abc[] = u"abc";
  struct Case {
    const char* name;
    std::function<int32_t(UpcallQueue*)> post;
    const char* payload;
  };
  const Case cases[] = {
      {"no argument", [](UpcallQueue* q) { return upcall_postSimple(q, -1, 1, 0); }, "null"},
      {"i", [](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, "i", -9); }, "int[-9]"},
      {"ii", [](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, "ii", 1, 2); }, "[int[1],int[2]]"},
      {"I", [&](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, "I", three, 3); }, "int[3,-4,5]"},
      {"empty I", [](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, "I", nullptr, 0); }, "int[]"},
      {"empty s", [](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, "s", u"", 0); }, "\"\""},
      {"empty a", [](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, "a", ""); }, "\"\""},
      {"a widened", [](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, "a", "h\xe9!"); }, "\"h\xe9!\""},
      {"sa", [&](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, "sa", abc, 3, "de"); }, "[\"abc\",\"de\"]"},
  };
  // One queue of 64 words serves all cases, since each event is dispatched before the next is
  // posted.
  UpcallQueue* q = newQueue(64);
  for (const Case& c : cases) {
    ASSERT_EQ(c.post(q), kUpcallPosted) << c.name;
    EXPECT_EQ(upcall_dispatchAll(), 1) << c.name;
    EXPECT_EQ(deliveredText(), std::string("1/0:") + c.payload) << c.name;
  }
}

// The rejected event's eight words minus the count word and three ints leave four words for the
// header, so two ints make seven words, which is capacity minus one.
TEST_F(UpcallQueueTest, ARingOfCapacityCHoldsEventsOfAtMostCMinusOneWords) {
  const int32_t ints[] = {1, 2, 3};
  UpcallQueue* q = newQueue(8);
  for (uint32_t start : {0u, 5u}) {  // from the ring's start, and wrapping around its end
    advanceTo(q, start);
    // The ring is zeroed so that the check below can show a rejected post left the start slot
    // untouched.
    std::memset(q->words(), 0, 4 * q->capacity);
    // Header, the count word and three ints: eight words do not fit.
    EXPECT_EQ(upcall_post(q, -1, 1, 0, "I", ints, 3), kUpcallFull);
    EXPECT_EQ(q->committedWrite, start);
    EXPECT_EQ(q->words()[start], 0u);  // nothing was written where the reader will look
    EXPECT_EQ(upcall_anyPending(), 0);
    // Seven words fit exactly.
    EXPECT_EQ(upcall_post(q, -1, 1, 0, "I", ints, 2), kUpcallPosted);
    // Once a seven-word event is in the ring, even an event with no argument is refused.
    EXPECT_EQ(upcall_postSimple(q, -1, 2, 0), kUpcallFull);
    EXPECT_EQ(upcall_dispatchAll(), 1);
    EXPECT_EQ(deliveredText(), "1/0:int[1,2]");
  }
}

// Starting at 0, 5, 6, 7 and 10 in a twelve-word ring splits the header and the packed characters
// of "hello" and "world" at different points across the wrap.
TEST_F(UpcallQueueTest, StringsAcrossTheEndOfTheRingDecodeToTheSameCharacters) {
  const char16_t text[] = u"hello";
  UpcallQueue* q = newQueue(12);
  for (uint32_t start : {0u, 5u, 6u, 7u, 10u}) {
    advanceTo(q, start);
    ASSERT_EQ(upcall_post(q, -1, 1, 0, "s", text, 5), kUpcallPosted);
    ASSERT_EQ(upcall_dispatchAll(), 1);
    EXPECT_EQ(deliveredText(), "1/0:\"hello\"") << start;
    ASSERT_EQ(upcall_post(q, -1, 1, 0, "a", "world"), kUpcallPosted);
    ASSERT_EQ(upcall_dispatchAll(), 1);
    EXPECT_EQ(deliveredText(), "1/0:\"world\"") << start;
  }
}

// Lower priority values drain first, and within a queue events keep their posting order.
// dispatchAll answers 1 here, where every queue empties, and 0 in the tests below, where an event
// stays.
TEST_F(UpcallQueueTest, EveryQueueOfALowerPriorityValueIsDrainedFirst) {
  UpcallQueue* media = newQueue(32, 10);
  UpcallQueue* older = newQueue(32, 0);
  UpcallQueue* newer = newQueue(32, 0);  // among equal priorities the newest comes first
  for (int32_t i = 0; i < 2; ++i) {
    upcall_postSimple(media, -1, 400, i);
    upcall_postSimple(older, -1, 210, i);
    upcall_postSimple(newer, -1, 600, i);
  }
  EXPECT_EQ(upcall_dispatchAll(), 1);
  EXPECT_EQ(deliveredText(), "600/0:null 600/1:null 210/0:null 210/1:null 400/0:null 400/1:null");
}

// Each malformed case must leave committedWrite and tentativeWrite exactly as they were.
TEST_F(UpcallQueueTest, MalformedArgumentsAreRejectedBeforeAnythingIsWritten) {
  const int32_t ints[] = {1, 2};
  struct Case {
    const char* name;
    std::function<int32_t(UpcallQueue*)> post;
  };
  const Case cases[] = {
      {"unknown letter", [](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, "xi", 5); }},
      {"unknown letter after a good one", [](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, "i?", 5, 6); }},
      {"negative int count", [&](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, "I", ints, -1); }},
      {"null ints", [](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, "I", nullptr, 2); }},
      {"negative string length", [](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, "s", u"ab", -2); }},
      {"null string", [](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, "is", 1, nullptr, 1); }},
      {"null byte string", [](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, "ia", 1, nullptr); }},
      {"null format", [](UpcallQueue* q) { return upcall_post(q, -1, 1, 0, nullptr); }},
  };
  UpcallQueue* q = newQueue(32);
  for (const Case& c : cases) {
    EXPECT_EQ(c.post(q), kUpcallRejected) << c.name;
    EXPECT_EQ(q->committedWrite, 0u) << c.name;
    EXPECT_EQ(q->tentativeWrite, -1) << c.name;
  }
  EXPECT_EQ(upcall_post(nullptr, -1, 1, 0, "i", 1), kUpcallRejected);
  // A byte string without its terminator is read no further than the ring could hold.
  std::vector<char> unterminated(2 * 32 + 1, 'x');
  EXPECT_EQ(upcall_post(q, -1, 1, 0, "a", unterminated.data()), kUpcallFull);
  EXPECT_EQ(upcall_anyPending(), 0);
}

// Every allocation counts toward made, and the one numbered failAt returns 0 in place of an
// object. A failed decode delivers nothing, keeps the event pending and puts readCursor back to
// -1; the next dispatch with the default allocators delivers it whole.
TEST_F(UpcallQueueTest, AnEventWhoseObjectsCannotBeMadeStaysForTheNextSlice) {
  // These are static so that the capture-free lambdas below can reach them.
  static int failAt;  // the allocation that fails, counted from 1
  static int made;
  static const Upcalls::Allocators kFailing = {
      [](int32_t n) noexcept { return ++made == failAt ? 0u : ZarnKNI_NewIntArray(n); },
      [](int32_t n) noexcept { return ++made == failAt ? 0u : ZarnKNI_NewBlankStringSafe(n); },
      [](int32_t n) noexcept { return ++made == failAt ? 0u : ZarnKNI_NewObjectArray(n); },
  };
  UpcallQueue* q = newQueue(32);
  for (int failing : {1, 2, 3}) {  // the Object[], its first argument, its second argument
    ASSERT_EQ(upcall_post(q, -1, 5, 0, "is", 4, u"z", 1), kUpcallPosted);
    failAt = failing;
    made = 0;
    Upcalls::setAllocatorsForTest(&kFailing);
    EXPECT_EQ(upcall_dispatchAll(), 0) << failing;
    EXPECT_EQ(deliveredText(), "") << failing;
    EXPECT_EQ(upcall_anyPending(), 1) << failing;
    EXPECT_EQ(q->readCursor, -1);
    Upcalls::setAllocatorsForTest(nullptr);
    EXPECT_EQ(upcall_dispatchAll(), 1) << failing;
    EXPECT_EQ(deliveredText(), "5/0:[int[4],\"z\"]") << failing;
  }
}

// With kRetryLater the first event is offered once and stays, so the second is never offered and
// dispatch answers 0. With kDropped the first is offered again, and both are consumed.
TEST_F(UpcallQueueTest, AnEventTheRegistryHasNoRoomForStaysAndADroppedOneIsConsumed) {
  UpcallQueue* q = newQueue(32);
  upcall_post(q, -1, 9, 1, "i", 1);
  upcall_post(q, -1, 9, 2, "i", 2);
  gAnswer = Upcalls::Delivery::kRetryLater;
  EXPECT_EQ(upcall_dispatchAll(), 0);
  EXPECT_EQ(deliveredText(), "9/1:int[1]");
  EXPECT_EQ(upcall_anyPending(), 1);
  gAnswer = Upcalls::Delivery::kDropped;
  EXPECT_EQ(upcall_dispatchAll(), 1);
  EXPECT_EQ(deliveredText(), "9/1:int[1] 9/2:int[2]");
  EXPECT_EQ(upcall_anyPending(), 0);
}

// --- Keyed waiter lists ---

std::vector<NativeWaitRecord*> gWoken;

// Records the order in which waiters are woken.
void noteWake(NativeWaitRecord* r) noexcept { gWoken.push_back(r); }

// The first caller for a name and key becomes its owner, and later callers wait; names are
// compared by length and units, so "co" is a separate entry. Completing with value 42 and key 1
// wakes the eleven waiters in the order they were added and removes the entry. The three
// completions with value 0 then remove the three remaining entries, whose values were never set,
// and wake records[1], the only waiter among them.
TEST_F(UpcallQueueTest, KeyedWaitersWaitForTheOwnersOperationAndAreWokenInOrder) {
  gWoken.clear();  // a repeated run starts from nothing woken
  NativeWaitRecord records[13]{};
  for (NativeWaitRecord& r : records) r.wakeHook = noteWake;
  const uint16_t name[] = {'c', 'o', 'n'};
  UpcallKeyEntry* list = nullptr;
  auto addAs = [&](NativeWaitRecord& caller, const uint16_t* n, int32_t length, int32_t key) {
    // The caller is made the current wait record only for the call, which is how
    // upcall_addKeyWaiter learns who is adding.
    vm_currentWaitRecord = &caller;
    const int32_t result = upcall_addKeyWaiter(&list, n, length, key);
    vm_currentWaitRecord = nullptr;
    return result;
  };
  EXPECT_EQ(addAs(records[0], name, 3, 1), kUpcallKeyOwner);
  EXPECT_EQ(addAs(records[0], name, 3, 1), kUpcallKeyOwner);  // the owner again: no waiter
  for (int i = 1; i <= 11; ++i) EXPECT_EQ(addAs(records[i], name, 3, 1), kUpcallKeyWaiting);  // grows past 10
  EXPECT_EQ(addAs(records[12], name, 2, 1), kUpcallKeyOwner);  // another name
  EXPECT_EQ(addAs(records[12], nullptr, 0, 1), kUpcallKeyOwner);
  EXPECT_EQ(addAs(records[1], nullptr, 0, 1), kUpcallKeyWaiting);  // two empty names are equal

  upcall_setKeyValue(&list, name, 3, 42);
  upcall_completeKey(&list, 42, 2);  // the key differs: nothing
  EXPECT_TRUE(gWoken.empty());
  upcall_completeKey(&list, 42, 1);
  ASSERT_EQ(gWoken.size(), 11u);
  for (int i = 1; i <= 11; ++i) EXPECT_EQ(gWoken[i - 1], &records[i]);
  gWoken.clear();
  EXPECT_EQ(addAs(records[5], name, 3, 1), kUpcallKeyOwner);  // the entry is gone
  for (int32_t value : {0, 0, 0}) upcall_completeKey(&list, value, 1);
  EXPECT_EQ(gWoken, std::vector<NativeWaitRecord*>{&records[1]});
  EXPECT_EQ(list, nullptr);
  gWoken.clear();
}

}  // namespace
