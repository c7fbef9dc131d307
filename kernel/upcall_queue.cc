/*
 * Implements the upcall queues: post checks the format against a copy of its values, then, holding
 * the queue's poster lock, writes the header and arguments behind committedWrite through
 * tentativeWrite and publishes the event with one release store. The virtual-machine thread walks
 * the queue list in priority order, decodes the event at each read index into managed objects
 * through gAllocators, hands it to deliver (the event registry or a test hook), and release-stores
 * read only once the event is consumed. Keyed waiter lists are plain malloc'd entries, and the
 * application manager's queue is made once and afterwards only unlinked and relinked, never freed.
 */
#include "kernel/upcall_queue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "host/main_loop.h"
#include "host/native_wait.h"
#include "host/neighbour_hooks.h"
#include "kernel/async_native_state.h"
#include "kernel/event_registry.h"
#include "kernel/native_call_state.h"
#include "kernel/native_interface.h"
#include "kernel/object_layout.h"
#include "platform/debug_output.h"
#include "romimage/layout/rom_string.h"

// The host's holder of the application manager's queue (ams_getUpcallQueue answers it).
void ams_setUpcallQueue(UpcallQueue* queue) noexcept __attribute__((weak));

namespace {

// An event's first word is its argument count: post writes 0 there and putArguments adds 1 per
// finished argument, which is safe because the reader cannot see the event before committedWrite
// moves.
constexpr uint32_t kHeaderWords = 4;  // argument count, target, code, param
constexpr uint32_t kArgumentCountWord = 0;

// The queue list; changed and walked on the virtual-machine thread only.
UpcallQueue* gHead = nullptr;

// Null sends events to the event registry; setDeliveryForTest replaces it.
Upcalls::Deliver gDeliver = nullptr;

const Upcalls::Allocators kNativeInterfaceAllocators = {ZarnKNI_NewIntArray, ZarnKNI_NewBlankStringSafe,
                                                        ZarnKNI_NewObjectArray};
// Points at the native interface's allocators unless a test has swapped them in.
const Upcalls::Allocators* gAllocators = &kNativeInterfaceAllocators;

// gAmsLinked tells whether this queue is currently in the queue list; the queue may outlive its
// link.
UpcallQueue* gAmsQueue = nullptr;  // made once, never freed
bool gAmsLinked = false;

// The poster's release of committedWrite pairs with the reader's acquire of it (and the reverse
// for read), so the ring words are visible before the index that covers them.
uint32_t loadAcquire(const uint32_t& index) { return __atomic_load_n(&index, __ATOMIC_ACQUIRE); }
void storeRelease(uint32_t& index, uint32_t value) { __atomic_store_n(&index, value, __ATOMIC_RELEASE); }

// Wraps at most once, so index must be below capacity and words at most capacity; for example
// capacity 10, index 8, words 3 gives 11, then 1.
uint32_t advance(const UpcallQueue* q, uint32_t index, uint32_t words) {
  const uint32_t sum = index + words;
  return sum >= q->capacity ? sum - q->capacity : sum;
}

// Words the posting in progress may still write (one word of the ring always stays empty).
uint32_t writableWords(const UpcallQueue* q) {
  const uint32_t t = static_cast<uint32_t>(q->tentativeWrite);
  const uint32_t r = loadAcquire(q->read);
  // With capacity 10, t 7 and r 3 this gives 6 free and 5 writable; when t equals r the ring is
  // empty and capacity - 1 is writable, and the spare word keeps a full ring from looking empty
  // (read equal to committedWrite).
  const uint32_t free = t < r ? r - t : q->capacity - t + r;
  return free - 1;
}

class PostLock {
 public:
  // Spins with yield until it swaps 0 to 1; the acquire pairs with the release in the destructor,
  // so each poster sees the previous one's writes.
  explicit PostLock(UpcallQueue* q) : q_(q) {
    while (q_->postLock.exchange(1, std::memory_order_acquire) != 0) std::this_thread::yield();
  }
  ~PostLock() { q_->postLock.store(0, std::memory_order_release); }
  PostLock(const PostLock&) = delete;
  PostLock& operator=(const PostLock&) = delete;

