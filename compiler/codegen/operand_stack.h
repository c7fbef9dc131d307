#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "compiler/codegen/arm_assembler.h"
#include "compiler/codegen/frame_layout.h"
#include "compiler/codegen/kernel_routines.h"
#include "compiler/loader/class_file_data.h"

namespace compiler {

// What a virtual stack entry holds.
enum EntryKind : int32_t {
  kNoEntry = 0,
  kLocalCopy = 5,    // the value of a local (value: the local index)
  kIntConstant = 6,  // a constant word (value: the word); null is the constant 0 of type 2
  kRefConstant = 7,  // a non-null object or class record (value: its address)
  kInHome = 8,       // in its own stack slot's home (value: the slot index, the entry's own)
  kInRegister = 9,   // in a register (value: the register)
};

// Type codes on the virtual stack: the primitive codes of the class-file reader (kTypeInt,
// kTypeLong, kTypeFloat, kTypeDouble; byte, char, short and boolean values are ints) and
// these. Loads and stores also take kTypeBoolean, kTypeByte, kTypeChar and kTypeShort.
inline constexpr int kStackReference = 2;
inline constexpr int kStackDoubleHigh = 3;  // second word of a double
inline constexpr int kStackLongHigh = 15;   // second word of a long

// Facts of an entry: negative is minus its type code (nothing known); 0 a reference known to
// be non-null; positive the known length of an array; kFactBoundsChecked an array whose
// bounds were checked for the index it is used with.
inline constexpr int32_t kFactNonNull = 0;
inline constexpr int32_t kFactBoundsChecked = 0x7fffffff;

inline bool isReferenceFact(int32_t fact) { return fact > -3; }

// Fact keys: 0 none; local + 1 for a copy of a local; (field << 16) + local + 1 for a reference
// field of a local, field << 16 for a reference static field (field: the compiler's number of
// the resolved field); (c << 16) + local + 1 for local + c.
inline constexpr uint32_t keyOfLocal(int local) { return static_cast<uint32_t>(local) + 1; }
inline constexpr uint32_t keyLow(uint32_t key) { return key & 0xffff; }
inline constexpr uint32_t keyHigh(uint32_t key) { return key >> 16; }

// The virtual operand stack of the method being compiled: entries that stay constants, local
// copies or values in registers until an instruction needs them, the scratch registers
// (r0-r3, ip, lr) they use, their way back to their homes, and the facts that let repeated
// null and bounds checks of a basic block go. It emits through ArmAssembler.
class OperandStack {
 public:
  // What the stack asks of the compiler.
  class Host {
   public:
    // A call site before a null-check or bounds-check trap: locals and the lock register.
    virtual void recordTrapSite() = 0;

   protected:
    ~Host() = default;
  };

  // A load or store address: [base, #offset].
  struct Address {
    int base = 0;
    int32_t offset = 0;
  };

  void beginMethod(const MethodFrame& frame, int maxStack, const KernelRoutines& routines,
                   Host* host);

  // --- Entries ---

  int depth = 0;
  // The depth at the start of the instruction; the entries between the depth and it are the
  // operands it popped, which keep their registers until it ends.
  int startDepth = 0;
  // The local that the next instruction stores into, or -1.
  int destinationHint = -1;
  std::vector<int32_t> kinds;
  std::vector<int32_t> values;
  std::vector<int32_t> facts;
  std::vector<uint32_t> keys;

  // Starts an instruction: start depth := depth; no temporaries.
  void beginInstruction();
  int top(int fromTop = 0) const { return depth - 1 - fromTop; }
  int type(int i) const { return facts[i] < 0 ? -facts[i] : kStackReference; }

  void pushLocal(int local, int32_t fact);
  void pushConstant(uint32_t word, int type);
  void pushReferenceConstant(uint32_t object);
  // A computed value in a register.
  void pushRegister(int reg, int type, int32_t fact = 0);
  // Sets entry i (at or above the depth) to a computed value and makes it the top.
  void setComputed(int i, int reg, int type, int32_t fact = 0);

  // --- Registers ---

