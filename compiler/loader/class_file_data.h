#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace compiler {

// Constant-pool tags of the class-file format, and the two marks of our own.
inline constexpr uint8_t kTagUtf8 = 1;
inline constexpr uint8_t kTagInteger = 3;
inline constexpr uint8_t kTagFloat = 4;
inline constexpr uint8_t kTagLong = 5;
inline constexpr uint8_t kTagDouble = 6;
inline constexpr uint8_t kTagClass = 7;
inline constexpr uint8_t kTagString = 8;
inline constexpr uint8_t kTagFieldref = 9;
inline constexpr uint8_t kTagMethodref = 10;
inline constexpr uint8_t kTagInterfaceMethodref = 11;
inline constexpr uint8_t kTagNameAndType = 12;
inline constexpr uint8_t kTagSecondSlot = 13;      // second slot of a Long or Double
inline constexpr uint8_t kTagResolvedClass = 23;   // a Class entry the linker resolved

// Use bits of a Utf8 entry: what the rest of the class file uses it as.
inline constexpr uint8_t kUseString = 0x1;
inline constexpr uint8_t kUseClassName = 0x2;
inline constexpr uint8_t kUseFieldName = 0x4;
inline constexpr uint8_t kUseFieldDescriptor = 0x8;
inline constexpr uint8_t kUseMethodName = 0x10;
inline constexpr uint8_t kUseMethodDescriptor = 0x20;
inline constexpr uint8_t kUseReferencedMethodName = 0x40;
// Use bits of a NameAndType entry: the kind of reference that names it.
inline constexpr uint8_t kUseByField = 0x1;
inline constexpr uint8_t kUseByMethod = 0x2;

// Access flags of classes, fields and methods.
inline constexpr uint32_t kAccPublic = 0x1;
inline constexpr uint32_t kAccPrivate = 0x2;
inline constexpr uint32_t kAccProtected = 0x4;
inline constexpr uint32_t kAccStatic = 0x8;
inline constexpr uint32_t kAccFinal = 0x10;
inline constexpr uint32_t kAccSuper = 0x20;
inline constexpr uint32_t kAccSynchronized = 0x20;
inline constexpr uint32_t kAccVolatile = 0x40;
inline constexpr uint32_t kAccNative = 0x100;
inline constexpr uint32_t kAccInterface = 0x200;
inline constexpr uint32_t kAccAbstract = 0x400;
inline constexpr uint32_t kAccStrict = 0x800;

// Flags the reader adds to the access flags.
inline constexpr uint32_t kClassDefinedAtRunTime = 0x800000;
inline constexpr uint32_t kFieldConstant = 0x1000000;           // static final with a ConstantValue
inline constexpr uint32_t kFieldInitialisedStatic = 0x4000000;  // static non-final with one
inline constexpr uint32_t kMethodHasHandlers = 0x10000;
inline constexpr uint32_t kMethodHasExceptions = 0x400000;
inline constexpr uint32_t kMethodConstructor = 0x4000000;
inline constexpr uint32_t kMethodClassInitialiser = 0x10000008;

// Type codes of primitive field types.
inline constexpr uint8_t kTypeBoolean = 4;
inline constexpr uint8_t kTypeChar = 5;
inline constexpr uint8_t kTypeFloat = 6;
inline constexpr uint8_t kTypeDouble = 7;
inline constexpr uint8_t kTypeByte = 8;
inline constexpr uint8_t kTypeShort = 9;
inline constexpr uint8_t kTypeInt = 10;
inline constexpr uint8_t kTypeLong = 11;

// Kinds of loadable constants: the type code of Integer, Float, Long and Double entries,
// and this for String entries.
inline constexpr uint8_t kKindString = 2;

// The kind of a loadable constant of a constant-pool tag (kTypeInt, kTypeFloat, kTypeLong,
// kTypeDouble, kKindString); 0 for any other tag.
uint8_t constantKindOfTag(uint8_t tag);

// The most array dimensions a type may have.
inline constexpr uint32_t kMaxDimensions = 255;

// A field type as the class registry keys it: a primitive type code or a class named in
// internal form, with the dimensions of an array of either.
struct FieldType {
  uint8_t code = 0;        // type code of the (element) type; 0 for a class
  uint8_t dimensions = 0;  // 0 unless an array
  std::string className;   // the (element) class; empty for primitive types

  bool operator==(const FieldType&) const = default;
  bool isClass(std::string_view name) const {
    return code == 0 && dimensions == 0 && className == name;
  }
};

struct MethodSignature {
  std::vector<FieldType> parameters;
  FieldType result;  // meaningless when returnsVoid
  bool returnsVoid = false;
};

// A Utf8 entry and what its uses made of it.
struct Utf8Entry {
  std::string bytes;          // modified UTF-8, as in the file
  FieldType className;        // used as a class name (an array descriptor names an array)
  FieldType fieldType;        // used as a field descriptor
  MethodSignature signature;  // used as a method descriptor
  int32_t stringSlot = -1;    // used as a String constant: its slot in ClassFileData::strings
};

// A String constant: its characters in the class's character pool.
struct StringConstant {
  uint32_t offset = 0;
  uint32_t length = 0;
};

// The exception table of a Code attribute: per entry start_pc, end_pc, handler_pc and
// catch_type (a constant-pool index, 0 for any), then one 0; empty for a method without
// handlers.
struct HandlerTable {
  std::vector<uint32_t> words;