 private:
  UpcallQueue* q_;
};

// --- Checking a format against its values ---

// The longest string an argument may carry: more characters than the ring has halfwords can
// never fit, so a byte string is not read beyond that.
uint32_t longestString(const UpcallQueue* q) { return 2 * q->capacity; }

// One length word plus the UTF-16 units rounded up to whole words: length 5 takes 1 + 3 = 4 words.
uint64_t stringWords(uint64_t length) { return 1 + (length + 1) / 2; }

// The words of the arguments, or -1 when the format and its values are malformed.
int64_t argumentWords(const UpcallQueue* q, const char* format, va_list values) {
  // Consumes the values in the same order putArguments does and counts in 64 bits, so an 'I' count
  // near INT32_MAX cannot wrap; for example "iI" with a count of 3 gives 2 + 4 = 6.
  int64_t words = 0;
  for (const char* f = format; *f != 0; ++f) {
    switch (*f) {
      case 'i':
        va_arg(values, int32_t);
        words += 2;
        break;
      case 'I': {
        const void* ints = va_arg(values, const void*);
        const int32_t count = va_arg(values, int32_t);
        // A null pointer is allowed only with a count of 0.
        if (count < 0 || (count > 0 && ints == nullptr)) return -1;
        words += 1 + int64_t{count};
        break;
      }
      case 'a': {
        const char* bytes = va_arg(values, const char*);
        if (bytes == nullptr) return -1;
        // A string longer than longestString yields more words than the ring holds, so the fits
        // test in post fails and the post answers kUpcallFull.
        words += static_cast<int64_t>(stringWords(strnlen(bytes, longestString(q) + 1)));
        break;
      }
      case 's': {
        const void* units = va_arg(values, const void*);
        const int32_t length = va_arg(values, int32_t);
        if (length < 0 || (length > 0 && units == nullptr)) return -1;
        words += static_cast<int64_t>(stringWords(static_cast<uint64_t>(length)));
        break;
      }
      default:
        return -1;
    }
  }
  return words;
}

// --- Writing ---

// Stores UTF-16 unit k of an argument whose data starts at the word index start.
void putUnit(UpcallQueue* q, uint32_t start, uint32_t k, uint16_t unit) {
  // Unit k lands in word start + k / 2, halfword k % 2: unit 3 goes to the second halfword of word
  // start + 1, wrapping like any other word.
  uint32_t* word = &q->words()[advance(q, start, k / 2)];
  reinterpret_cast<uint16_t*>(word)[k % 2] = unit;
}

// A byte string widened to UTF-16, after its length word; the space was checked before.
void putWidened(UpcallQueue* q, const char* bytes, uint32_t length) {
  const uint32_t start = static_cast<uint32_t>(q->tentativeWrite);
  for (uint32_t k = 0; k < length; ++k) putUnit(q, start, k, static_cast<uint8_t>(bytes[k]));
  // An odd length leaves the last word's second halfword unwritten; the reader copies only 2 *
  // length bytes, so it never looks at it.
  q->tentativeWrite = static_cast<int32_t>(advance(q, start, (length + 1) / 2));
}

// Writes the arguments; each adds 1 to the event's argument count once it is complete.
bool putArguments(UpcallQueue* q, const char* format, va_list values) {
  // A reference to this event's header word at committedWrite, which stays put while
  // tentativeWrite advances.
  uint32_t& count = q->words()[advance(q, q->committedWrite, kArgumentCountWord)];
  for (const char* f = format; *f != 0; ++f) {
    bool written = false;
    switch (*f) {
      case 'i': {
        const int32_t value = va_arg(values, int32_t);
        written = upcall_putWord(q, static_cast<uint32_t>(kUpcallIntWord)) &&
                  upcall_putWord(q, static_cast<uint32_t>(value));
        break;
      }
      case 'I': {
        const void* ints = va_arg(values, const void*);
        const int32_t n = va_arg(values, int32_t);
        // The lead word ~n marks an int array: n 3 is written as -4, n 0 as -1; 'i' writes
        // kUpcallIntWord (~1) the same way, so it decodes as int[1].
        written = upcall_putWord(q, ~static_cast<uint32_t>(n)) && upcall_putBytes(q, ints, 4 * n);
        break;
      }
      case 'a': {
        const char* bytes = va_arg(values, const char*);
        const uint32_t length = static_cast<uint32_t>(strnlen(bytes, longestString(q) + 1));
        // The whole room is checked first because putWidened writes unit by unit without checking;
        // the lead is length + 1, so even an empty string has a lead of 1 or more and cannot be
        // mistaken for an int array.
        written = writableWords(q) >= stringWords(length) && upcall_putWord(q, length + 1);
        if (written) putWidened(q, bytes, length);
        break;
      }
      case 's': {
        const void* units = va_arg(values, const void*);
        const int32_t length = va_arg(values, int32_t);
        // A length of 0 writes only the lead word, since upcall_putBytes answers 1 for 0 bytes.
        written = upcall_putWord(q, static_cast<uint32_t>(length) + 1) && upcall_putBytes(q, units, 2 * length);
        break;
      }
      default:
        return false;
    }
    if (!written) return false;
    ++count;
  }
  return true;
}

int32_t post(UpcallQueue* q, int32_t target, int32_t code, int32_t param, const char* format, va_list values) {
  if (q == nullptr || format == nullptr) return kUpcallRejected;
  // The check walks a copy because reading the values consumes them; putArguments walks the
  // original afterwards.
  va_list check;
  va_copy(check, values);
  const int64_t argumentWordCount = argumentWords(q, format, check);
  va_end(check);
  if (argumentWordCount < 0) return kUpcallRejected;

  PostLock lock(q);
  // The lock makes this the only poster, so the posting starts right after the last published
  // word.
  q->tentativeWrite = static_cast<int32_t>(q->committedWrite);
  // Summed in 64 bits so a huge argument count cannot wrap; when this holds, none of the puts
  // below should run out of room.
  const bool fits = uint64_t{kHeaderWords} + static_cast<uint64_t>(argumentWordCount) <= writableWords(q);
  const bool written = fits && upcall_putWord(q, 0) && upcall_putWord(q, static_cast<uint32_t>(target)) &&
                       upcall_putWord(q, static_cast<uint32_t>(code)) &&
                       upcall_putWord(q, static_cast<uint32_t>(param)) && putArguments(q, format, values);
  // committedWrite has not moved, so the words already written stay invisible and the next posting
  // overwrites them.
  if (!written) {
    q->tentativeWrite = -1;
    return kUpcallFull;
  }
  // The one store that makes the whole event visible to the reader.
  storeRelease(q->committedWrite, static_cast<uint32_t>(q->tentativeWrite));
  q->tentativeWrite = -1;
  os_setWakeupEvent();
  return kUpcallPosted;
}

// --- Reading ---

uint32_t readWord(UpcallQueue* q) {
  const uint32_t at = static_cast<uint32_t>(q->readCursor);
  q->readCursor = static_cast<int32_t>(advance(q, at, 1));
  return q->words()[at];
}

// Copies bytes from the read cursor (in at most two pieces) and moves the cursor past their words.
void readBytes(UpcallQueue* q, uint8_t* to, uint32_t bytes) {
  const uint32_t at = static_cast<uint32_t>(q->readCursor);
  const uint8_t* ring = reinterpret_cast<const uint8_t*>(q->words());
  // The first piece runs to the ring's end, the rest comes from its start: with capacity 8, cursor
  // 6 and 12 bytes, 8 bytes are copied, then 4, and the cursor moves 3 words to 1.
  const uint32_t first = std::min(bytes, 4 * (q->capacity - at));
  memcpy(to, ring + 4 * at, first);
  memcpy(to + first, ring, bytes - first);
  q->readCursor = static_cast<int32_t>(advance(q, at, (bytes + 3) / 4));
}

uint8_t* elementsOf(uint32_t array) {
  // A managed reference is used directly as a 32-bit address, offset to the first element.
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(array + ObjectLayout::kArrayElementsOffset));
}

