/*
 * Parses one class file into ClassFileData in two passes and returns the first failure as a
 * LinkError. The first pass reads the bytes in file order: the constant pool, the header, the
 * fields, the methods and the attribute tables. While it does, each reference declares the tag its
 * target must have and ORs use bits into that target. Once the input is used up, the second pass
 * decodes every Utf8 entry and checks it against the uses gathered, and lays String constants into
 * one character pool. It then checks the class's own name, superclass and interfaces and fills in
 * member names, types and constants. A class whose non-final statics take ConstantValue
 * attributes, but that lacks a ()V class initialiser, gets one appended that only returns.
 */
#include "compiler/loader/class_file_reader.h"

#include <algorithm>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace compiler {

namespace {

// Accepted files have major versions 45 to 48; the minor version is read and ignored.
constexpr uint32_t kMagic = 0xCAFEBABE;
constexpr uint16_t kMinMajorVersion = 45;
constexpr uint16_t kMaxMajorVersion = 48;

// Bytecode offsets are 16 bits wide everywhere, so code is shorter than 64 KiB.
constexpr uint32_t kMaxCodeLength = 0xFFFF;

// StackMap items and list indices are 16-bit units: an Object item holds 7 + pool index
// and an Uninitialized item 0x8000 + offset, so both must stay in their own half.
constexpr uint32_t kMaxStackMapClassIndex = kItemUninitialized - kItemObject - 1;
// Offsets up to 0x7FFF keep kItemUninitialized + offset within one 16-bit unit.
constexpr uint32_t kMaxStackMapNewOffset = 0x7FFF;
// List starts are stored in 16-bit index units, so a list may begin no later than this.
constexpr uint32_t kMaxStackMapUnit = 0xFFFF;

// Item tags of the StackMap attribute; tags 0 to 6 are stored as they are.
constexpr uint8_t kStackMapTagUninitializedThis = 6;
// Tags 7 and 8 carry a two-byte operand and are rewritten into kItemObject and kItemUninitialized
// items, so their stored values differ from the tags.
constexpr uint8_t kStackMapTagObject = 7;
constexpr uint8_t kStackMapTagUninitialized = 8;

constexpr std::string_view kClinit = "<clinit>";
constexpr std::string_view kInit = "<init>";
constexpr std::string_view kVoidNoArguments = "()V";
constexpr std::string_view kJavaLangObject = "java/lang/Object";
constexpr std::string_view kJavaLangString = "java/lang/String";
// The return instruction that forms the whole body of an added class initialiser.
constexpr uint8_t kReturnBytecode = 0xB1;

// Abstract methods may be none of PRIVATE, STATIC, FINAL, SYNCHRONIZED, NATIVE, STRICT.
constexpr uint32_t kNotWithAbstract = 0x93A;
// The class initialiser drops PUBLIC, PRIVATE, PROTECTED, STATIC, FINAL, SYNCHRONIZED,
// NATIVE and ABSTRACT.
constexpr uint32_t kClinitClearedFlags = 0x53F;
// Constructors may be none of STATIC, FINAL, SYNCHRONIZED, NATIVE, ABSTRACT.
constexpr uint32_t kNotWithConstructor = 0x538;
// Interface fields are exactly public static final in their low eight bits.
constexpr uint32_t kInterfaceFieldFlags = kAccPublic | kAccStatic | kAccFinal;

// Unread marks a pool index whose bytes have not yet been matched against kAttributeNames; Other
// is any unlisted name, whose attribute is skipped.
enum class Attribute : uint8_t {
  Unread,
  Other,
  Code,
  StackMap,
  Exceptions,
  SourceFile,
  ConstantValue,
  LineNumberTable,
  LocalVariableTable,
};

constexpr std::pair<std::string_view, Attribute> kAttributeNames[] = {
    {"Code", Attribute::Code},
    {"StackMap", Attribute::StackMap},
    {"Exceptions", Attribute::Exceptions},
    {"SourceFile", Attribute::SourceFile},
    {"ConstantValue", Attribute::ConstantValue},
    {"LineNumberTable", Attribute::LineNumberTable},
    {"LocalVariableTable", Attribute::LocalVariableTable},
};

bool hasBoth(uint32_t flags, uint32_t a, uint32_t b) { return (flags & a) && (flags & b); }

// Access combinations that no field or method may have.
bool conflictingAccess(uint32_t flags) {
  return hasBoth(flags, kAccPublic, kAccPrivate) || hasBoth(flags, kAccPrivate, kAccProtected) ||
         hasBoth(flags, kAccPublic, kAccProtected);
}

// Any other character, 'V' and 'L' included, gives 0, which the scanners take as malformed.
uint8_t typeCodeOf(char16_t c) {
  switch (c) {
    case 'B': return kTypeByte;
    case 'C': return kTypeChar;
    case 'D': return kTypeDouble;
    case 'F': return kTypeFloat;
    case 'I': return kTypeInt;
    case 'J': return kTypeLong;
    case 'S': return kTypeShort;
    case 'Z': return kTypeBoolean;
    default: return 0;
  }
}

// Every character from 0xC0 up counts, while '/', ';', '[', '<' and '.' do not, so <init> and
// <clinit> need the special cases in convertName.
bool isIdentifierChar(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '$' || c >= 0xC0;
}

// A Utf8 entry decoded from modified UTF-8, with the byte offset of every character (and
// the byte length after the last) so that names can be cut from the original bytes.
struct DecodedUtf8 {
  std::u16string text;
  // One more entry than text: the last one is the byte length, so a name ending at the last
  // character can still be cut.
  std::vector<uint32_t> offsets;
};

// A byte below 0x80 is one character (a zero byte is refused); a byte from 0xE0 starts a
// three-byte character, any other byte from 0x80 a two-byte one. Continuation bytes are
// taken as they are, but a character may not run past the end of the entry.
bool decodeUtf8(std::string_view bytes, DecodedUtf8& out) {
  out.text.clear();
  out.offsets.clear();
  size_t i = 0;
  while (i < bytes.size()) {
    out.offsets.push_back(uint32_t(i));
    uint32_t b = uint8_t(bytes[i]);
    // Modified UTF-8 writes NUL as two bytes, so a raw zero byte is malformed.
    if (b == 0) return false;
    if (b < 0x80) {
      out.text.push_back(char16_t(b));
      i += 1;
    } else if (b >= 0xE0) {
      // Example: a lead byte 0xE2 at offset 4 of a 6-byte entry needs offsets 4 to 6, and 4 + 3 >
      // 6 refuses it.
      if (i + 3 > bytes.size()) return false;
      out.text.push_back(char16_t(((b & 0xF) << 12) | ((uint8_t(bytes[i + 1]) & 0x3F) << 6) |
                                  (uint8_t(bytes[i + 2]) & 0x3F)));
      i += 3;
    } else {
      if (i + 2 > bytes.size()) return false;
      out.text.push_back(char16_t(((b & 0x1F) << 6) | (uint8_t(bytes[i + 1]) & 0x3F)));
      i += 2;
    }
  }
  out.offsets.push_back(uint32_t(bytes.size()));
  return true;
}

// Scans the names and descriptors of one decoded Utf8 entry. Every scan returns false for
// a malformed entry; the whole entry must be consumed.
class NameScanner {
 public:
  // Keeps references to the decoded text and offsets, which must outlive it; each scanner has its
  // own position, so convertName makes a fresh one per kind of use.
  NameScanner(std::string_view bytes, const DecodedUtf8& decoded)
      : bytes_(bytes), text_(decoded.text), offsets_(decoded.offsets) {}

