/*
 * Finds managed methods in the ROM image by class, name and descriptor, and calls two methods of
 * the managed event registry from C++. signatureOf turns a descriptor into a signature id by
 * feeding each parameter type and the return type to a SignatureCoder. declared searches one class
 * for the method, while virtualFor walks up the object's class chain and resolves the match
 * through the object's vtable. postUpcall calls managed code from the host thread inside a
 * HostEntry and turns the managed answer into a Delivery; unregisterAllOf runs at the end of a
 * task.
 */
#include "kernel/event_registry.h"

#include "kernel/class_registry.h"
#include "kernel/class_runtime.h"
#include "kernel/exceptions.h"
#include "kernel/kernel_statics.h"
#include "kernel/native_call.h"
#include "kernel/native_call_state.h"
#include "kernel/native_events.h"
#include "kernel/object_layout.h"
#include "kernel/signature_coder.h"
#include "kernel/thread_stack.h"
#include "romimage/layout/class_record.h"
#include "romimage/layout/vtable.h"

namespace rom = zarn::romimage;

namespace {

constexpr char kRegistryClass[] = "EventRegistry";

// Type codes of the primitive descriptor letters.
uint32_t primitiveCode(char letter) {
  // 0 marks a letter that names no primitive, and putType rejects it.
  switch (letter) {
    case 'Z': return 4;
    case 'C': return 5;
    case 'F': return 6;
    case 'D': return 7;
    case 'B': return 8;
    case 'S': return 9;
    case 'I': return 10;
    case 'J': return 11;
    default: return 0;
  }
}

// Writes the type at d[*at] into the coder and moves past it; false for a malformed type.
bool putType(SignatureCoder& coder, std::string_view d, size_t* at) {
  uint32_t dims = 0;
  // Each leading '[' adds one dimension: "[[I" gives dims 2 and code 10.
  while (*at < d.size() && d[*at] == '[') {
    ++dims;
    ++*at;
  }
  if (*at >= d.size()) return false;
  if (d[*at] == 'L') {
    // "[Ljava/lang/String;" gives putClassName("java/lang/String", 1) and leaves at just past the
    // ';'.
    const size_t end = d.find(';', *at);
    if (end == std::string_view::npos) return false;
    coder.putClassName(d.substr(*at + 1, end - *at - 1), dims);
    *at = end + 1;
    return true;
  }
  const uint32_t code = primitiveCode(d[*at]);
  if (code == 0) return false;
  coder.putType(dims, code);
  ++*at;
  return true;
}

// The signature id of a method descriptor, or 0.
uint16_t signatureOf(std::string_view d) {
  SignatureCoder coder(ClassRegistry::global());
  coder.reset();
  size_t at = 1;
  if (d.empty() || d[0] != '(') return 0;
  while (at < d.size() && d[at] != ')') {
    if (!putType(coder, d, &at)) return 0;
  }
  // This skips the ')'; a descriptor with nothing after it, such as "(I)", yields 0.
  if (++at >= d.size()) return 0;
  if (d[at] == 'V') {
    coder.endParameters();
  } else if (!putType(coder, d, &at)) {
    return 0;
  }
  return static_cast<uint16_t>(coder.finish());
}

// The host thread calls managed code between slices from inside a native chain, as the slice
// itself does (frame position at the base + 4, the managed stack limit derived from here).
class HostEntry {
 public:
  // The native-call frame and address are saved here and restored by the destructor, so the chain
  // the host thread entered from is left as it was found.
  HostEntry() : frame_(Zarn_nativeCallStateFrame), top_(Zarn_nativeCallStateAdr) {
    ThreadStack::enterFromNative();
    NativeCallState::enterHostBaseFrame();
  }
  ~HostEntry() {
    Zarn_nativeCallStateFrame = frame_;
    Zarn_nativeCallStateAdr = top_;
    ThreadStack::leaveToNative();
  }
  HostEntry(const HostEntry&) = delete;
  HostEntry& operator=(const HostEntry&) = delete;

 private:
  uint32_t frame_;
  uint32_t top_;
};

uint32_t word(int32_t value) { return static_cast<uint32_t>(value); }

}  // namespace

uint32_t ManagedMethods::declared(std::string_view className, std::string_view name,
                                  std::string_view descriptor) noexcept {
  const uint32_t c = ClassRuntime::systemClass(className);
  if (c == 0) return 0;
  const uint16_t nameId = ClassRuntime::methodNameTable().lookup(name, false);
  // An unknown name fails before any signature is coded.
  if (nameId == SymbolTable::kNoName) return 0;
  const uint16_t signature = signatureOf(descriptor);
  return signature == 0 ? 0 : ClassRuntime::methodCode(c, nameId, signature);
}

uint32_t ManagedMethods::virtualFor(uint32_t object, std::string_view name, std::string_view descriptor) noexcept {
  if (object == 0) return 0;
  const uint16_t nameId = ClassRuntime::methodNameTable().lookup(name, false);
  const uint16_t signature = signatureOf(descriptor);
  if (nameId == SymbolTable::kNoName || signature == 0) return 0;
  for (uint32_t c = ObjectLayout::classOf(object); c != 0; c = ObjectLayout::classRecord(c).superclass) {
    // Classes without a member table are skipped, and the search continues with their superclass.
    if (!ClassRuntime::hasMemberTable(c)) continue;
    const auto* record = rom::pointerTo<rom::ClassRecord>(c);
    const rom::MethodEntry* entries = rom::methodEntries(record);
    for (uint32_t i = 0; i < record->methodCount; ++i) {
      if (entries[i].nameId != nameId || entries[i].signatureId != signature) continue;
      // An entry with no vtable slot answers its own code. Otherwise the slot is read from the
      // object's vtable, so a match found in a superclass record still yields the code the
      // object's class installs there.
      if (entries[i].vtableSlot == rom::kNoVtableSlot) return entries[i].code;
      return rom::VtableView(ObjectLayout::vtableOf(object)).slot(entries[i].vtableSlot);
    }
  }
  return 0;
}

Upcalls::Delivery EventRegistryBridge::postUpcall(const DecodedUpcall& event) noexcept {
  // The code is cached once it is found; while the lookup fails, it is tried again on every call.
  static uint32_t code = 0;
  if (code == 0) code = ManagedMethods::declared(kRegistryClass, "postUpcall", "(IIILjava/lang/Object;)I");
  if (code == 0) return Upcalls::Delivery::kDropped;
  HostEntry entry;
  const NativeCall::Result r =
      NativeCall::callManaged(code, {word(event.target), word(event.code), word(event.param), event.payload});
  // An exception left by the call is cleared, and the event is dropped.
  if (Throw::takePending() != 0) return Upcalls::Delivery::kDropped;
  switch (static_cast<int32_t>(r.low)) {
    case UpcallStatus::kDelivered: return Upcalls::Delivery::kDelivered;
    case UpcallStatus::kNoRoom: return Upcalls::Delivery::kRetryLater;
    // kFailed and any unknown answer both drop the event.
    default: return Upcalls::Delivery::kDropped;
  }
}

extern "C" void EventRegistry_unregisterAllOf(uint32_t task) noexcept {
  // For the main task, the default queue is cleared before the managed call, so the host has no
  // queue left to post into.
  if (task != 0 && task == Kernel::statics().mainTask) NativeEvents::setDefaultQueue(0);
  const uint32_t code = ManagedMethods::declared(kRegistryClass, "unregisterAllOf", "(LMainTask;)V");
  if (code == 0) return;
  NativeCall::callManaged(code, {task});
  // Any exception from the unregistering is discarded.
  Throw::takePending();
}