// Decodes the event at the read index, leaving it unread. On success *end is the index after it.
bool decode(UpcallQueue* q, DecodedUpcall& out, uint32_t* end) {
  // Each decode starts again at read, so an event whose objects could not be made is decoded
  // afresh, from its first word, on a later attempt.
  q->readCursor = static_cast<int32_t>(q->read);
  const uint32_t count = readWord(q);
  out.target = static_cast<int32_t>(readWord(q));
  out.code = static_cast<int32_t>(readWord(q));
  out.param = static_cast<int32_t>(readWord(q));
  out.payload = 0;
  bool made = true;
  // One argument becomes the payload itself; with none the payload stays 0 and decoding counts as
  // successful.
  if (count == 1) {
    out.payload = upcall_readArgument(q);
    made = out.payload != 0;
  } else if (count > 1) {
    // Making the arguments may collect and move the array: it is held in a registered variable.
    uint32_t array = gAllocators->newObjectArray(static_cast<int32_t>(count));
    NativeReferenceScope scope;
    scope.add(&array);
    made = array != 0;
    for (uint32_t i = 0; made && i < count; ++i) {
      const uint32_t argument = upcall_readArgument(q);
      made = argument != 0;
      if (made) ObjectLayout::arrayElement(array, i) = argument;
    }
    out.payload = made ? array : 0;
  }
  *end = static_cast<uint32_t>(q->readCursor);
  q->readCursor = -1;
  return made;
}