  uint32_t entryCount() const { return words.empty() ? 0 : uint32_t(words.size() / 4); }
  uint32_t startPc(uint32_t i) const { return words[4 * i]; }
  uint32_t endPc(uint32_t i) const { return words[4 * i + 1]; }
  uint32_t handlerPc(uint32_t i) const { return words[4 * i + 2]; }
  uint32_t catchType(uint32_t i) const { return words[4 * i + 3]; }
};

// Items of StackMap lists. A long or double stands once in a list.
inline constexpr uint16_t kItemTop = 0;
inline constexpr uint16_t kItemInteger = 1;
inline constexpr uint16_t kItemFloat = 2;
inline constexpr uint16_t kItemDouble = 3;
inline constexpr uint16_t kItemLong = 4;
inline constexpr uint16_t kItemNull = 5;
inline constexpr uint16_t kItemUninitializedThis = 6;
inline constexpr uint16_t kItemObject = 7;             // + constant-pool index of the class
inline constexpr uint16_t kItemUninitialized = 0x8000; // + offset of the `new` instruction

// A method's StackMap in 16-bit units: the frame count N; the N frame offsets; per frame
// the unit index of its locals list and of its stack list (0 for an empty list); then the
// lists, each its length followed by its items. Frames with equal lists share one.
struct StackMapTable {
  std::vector<uint16_t> units;

  uint32_t frameCount() const { return units.empty() ? 0 : units[0]; }
  uint32_t offset(uint32_t frame) const { return units[1 + frame]; }
  uint32_t localsIndex(uint32_t frame) const { return units[frameCount() + 1 + 2 * frame]; }
  uint32_t stackIndex(uint32_t frame) const { return units[frameCount() + 2 + 2 * frame]; }
  std::span<const uint16_t> locals(uint32_t frame) const { return list(localsIndex(frame)); }
  std::span<const uint16_t> stack(uint32_t frame) const { return list(stackIndex(frame)); }

 private:
  std::span<const uint16_t> list(uint32_t index) const {
    if (index == 0) return {};
    return std::span<const uint16_t>(units).subspan(index + 1, units[index]);
  }
};

struct FieldInfo {
  uint32_t flags = 0;  // access flags | kFieldConstant or kFieldInitialisedStatic
  uint16_t nameIndex = 0;
  uint16_t descriptorIndex = 0;
  std::string name;
  FieldType type;
  uint16_t constantIndex = 0;  // the ConstantValue's pool index; 0 for none
  // The constant's value: its 32 bits; high and low word of a long or double; the string
  // slot of a String.
  uint32_t constant[2] = {0, 0};
};

struct MethodInfo {
  uint32_t flags = 0;  // access flags | kMethodHasHandlers, kMethodHasExceptions, ...
  uint16_t nameIndex = 0;        // 0 for the class initialiser the reader adds
  uint16_t descriptorIndex = 0;  // likewise
  std::string name;
  std::string descriptor;
  MethodSignature signature;
  uint16_t maxStack = 0;
  uint16_t maxLocals = 0;
  bool hasBytecode = false;
  std::vector<uint8_t> bytecode;
  HandlerTable handlers;
  bool hasStackMap = false;
  StackMapTable stackMap;
  // Set by layout; the class initialiser's holds minus the number of static fields it
  // initialises from ConstantValue attributes.
  int32_t slot = 0;
};

// The parsed form of one class file, from which the class is defined.
//
// Value word of each constant-pool entry:
//   Utf8                  index into utf8
//   Integer, Float        the 32 bits
//   Long, Double          high word; the low word in the next slot (tag kTagSecondSlot)
//   Class                 pool index of its name
//   String                slot in strings
//   Fieldref, Methodref,
//   InterfaceMethodref    class index << 16 | NameAndType index
//   NameAndType           name index << 16 | descriptor index
struct ClassFileData {
  // access_flags | kClassDefinedAtRunTime; stays 0 for a file refused before this_class.
  uint32_t flags = 0;
  uint16_t thisClass = 0;
  uint16_t superClass = 0;  // 0 only for java/lang/Object
  std::vector<uint16_t> interfaces;

  uint16_t count = 0;  // constant_pool_count
  std::vector<uint8_t> tags;
  std::vector<uint32_t> values;
  std::vector<uint8_t> uses;  // kUse* bits per entry
  std::vector<Utf8Entry> utf8;
  std::vector<StringConstant> strings;
  std::vector<char16_t> chars;   // characters of the String constants
  uint32_t objectSlots = 0;      // Class and String entries: the slots the linker may fill

  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;  // may end with a class initialiser the reader added
  uint16_t methodsCount = 0;        // methods_count of the file

  // The entry's modified UTF-8 bytes; empty unless a Utf8 index.
  std::string_view utf8At(uint32_t index) const;
  // The class a Class entry names; null unless a Class index.
  const FieldType* classAt(uint32_t index) const;
  // The kind of a loadable constant (kTypeInt, kTypeFloat, kTypeLong, kTypeDouble,
  // kKindString); 0 for any other index.
  uint8_t constantKind(uint32_t index) const;
  // The value word of a loadable constant (high word of a long or double).
  uint32_t constantWord(uint32_t index) const { return values[index]; }
  std::u16string_view stringAt(uint32_t slot) const;
};

}  // namespace compiler