  static bool isScratch(int reg);
  // Entry i in a register: its own, its local's or slot's home register, or a fresh one that
  // it is loaded into.
  int materialize(int i);
  // Loads entry i's value into reg.
  void materializeInto(int i, int reg);
  // A scratch register for entry i (its own register released first); the entry is marked as
  // held there.
  int freshRegister(int i);
  // A scratch register for a temporary of the current instruction, other than `exclude`; it
  // stays taken until released or until the instruction ends.
  int scratchRegister(int exclude = -1);
  // A scratch register for a temporary that the next instruction word alone uses.
  int passingRegister(int exclude);
  void releaseTemporary(int reg);
  // Keeps a scratch register that the instruction still reads from being taken for another
  // value until the instruction ends (nothing for other registers).
  void scratchPin(int reg);
  // The register a result entry i goes to: the hinted local's register (the local after it
  // for the second word of a long or double), else a fresh one.
  int destinationFor(int i, bool secondWord = false);
  // Entry i into its home.
  void spillEntry(int i);
  // Every entry below `limit` held in a register that a call does not keep, into its home.
  void spillScratchEntries(int limit);
  // Entries first..first + count - 1 into registers base..base + count - 1.
  void moveToRegisters(int base, int first, int count);
  // The merge shape: entries 0 and 1 in r0 and r1, the others in their homes.
  void normalizeAtLabel(bool fallsThrough);
  // Materialises every live copy of a local about to be overwritten.
  void protectLocal(int local);
  // Spills are taken only from entries below this index while it is not negative.
  int spillLimit = -1;

  // --- Facts ---

  bool isKnownNonNull(uint32_t key) const;
  void addNonNull(uint32_t key);
  bool isPairChecked(uint32_t arrayKey, uint32_t indexKey) const;
  void addCheckedPair(uint32_t arrayKey, uint32_t indexKey);
  void clearFacts();
  // After a call, an allocation, a type test or a loop check: references lose their keys;
  // field keys leave the lists.
  void invalidateAfterCall();
  // A store into a local: keys whose low half is local + 1 go.
  void forgetLocal(int local);
  // A store into a reference field: keys of the field go (non-null keys only when the value
  // may be null).
  void forgetField(uint32_t field, bool valueMayBeNull);
  // The index key of entry i: local + 1 for a copy of a local, c << 16 for a 16-bit constant,
  // else the entry's own key.
  uint32_t indexKey(int i) const;
  // Null-check bookkeeping for the object in entry i: true when a check is needed (the key
  // is then remembered as checked); a remembered key marks the entry non-null.
  bool needsNullCheck(int i);

  // --- Addressing, loads and stores ---

  // The address of element `index` of `array` (entries), with its null and bounds checks.
  Address arrayElement(int array, int index, int scale);
  // The address of a field of `object` (entry), with its null check.
  Address objectField(int object, int32_t offset);
  // A static at an absolute address (relativeToR9: an offset from the static base in r9).
  Address staticField(uint32_t address, bool relativeToR9, int type);
  // Loads a value of the type into the entry `result` (and result + 1 for 64-bit types).
  void emitLoad(Address address, int type, int result);
  // Stores entry `value` (and value + 1) at the address.
  void emitStore(Address address, int type, int value);
  // Stores entry `value` (and value + 1 for two words) into a local.
  void storeLocal(int local, int value, bool twoWords);
  // Loads a word at [base, #offset] into rd, or stores it, whatever the offset.
  void transferWord(int op, int rd, int base, int32_t offset);

  const MethodFrame* frame = nullptr;

 private:
  uint32_t heldRegisters() const;
  int evictRegister(int index, int exclude);
  int sourceRegister(int i) const;
  Address fitOffset(Address address, int32_t limit, int exclude1, int exclude2);
  void materializeValue(int32_t kind, int32_t value, int reg);

  const KernelRoutines* routines_ = nullptr;
  Host* host_ = nullptr;
  uint32_t pinned_ = 0;  // scratch registers taken by temporaries of the instruction
  std::array<uint32_t, 16> nonNull_{};
  int nonNullCount_ = 0;
  std::array<uint32_t, 16> pairs_{};  // (array key, index key) pairs
  int pairWords_ = 0;
};

// Element and field type helpers.
// log2 of the size of a value of the type.
inline int scaleOf(int type) { return type & 3; }
// The stack type of a field or element type.
inline int stackTypeOf(int type) {
  switch (type) {
    case kTypeBoolean:
    case kTypeChar:
    case kTypeByte:
    case kTypeShort:
    case kTypeInt:
      return kTypeInt;
    case kTypeFloat:
    case kTypeDouble:
    case kTypeLong:
      return type;
    default:
      return kStackReference;
  }
}
inline bool isTwoWordType(int type) { return type == kTypeLong || type == kTypeDouble; }
inline int highTypeOf(int type) { return type == kTypeLong ? kStackLongHigh : kStackDoubleHigh; }

}  // namespace compiler
