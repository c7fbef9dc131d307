#pragma once

// Upcall queues: rings of 32-bit words in native memory through which native code reports
// asynchronous happenings (run-state changes, install requests, storage roots, media player
// events, native form events, push activity) to the managed listeners. Any native thread posts;
// only the virtual-machine thread reads. At the start of every slice upcall_dispatchAll decodes
// every pending event into managed objects and hands it to the event registry, lowest priority
// value first.
//
// A posting is invisible to the reader until it is complete: the poster writes behind the
// committed write index and publishes the whole event with one release store of it; the reader
// decodes behind the read index and consumes the event with one release store of that. Posters
// of one queue take turns through the queue's poster lock (several native threads post into the
// application manager's and the media queue), so the ring itself only ever sees one producer;
// the reader never takes the lock.
//
// An event in the ring: argument count, target, code, param, then each argument by its type:
//   'i'  an int                      -2, the value                       -> int[1]
//   'I'  int pointer, count n        ~n (that is -n-1), the n ints       -> int[n]
//   'a'  zero-terminated byte string length + 1, the bytes widened to UTF-16, two per word -> String
//   's'  UTF-16 pointer, length      length + 1, the code units, two per word             -> String
// The payload handed on is null without arguments, the one decoded object for one argument, and
// an Object[] of the decoded objects for more.

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct NativeWaitRecord;

struct UpcallQueue {
  UpcallQueue* next;        // the global queue list, ascending priority
  int32_t priority;
  uint32_t read;            // first word not yet consumed; written by the reader only
  uint32_t committedWrite;  // after the last published word; written by the poster only
  uint32_t capacity;        // words in the ring
  int32_t tentativeWrite;   // where the posting in progress writes next; -1 between postings
  int32_t readCursor;       // where the decoding in progress reads next; -1 between decodings
  std::atomic<uint32_t> postLock;  // held by the posting thread

  uint32_t* words() noexcept { return reinterpret_cast<uint32_t*>(this + 1); }
};
static_assert(offsetof(UpcallQueue, read) == 8);
static_assert(offsetof(UpcallQueue, committedWrite) == 12);
static_assert(offsetof(UpcallQueue, readCursor) == 24);
static_assert(sizeof(UpcallQueue) == 32);

// Answers of the posting functions.
inline constexpr int32_t kUpcallPosted = 1;
inline constexpr int32_t kUpcallFull = 0;       // the whole event does not fit; nothing was written
inline constexpr int32_t kUpcallRejected = -1;  // malformed arguments; nothing was written

// Every poster uses this target; the reader carries it and ignores it.
inline constexpr int32_t kUpcallTarget = -1;

// Leading words of the encoded arguments.
inline constexpr int32_t kUpcallIntWord = -2;  // ~1: an int array of one element

// The queues of the system and what they carry.
struct UpcallQueueKind {
  uint32_t capacity;  // words
  int32_t priority;
  int32_t code;       // the event code posted into it
};
namespace UpcallQueues {
// Run-state changes (param 5, "i") and install requests (param 2, "sa" or "as").
inline constexpr UpcallQueueKind kApplicationManager{1032, 0, 210};
// The form window's events: param the toolkit's upcall id, the first int argument the kind.
inline constexpr UpcallQueueKind kNativeUi{2048, 0, 600};
// Storage roots: param 1 added, 0 removed; "ss".
inline constexpr UpcallQueueKind kFileRoots{1031, 0, 300};
// Push activity: no arguments; param the push entry.
inline constexpr UpcallQueueKind kPush{81, 0, 1100};
// Player events: "I" of two ints (event code, value); param the player.
inline constexpr UpcallQueueKind kMedia{49, 10, 400};
}  // namespace UpcallQueues

// One decoded event.
struct DecodedUpcall {
  int32_t target;
  int32_t code;
  int32_t param;
  uint32_t payload;  // a managed reference (null, int[], String or Object[])
};

// A keyed waiter list: managed threads that wait for one native operation named by a key and a
// name. The list is a head pointer owned by the native module that uses it; entries are single
// native allocations.
struct UpcallKeyEntry {
  uint16_t* name;                // a native copy of the name, or null
  int32_t nameLength;            // code units
  int32_t key;
  int32_t value;                 // 0 until set
  NativeWaitRecord* owner;       // the wait record of the thread that made the entry
  NativeWaitRecord** waiters;    // allocated with room for kUpcallKeyWaiterStep
  int32_t waiterCapacity;
  int32_t waiterCount;
  UpcallKeyEntry* next;
};
inline constexpr int32_t kUpcallKeyWaiterStep = 10;
// Answers of upcall_addKeyWaiter.
inline constexpr int32_t kUpcallKeyWaiting = 0;  // appended to an entry of another thread
inline constexpr int32_t kUpcallKeyOwner = 1;    // the caller owns the (new or found) entry
inline constexpr int32_t kUpcallKeyNoMemory = 3;

