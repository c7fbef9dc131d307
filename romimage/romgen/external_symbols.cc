/*
 * Each external symbol gets a 64-byte slot in a fixed address window on its first use, and window
 * addresses can be mapped back to a symbol plus offset. kernelRoutines fills the compiler's
 * routine table. Arithmetic entries, which come as host addresses of romgen's own linked
 * functions, are recognised against a known list and replaced by their symbols' window addresses.
 * The other entries are named directly. Last, every word is checked to be filled except the one
 * the kernel binds itself.
 */
#include "romimage/romgen/external_symbols.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "kernel/long_math.h"
#include "kernel/soft_float.h"

namespace zarn::romgen {

namespace {

constexpr const char* kTrapStubSymbol = "Throw_stubErrorClassCastNoClassDef";

struct NamedRoutine {
  const char* name;
  uint32_t address;
};

template <typename T>
uint32_t addressOfEntry(T* entry) {
  // The entry's host address, cast to 32 bits, is what the arithmetic tables are compared against.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry));
}

// #symbol stringizes the function's name, so each recorded name is exactly the symbol the routine
// is linked under.
#define ZARN_ROUTINE(symbol) \
  NamedRoutine { #symbol, addressOfEntry(&symbol) }

// The arithmetic routines, each with its address in romgen's own link, by which the entries
// of the helper tables are recognised whatever their order.
const std::vector<NamedRoutine>& knownArithmetic() {
  // The list is a function-local static, built once on first use.
  static const std::vector<NamedRoutine> routines = {
      ZARN_ROUTINE(IntMath_idiv),    ZARN_ROUTINE(IntMath_irem),    ZARN_ROUTINE(LongMath_lxor),
      ZARN_ROUTINE(LongMath_ladd),   ZARN_ROUTINE(LongMath_lsub),   ZARN_ROUTINE(LongMath_lmul),
      ZARN_ROUTINE(LongMath_ldiv),   ZARN_ROUTINE(LongMath_lrem),   ZARN_ROUTINE(LongMath_land),
      ZARN_ROUTINE(LongMath_lor),    ZARN_ROUTINE(LongMath_lneg),   ZARN_ROUTINE(LongMath_lushr),
      ZARN_ROUTINE(LongMath_lshl),   ZARN_ROUTINE(LongMath_lshr),   ZARN_ROUTINE(LongMath_lcmp),
      ZARN_ROUTINE(SoftFloat_dcmpg), ZARN_ROUTINE(SoftFloat_dcmpl), ZARN_ROUTINE(SoftFloat_dadd),
      ZARN_ROUTINE(SoftFloat_dsub),  ZARN_ROUTINE(SoftFloat_dmul),  ZARN_ROUTINE(SoftFloat_ddiv),
      ZARN_ROUTINE(SoftFloat_drem),  ZARN_ROUTINE(SoftFloat_dneg),  ZARN_ROUTINE(SoftFloat_i2d),
      ZARN_ROUTINE(SoftFloat_l2d),   ZARN_ROUTINE(SoftFloat_f2d),   ZARN_ROUTINE(SoftFloat_d2i),
      ZARN_ROUTINE(SoftFloat_d2l),   ZARN_ROUTINE(SoftFloat_d2f),   ZARN_ROUTINE(SoftFloat_fcmpg),
      ZARN_ROUTINE(SoftFloat_fcmpl), ZARN_ROUTINE(SoftFloat_fadd),  ZARN_ROUTINE(SoftFloat_fsub),
      ZARN_ROUTINE(SoftFloat_fmul),  ZARN_ROUTINE(SoftFloat_fdiv),  ZARN_ROUTINE(SoftFloat_frem),
      ZARN_ROUTINE(SoftFloat_fneg),  ZARN_ROUTINE(SoftFloat_i2f),   ZARN_ROUTINE(SoftFloat_l2f),
      ZARN_ROUTINE(SoftFloat_f2i),   ZARN_ROUTINE(SoftFloat_f2l),
  };
  return routines;
}

#undef ZARN_ROUTINE

// Entries of the long table that the kernel binds at its start, by their routines.
constexpr std::pair<uint32_t, const char*> kBoundLongEntries[] = {
    {ArithmeticHelpers::kAthrow, "Throw_athrow"},
    {ArithmeticHelpers::kMonitorEnter, "ObjectLock_monitorEnter"},
    {ArithmeticHelpers::kMonitorExit, "ObjectLock_monitorExit"},
};

}  // namespace

// Slots go out in order of first use: the first symbol gets 0xe0000000, and the third 0xe0000080.
// Asking again returns the same address. The std::less<> map lets string_view look it up without
// making a string.
uint32_t ExternalSymbols::addressOf(std::string_view symbol) {
  auto found = slots_.find(symbol);
  if (found != slots_.end()) return kWindowBase + kSlotBytes * found->second;
  const uint32_t slot = static_cast<uint32_t>(names_.size());
  names_.emplace_back(symbol);
  slots_.emplace(std::string(symbol), slot);
  return kWindowBase + kSlotBytes * slot;
}

bool ExternalSymbols::locate(uint32_t address, romimage::ImageAddress* out) const {
  if (!contains(address)) return false;
  // For example, 0xe0000048 gives slot 1, offset 8. An address in the window but past the last
  // given slot is false.
  const uint32_t slot = (address - kWindowBase) / kSlotBytes;
  if (slot >= names_.size()) return false;
  *out = {names_[slot], static_cast<int32_t>((address - kWindowBase) % kSlotBytes)};
  return true;
}

// The stub entries that follow this symbol stay within its 64-byte slot, so locate reports them as
// this symbol plus an offset.
uint32_t ExternalSymbols::errorStub() { return addressOf(kTrapStubSymbol); }

bool ExternalSymbols::kernelRoutines(compiler::KernelRoutines* routines, std::string* error) {
  // The table starts from the host arithmetic tables, whose entries are romgen's own function
  // addresses.
  compiler::KernelRoutines r = compiler::arithmeticRoutines();
  auto arithmetic = [&](uint32_t& entry) {
    // A zero entry is left as it is. It is judged later by the word check.
    if (entry == 0) return true;
    for (const NamedRoutine& known : knownArithmetic()) {
      if (known.address == entry) {
        entry = addressOf(known.name);
        return true;
      }
    }
    *error = "an arithmetic helper table holds a routine romgen does not know";
    return false;
  };
  if (!arithmetic(r.idiv) || !arithmetic(r.irem)) return false;
  for (uint32_t& entry : r.longHelpers) {
    if (!arithmetic(entry)) return false;
  }
  for (uint32_t& entry : r.doubleHelpers) {
    if (!arithmetic(entry)) return false;
  }
  for (uint32_t& entry : r.floatHelpers) {
    if (!arithmetic(entry)) return false;
  }
  // Three long-table entries are overwritten with kernel routines after translation, by their
  // fixed indices.
  for (const auto& [index, name] : kBoundLongEntries) r.longHelpers[index] = addressOf(name);

  r.nullPointer = addressOf("Throw_nullPointer");
  r.arrayIndex = addressOf("Throw_arrayIndex");
  r.stackOverflow = addressOf("Throw_stackOverflow");
  r.stackOverflowFromFrame = addressOf("Throw_stackOverflowFromFrame");
  r.errorStub = errorStub();
  r.athrow = addressOf("Throw_athrow");
  r.newObject = addressOf("Heap_newObject");
  r.newArray = addressOf("Heap_newArray");
  r.newArrayOfArrays = addressOf("Heap_newArrayOfArrays");
  r.checkCast = addressOf("TypeCheck_checkCast");
  r.isInstance = addressOf("TypeCheck_isInstance");
  r.storeArrayElement = addressOf("TypeCheck_storeArrayElement");
  r.monitorEnter = addressOf("ObjectLock_monitorEnter");
  r.monitorExit = addressOf("ObjectLock_monitorExit");
  r.lookupInterfaceMethod = addressOf("Kernel_lookupInterfaceMethod");
  r.enterNative = addressOf("NativeCall_enterNative");
  r.yieldOnTick = addressOf("ThreadScheduler_yieldOnTick");
  r.preemptionFlag = addressOf("ThreadScheduler_preemptionFlag");
  r.initializeClass = addressOf("ClassRuntime_initializeClass");

  // Every word names a routine but the class record the kernel binds into the long table.
  static_assert(sizeof(compiler::KernelRoutines) % 4 == 0);
  // The table is viewed as 32-bit words, so any new field left unset shows up as a zero word.
  uint32_t words[sizeof(compiler::KernelRoutines) / 4];
  std::memcpy(words, &r, sizeof r);
  // longHelpers is an array of uint32_t, so its word index is its byte offset / 4 plus the entry
  // index. That word, the out-of-memory error class slot, is the one allowed to stay 0.
  const size_t unbound =
      (offsetof(compiler::KernelRoutines, longHelpers) / 4) + ArithmeticHelpers::kOutOfMemoryErrorClass;
  for (size_t i = 0; i < std::size(words); i++) {
    if (words[i] == 0 && i != unbound) {
      *error = "kernel routine word " + std::to_string(i) + " has no symbol in romgen";
      return false;
    }
  }
  *routines = r;
  return true;
}

}  // namespace zarn::romgen