  // A field descriptor: a primitive letter, "L" name ";", or an array of either.
  bool fieldDescriptor(FieldType& type) { return fieldType(type) && atEnd(); }

  // A Class entry's name: a class name in internal form, or an array descriptor.
  bool className(FieldType& type) {
    // Example: "[Ljava/lang/String;" gives dimensions 1 and className "java/lang/String".
    if (!text_.empty() && text_[0] == '[') return arrayType(type) && atEnd();
    type = FieldType{};
    return internalName(false, type.className) && atEnd();
  }

  // "(" field types ")" then a field type or "V".
  bool methodDescriptor(MethodSignature& signature) {
    // Starts from an empty signature; a text that ends before ')' fails inside fieldType, which
    // refuses an exhausted position.
    signature = MethodSignature{};
    if (!next('(')) return false;
    while (!next(')')) {
      signature.parameters.emplace_back();
      if (!fieldType(signature.parameters.back())) return false;
    }
    if (next('V')) {
      signature.returnsVoid = true;
    } else if (!fieldType(signature.result)) {
      return false;
    }
    return atEnd();
  }

  // A member name: identifier characters only.
  bool memberName() const {
    return !text_.empty() && std::all_of(text_.begin(), text_.end(), isIdentifierChar);
  }

 private:
  bool atEnd() const { return pos_ == text_.size(); }

  bool next(char16_t c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      pos_++;
      return true;
    }
    return false;
  }

  bool fieldType(FieldType& type) {
    type = FieldType{};
    if (pos_ >= text_.size()) return false;
    if (next('L')) return internalName(true, type.className);
    if (text_[pos_] == '[') return arrayType(type);
    type.code = typeCodeOf(text_[pos_++]);
    return type.code != 0;
  }

  bool arrayType(FieldType& type) {
    type = FieldType{};
    uint32_t dimensions = 0;
    while (next('[')) {
      // Counted in 32 bits and checked before narrowing, so 256 leading '[' are refused rather
      // than wrapped to 0.
      if (++dimensions > kMaxDimensions) return false;
    }
    type.dimensions = uint8_t(dimensions);
    if (pos_ >= text_.size()) return false;
    if (next('L')) return internalName(true, type.className);
    // Example: "[[I" ends here with dimensions 2 and code kTypeInt.
    type.code = typeCodeOf(text_[pos_++]);
    return type.code != 0;
  }