// Decoding needs the heap and the native call state stack of a booted kernel.
bool canDecode() { return Zarn_nativeCallStateAdr != 0 && NativeInterface::classes().intArray != 0; }

Upcalls::Delivery deliver(const DecodedUpcall& event) {
  // The delivery hook, when set, replaces the registry.
  return gDeliver != nullptr ? gDeliver(event) : EventRegistryBridge::postUpcall(event);
}

void link(UpcallQueue* q) {
  UpcallQueue** at = &gHead;
  while (*at != nullptr && (*at)->priority < q->priority) at = &(*at)->next;
  q->next = *at;
  *at = q;
}

void unlink(UpcallQueue* q) {
  // Walks link pointers so the head needs no special case; a queue not in the list is left alone.
  for (UpcallQueue** at = &gHead; *at != nullptr; at = &(*at)->next) {
    if (*at == q) {
      *at = q->next;
      q->next = nullptr;
      return;
    }
  }
}

void handToHost(UpcallQueue* q) {
  // The weak declaration leaves the function null when the host defines none, and then nothing is
  // handed over.
  if (ams_setUpcallQueue != nullptr) ams_setUpcallQueue(q);
}

// --- Keyed waiter lists ---

bool sameName(const UpcallKeyEntry* e, const uint16_t* name, int32_t length) {
  if (e->nameLength != length) return false;
  // A length of 0 matches without touching either name pointer, which may be null.
  return length == 0 || memcmp(e->name, name, 2 * static_cast<size_t>(length)) == 0;
}

void freeEntry(UpcallKeyEntry* e) {
  free(e->name);
  free(e->waiters);
  free(e);
}

}  // namespace