extern "C" {

// --- Posting (any native thread) ---

// A queue of capacity words (the ring keeps one word free) and the priority, linked into the
// queue list before the first queue of an equal or greater priority; null when there is no
// memory or the capacity is below 2. The list is changed on the virtual-machine thread only.
UpcallQueue* upcall_createQueue(int32_t capacityWords, int32_t priority) noexcept;
// Unlinks and frees the queue; pending events are lost. No thread may post into it any more.
void upcall_destroyQueue(UpcallQueue* queue) noexcept;

// An event without arguments; kUpcallPosted or kUpcallFull. Sets the host's wake-up event.
int32_t upcall_postSimple(UpcallQueue* queue, int32_t target, int32_t code, int32_t param) noexcept;
// An event with the arguments of the format ("i", "I", "a", "s" as above, "I" and "s" taking
// the pointer first, then the count). Answers kUpcallPosted; kUpcallFull when the whole event
// does not fit; kUpcallRejected for a null queue or format, a letter outside the table, a null
// pointer with a count above 0 or a null 'a' string, or a negative count. A string of 'a' is
// read only as far as the ring could ever hold it, so a missing terminator makes it too long,
// not an overrun. Arguments are checked before anything is written, so nothing half-made
// reaches the reader.
int32_t upcall_post(UpcallQueue* queue, int32_t target, int32_t code, int32_t param, const char* format,
                    ...) noexcept;
int32_t upcall_vpost(UpcallQueue* queue, int32_t target, int32_t code, int32_t param, const char* format,
                     va_list arguments) noexcept;

// The writers of a posting in progress (tentative write index set): 1 when written, 0 without
// writing anything when the words do not fit. putBytes writes ceil(length / 4) words (nothing,
// answering 1, for length 0).
int32_t upcall_putWord(UpcallQueue* queue, uint32_t word) noexcept;
int32_t upcall_putBytes(UpcallQueue* queue, const void* bytes, int32_t length) noexcept;

// --- Reading (virtual-machine thread only) ---

// Drains every queue in list order into the event registry: 1 when every queue is empty, 0 when
// an event stays for a later slice (its objects could not be made, or the registry had no room).
int32_t upcall_dispatchAll() noexcept;
// Decodes the event at the read index into out and consumes it: 1, or 0 when an object could
// not be made (the event then stays).
int32_t upcall_readEvent(UpcallQueue* queue, DecodedUpcall* out) noexcept;
// Decodes the argument at the read cursor into a new int[] or String; 0 when it cannot be made.
uint32_t upcall_readArgument(UpcallQueue* queue) noexcept;
// 1 when some queue holds a published event.
int32_t upcall_anyPending() noexcept;

// --- Keyed waiter lists (natives on the virtual-machine thread) ---

// The calling thread (its current wait record) waits for the operation named (name, key): the
// owner of a matching entry gets kUpcallKeyOwner, another thread is appended to its waiters and
// gets kUpcallKeyWaiting; without a match a new entry owned by the caller goes to the head of the
// list (kUpcallKeyOwner). kUpcallKeyNoMemory leaves the list as it was.
int32_t upcall_addKeyWaiter(UpcallKeyEntry** list, const uint16_t* name, int32_t nameLength,
                            int32_t key) noexcept;
// Stores the value in the first entry of that name (the key is not compared).
void upcall_setKeyValue(UpcallKeyEntry** list, const uint16_t* name, int32_t nameLength, int32_t value) noexcept;
// Completes the wait of every waiter of the first entry whose value and key match, in order, then
// unlinks and frees the entry. The owner is not woken.
void upcall_completeKey(UpcallKeyEntry** list, int32_t value, int32_t key) noexcept;

}  // extern "C"

// --- The application manager's queue (host functions of the application manager's natives) ---

// Creates the queue once (capacity 1032, priority 0) and hands it to the host (ams_getUpcallQueue):
// 1 when it exists afterwards, 0 when it cannot be made. Its memory is kept for the life of the
// process, so a native thread that still holds the pointer after ams_destroyUpcallQueue posts into
// an unlinked queue instead of freed memory.
int32_t ams_createUpcallQueue() noexcept;
// Takes the queue from the host, unlinks it and drops its events: 1.
int32_t ams_destroyUpcallQueue() noexcept;

namespace Upcalls {

// What the registry did with a drained event.
enum class Delivery {
  kDelivered,   // consumed (the registry may have had no listener for it)
  kRetryLater,  // stays in its queue for a later slice (no room for it yet)
  kDropped,     // consumed without reaching the listeners
};
using Deliver = Delivery (*)(const DecodedUpcall& event) noexcept;
// Tests receive the drained events instead of the registry; null restores the registry.
Deliver setDeliveryForTest(Deliver deliver) noexcept;

// How decoding makes its objects (the native interface's non-throwing services unless replaced).
struct Allocators {
  uint32_t (*newIntArray)(int32_t length) noexcept;
  uint32_t (*newBlankString)(int32_t length) noexcept;
  uint32_t (*newObjectArray)(int32_t length) noexcept;
};
// Null restores the native interface's services.
void setAllocatorsForTest(const Allocators* allocators) noexcept;

}  // namespace Upcalls