  // Packages and the class's own name, separated by single '/'; none of them empty. In a
  // descriptor the name ends with ';', elsewhere at the end of the entry.
  bool internalName(bool inDescriptor, std::string& name) {
    size_t start = pos_;
    while (pos_ < text_.size()) {
      char16_t c = text_[pos_];
      if (c == ';') break;
      if (c == '/') {
        if (pos_ == start || text_[pos_ - 1] == '/') return false;
      } else if (!isIdentifierChar(c)) {
        return false;
      }
      pos_++;
    }
    size_t end = pos_;
    if (end == start || text_[end - 1] == '/') return false;
    // Inside a descriptor the ';' must follow. Outside one, a ';' also stops the loop, and
    // consuming it makes the comparison fail, so Class names cannot contain ';'.
    if (inDescriptor != next(';')) return false;
    // Cut from the original bytes through the offsets, so the name keeps its modified UTF-8 form;
    // for "Ljava/lang/Object;" start is 1 and end 17.
    name.assign(bytes_.substr(offsets_[start], offsets_[end] - offsets_[start]));
    return true;
  }

  std::string_view bytes_;
  const std::u16string& text_;
  const std::vector<uint32_t>& offsets_;
  size_t pos_ = 0;
};

// The state of reading one class file.
class Reading {
 public:
  Reading(ClassFileBytes& bytes, std::string_view className, ClassFileData& data,
          LinkErrors& errors)
      : in_(bytes), className_(className), data_(data), errors_(errors) {}

  bool readClass();

  std::optional<LinkError> error;

 private:
  bool formatError() {
    error = errors_.classFormatError();
    return false;
  }

  bool readConstantPool();
  bool checkNameAndTypeUses();
  bool declareEntry(uint32_t index, uint8_t tag, uint8_t use);
  bool readFields();
  bool readMethods();
  bool readAttributes(FieldInfo* field, MethodInfo* method, MethodInfo* codeOwner);
  Attribute attributeName(uint32_t index);
  bool readCode(MethodInfo& method);
  bool readConstantValue(FieldInfo& field);
  bool readExceptions(MethodInfo& method);
  bool readStackMap(MethodInfo& method);
  bool readStackMapList(StackMapTable& map, uint32_t indexUnit, uint32_t& position,
                        uint32_t limit, std::unordered_map<std::u16string, uint16_t>& lists);
  bool resolvePool();
  bool convertUtf8Entry(uint32_t index);
  bool convertName(Utf8Entry& entry, uint8_t uses, NameScanner& scanner,
                   const DecodedUtf8& decoded);
  void addStringConstant(Utf8Entry& entry, const DecodedUtf8& decoded);
  bool finishConstantPool();
  bool isClassEntry(uint32_t index) const;
  bool setSuperAndInterfaces();
  bool finishFields();
  bool finishMethods();
  bool finishField(FieldInfo& field);
  bool finishMethod(MethodInfo& method);
  void addClassInitialiser();

  ClassFileBytes& in_;
  std::string_view className_;
  ClassFileData& data_;
  LinkErrors& errors_;
  // The class's access flags, consulted later for the interface rules.
  uint16_t accessFlags_ = 0;
  // Minus the number of static non-final fields with a ConstantValue, until a class
  // initialiser takes it.
  int32_t constantStatics_ = 0;
  std::vector<Attribute> attributeNames_;
  std::unordered_map<std::u16string, uint32_t> internedOffsets_;
};

bool Reading::readClass() {
  uint32_t magic = in_.readU4();
  in_.readU2();  // the minor version does not matter
  uint16_t major = in_.readU2();
  if (magic != kMagic || major < kMinMajorVersion || major > kMaxMajorVersion) {
    return formatError();
  }
  if (!readConstantPool()) return false;

  accessFlags_ = in_.readU2();
  // An interface is ABSTRACT, and nothing is both FINAL and ABSTRACT.
  if ((accessFlags_ & kAccInterface) && !(accessFlags_ & kAccAbstract)) return formatError();
  if (hasBoth(accessFlags_, kAccFinal, kAccAbstract)) return formatError();

  data_.thisClass = in_.readU2();
  // Flags are stored only after the class-level access checks pass, so a file refused earlier
  // leaves data_.flags 0.
  data_.flags = accessFlags_ | kClassDefinedAtRunTime;
  data_.superClass = in_.readU2();
  uint16_t interfaceCount = in_.readU2();
  // Interface indices are kept unchecked until setSuperAndInterfaces, after the pool is resolved.
  for (uint32_t i = 0; i < interfaceCount; i++) data_.interfaces.push_back(in_.readU2());

  if (!readFields() || !readMethods()) return false;
  if (!readAttributes(nullptr, nullptr, nullptr)) return false;
  if (in_.hasRemaining()) return formatError();

  // The second pass needs the use bits from the whole file, since fields and methods add uses to
  // entries that the pool alone did not mark.
  if (!resolvePool()) return false;
  if (!isClassEntry(data_.thisClass)) return formatError();
  // A well-formed file that names a different class is reported as not found rather than as
  // malformed.
  if (!data_.classAt(data_.thisClass)->isClass(className_)) {
    error = errors_.classNotFound(className_);
    return false;
  }
  if (!setSuperAndInterfaces() || !finishFields() || !finishMethods()) return false;
  attributeNames_.clear();
  internedOffsets_.clear();
  // Still nonzero only when no ()V <clinit> took the count in finishMethod.
  if (constantStatics_ != 0) addClassInitialiser();
  return true;
}