extern "C" {

UpcallQueue* upcall_createQueue(int32_t capacityWords, int32_t priority) noexcept {
  if (capacityWords < 2) return nullptr;
  // The header and its ring are one zeroed block; words() addresses the ring right after the
  // header.
  void* block = calloc(1, sizeof(UpcallQueue) + 4 * static_cast<size_t>(capacityWords));
  if (block == nullptr) return nullptr;
  auto* q = new (block) UpcallQueue{};
  q->priority = priority;
  q->capacity = static_cast<uint32_t>(capacityWords);
  q->tentativeWrite = -1;
  q->readCursor = -1;
  link(q);
  return q;
}

void upcall_destroyQueue(UpcallQueue* queue) noexcept {
  if (queue == nullptr) return;
  unlink(queue);
  // Clearing gAmsQueue makes the next ams_createUpcallQueue build a new queue, and the host stops
  // handing this one out.
  if (queue == gAmsQueue) {
    gAmsQueue = nullptr;
    gAmsLinked = false;
    handToHost(nullptr);
  }
  queue->~UpcallQueue();
  free(queue);
}

int32_t upcall_postSimple(UpcallQueue* queue, int32_t target, int32_t code, int32_t param) noexcept {
  // An empty format has no argument words, so only kUpcallPosted or kUpcallFull can come back.
  return upcall_post(queue, target, code, param, "");
}

int32_t upcall_post(UpcallQueue* queue, int32_t target, int32_t code, int32_t param, const char* format,
                    ...) noexcept {
  va_list values;
  va_start(values, format);
  const int32_t result = post(queue, target, code, param, format, values);
  va_end(values);
  return result;
}

int32_t upcall_vpost(UpcallQueue* queue, int32_t target, int32_t code, int32_t param, const char* format,
                     va_list values) noexcept {
  // post consumes the copy, so the caller's va_list is left as it was.
  va_list copy;
  va_copy(copy, values);
  const int32_t result = post(queue, target, code, param, format, copy);
  va_end(copy);
  return result;
}

int32_t upcall_putWord(UpcallQueue* queue, uint32_t word) noexcept {
  // A negative tentativeWrite means no posting is in progress, so there is nowhere to write.
  if (queue->tentativeWrite < 0 || writableWords(queue) < 1) return 0;
  const uint32_t at = static_cast<uint32_t>(queue->tentativeWrite);
  queue->words()[at] = word;
  queue->tentativeWrite = static_cast<int32_t>(advance(queue, at, 1));
  return 1;
}

int32_t upcall_putBytes(UpcallQueue* queue, const void* bytes, int32_t length) noexcept {
  if (length == 0) return 1;
  if (length < 0 || queue->tentativeWrite < 0) return 0;
  // Rounded up to whole words: 6 bytes take 2 words, with the last two bytes of the second word
  // unwritten.
  const uint32_t words = (static_cast<uint32_t>(length) + 3) / 4;
  if (writableWords(queue) < words) return 0;
  const uint32_t at = static_cast<uint32_t>(queue->tentativeWrite);
  uint8_t* ring = reinterpret_cast<uint8_t*>(queue->words());
  const uint32_t total = static_cast<uint32_t>(length);
  const uint32_t first = std::min(total, 4 * (queue->capacity - at));
  memcpy(ring + 4 * at, bytes, first);
  memcpy(ring, static_cast<const uint8_t*>(bytes) + first, total - first);
  queue->tentativeWrite = static_cast<int32_t>(advance(queue, at, words));
  return 1;
}

int32_t upcall_dispatchAll() noexcept {
  // Before boot, events cannot be decoded: the answer is 0 while any event waits, so the caller
  // knows events remain.
  if (!canDecode()) return upcall_anyPending() ? 0 : 1;
  for (UpcallQueue* q = gHead; q != nullptr; q = q->next) {
    while (q->read != loadAcquire(q->committedWrite)) {
      DecodedUpcall event{};
      NativeReferenceScope scope;
      scope.add(&event.payload);
      uint32_t end = 0;
      // A failed decode stops the whole drain: the event stays at read, and later queues wait for
      // the next slice.
      if (!decode(q, event, &end)) return 0;
      const Upcalls::Delivery delivery = deliver(event);
      // Stopping here rather than skipping keeps each queue's events in their posting order.
      if (delivery == Upcalls::Delivery::kRetryLater) return 0;
      if (delivery == Upcalls::Delivery::kDropped) {
        platform::writeDebugLine("zarn: upcall " + std::to_string(event.code) + " (param " +
                                 std::to_string(event.param) + ") dropped");
      }
      // Reached for both delivered and dropped events; both are consumed.
      storeRelease(q->read, end);
    }
  }
  return 1;
}

int32_t upcall_readEvent(UpcallQueue* queue, DecodedUpcall* out) noexcept {
  uint32_t end = 0;
  if (!decode(queue, *out, &end)) return 0;
  storeRelease(queue->read, end);
  return 1;
}

uint32_t upcall_readArgument(UpcallQueue* queue) noexcept {
  // A lead below 1 is an int array of ~lead elements (-2 gives 1, -1 gives 0); otherwise a String
  // of lead - 1 units.
  const int32_t lead = static_cast<int32_t>(readWord(queue));
  if (lead < 1) {
    const int32_t length = ~lead;
    const uint32_t array = gAllocators->newIntArray(length);
    // On a failed allocation the cursor does not move, and decode abandons the event anyway.
    if (array != 0) readBytes(queue, elementsOf(array), 4 * static_cast<uint32_t>(length));
    return array;
  }
  const int32_t length = lead - 1;
  const uint32_t string = gAllocators->newBlankString(length);
  if (string != 0) {
    // The units go straight into the elements of the char array held in the new String's value
    // field.
    const uint32_t chars = ObjectLayout::wordAt(string + offsetof(zarn::romimage::RomString, value));
    readBytes(queue, elementsOf(chars), 2 * static_cast<uint32_t>(length));
  }
  return string;
}

int32_t upcall_anyPending() noexcept {
  for (UpcallQueue* q = gHead; q != nullptr; q = q->next) {
    if (q->read != loadAcquire(q->committedWrite)) return 1;
  }
  return 0;
}

int32_t upcall_addKeyWaiter(UpcallKeyEntry** list, const uint16_t* name, int32_t nameLength, int32_t key) noexcept {
  NativeWaitRecord* caller = AsyncNativeState::currentRecord();
  // A negative length, or a null name with a positive length, is treated as the empty name.
  if (nameLength < 0 || (nameLength > 0 && name == nullptr)) nameLength = 0;
  for (UpcallKeyEntry* e = *list; e != nullptr; e = e->next) {
    if (e->key != key || !sameName(e, name, nameLength)) continue;
    // An owner asking again is not added as its own waiter.
    if (e->owner == caller) return kUpcallKeyOwner;
    if (e->waiterCount == e->waiterCapacity) {
      const int32_t capacity = e->waiterCapacity + kUpcallKeyWaiterStep;
      // Grows by kUpcallKeyWaiterStep; on failure the old array stays, so the list is unchanged.
      auto* grown = static_cast<NativeWaitRecord**>(realloc(e->waiters, sizeof(NativeWaitRecord*) * capacity));
      if (grown == nullptr) return kUpcallKeyNoMemory;
      e->waiters = grown;
      e->waiterCapacity = capacity;
    }
    e->waiters[e->waiterCount++] = caller;
    return kUpcallKeyWaiting;
  }
  // calloc leaves the value at 0 and the waiter count at 0.
  auto* e = static_cast<UpcallKeyEntry*>(calloc(1, sizeof(UpcallKeyEntry)));
  if (e == nullptr) return kUpcallKeyNoMemory;
  if (nameLength > 0) {
    e->name = static_cast<uint16_t*>(malloc(2 * static_cast<size_t>(nameLength)));
    if (e->name != nullptr) memcpy(e->name, name, 2 * static_cast<size_t>(nameLength));
  }
  e->waiters = static_cast<NativeWaitRecord**>(calloc(kUpcallKeyWaiterStep, sizeof(NativeWaitRecord*)));
  // freeEntry copes with null members, so a half-made entry can be released.
  if ((nameLength > 0 && e->name == nullptr) || e->waiters == nullptr) {
    freeEntry(e);
    return kUpcallKeyNoMemory;
  }
  e->nameLength = nameLength;
  e->key = key;
  e->owner = caller;
  e->waiterCapacity = kUpcallKeyWaiterStep;
  e->next = *list;
  *list = e;
  return kUpcallKeyOwner;
}

void upcall_setKeyValue(UpcallKeyEntry** list, const uint16_t* name, int32_t nameLength, int32_t value) noexcept {
  if (nameLength < 0 || (nameLength > 0 && name == nullptr)) nameLength = 0;
  for (UpcallKeyEntry* e = *list; e != nullptr; e = e->next) {
    // Only the name is compared, and the first match wins even when several keys share that name.
    if (sameName(e, name, nameLength)) {
      e->value = value;
      return;
    }
  }
}

void upcall_completeKey(UpcallKeyEntry** list, int32_t value, int32_t key) noexcept {
  for (UpcallKeyEntry** at = list; *at != nullptr; at = &(*at)->next) {
    UpcallKeyEntry* e = *at;
    // Entries that never got a value still hold 0, so a value of 0 can match them too.
    if (e->value != value || e->key != key) continue;
    // The owner is not among the waiters, so it is not woken here.
    for (int32_t i = 0; i < e->waiterCount; ++i) vm_completeWait(e->waiters[i]);
    *at = e->next;
    freeEntry(e);
    return;
  }
}

}  // extern "C"