bool Reading::readConstantPool() {
  uint16_t count = in_.readU2();
  data_.count = count;
  // Tag 0 means not yet declared: a reference may name an entry before it is read, and
  // declareEntry fills the tag in.
  data_.tags.assign(count, 0);
  data_.values.assign(count, 0);
  data_.uses.assign(count, 0);
  for (uint32_t i = 1; i < count;) {
    uint8_t tag = in_.readU1();
    // Tag 2 is unassigned and tags from 13 up are refused, so a file cannot supply the reader's
    // own kTagSecondSlot or kTagResolvedClass marks.
    if (tag == 0 || tag == 2 || tag >= kTagSecondSlot) return formatError();
    // Use 0 only fixes the tag, failing if an earlier reference declared a different one.
    if (!declareEntry(i, tag, 0)) return false;
    uint32_t& value = data_.values[i];
    switch (tag) {
      case kTagUtf8: {
        Utf8Entry entry;
        std::vector<uint8_t> bytes;
        in_.readBytes(bytes, in_.readU2());
        entry.bytes.assign(bytes.begin(), bytes.end());
        value = uint32_t(data_.utf8.size());
        data_.utf8.push_back(std::move(entry));
        break;
      }
      case kTagInteger:
      case kTagFloat:
        value = in_.readU4();
        break;
      case kTagLong:
      case kTagDouble:
        // The second slot must exist: a Long or Double in the last slot is refused.
        if (!declareEntry(i + 1, kTagSecondSlot, 0)) return false;
        value = in_.readU4();
        data_.values[i + 1] = in_.readU4();
        i += 2;
        continue;
      case kTagClass:
      case kTagString:
        value = in_.readU2();
        if (!declareEntry(value, kTagUtf8, tag == kTagClass ? kUseClassName : kUseString)) {
          return false;
        }
        data_.objectSlots++;
        break;
      case kTagFieldref:
      case kTagMethodref:
      case kTagInterfaceMethodref: {
        uint16_t classIndex = in_.readU2();
        uint16_t natIndex = in_.readU2();
        // Example: class index 5 and NameAndType 9 give 0x00050009.
        value = uint32_t(classIndex) << 16 | natIndex;
        if (!declareEntry(classIndex, kTagClass, 0) ||
            !declareEntry(natIndex, kTagNameAndType,
                          tag == kTagFieldref ? kUseByField : kUseByMethod)) {
          return false;
        }
        break;
      }
      case kTagNameAndType: {
        uint16_t nameIndex = in_.readU2();
        uint16_t descriptorIndex = in_.readU2();
        value = uint32_t(nameIndex) << 16 | descriptorIndex;
        // Only the tags are fixed here; the name and descriptor uses wait for
        // checkNameAndTypeUses, once every reference is known.
        if (!declareEntry(nameIndex, kTagUtf8, 0) ||
            !declareEntry(descriptorIndex, kTagUtf8, 0)) {
          return false;
        }
        break;
      }
      default:
        return formatError();
    }
    i++;
  }
  return checkNameAndTypeUses();
}

// An entry may be named before it is read; it must then turn out to have the tag the
// reference gave it.
bool Reading::declareEntry(uint32_t index, uint8_t tag, uint8_t use) {
  // Index 0 and indices past the pool are refused. After the pool is read every valid index has a
  // tag, so later calls only check the tag and add the use.
  if (index == 0 || index >= data_.count) return formatError();
  uint8_t& known = data_.tags[index];
  if (known == 0) {
    known = tag;
  } else if (known != tag) {
    return formatError();
  }
  data_.uses[index] |= use;
  return true;
}

// A NameAndType named by both a Fieldref and a Methodref is refused; one named by neither gives
// its Utf8 entries no uses.
bool Reading::checkNameAndTypeUses() {
  for (uint32_t i = 1; i < data_.count; i++) {
    if (data_.tags[i] != kTagNameAndType) continue;
    uint8_t uses = data_.uses[i];
    uint32_t name = data_.values[i] >> 16;
    uint32_t descriptor = data_.values[i] & 0xFFFF;
    if ((uses & kUseByField) && (uses & kUseByMethod)) return formatError();
    if (uses & kUseByField) {
      data_.uses[name] |= kUseFieldName;
      data_.uses[descriptor] |= kUseFieldDescriptor;
    } else if (uses & kUseByMethod) {
      // kUseReferencedMethodName tells a method name reached through a Methodref apart from one
      // that is only declared, so convertName can refuse references to <clinit>.
      data_.uses[name] |= kUseMethodName | kUseReferencedMethodName;
      data_.uses[descriptor] |= kUseMethodDescriptor;
    }
  }
  return true;
}

bool Reading::readFields() {
  uint16_t count = in_.readU2();
  for (uint32_t i = 0; i < count; i++) {
    FieldInfo field;
    field.flags = in_.readU2();
    field.nameIndex = in_.readU2();
    field.descriptorIndex = in_.readU2();
    if (!declareEntry(field.nameIndex, kTagUtf8, kUseFieldName) ||
        !declareEntry(field.descriptorIndex, kTagUtf8, kUseFieldDescriptor)) {
      return false;
    }
    // Example: flags 0x19 pass in an interface; 0x59, which adds volatile, fails.
    if ((accessFlags_ & kAccInterface) && (field.flags & 0xFF) != kInterfaceFieldFlags) {
      return formatError();
    }
    if (conflictingAccess(field.flags) || hasBoth(field.flags, kAccFinal, kAccVolatile)) {
      return formatError();
    }
    if (!readAttributes(&field, nullptr, nullptr)) return false;
    data_.fields.push_back(std::move(field));
  }
  return true;
}

bool Reading::readMethods() {
  uint16_t count = in_.readU2();
  data_.methodsCount = count;
  for (uint32_t i = 0; i < count; i++) {
    MethodInfo method;
    method.flags = in_.readU2();
    method.nameIndex = in_.readU2();
    method.descriptorIndex = in_.readU2();
    if (!declareEntry(method.nameIndex, kTagUtf8, kUseMethodName) ||
        !declareEntry(method.descriptorIndex, kTagUtf8, kUseMethodDescriptor)) {
      return false;
    }
    if ((method.flags & kAccAbstract) && (method.flags & kNotWithAbstract)) {
      return formatError();
    }
    if (conflictingAccess(method.flags)) return formatError();
    // Code must have been read by now: a method that is neither native nor abstract is refused
    // without it.
    if (!readAttributes(nullptr, &method, nullptr)) return false;
    if (!(method.flags & (kAccNative | kAccAbstract)) && !method.hasBytecode) {
      return formatError();
    }
    data_.methods.push_back(std::move(method));
  }
  return true;
}

// Reads the attribute table of a field, a method, a Code attribute (codeOwner) or, with
// none of them, of the class.
bool Reading::readAttributes(FieldInfo* field, MethodInfo* method, MethodInfo* codeOwner) {
  uint16_t count = in_.readU2();
  for (uint32_t i = 0; i < count; i++) {
    uint16_t nameIndex = in_.readU2();
    if (nameIndex == 0 || nameIndex >= data_.count || data_.tags[nameIndex] != kTagUtf8) {
      return formatError();
    }
    uint32_t length = in_.readU4();
    // The position each attribute reader must reach exactly.
    int64_t end = in_.position() + length;
    Attribute name = attributeName(nameIndex);
    bool ok = true;
    if (name == Attribute::Code && method) {
      ok = readCode(*method);
    } else if (name == Attribute::ConstantValue && field && (field->flags & kAccStatic)) {
      ok = readConstantValue(*field);
    } else if (name == Attribute::StackMap && method) {
      return formatError();
    } else if (name == Attribute::StackMap && codeOwner) {
      ok = readStackMap(*codeOwner);
    } else if (name == Attribute::Exceptions && method) {
      ok = readExceptions(*method);
    } else {
      // Everything else is skipped, including Code or Exceptions outside a method's table and the
      // listed debug attributes.
      in_.skip(length);
    }
    if (!ok) return false;
    // Example: a Code attribute declaring length 20 whose body uses 18 bytes is refused.
    if (in_.position() != end) return formatError();
  }
  return true;
}

Attribute Reading::attributeName(uint32_t index) {
  if (attributeNames_.empty()) attributeNames_.assign(data_.count, Attribute::Unread);
  Attribute& name = attributeNames_[index];
  if (name == Attribute::Unread) {
    name = Attribute::Other;
    std::string_view bytes = data_.utf8[data_.values[index]].bytes;
    for (const auto& [text, attribute] : kAttributeNames) {
      if (bytes == text) name = attribute;
    }
  }
  return name;
}