int32_t ams_createUpcallQueue() noexcept {
  if (gAmsQueue == nullptr) {
    gAmsQueue = upcall_createQueue(static_cast<int32_t>(UpcallQueues::kApplicationManager.capacity),
                                   UpcallQueues::kApplicationManager.priority);
    if (gAmsQueue == nullptr) return 0;
    gAmsLinked = true;
  } else if (!gAmsLinked) {
    // Whatever a late poster left in the unlinked queue is dropped.
    PostLock lock(gAmsQueue);
    storeRelease(gAmsQueue->read, gAmsQueue->committedWrite);
    link(gAmsQueue);
    gAmsLinked = true;
  }
  // The queue is handed to the host on every successful call, whether it was just made, relinked
  // or already linked.
  handToHost(gAmsQueue);
  return 1;
}

int32_t ams_destroyUpcallQueue() noexcept {
  if (gAmsQueue != nullptr && gAmsLinked) {
    // The host stops handing the pointer out first; the queue's memory stays, so holders of the
    // old pointer post into an unlinked ring.
    handToHost(nullptr);
    unlink(gAmsQueue);
    gAmsLinked = false;
  }
  return 1;
}

Upcalls::Deliver Upcalls::setDeliveryForTest(Deliver deliver) noexcept {
  // Answers the previous hook so a test can put it back.
  const Deliver previous = gDeliver;
  gDeliver = deliver;
  return previous;
}

void Upcalls::setAllocatorsForTest(const Allocators* allocators) noexcept {
  gAllocators = allocators != nullptr ? allocators : &kNativeInterfaceAllocators;
}