bool Reading::readCode(MethodInfo& method) {
  // Refuses Code on a native or abstract method, and a second Code on one method.
  if ((method.flags & (kAccNative | kAccAbstract)) || method.hasBytecode) return formatError();
  method.maxStack = in_.readU2();
  method.maxLocals = in_.readU2();
  uint32_t codeLength = in_.readU4();
  if (codeLength == 0 || codeLength > kMaxCodeLength || codeLength > in_.remaining()) {
    return formatError();
  }
  in_.readBytes(method.bytecode, codeLength);
  method.hasBytecode = true;

  uint16_t handlerCount = in_.readU2();
  if (handlerCount > 0) {
    // Each entry is 8 bytes; checking first keeps a count the input cannot hold from growing the
    // table.
    if (8 * int64_t(handlerCount) > in_.remaining()) return formatError();
    std::vector<uint32_t>& words = method.handlers.words;
    for (uint32_t i = 0; i < handlerCount; i++) {
      uint16_t startPc = in_.readU2();
      uint16_t endPc = in_.readU2();
      uint16_t handlerPc = in_.readU2();
      uint16_t catchType = in_.readU2();
      // end_pc is exclusive, so it may equal the code length; handler_pc and catch_type are not
      // checked here.
      if (startPc >= endPc || endPc > codeLength) return formatError();
      words.insert(words.end(), {startPc, endPc, handlerPc, catchType});
    }
    // entryCount's division drops the terminating 0: 2 entries make 9 words, and 9 / 4 is 2.
    words.push_back(0);
    method.flags |= kMethodHasHandlers;
  }
  return readAttributes(nullptr, nullptr, &method);
}

bool Reading::readConstantValue(FieldInfo& field) {
  uint16_t index = in_.readU2();
  // Index 0 and a second ConstantValue on one field are refused; the entry's kind is checked in
  // finishField.
  if (index == 0 || field.constantIndex != 0) return formatError();
  if (field.flags & kAccFinal) {
    field.flags |= kFieldConstant;
  } else {
    field.flags |= kFieldInitialisedStatic;
    // Counted down, so the class initialiser's slot ends up as minus the number of such fields.
    constantStatics_--;
  }
  field.constantIndex = index;
  return true;
}

// The thrown classes must be Class entries; the list itself is not kept.
bool Reading::readExceptions(MethodInfo& method) {
  uint16_t count = in_.readU2();
  // An empty list is accepted and sets no flag, so it may repeat.
  if (count == 0) return true;
  if (2 * int64_t(count) > in_.remaining() || (method.flags & kMethodHasExceptions)) {
    return formatError();
  }
  method.flags |= kMethodHasExceptions;
  for (uint32_t i = 0; i < count; i++) {
    if (!isClassEntry(in_.readU2())) return formatError();
  }
  return true;
}

bool Reading::readStackMap(MethodInfo& method) {
  if (method.hasStackMap) return formatError();
  method.hasStackMap = true;
  StackMapTable& map = method.stackMap;
  uint32_t frames = in_.readU2();
  // Example: with 2 frames the vector starts at 17 units; the count, 2 offsets and 4 list indices
  // fill units 0 to 6, and lists begin at unit 7, growing the vector as needed.
  map.units.assign(8 * frames + 1, 0);
  map.units[0] = uint16_t(frames);
  uint32_t position = 3 * frames + 1;
  // Lists already stored, by their length and items, so that equal lists are shared.
  std::unordered_map<std::u16string, uint16_t> lists;
  for (uint32_t i = 0; i < frames; i++) {
    map.units[i + 1] = in_.readU2();
    if (!readStackMapList(map, frames + 1 + 2 * i, position, method.maxLocals, lists) ||
        !readStackMapList(map, frames + 2 + 2 * i, position, method.maxStack, lists)) {
      return false;
    }
  }
  map.units.resize(position);
  return true;
}

bool Reading::readStackMapList(StackMapTable& map, uint32_t indexUnit, uint32_t& position,
                               uint32_t limit,
                               std::unordered_map<std::u16string, uint16_t>& lists) {
  uint32_t length = in_.readU2();
  // Index 0 can mean empty because unit 0 is the frame count, never a list.
  if (length == 0) {
    map.units[indexUnit] = 0;
    return true;
  }
  std::vector<uint16_t>& units = map.units;
  if (position + length + 1 > units.size()) {
    units.resize(std::max<size_t>(position + length + 1, 2 * units.size()));
  }
  units[position] = uint16_t(length);
  // Counts local or stack slots: a long or double is one item but two words.
  uint32_t words = length;
  for (uint32_t i = 1; i <= length; i++) {
    uint8_t tag = in_.readU1();
    uint32_t item = tag;
    if (tag == kStackMapTagObject) {
      uint16_t classIndex = in_.readU2();
      if (classIndex > kMaxStackMapClassIndex) return formatError();
      item = kItemObject + classIndex;
    } else if (tag == kStackMapTagUninitialized) {
      uint16_t offset = in_.readU2();
      if (offset > kMaxStackMapNewOffset) return formatError();
      item = kItemUninitialized + offset;
    } else if (tag == kItemDouble || tag == kItemLong) {
      words++;
    } else if (tag > kStackMapTagUninitializedThis) {
      return formatError();
    }
    units[position + i] = uint16_t(item);
  }
  // Example: locals [Integer, Long] are 2 items and 3 words, so maxLocals 2 refuses them.
  if (words > limit) return formatError();
  auto first = units.begin() + position;
  // The key is the length unit plus the items, so lists of different lengths never match.
  std::u16string list(first, first + length + 1);
  auto known = lists.find(list);
  if (known != lists.end()) {
    // An equal list is shared; position does not move, so the copy just written is overwritten by
    // the next list or cut off at the end.
    units[indexUnit] = known->second;
    return true;
  }
  if (position > kMaxStackMapUnit) return formatError();
  lists.emplace(std::move(list), uint16_t(position));
  units[indexUnit] = uint16_t(position);
  position += length + 1;
  return true;
}

bool Reading::resolvePool() {
  for (uint32_t i = 1; i < data_.count; i++) {
    // Every Utf8 entry is decoded, used or not, so any malformed modified UTF-8 refuses the file;
    // names and descriptors are checked only as their uses require.
    if (data_.tags[i] == kTagUtf8 && !convertUtf8Entry(i)) return false;
  }
  return finishConstantPool();
}

bool Reading::convertUtf8Entry(uint32_t index) {
  Utf8Entry& entry = data_.utf8[data_.values[index]];
  uint8_t uses = data_.uses[index];
  DecodedUtf8 decoded;
  if (!decodeUtf8(entry.bytes, decoded)) return formatError();
  NameScanner scanner(entry.bytes, decoded);
  if (uses & kUseMethodDescriptor) {
    // A method descriptor may also be a String's text, but nothing else.
    constexpr uint8_t kOtherUses =
        kUseClassName | kUseFieldName | kUseFieldDescriptor | kUseMethodName;
    if ((uses & kOtherUses) || !scanner.methodDescriptor(entry.signature)) {
      return formatError();
    }
  } else if (!convertName(entry, uses, scanner, decoded)) {
    return false;
  }
  if (uses & kUseString) addStringConstant(entry, decoded);
  return true;
}

bool Reading::convertName(Utf8Entry& entry, uint8_t uses, NameScanner& scanner,
                          const DecodedUtf8& decoded) {
  bool memberName = uses & (kUseFieldName | kUseMethodName);
  if (memberName) {
    // <clinit> may name a declared method only: no field, class, descriptor or Methodref may use
    // it.
    if (entry.bytes == kClinit) {
      if (uses & (kUseFieldName | kUseClassName | kUseFieldDescriptor |
                  kUseReferencedMethodName)) {
        return formatError();
      }
    } else if (entry.bytes == kInit) {
      if (uses & (kUseFieldName | kUseClassName | kUseFieldDescriptor)) return formatError();
    } else if (!(uses & (kUseClassName | kUseFieldDescriptor)) && !scanner.memberName()) {
      return formatError();
    }
  }
  if (uses & kUseFieldDescriptor) {
    NameScanner descriptor(entry.bytes, decoded);
    if (!descriptor.fieldDescriptor(entry.fieldType)) return formatError();
    // A name that is also a descriptor must be a single primitive letter.
    if (memberName && entry.fieldType.code == 0) return formatError();
    if (memberName && entry.fieldType.dimensions != 0) return formatError();
  }
  if (uses & kUseClassName) {
    NameScanner name(entry.bytes, decoded);
    if (!name.className(entry.className)) return formatError();
    // Example: "Foo" may be both a member name and a class name; "a/Foo" may not.
    if (memberName && entry.bytes.find('/') != std::string::npos) return formatError();
  }
  return true;
}

// String constants share the class's character pool; equal ones share their characters.
void Reading::addStringConstant(Utf8Entry& entry, const DecodedUtf8& decoded) {
  // try_emplace keeps the first offset for a text, so equal texts share characters, even when they
  // come from different byte forms.
  auto [known, added] =
      internedOffsets_.try_emplace(decoded.text, uint32_t(data_.chars.size()));
  if (added) data_.chars.insert(data_.chars.end(), decoded.text.begin(), decoded.text.end());
  // Example: two Utf8 entries that both read "ab" get two slots with one offset and length 2.
  entry.stringSlot = int32_t(data_.strings.size());
  data_.strings.push_back(StringConstant{known->second, uint32_t(decoded.text.size())});
}

bool Reading::finishConstantPool() {
  for (uint32_t i = 1; i < data_.count; i++) {
    uint32_t& value = data_.values[i];
    if (data_.tags[i] == kTagString) {
      // A String's value changes from its Utf8 pool index to its slot in data_.strings.
      value = uint32_t(data_.utf8[data_.values[value]].stringSlot);
    } else if (data_.tags[i] == kTagNameAndType && (data_.uses[i] & kUseByMethod)) {
      const Utf8Entry& name = data_.utf8[data_.values[value >> 16]];
      const Utf8Entry& descriptor = data_.utf8[data_.values[value & 0xFFFF]];
      // A Methodref to <init> with a non-void result is refused.
      if (name.bytes == kInit && !descriptor.signature.returnsVoid) return formatError();
    }
  }
  return true;
}

bool Reading::isClassEntry(uint32_t index) const {
  return index != 0 && index < data_.count && data_.tags[index] == kTagClass;
}

bool Reading::setSuperAndInterfaces() {
  // Only java/lang/Object has no superclass; class definition never reads it from a
  // suite, but the class library's own copy is read like any other class.
  bool rootClass = data_.superClass == 0 && className_ == kJavaLangObject;
  // Example: a class with super_class 0 that is not java/lang/Object is refused.
  if (!rootClass && !isClassEntry(data_.superClass)) return formatError();
  for (uint16_t index : data_.interfaces) {
    if (!isClassEntry(index)) return formatError();
  }
  return true;
}

bool Reading::finishFields() {
  // Keys view bytes in data_.utf8, which this pass does not resize; the same name with another
  // descriptor is allowed, but an exact repeat is refused.
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (FieldInfo& field : data_.fields) {
    if (!finishField(field)) return false;
    if (!seen.emplace(data_.utf8At(field.nameIndex), data_.utf8At(field.descriptorIndex))
             .second) {
      return formatError();
    }
  }
  return true;
}

bool Reading::finishMethods() {
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (MethodInfo& method : data_.methods) {
    if (!finishMethod(method)) return false;
    if (!seen.emplace(method.name, method.descriptor).second) return formatError();
  }
  return true;
}

bool Reading::finishField(FieldInfo& field) {
  field.name = data_.utf8At(field.nameIndex);
  field.type = data_.utf8[data_.values[field.descriptorIndex]].fieldType;
  if (field.constantIndex == 0) return true;
  uint32_t index = field.constantIndex;
  uint8_t kind = data_.constantKind(index);
  // An index that is not a loadable constant, or is out of range, is a verify error rather than a
  // format error.
  if (kind == 0) {
    error = errors_.verifyErrorIn();
    return false;
  }
  const FieldType& type = field.type;
  uint8_t expected = 0;
  // Example: a short field takes an Integer constant, while an int field with a Long constant is
  // refused; any other type, arrays included, expects 0, which no loadable kind equals.
  if (type.dimensions == 0) {
    switch (type.code) {
      case kTypeBoolean:
      case kTypeChar:
      case kTypeByte:
      case kTypeShort:
      case kTypeInt:
        expected = kTypeInt;
        break;
      case kTypeFloat:
      case kTypeDouble:
      case kTypeLong:
        expected = type.code;
        break;
      default:
        if (type.isClass(kJavaLangString)) expected = kKindString;
    }
  }
  if (kind != expected) return formatError();
  // For a String this is already the slot in data_.strings; a long or double also takes its low
  // word.
  field.constant[0] = data_.values[index];
  if (kind == kTypeLong || kind == kTypeDouble) field.constant[1] = data_.values[index + 1];
  return true;
}

bool Reading::finishMethod(MethodInfo& method) {
  method.name = data_.utf8At(method.nameIndex);
  method.descriptor = data_.utf8At(method.descriptorIndex);
  method.signature = data_.utf8[data_.values[method.descriptorIndex]].signature;
  // Only the ()V form is the class initialiser; a <clinit> with another descriptor is handled as
  // an ordinary method.
  bool classInitialiser = method.name == kClinit && method.descriptor == kVoidNoArguments;
  if (classInitialiser) {
    method.flags = (method.flags & ~kClinitClearedFlags) | kMethodClassInitialiser;
    // The count is complete here, since readFields ran before readMethods; zeroing it keeps
    // addClassInitialiser from running.
    method.slot = constantStatics_;
    constantStatics_ = 0;
    if (!method.hasBytecode) return formatError();
  } else if (method.name == kInit) {
    if ((method.flags & kNotWithConstructor) || !method.signature.returnsVoid) {
      return formatError();
    }
    method.flags |= kMethodConstructor;
  }
  // In an interface, every method but the class initialiser must be both public and abstract.
  if ((accessFlags_ & kAccInterface) && !classInitialiser &&
      (method.flags & (kAccPublic | kAccAbstract)) != (kAccPublic | kAccAbstract)) {
    return formatError();
  }
  return true;
}

// A class whose static non-final fields take their values from ConstantValue attributes
// but that has no class initialiser of its own gets one that only returns; its slot word
// tells how many fields it initialises.
void Reading::addClassInitialiser() {
  MethodInfo method;
  // Its name and descriptor indices stay 0, which marks it as added by the reader.
  method.flags = kMethodClassInitialiser;
  method.name = kClinit;
  method.descriptor = kVoidNoArguments;
  method.signature.returnsVoid = true;
  method.hasBytecode = true;
  method.bytecode = {kReturnBytecode};
  // Example: two static non-final fields with ConstantValue give slot -2.
  method.slot = constantStatics_;
  constantStatics_ = 0;
  data_.methods.push_back(std::move(method));
}

}  // namespace

std::optional<LinkError> ClassFileReader::readClass(ClassFileBytes& bytes,
                                                    std::string_view className,
                                                    ClassFileData& data) noexcept {
  try {
    // Errors made while reading name this class; the context is reset only on success.
    errors_.setContext(className, "");
    Reading reading(bytes, className, data, errors_);
    if (!reading.readClass()) return std::move(reading.error);
    errors_.setContext("", "");
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return LinkError{std::string(kOutOfMemoryErrorClass), ""};
  }
}

}  // namespace compiler
