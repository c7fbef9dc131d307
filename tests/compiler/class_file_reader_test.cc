/*
 * Tests the class-file reader against real compiled class files and against files built byte by
 * byte. Two fixtures are read whole, and their decoded constant pool, fields, methods, handlers
 * and stack maps are checked entry by entry; the sample fixture is also edited and truncated, and
 * both fixtures are randomly corrupted. Pool, ClassFile and the put/cat helpers assemble a small
 * valid class p/Box in memory. Each Case edits a fresh copy through its change function,
 * ClassFile::write serialises it, and readClass plus describe reduce the outcome to "accepted" or
 * "errorClass: message". The last tests cover shared strings and stack-map lists, class
 * initialisers the reader supplies, and the LinkErrors message format.
 */
#include "compiler/loader/class_file_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/compiler/fixtures/class_file_fixtures.h"

namespace compiler {
namespace {

using Bytes = std::vector<uint8_t>;

// Message expected for the structural cases built on p/Box; the reader prints the class name with
// dots rather than slashes.
constexpr char kFormatError[] = "class format error in p.Box";

// Outcome of one read: the error if the reader refused the bytes, and whatever it filled into data
// either way, which some tests inspect after a refusal.
struct Read {
  std::optional<LinkError> error;
  ClassFileData data;
};

// Makes a new LinkErrors and reader on each call, so no context from an earlier read carries into
// this one; the reader's returned optional becomes read.error.
Read readClass(std::span<const uint8_t> bytes, std::string_view className) {
  LinkErrors errors;
  ClassFileReader reader(errors);
  ClassFileBytes in(bytes);
  Read read;
  read.error = reader.readClass(in, className, read.data);
  return read;
}

// Reduces an outcome to one comparable string, "accepted" for no error, else "errorClass:
// message", the form every Case.expected uses.
std::string describe(const std::optional<LinkError>& error) {
  return error ? error->errorClass + ": " + error->message : "accepted";
}

// Copies a span of stack-map units into a vector so EXPECT_EQ can compare and print it.
std::vector<uint16_t> units(std::span<const uint16_t> list) {
  return std::vector<uint16_t>(list.begin(), list.end());
}

// Class files ecj wrote for p/Sample.java and p/Shape.java, checked against javap -v.

TEST(ClassFileReader, ReadsEcjClassWithConstantsCodeHandlersAndStackMaps) {
  Read read = readClass(fixtures::kSampleClass, "p/Sample");
  // ASSERT stops the test on a refusal so the checks below never read half-filled data.
  ASSERT_FALSE(read.error) << describe(read.error);
  const ClassFileData& d = read.data;

  // The reader ORs kClassDefinedAtRunTime into the access flags from the file; p/Box, written with
  // only public and super, comes back with it too.
  EXPECT_EQ(d.flags, kAccPublic | kAccSuper | kAccAbstract | kClassDefinedAtRunTime);
  EXPECT_EQ(d.count, 74);
  EXPECT_TRUE(d.classAt(d.thisClass)->isClass("p/Sample"));
  EXPECT_TRUE(d.classAt(d.superClass)->isClass("java/lang/Object"));
  ASSERT_EQ(d.interfaces.size(), 1u);
  EXPECT_TRUE(d.classAt(d.interfaces[0])->isClass("java/lang/Runnable"));
  // classAt also decodes array class names: entry #59 becomes element type int, one dimension and
  // no class name.
  EXPECT_EQ(*d.classAt(59), (FieldType{kTypeInt, 1, ""}));  // "[I"

  // #10 Integer 42, #13 Long 1234567890123, #17 Double 0.5, #21 Float 0.25.
  EXPECT_EQ(d.constantKind(10), kTypeInt);
  // An Integer keeps its 32-bit value directly in values.
  EXPECT_EQ(d.constantWord(10), 42u);
  // A Long fills two slots: the first carries the tag and the high word, the second is marked
  // kTagSecondSlot and carries the low word, so 0x11F × 2^32 + 0x71FB04CB gives 1234567890123.
  EXPECT_EQ(d.tags[13], kTagLong);
  EXPECT_EQ(d.tags[14], kTagSecondSlot);
  EXPECT_EQ(d.values[13], 0x11Fu);
  EXPECT_EQ(d.values[14], 0x71FB04CBu);
  EXPECT_EQ(d.constantKind(17), kTypeDouble);
  // The low word of 0.5 is zero, so only the high word is checked.
  EXPECT_EQ(d.values[17], 0x3FE00000u);
  EXPECT_EQ(d.constantKind(21), kTypeFloat);
  EXPECT_EQ(d.values[21], 0x3E800000u);
  // #1 is the Class p/Sample that Fieldref #37 names in its high half, and a Class entry has
  // constant kind 0.
  EXPECT_EQ(d.constantKind(1), 0);

  // #27 String "grüße 中" and #64 String "a" share the class's character pool.
  EXPECT_EQ(d.constantKind(27), kKindString);
  // A String entry's value indexes strings, and stringAt returns the UTF-16 text decoded from its
  // modified UTF-8.
  EXPECT_EQ(d.stringAt(d.values[27]), u"gr\u00fc\u00dfe \u4e2d");
  EXPECT_EQ(d.stringAt(d.values[64]), u"a");
  // "grüße 中" decodes to seven UTF-16 units and "a" to one, so the shared pool holds 8 characters.
  EXPECT_EQ(d.chars.size(), 8u);
  EXPECT_EQ(d.objectSlots, 10u);  // eight Class and two String entries

  // #37 Fieldref p/Sample.count:I, #65 Methodref StringBuffer."<init>":(Ljava/lang/String;)V.
  EXPECT_EQ(d.values[37], (1u << 16) | 38);
  EXPECT_EQ(d.uses[38], kUseByField);
  // A NameAndType packs its two Utf8 indices the same way, here 29 and 8.
  EXPECT_EQ(d.values[38], (29u << 16) | 8);
  EXPECT_EQ(d.uses[66], kUseByMethod);
  // uses keeps the roles an entry plays as bits that combine; #32 is both a method's own name and
  // a referenced method's name. The name cases below refuse conflicting roles, such as one
  // NameAndType serving both a field and a method.
  EXPECT_EQ(d.uses[32], kUseMethodName | kUseReferencedMethodName);
  EXPECT_EQ(d.uses[28], kUseString);
  // The Utf8 entry of a method descriptor carries its parsed signature; "([IJ)I" splits into an
  // int array, a long and an int result.
  const MethodSignature& sum = d.utf8[d.values[47]].signature;  // ([IJ)I
  ASSERT_EQ(sum.parameters.size(), 2u);
  EXPECT_EQ(sum.parameters[0], (FieldType{kTypeInt, 1, ""}));
  EXPECT_EQ(sum.parameters[1], (FieldType{kTypeLong, 0, ""}));
  EXPECT_EQ(sum.result, (FieldType{kTypeInt, 0, ""}));
  EXPECT_FALSE(sum.returnsVoid);

  struct FieldCase {
    const char* name;
    uint32_t flags;
    FieldType type;
    uint32_t constant0;
    uint32_t constant1;
  };
  // 0x18 is static final. The reader adds kFieldConstant to each field that kept a ConstantValue
  // and copies the pool words: a long's high and low halves, a float's or double's bits, the char
  // as 120 and, for GREETING, the String handle from #27. The two instance fields have no
  // constant.
  const FieldCase fields[] = {
      {"ANSWER", 0x18 | kFieldConstant, {kTypeInt, 0, ""}, 42, 0},
      {"BIG", 0x18 | kFieldConstant, {kTypeLong, 0, ""}, 0x11F, 0x71FB04CB},
      {"HALF", 0x18 | kFieldConstant, {kTypeDouble, 0, ""}, 0x3FE00000, 0},
      {"QUARTER", 0x18 | kFieldConstant, {kTypeFloat, 0, ""}, 0x3E800000, 0},
      {"LETTER", 0x18 | kFieldConstant, {kTypeChar, 0, ""}, 120, 0},
      {"GREETING", 0x18 | kFieldConstant, {0, 0, "java/lang/String"}, d.values[27], 0},
      {"count", kAccProtected, {kTypeInt, 0, ""}, 0, 0},
      {"items", kAccPrivate, {0, 1, "java/lang/Object"}, 0, 0},
  };
  ASSERT_EQ(d.fields.size(), std::size(fields));
  for (size_t i = 0; i < std::size(fields); i++) {
    const FieldInfo& f = d.fields[i];
    SCOPED_TRACE(fields[i].name);
    EXPECT_EQ(f.name, fields[i].name);
    EXPECT_EQ(f.flags, fields[i].flags);
    EXPECT_EQ(f.type, fields[i].type);
    EXPECT_EQ(f.constant[0], fields[i].constant0);
    EXPECT_EQ(f.constant[1], fields[i].constant1);
  }

  ASSERT_EQ(d.methods.size(), 5u);
  // methodsCount is checked apart from methods.size() because the two differ when the reader
  // appends a class initialiser of its own (see GivesConstantStaticsAClassInitialiser).
  EXPECT_EQ(d.methodsCount, 5);
  const MethodInfo& init = d.methods[0];
  EXPECT_EQ(init.name, "<init>");
  // <init> gains kMethodConstructor; its bytecode calls Object.<init> through Methodref #35, then
  // stores 1 into count through Fieldref #37.
  EXPECT_EQ(init.flags, kAccPublic | kMethodConstructor);
  EXPECT_EQ(init.maxStack, 2);
  EXPECT_EQ(init.maxLocals, 1);
  EXPECT_EQ(init.bytecode, (Bytes{0x2a, 0xb7, 0x00, 0x23, 0x2a, 0x04, 0xb5, 0x00, 0x25, 0xb1}));
  // The constructor's Code carries no StackMap.
  EXPECT_FALSE(init.hasStackMap);
  EXPECT_EQ(d.methods[1].flags, kAccPublic | kAccAbstract);
  // The abstract method has no Code, so hasBytecode is false.
  EXPECT_FALSE(d.methods[1].hasBytecode);
  EXPECT_EQ(d.methods[2].flags, kAccPublic | kAccNative);

  // sum: handler 9..21 -> 24 catching #51; four frames whose locals
  // [p/Sample, [I, long, int, int] are stored once.
  const MethodInfo& m = d.methods[3];
  EXPECT_EQ(m.descriptor, "([IJ)I");
  // Besides its access flags, sum is marked for having a handler table and for having exceptions.
  EXPECT_EQ(m.flags,
            kAccPublic | kAccSynchronized | kMethodHasHandlers | kMethodHasExceptions);
  EXPECT_EQ(m.bytecode.size(), 44u);
  // The handler is stored as words: start 9, end 21, handler 24 and catch type #51, then a fifth
  // word that is 0 here.
  EXPECT_EQ(m.handlers.words, (std::vector<uint32_t>{9, 21, 24, 51, 0}));
  const StackMapTable& map = m.stackMap;
  ASSERT_EQ(map.frameCount(), 4u);
  // Object items are kItemObject plus the class index (#1 is p/Sample and #59 is "[I"); a long
  // takes a single item.
  const std::vector<uint16_t> locals = {kItemObject + 1, kItemObject + 59, kItemLong,
                                        kItemInteger, kItemInteger};
  const uint16_t offsets[] = {9, 24, 28, 31};
  // All four frames point at the same locals list at unit 13, so it is stored once rather than
  // four times.
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_EQ(map.offset(i), offsets[i]);
    EXPECT_EQ(units(map.locals(i)), locals);
    EXPECT_EQ(map.localsIndex(i), 13u);
  }
  // Frame 1 is the handler at offset 24, and its stack holds the caught type #51.
  EXPECT_EQ(units(map.stack(1)), (std::vector<uint16_t>{kItemObject + 51}));
  // An empty list is recorded as index 0.
  EXPECT_EQ(map.stackIndex(0), 0u);
  // Counted as in the frame-limit cases, four frames take 1 + 3·4 = 13 units before any list. The
  // locals list then takes a length unit plus 5 items (13..18), and the handler's stack one unit
  // plus 1 item (19..20), 21 in all.
  EXPECT_EQ(map.units.size(), 21u);

  // make: the StringBuffer under construction is uninitialized (new at offset 0).
  const StackMapTable& make = d.methods[4].stackMap;
  ASSERT_EQ(make.frameCount(), 2u);
  EXPECT_EQ(units(make.stack(0)), (std::vector<uint16_t>{kItemUninitialized, kItemUninitialized}));
  EXPECT_EQ(units(make.stack(1)), (std::vector<uint16_t>{kItemUninitialized, kItemUninitialized,
                                                         kItemObject + 70}));
  // A method returning an object keeps the class name in result, with dimension 0.
  EXPECT_EQ(d.methods[4].signature.result, (FieldType{0, 0, "java/lang/Object"}));
}

TEST(ClassFileReader, ReadsInterfaceWithClassInitialiser) {
  Read read = readClass(fixtures::kShapeClass, "p/Shape");
  ASSERT_FALSE(read.error) << describe(read.error);
  const ClassFileData& d = read.data;
  // An interface must also be abstract, and it keeps kClassDefinedAtRunTime like a class.
  EXPECT_EQ(d.flags, kAccPublic | kAccInterface | kAccAbstract | kClassDefinedAtRunTime);
  ASSERT_EQ(d.methods.size(), 2u);
  EXPECT_EQ(d.methods[0].name, "<clinit>");
  // A <clinit> keeps only kMethodClassInitialiser; its flags from the file are dropped, as the
  // later test shows with static public in the file.
  EXPECT_EQ(d.methods[0].flags, kMethodClassInitialiser);
  // A <clinit> read from this fixture gets slot 0; the later test expects -2 for the <clinit> it
  // checks.
  EXPECT_EQ(d.methods[0].slot, 0);
  EXPECT_EQ(d.methods[1].flags, kAccPublic | kAccAbstract);
  // 0x19 is public static final, the flags the interface field rule requires.
  EXPECT_EQ(d.fields[0].flags, 0x19 | kFieldConstant);
  EXPECT_EQ(d.fields[0].constant[0], 4u);
}

// Byte edits of the ecj class file.
TEST(ClassFileReader, ChecksMagicVersionAndTrailingBytes) {
  struct Case {
    const char* what;
    size_t offset;
    Bytes bytes;  // replaces as many bytes at offset, or is appended when offset is past the end
    bool accepted;
  };
  // Bytes 4..7 hold the minor and major version. Majors 45 and 48 are accepted with minor 0 or
  // 0xFFFF, while 44 and 49 are refused. The bad magic changes the last byte of 0xCAFEBABE, and
  // SIZE_MAX marks an append instead of an overwrite.
  const Case cases[] = {
      {"bad magic", 0, {0xCA, 0xFE, 0xBA, 0xBF}, false},
      {"major 44", 6, {0x00, 44}, false},
      {"major 49", 6, {0x00, 49}, false},
      {"major 45 minor 0", 4, {0x00, 0x00, 0x00, 45}, true},
      {"major 48 minor 0xFFFF", 4, {0xFF, 0xFF, 0x00, 48}, true},
      {"one byte after the last attribute", SIZE_MAX, {0x00}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file(std::begin(fixtures::kSampleClass), std::end(fixtures::kSampleClass));
    if (c.offset == SIZE_MAX) {
      file.insert(file.end(), c.bytes.begin(), c.bytes.end());
    } else {
      std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + c.offset);
    }
    Read read = readClass(file, "p/Sample");
    if (c.accepted) {
      EXPECT_FALSE(read.error) << describe(read.error);
    } else {
      // Failures of the fixture name p.Sample, so kError, which names p.Box, doesn't apply here.
      EXPECT_EQ(describe(read.error), "java/lang/Error: class format error in p.Sample");
    }
  }
}

TEST(ClassFileReader, RefusesEveryTruncationAsFormatError) {
  std::span<const uint8_t> file(fixtures::kSampleClass);
  // Every proper prefix, the empty one included, must be refused as a format error instead of
  // being read past its end.
  for (size_t length = 0; length < file.size(); length++) {
    Read read = readClass(file.first(length), "p/Sample");
    ASSERT_EQ(describe(read.error), "java/lang/Error: class format error in p.Sample")
        << "length " << length;
  }
  // A slice of a larger array ends where the slice ends.
  LinkErrors errors;
  ClassFileReader reader(errors);
  // The slice covers all but the last byte of the array; the reader must stop at the slice end
  // even though the array goes on, so this read is refused like the truncations above.
  ClassFileBytes slice(file, 0, file.size() - 1);
  ClassFileData data;
  EXPECT_TRUE(reader.readClass(slice, "p/Sample", data).has_value());
}

TEST(ClassFileReader, SurvivesRandomByteChanges) {
  // A fixed seed keeps the 3000 rounds reproducible.
  std::mt19937 random(20240601);
  const std::span<const uint8_t> sources[] = {fixtures::kSampleClass, fixtures::kShapeClass};
  for (int round = 0; round < 3000; round++) {
    // Even rounds corrupt p/Sample and odd rounds p/Shape, matching the name passed to readClass
    // below.
    std::span<const uint8_t> source = sources[round % 2];
    Bytes file(source.begin(), source.end());
    int changes = 1 + int(random() % 4);
    for (int i = 0; i < changes; i++) {
      size_t at = random() % file.size();
      // Bit 2 of the round chooses the change: a fully random byte, or one flipped bit of the byte
      // already there.
      file[at] = (round & 4) ? uint8_t(random()) : uint8_t(file[at] ^ (1u << (random() % 8)));
    }
    Read read = readClass(file, round % 2 ? "p/Shape" : "p/Sample");
    // Reading corrupt bytes must end normally; a refusal must carry a message and be one of the
    // two error classes the reader raises.
    if (read.error) {
      ASSERT_FALSE(read.error->message.empty());
      ASSERT_TRUE(read.error->errorClass == kErrorClass ||
                  read.error->errorClass == kNoClassDefFoundErrorClass);
    }
  }
}

// A small builder of class files, for the structural cases: a valid class p/Box that each
// case changes before it is written.

void put1(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); }
// Class files are big-endian, so the high byte goes first.
void put2(Bytes& b, uint32_t v) {
  put1(b, v >> 8);
  put1(b, v);
}
void put4(Bytes& b, uint32_t v) {
  put2(b, v >> 16);
  put2(b, v);
}
Bytes u2(uint32_t v) {
  Bytes b;
  put2(b, v);
  return b;
}
// Joins byte strings in order; used for attribute bodies and stack-map items.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Collects constant-pool entries in file order and hands out their indices, starting at 1 because
// pool index 0 names no entry.
class Pool {
 public:
  // Writes tag, u2 byte length and the raw bytes, unchanged, so cases can put zero bytes or broken
  // sequences into an entry.
  uint16_t utf8(std::string_view text) {
    Bytes b{kTagUtf8};
    put2(b, uint32_t(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    return add(b);
  }
  uint16_t integer(uint32_t v) {
    Bytes b{kTagInteger};
    put4(b, v);
    return add(b);
  }
  uint16_t longValue(uint32_t high, uint32_t low) {
    Bytes b{kTagLong};
    put4(b, high);
    put4(b, low);
    // A Long takes two indices, so the next entry is numbered two higher.
    return add(b, 2);
  }
  // The Utf8 name is added first, so it gets the lower index and the Class entry follows it.
  uint16_t classRef(std::string_view name) { return ref(kTagClass, utf8(name)); }
  uint16_t string(std::string_view text) { return ref(kTagString, utf8(text)); }
  uint16_t nameAndType(std::string_view name, std::string_view descriptor) {
    return ref(kTagNameAndType, utf8(name), utf8(descriptor));
  }
  uint16_t fieldRef(std::string_view c, std::string_view name, std::string_view descriptor) {
    return ref(kTagFieldref, classRef(c), nameAndType(name, descriptor));
  }
  uint16_t methodRef(std::string_view c, std::string_view name, std::string_view descriptor) {
    return ref(kTagMethodref, classRef(c), nameAndType(name, descriptor));
  }
  // A negative second means a single-index entry such as Class or String; otherwise two u2 indices
  // follow the tag.
  uint16_t ref(uint8_t tag, uint32_t first, int32_t second = -1) {
    Bytes b{tag};
    put2(b, first);
    if (second >= 0) put2(b, uint32_t(second));
    return add(b);
  }
  // Entries are shared by their bytes, as compilers share them.
  uint16_t add(const Bytes& entry, uint16_t slots = 1) {
    // A repeated entry returns its first index and writes nothing, so naming the same things again
    // leaves the pool unchanged, which lets write run more than once.
    auto [it, added] = index_.try_emplace(entry, next_);
    if (added) {
      bytes.insert(bytes.end(), entry.begin(), entry.end());
      next_ += slots;
    }
    return it->second;
  }
  // The index the next new entry will get, which is also the constant_pool_count of the pool so
  // far.
  uint16_t next() const { return next_; }

  // Entries in order of first addition, exactly as they follow the count in the file.
  Bytes bytes;

 private:
  // Keyed by each entry's full bytes, tag included.
  std::map<Bytes, uint16_t> index_;
  uint16_t next_ = 1;
};

struct Attr {
  std::string name;
  Bytes body;
  int64_t lengthChange = 0;  // added to the attribute_length written
};

// A field or method as written: flags, then name and descriptor, both added to the pool as Utf8 on
// write, then its attributes.
struct Member {
  uint16_t flags;
  std::string name;
  std::string descriptor;
  std::vector<Attr> attributes;
};

// Writes an attribute table: a u2 count, then for each attribute its name index, u4 length and
// body. Names enter the pool as a side effect, so the pool must be serialised after every table.
Bytes attributes(Pool& pool, const std::vector<Attr>& list) {
  Bytes b;
  put2(b, uint32_t(list.size()));
  for (const Attr& a : list) {
    put2(b, pool.utf8(a.name));
    // lengthChange lets a case declare a length that disagrees with the body; +1 makes the reader
    // expect one byte more than there is.
    put4(b, uint32_t(int64_t(a.body.size()) + a.lengthChange));
    b.insert(b.end(), a.body.begin(), a.body.end());
  }
  return b;
}

// One exception-table row; catchType 0 catches any type.
struct Handler {
  uint16_t start, end, handler, catchType;
};

// Builds a Code body: max_stack, max_locals, u4 code length and bytecode, the handler table, then
// a nested attribute table, where a StackMap goes.
Attr code(Pool& pool, uint16_t maxStack, uint16_t maxLocals, const Bytes& bytecode,
          const std::vector<Handler>& handlers = {}, const std::vector<Attr>& nested = {}) {
  Bytes b;
  put2(b, maxStack);
  put2(b, maxLocals);
  put4(b, uint32_t(bytecode.size()));
  b.insert(b.end(), bytecode.begin(), bytecode.end());
  put2(b, uint32_t(handlers.size()));
  for (const Handler& h : handlers) {
    put2(b, h.start);
    put2(b, h.end);
    put2(b, h.handler);
    put2(b, h.catchType);
  }
  Bytes tail = attributes(pool, nested);
  b.insert(b.end(), tail.begin(), tail.end());
  return Attr{"Code", b};
}

// StackMap items as the attribute writes them.
const Bytes kInt{1}, kLong{4}, kTop{0};
// Object item: tag 7 and the u2 pool index of its class.
Bytes object(uint16_t classIndex) { return cat({{7}, u2(classIndex)}); }
// Uninitialized item: tag 8 and the u2 bytecode offset of its new.
Bytes uninitialized(uint16_t offset) { return cat({{8}, u2(offset)}); }

struct Frame {
  uint16_t offset;
  std::vector<Bytes> locals;
  std::vector<Bytes> stack;
};

// Writes the frame count, then for each frame its u2 offset and the locals and stack lists, each a
// u2 count followed by its items.
Attr stackMap(const std::vector<Frame>& frames) {
  Bytes b = u2(uint32_t(frames.size()));
  for (const Frame& f : frames) {
    put2(b, f.offset);
    for (const auto* list : {&f.locals, &f.stack}) {
      put2(b, uint32_t(list->size()));
      for (const Bytes& item : *list) b.insert(b.end(), item.begin(), item.end());
    }
  }
  return Attr{"StackMap", b};
}

// Class to be written; every part but the pool is a plain value a case can edit, and the pool
// grows as write names things.
struct ClassFile {
  uint16_t flags = kAccPublic | kAccSuper;
  std::string thisClass = "p/Box";
  std::string superClass = "java/lang/Object";
  std::vector<Member> fields;
  std::vector<Member> methods;
  std::vector<Attr> attributes;
  Pool pool;
  int32_t thisIndex = -1;   // written instead of thisClass when not negative
  int32_t superIndex = -1;  // likewise for superClass
  // Raw u2 indices, so a case can name any entry; the interface count written is half the byte
  // length.
  Bytes interfaceIndices;   // u2 indices
  int countChange = 0;      // added to constant_pool_count

  // Returns the whole file: magic 0xCAFEBABE, version 45.3, pool count and entries, then the class
  // part built above. Running it twice is harmless because the pool deduplicates, which the Long
  // cases rely on.
  Bytes write() {
    // Members first, so that every name they use is in the pool before it is written.
    Bytes tail;
    put2(tail, flags);
    // A non-negative thisIndex skips the name, letting a case point this_class at any entry, a
    // Utf8 for example.
    put2(tail, thisIndex >= 0 ? uint32_t(thisIndex) : pool.classRef(thisClass));
    put2(tail, superIndex >= 0 ? uint32_t(superIndex) : pool.classRef(superClass));
    put2(tail, uint32_t(interfaceIndices.size() / 2));
    tail.insert(tail.end(), interfaceIndices.begin(), interfaceIndices.end());
    for (const auto* members : {&fields, &methods}) {
      put2(tail, uint32_t(members->size()));
      for (const Member& m : *members) {
        put2(tail, m.flags);
        put2(tail, pool.utf8(m.name));
        put2(tail, pool.utf8(m.descriptor));
        Bytes a = ::compiler::attributes(pool, m.attributes);
        tail.insert(tail.end(), a.begin(), a.end());
      }
    }
    Bytes a = ::compiler::attributes(pool, attributes);
    tail.insert(tail.end(), a.begin(), a.end());
    Bytes file;
    put4(file, 0xCAFEBABE);
    put2(file, 3);
    put2(file, 45);
    // countChange skews the count against the entries written; -1 cuts the last slot off.
    put2(file, uint32_t(pool.next() + countChange));
    return cat({file, pool.bytes, tail});
  }
};

// class p/Box { static final int N = 1; int size; public Box() {}
//               int get(int x) { return x > 0 ? x : 0; } }
ClassFile box() {
  // p/Box is added first, so its Utf8 and Class entries take indices 1 and 2.
  ClassFile c;
  Pool& p = c.pool;
  p.classRef("p/Box");
  // N is static final with an Integer ConstantValue of 1.
  c.fields.push_back({kAccStatic | kAccFinal, "N", "I", {{"ConstantValue", u2(p.integer(1))}}});
  c.fields.push_back({0, "size", "I", {}});
  uint16_t objectInit = p.methodRef("java/lang/Object", "<init>", "()V");
  c.methods.push_back({kAccPublic, "<init>", "()V",
                       {code(p, 1, 1, cat({{0x2a, 0xb7}, u2(objectInit), {0xb1}}))}});
  // iload_1; ifle 6; iload_1; ireturn; iconst_0; ireturn
  Bytes get{0x1b, 0x9e, 0x00, 0x05, 0x1b, 0xac, 0x03, 0xac};
  // get branches, so its Code nests a StackMap frame at offset 6, the iconst_0 target, with locals
  // [object #1, int], plus a LineNumberTable with zero rows.
  c.methods.push_back(
      {0, "get", "(I)I",
       {code(p, 1, 2, get, {}, {stackMap({{6, {object(1), kInt}, {}}}), {"LineNumberTable", {0, 0}}})}});
  c.attributes.push_back({"SourceFile", u2(p.utf8("Box.java"))});
  return c;
}

// Patches the bytecode length of get to n (the body is padded or cut to it).
void setGetCodeLength(ClassFile& c, uint32_t n) {
  // All-zero code of length n, and the new Code has no handlers or StackMap, so only the length
  // limit is under test.
  Bytes bytecode(n, 0);
  c.methods[1].attributes = {code(c.pool, 1, 2, bytecode)};
}

struct Case {
  const char* what;
  // Edits a fresh box() before it is written.
  std::function<void(ClassFile&)> change;
  std::string expected;  // "accepted" or "error class: message"
};

const std::string kError = std::string("java/lang/Error: ") + kFormatError;

// Utf8 text must be well-formed modified UTF-8: a raw zero byte is refused even in an entry that
// only names an attribute, the two-byte zero C0 80 is accepted, and a multi-byte character cut
// short is refused.
std::vector<Case> constantPoolCases() {
  // Tags 0, 2, 13, 15 and 23 are appended as raw entries, and the reader refuses each of them.
  return {
      {"tag 0", [](ClassFile& c) { c.pool.add({0}); }, kError},
      {"tag 2", [](ClassFile& c) { c.pool.add({2, 0, 0}); }, kError},
      {"tag 13", [](ClassFile& c) { c.pool.add({13, 0, 0}); }, kError},
      {"tag 15", [](ClassFile& c) { c.pool.add({15, 1, 0, 1}); }, kError},
      {"tag 23", [](ClassFile& c) { c.pool.add({23, 0, 1}); }, kError},
      {"Long in the last two slots",
       [](ClassFile& c) {
         c.write();  // every other entry is in the pool now
         // The Long is the final entry, and the count covers both of its slots.
         c.pool.longValue(1, 2);
       },
       "accepted"},
      {"Long in the last slot",
       [](ClassFile& c) {
         c.write();
         c.pool.longValue(1, 2);
         // The count now ends between the Long's two slots.
         c.countChange = -1;
       },
       kError},
      {"String naming the second slot of a Long",
       [](ClassFile& c) {
         uint16_t l = c.pool.longValue(5, 6);
         // l + 1 is the Long's second slot, which holds no entry of its own.
         c.pool.ref(kTagString, l + 1);
       },
       kError},
      {"Class naming a Utf8 entry ahead of it",
       [](ClassFile& c) {
         // The Class gets index next() and the entry added after it next() + 1, a forward
         // reference, allowed when the target is a Utf8.
         c.pool.ref(kTagClass, c.pool.next() + 1);
         c.pool.utf8("p/Ahead");
       },
       "accepted"},
      {"Class naming an Integer ahead of it",
       [](ClassFile& c) {
         c.pool.ref(kTagClass, c.pool.next() + 1);
         c.pool.integer(3);
       },
       kError},
      {"Class index 0", [](ClassFile& c) { c.pool.ref(kTagClass, 0); }, kError},
      {"Class index past the pool", [](ClassFile& c) { c.pool.ref(kTagClass, 999); }, kError},
      {"NameAndType used by a field and a method reference",
       [](ClassFile& c) {
         // The pool deduplicates, so both references share one NameAndType; a NameAndType may
         // serve fields or methods, not both.
         c.pool.fieldRef("p/Box", "size", "I");
         c.pool.ref(kTagMethodref, c.pool.classRef("p/Box"), c.pool.nameAndType("size", "I"));
       },
       kError},
      {"zero byte in a Utf8 entry that only names an attribute",
       [](ClassFile& c) { c.attributes.push_back({std::string("Odd\0", 4), {}}); }, kError},
      {"zero byte in a String", [](ClassFile& c) { c.pool.string(std::string("a\0", 2)); }, kError},
      {"two-byte zero in a String", [](ClassFile& c) { c.pool.string("a\xC0\x80"); }, "accepted"},
      {"three-byte character cut off", [](ClassFile& c) { c.pool.string("a\xE4\xB8"); }, kError},
      {"two-byte character cut off", [](ClassFile& c) { c.pool.string("a\xC3"); }, kError},
  };
}

// Each helper builds a case that adds one reference, so the reader must parse the given class name
// or descriptor.
std::vector<Case> nameCases() {
  auto className = [](const char* name, const char* expected) {
    return Case{name, [name](ClassFile& c) { c.pool.classRef(name); }, expected};
  };
  auto fieldType = [](const char* descriptor, const char* expected) {
    return Case{descriptor,
                [descriptor](ClassFile& c) { c.pool.fieldRef("p/Box", "f", descriptor); },
                expected};
  };
  auto methodType = [](const char* descriptor, const char* expected) {
    return Case{descriptor,
                [descriptor](ClassFile& c) { c.pool.methodRef("p/Box", "m", descriptor); },
                expected};
  };
  // deep + "I" has exactly 255 dimensions and is accepted; deep + "[I" has 256 and is refused.
  std::string deep(255, '[');
  // Class names allow '/' only between non-empty parts and refuse ';', '-' and '.'; array names
  // need a valid element type. The two-byte letters in the first name are accepted, while U+00AA
  // is refused.
  return {
      className("a$b/_c9/\xC3\x80t\xC3\xA9", "accepted"),
      className("[[Ljava/lang/String;", "accepted"),
      className("a//b", kError.c_str()),
      className("/a", kError.c_str()),
      className("a/", kError.c_str()),
      className("a;", kError.c_str()),
      className("a-b", kError.c_str()),
      className("a.b", kError.c_str()),
      className("", kError.c_str()),
      className("[V", kError.c_str()),
      className("[Lx", kError.c_str()),
      className("\xC2\xAA", kError.c_str()),  // U+00AA is below U+00C0
      fieldType("V", kError.c_str()),
      fieldType("II", kError.c_str()),
      fieldType("Lx", kError.c_str()),
      fieldType("L;", kError.c_str()),
      fieldType("[", kError.c_str()),
      fieldType("Ljava//String;", kError.c_str()),
      {"255 dimensions", [deep](ClassFile& c) { c.pool.fieldRef("p/Box", "f", deep + "I"); },
       "accepted"},
      {"256 dimensions", [deep](ClassFile& c) { c.pool.fieldRef("p/Box", "f", deep + "[I"); },
       kError},
      methodType("(I[JLjava/lang/String;)[[Z", "accepted"),
      methodType("()", kError.c_str()),
      methodType("(V)V", kError.c_str()),
      methodType("(I", kError.c_str()),
      methodType("()VV", kError.c_str()),
      methodType("I", kError.c_str()),
      methodType("(L;)V", kError.c_str()),
      {"method descriptor also a field descriptor",
       [](ClassFile& c) {
         // One Utf8 "()V" is used as both a method descriptor and a field descriptor, which is
         // refused; as plain String text it may be shared.
         c.pool.methodRef("p/Box", "m", "()V");
         c.pool.fieldRef("p/Box", "f", "()V");
       },
       kError},
      {"method descriptor also a String",
       [](ClassFile& c) {
         c.pool.methodRef("p/Box", "m", "()V");
         c.pool.string("()V");
       },
       "accepted"},
      {"Methodref naming <clinit>",
       [](ClassFile& c) { c.pool.methodRef("p/Box", "<clinit>", "()V"); }, kError},
      {"field named <init>", [](ClassFile& c) { c.pool.fieldRef("p/Box", "<init>", "I"); },
       kError},
      {"Methodref to <init> returning a value",
       [](ClassFile& c) { c.pool.methodRef("p/Box", "<init>", "()I"); }, kError},
      {"member name with '/'", [](ClassFile& c) { c.pool.fieldRef("p/Box", "a/b", "I"); },
       kError},
      {"member name with '<'",
       [](ClassFile& c) { c.pool.methodRef("p/Box", "<run>", "()V"); }, kError},
      {"field named I whose descriptor is the same entry I",
       [](ClassFile& c) { c.fields.push_back({0, "I", "I", {}}); }, "accepted"},
      {"member name that is also an array descriptor",
       [](ClassFile& c) { c.fields.push_back({0, "[I", "[I", {}}); }, kError},
      {"member name that is also a class descriptor",
       [](ClassFile& c) { c.fields.push_back({0, "Lp/Box;", "Lp/Box;", {}}); }, kError},
      {"member name that is also a class name with '/'",
       [](ClassFile& c) { c.fields.push_back({0, "p/Box", "I", {}}); }, kError},
      {"member name that is also a class name",
       [](ClassFile& c) {
         // A member name equal to a class name without '/' is allowed, unlike the
         // descriptor-shaped names and the name with '/' above.
         c.pool.classRef("Box");
         c.fields.push_back({0, "Box", "I", {}});
       },
       "accepted"},
  };
}

std::vector<Case> classAndMemberCases() {
  // this_class is compared with the requested name: a mismatch, array form included, is a
  // NoClassDefFoundError naming p.Box rather than a format error.
  const std::string notFound =
      "java/lang/NoClassDefFoundError: class not found: p.Box (used in p.Box)";
  return {
      {"interface without ABSTRACT",
       [](ClassFile& c) {
         // Starts from an empty ClassFile, so box's concrete methods and instance fields can't
         // trip the interface rules before the flag under test.
         c = ClassFile{};
         c.flags = kAccPublic | kAccInterface;
       },
       kError},
      {"FINAL interface",
       [](ClassFile& c) {
         c = ClassFile{};
         c.flags = kAccInterface | kAccAbstract | kAccFinal;
       },
       kError},
      {"FINAL ABSTRACT class", [](ClassFile& c) { c.flags |= kAccFinal | kAccAbstract; }, kError},
      {"interface field not public static final",
       [](ClassFile& c) {
         c = ClassFile{};
         c.flags = kAccInterface | kAccAbstract;
         c.fields.push_back({kAccPublic | kAccStatic, "X", "I", {}});
       },
       kError},
      {"interface method not abstract",
       [](ClassFile& c) {
         c = ClassFile{};
         c.flags = kAccInterface | kAccAbstract;
         c.methods.push_back({kAccPublic | kAccNative, "m", "()V", {}});
       },
       kError},
      {"public and private field", [](ClassFile& c) { c.fields[1].flags = 3; }, kError},
      {"private and protected field", [](ClassFile& c) { c.fields[1].flags = 6; }, kError},
      {"public and protected method", [](ClassFile& c) { c.methods[1].flags = 5; }, kError},
      {"final volatile field", [](ClassFile& c) { c.fields[1].flags = 0x50; }, kError},
      {"two fields with one name and type",
       [](ClassFile& c) { c.fields.push_back({kAccPrivate, "size", "I", {}}); }, kError},
      {"two fields with one name and other types",
       [](ClassFile& c) { c.fields.push_back({0, "size", "J", {}}); }, "accepted"},
      {"two methods with one name and descriptor",
       [](ClassFile& c) { c.methods.push_back(c.methods[1]); }, kError},
      {"overloaded methods",
       [](ClassFile& c) {
         // Same name and a new descriptor: an overload is allowed, where the exact duplicate above
         // is refused.
         c.methods.push_back(c.methods[1]);
         c.methods.back().descriptor = "(I)J";
       },
       "accepted"},
      {"static <init>", [](ClassFile& c) { c.methods[0].flags |= kAccStatic; }, kError},
      {"<init> returning a value", [](ClassFile& c) { c.methods[0].descriptor = "()I"; },
       kError},
      {"method without Code",
       [](ClassFile& c) { c.methods[1].attributes.clear(); }, kError},
      {"native method", [](ClassFile& c) { c.methods.push_back({kAccNative, "n", "()V", {}}); },
       "accepted"},
      {"abstract method with Code",
       [](ClassFile& c) {
         // The class is made abstract, so the only fault left is an abstract method that still has
         // Code.
         c.flags |= kAccAbstract;
         c.methods[1].flags = kAccAbstract;
       },
       kError},
      {"abstract static method",
       [](ClassFile& c) {
         c.flags |= kAccAbstract;
         c.methods.push_back({kAccAbstract | kAccStatic, "a", "()V", {}});
       },
       kError},
      {"abstract synchronized method",
       [](ClassFile& c) {
         c.flags |= kAccAbstract;
         c.methods.push_back({kAccAbstract | kAccSynchronized, "a", "()V", {}});
       },
       kError},
      {"native <clinit>",
       [](ClassFile& c) { c.methods.push_back({kAccStatic | kAccNative, "<clinit>", "()V", {}}); },
       kError},
      {"native method with Code", [](ClassFile& c) { c.methods[1].flags = kAccNative; }, kError},
      {"two Code attributes",
       [](ClassFile& c) { c.methods[1].attributes.push_back(c.methods[1].attributes[0]); },
       kError},
      {"this_class naming another class", [](ClassFile& c) { c.thisClass = "p/Other"; },
       notFound},
      {"this_class naming an array class", [](ClassFile& c) { c.thisClass = "[Lp/Box;"; },
       notFound},
      {"this_class naming a Utf8 entry",
       [](ClassFile& c) { c.thisIndex = c.pool.utf8("p/Box"); }, kError},
      {"super_class 0", [](ClassFile& c) { c.superIndex = 0; }, kError},
      {"super_class naming a Utf8 entry",
       [](ClassFile& c) { c.superIndex = c.pool.utf8("java/lang/Object"); }, kError},
      {"interface index naming an Integer",
       [](ClassFile& c) { c.interfaceIndices = u2(c.pool.integer(1)); }, kError},
  };
}

std::vector<Case> attributeCases() {
  // Builds a ConstantValue naming the given pool index.
  auto constantValue = [](uint16_t index) { return Attr{"ConstantValue", u2(index)}; };
  // Replaces get's Code with 8 zero bytes and one handler [start, end); end may equal the code
  // length 8 but not exceed it, and start must be below end.
  auto withException = [](uint32_t start, uint32_t end) {
    return [start, end](ClassFile& c) {
      c.methods[1].attributes = {code(c.pool, 1, 2, Bytes(8, 0),
                                      {{uint16_t(start), uint16_t(end), 0, 0}})};
    };
  };
  // Code length must lie in 1..65535. body[6] is the third byte of the u4 length of get's 8-byte
  // code, so 0x7F there makes it 0x7F08 = 32520, far past the end of the file.
  return {
      {"code length 0", [](ClassFile& c) { setGetCodeLength(c, 0); }, kError},
      {"code length 65535", [](ClassFile& c) { setGetCodeLength(c, 65535); }, "accepted"},
      {"code length 65536", [](ClassFile& c) { setGetCodeLength(c, 65536); }, kError},
      {"code length past the end of the file",
       [](ClassFile& c) { c.methods[1].attributes[0].body[6] = 0x7F; }, kError},
      {"handler range 0..8", withException(0, 8), "accepted"},
      {"handler start equal to end", withException(4, 4), kError},
      {"handler end past the code", withException(0, 9), kError},
      {"handler count past the end of the file",
       [](ClassFile& c) {
         c.methods[1].attributes = {code(c.pool, 1, 2, Bytes(8, 0))};
         // With 8 code bytes, body bytes 16..17 are the handler count, and 0xFF in the high byte
         // makes it 65280 rows.
         c.methods[1].attributes[0].body[16] = 0xFF;
       },
       kError},
      {"Code length one too long",
       [](ClassFile& c) { c.methods[1].attributes[0].lengthChange = 1; }, kError},
      {"Code length one too short",
       [](ClassFile& c) { c.methods[1].attributes[0].lengthChange = -1; }, kError},
      {"SourceFile length wrong", [](ClassFile& c) { c.attributes[0].lengthChange = 1; },
       kError},
      {"ConstantValue of three bytes",
       [](ClassFile& c) { c.fields[0].attributes[0].body.push_back(0); }, kError},
      {"ConstantValue index 0", [constantValue](ClassFile& c) {
         // Index 0 is refused as a format error, while a wrong kind or an out-of-range index below
         // gives a verify error.
         c.fields[0].attributes[0] = constantValue(0);
       }, kError},
      {"two ConstantValues",
       [](ClassFile& c) { c.fields[0].attributes.push_back(c.fields[0].attributes[0]); },
       kError},
      {"ConstantValue naming a Utf8 entry",
       [constantValue](ClassFile& c) {
         // Refused with a verify error rather than a format error, as index 999 is below.
         c.fields[0].attributes[0] = constantValue(c.pool.utf8("x"));
       },
       "java/lang/Error: verify error in p.Box"},
      {"ConstantValue past the pool",
       [constantValue](ClassFile& c) { c.fields[0].attributes[0] = constantValue(999); },
       "java/lang/Error: verify error in p.Box"},
      {"Integer ConstantValue on a long",
       [](ClassFile& c) { c.fields[0].descriptor = "J"; }, kError},
      {"String ConstantValue on an Object",
       [constantValue](ClassFile& c) {
         // A String constant fits only a field declared java/lang/String.
         c.fields[0] = {kAccStatic | kAccFinal, "S", "Ljava/lang/Object;",
                        {constantValue(c.pool.string("s"))}};
       },
       kError},
      {"String ConstantValue on a String",
       [constantValue](ClassFile& c) {
         c.fields[0] = {kAccStatic | kAccFinal, "S", "Ljava/lang/String;",
                        {constantValue(c.pool.string("s"))}};
       },
       "accepted"},
      {"Integer ConstantValue on a boolean",
       [](ClassFile& c) { c.fields[0].descriptor = "Z"; }, "accepted"},
      {"ConstantValue of an instance field is skipped",
       [constantValue](ClassFile& c) {
         // ConstantValue on an instance field isn't checked, so even indices 0 and 999 pass.
         c.fields[1].attributes = {constantValue(0), constantValue(999)};
       },
       "accepted"},
      {"Exceptions naming a Class",
       [](ClassFile& c) {
         // Exceptions entries must name Class references.
         c.methods[1].attributes.push_back(
             {"Exceptions", cat({u2(1), u2(c.pool.classRef("java/io/IOException"))})});
       },
       "accepted"},
      {"Exceptions naming a Utf8 entry",
       [](ClassFile& c) {
         c.methods[1].attributes.push_back({"Exceptions", cat({u2(1), u2(c.pool.utf8("x"))})});
       },
       kError},
      {"two Exceptions attributes",
       [](ClassFile& c) {
         Attr e{"Exceptions", cat({u2(1), u2(c.pool.classRef("java/io/IOException"))})};
         c.methods[1].attributes.push_back(e);
         c.methods[1].attributes.push_back(e);
       },
       kError},
      {"empty Exceptions attributes",
       [](ClassFile& c) {
         // Duplicate Exceptions attributes are refused when they list classes, but two empty ones
         // pass.
         c.methods[1].attributes.push_back({"Exceptions", u2(0)});
         c.methods[1].attributes.push_back({"Exceptions", u2(0)});
       },
       "accepted"},
      {"Code on a field is skipped",
       [](ClassFile& c) { c.fields[1].attributes.push_back({"Code", {1, 2, 3}}); }, "accepted"},
      {"Exceptions in a Code attribute is skipped",
       [](ClassFile& c) {
         // Exceptions nested inside Code isn't read, so its Utf8 index goes unchecked.
         c.methods[1].attributes = {code(c.pool, 1, 2, Bytes(8, 0), {},
                                         {{"Exceptions", cat({u2(1), u2(c.pool.utf8("x"))})}})};
       },
       "accepted"},
      {"attribute named Codes is skipped",
       [](ClassFile& c) { c.methods[0].attributes.push_back({"Codes", {9, 9, 9}}); },
       "accepted"},
      {"unknown attribute is skipped",
       [](ClassFile& c) { c.methods[0].attributes.push_back({"Whatever", {9, 9, 9}}); },
       "accepted"},
  };
}

std::vector<Case> stackMapCases() {
  // Rewrites get with max_stack 2 and max_locals 3, nests the given attributes in its Code and
  // appends the outer ones to the method itself.
  auto getWith = [](std::vector<Attr> nested, std::vector<Attr> outer = {}) {
    return [nested, outer](ClassFile& c) {
      Bytes get{0x1b, 0x9e, 0x00, 0x05, 0x1b, 0xac, 0x03, 0xac};
      c.methods[1].attributes = {code(c.pool, 2, 3, get, {}, nested)};
      c.methods[1].attributes.insert(c.methods[1].attributes.end(), outer.begin(), outer.end());
    };
  };
  // The frame box() writes: offset 6, locals [object #1, int] and an empty stack.
  Attr good = stackMap({{6, {object(1), kInt}, {}}});
  // A long counts as two locals: [int, long] fills max_locals 3 exactly, and [int, int, long]
  // needs 4. Bytes 0, 2, 5 and 6 are Top, Float, Null and UninitializedThis, and tag 9 is refused.
  // Object indices up to 0x7FF8 and Uninitialized offsets up to 0x7FFF pass, and one more fails.
  return {
      {"StackMap in the method's own attributes", getWith({}, {good}), kError},
      {"two StackMaps", getWith({good, good}), kError},
      {"StackMap on a field is skipped",
       [good](ClassFile& c) { c.fields[1].attributes.push_back(good); }, "accepted"},
      {"locals filling max_locals with a long", getWith({stackMap({{6, {kInt, kLong}, {}}})}),
       "accepted"},
      {"locals past max_locals by a long", getWith({stackMap({{6, {kInt, kInt, kLong}, {}}})}),
       kError},
      {"stack past max_stack", getWith({stackMap({{6, {}, {kInt, kInt, kInt}}})}), kError},
      {"item tag 9", getWith({stackMap({{6, {Bytes{9}}, {}}})}), kError},
      {"items Top, Float, Null, UninitializedThis",
       getWith({stackMap({{6, {kTop, Bytes{2}, Bytes{5}}, {Bytes{6}}}})}), "accepted"},
      {"Object index 0x7FF8", getWith({stackMap({{6, {object(0x7FF8)}, {}}})}), "accepted"},
      {"Object index 0x7FF9", getWith({stackMap({{6, {object(0x7FF9)}, {}}})}), kError},
      {"Uninitialized offset 0x7FFF", getWith({stackMap({{6, {uninitialized(0x7FFF)}, {}}})}),
       "accepted"},
      {"Uninitialized offset 0x8000", getWith({stackMap({{6, {uninitialized(0x8000)}, {}}})}),
       kError},
      {"21844 frames: lists start at unit 65533",
       [](ClassFile& c) {
         // Lists start after 1 + 3 units per frame: 1 + 3 × 21844 = 65533 still fits a u2 index,
         // while 21845 frames give 65536. Frame 0 gets one local so that a list really starts
         // there.
         std::vector<Frame> frames(21844, Frame{0, {}, {}});
         frames[0].locals = {kInt};
         c.methods[1].attributes = {code(c.pool, 1, 2, Bytes(8, 0), {}, {stackMap(frames)})};
       },
       "accepted"},
      {"21845 frames: lists would start past unit 65535",
       [](ClassFile& c) {
         std::vector<Frame> frames(21845, Frame{0, {}, {}});
         frames[0].locals = {kInt};
         c.methods[1].attributes = {code(c.pool, 1, 2, Bytes(8, 0), {}, {stackMap(frames)})};
       },
       kError},
      {"StackMap length one too short",
       [](ClassFile& c) {
         Attr map = stackMap({{6, {object(1), kInt}, {}}});
         // The declared length is one byte short, so the StackMap body ends inside the last
         // frame's u2 stack count.
         map.lengthChange = -1;
         c.methods[1].attributes = {code(c.pool, 1, 2, Bytes(8, 0), {}, {map})};
       },
       kError},
  };
}

TEST(ClassFileReader, RefusesMalformedClassFiles) {
  // The unmodified box must be accepted first, so each refusal below comes only from its case's
  // change; every case edits its own fresh box().
  ClassFile base = box();
  Read good = readClass(base.write(), "p/Box");
  ASSERT_FALSE(good.error) << describe(good.error);

  for (auto* group : {constantPoolCases, nameCases, classAndMemberCases, attributeCases,
                      stackMapCases}) {
    for (const Case& c : group()) {
      SCOPED_TRACE(c.what);
      ClassFile file = box();
      c.change(file);
      EXPECT_EQ(describe(readClass(file.write(), "p/Box").error), c.expected);
    }
  }
}

TEST(ClassFileReader, EqualStringsShareTheirCharacters) {
  ClassFile file = box();
  uint16_t plain = file.pool.string("xy");
  uint16_t overlong = file.pool.string("x\xC1\xB9");  // 'y' written in two bytes
  uint16_t other = file.pool.string("z");
  Read read = readClass(file.write(), "p/Box");
  ASSERT_FALSE(read.error) << describe(read.error);
  const ClassFileData& d = read.data;
  // The pool keeps both entries because their bytes differ, yet both decode to "xy" and share one
  // offset in chars; only "z" adds a character.
  EXPECT_EQ(d.chars, (std::vector<char16_t>{'x', 'y', 'z'}));
  EXPECT_EQ(d.stringAt(d.values[overlong]), u"xy");
  EXPECT_EQ(d.strings[d.values[overlong]].offset, d.strings[d.values[plain]].offset);
  EXPECT_EQ(d.stringAt(d.values[other]), u"z");
}

TEST(ClassFileReader, RefusedFileBeforeThisClassLeavesNoFlags) {
  ClassFile file = box();
  // FINAL ABSTRACT is refused before the class flags are stored, so data.flags stays 0.
  file.flags |= kAccFinal | kAccAbstract;
  Read read = readClass(file.write(), "p/Box");
  ASSERT_TRUE(read.error);
  EXPECT_EQ(read.data.flags, 0u);

  file = box();
  // A duplicate field is refused after the flags were stored, so they stay set.
  file.fields.push_back(file.fields[1]);
  read = readClass(file.write(), "p/Box");
  ASSERT_TRUE(read.error);
  EXPECT_EQ(read.data.flags, kAccPublic | kAccSuper | kClassDefinedAtRunTime);
}

TEST(ClassFileReader, ReadsObjectWithoutSuperclass) {
  ClassFile file = box();
  file.thisClass = "java/lang/Object";
  // super_class 0 is refused for p/Box but accepted when the class is java/lang/Object, and
  // superClass then reads 0.
  file.superIndex = 0;
  Read read = readClass(file.write(), "java/lang/Object");
  EXPECT_FALSE(read.error) << describe(read.error);
  EXPECT_EQ(read.data.superClass, 0);
}

TEST(ClassFileReader, SharesEqualStackMapLists) {
  ClassFile file = box();
  Bytes bytecode(8, 0);
  // Equal lists are shared: locals [object #1, int] at 13 for frames 0 and 1, stack [int] at 16
  // for frames 0 and 2, [long] at 18 and locals [object #1] at 20. Frame 3's empty lists are index
  // 0. Each list is a length unit plus its items, so 13 + 3 + 2 + 2 + 2 = 22 units.
  Attr map = stackMap({{1, {object(1), kInt}, {kInt}},
                       {2, {object(1), kInt}, {kLong}},
                       {3, {object(1)}, {kInt}},
                       {4, {}, {}}});
  file.methods[1].attributes = {code(file.pool, 2, 2, bytecode, {}, {map})};
  Read read = readClass(file.write(), "p/Box");
  ASSERT_FALSE(read.error) << describe(read.error);
  const StackMapTable& t = read.data.methods[1].stackMap;
  ASSERT_EQ(t.frameCount(), 4u);
  EXPECT_EQ(t.localsIndex(0), 13u);
  EXPECT_EQ(t.stackIndex(0), 16u);
  EXPECT_EQ(t.localsIndex(1), 13u);
  EXPECT_EQ(t.stackIndex(1), 18u);
  EXPECT_EQ(t.localsIndex(2), 20u);
  EXPECT_EQ(t.stackIndex(2), 16u);
  EXPECT_EQ(t.localsIndex(3), 0u);
  EXPECT_EQ(t.stackIndex(3), 0u);
  EXPECT_EQ(t.units.size(), 22u);
  EXPECT_EQ(units(t.locals(2)), (std::vector<uint16_t>{kItemObject + 1}));
  EXPECT_EQ(units(t.stack(1)), (std::vector<uint16_t>{kItemLong}));
}

// In both cases the last method is a <clinit> with slot -2, flags kMethodClassInitialiser and a
// lone return (0xb1). methods grows to 3 only when the file had no <clinit>, while methodsCount
// stays at the file's 2.
TEST(ClassFileReader, GivesConstantStaticsAClassInitialiser) {
  struct Case {
    const char* what;
    bool ownInitialiser;
  };
  const Case cases[] = {{"without <clinit>", false}, {"with <clinit>", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClassFile file = box();
    // Without final, N is a plain static with a ConstantValue, and the reader marks it
    // kFieldInitialisedStatic.
    file.fields[0].flags = kAccStatic;  // N is no longer final
    file.fields.push_back(
        {kAccStatic | kAccPrivate, "M", "J", {{"ConstantValue", u2(file.pool.longValue(0, 9))}}});
    if (c.ownInitialiser) {
      // Takes get's place, so the file has two methods either way.
      file.methods[1] = {kAccStatic | kAccPublic, "<clinit>", "()V",
                         {code(file.pool, 0, 0, {0xb1})}};
    }
    Read read = readClass(file.write(), "p/Box");
    ASSERT_FALSE(read.error) << describe(read.error);
    const ClassFileData& d = read.data;
    EXPECT_EQ(d.fields[0].flags, kAccStatic | kFieldInitialisedStatic);
    EXPECT_EQ(d.fields[2].constant[1], 9u);
    EXPECT_EQ(d.methodsCount, 2);
    ASSERT_EQ(d.methods.size(), c.ownInitialiser ? 2u : 3u);
    const MethodInfo& clinit = d.methods.back();
    EXPECT_EQ(clinit.name, "<clinit>");
    EXPECT_EQ(clinit.descriptor, "()V");
    EXPECT_EQ(clinit.flags, kMethodClassInitialiser);
    EXPECT_EQ(clinit.slot, -2);
    EXPECT_EQ(clinit.bytecode, Bytes{0xb1});
  }
}

// Messages print class names with dots. Member errors append the context from setContext as "
// (used in class.method)", while circular super class, verify and format errors don't.
// verifyError(12) raises NoClassDefFoundError, but verifyErrorIn raises Error.
TEST(LinkErrors, NamesClassesMembersAndContext) {
  LinkErrors errors;
  struct Case {
    LinkError error;
    const char* errorClass;
    const char* message;
  };
  // Made before setContext, so its message has no "used in" part.
  const LinkError noContext = errors.classNotFound("a/b/Box");
  errors.setContext("p/Q", "run");
  const Case cases[] = {
      {noContext, "java/lang/NoClassDefFoundError", "class not found: a.b.Box"},
      {errors.fieldNotFound("a/b/Box", "x"), "java/lang/Error",
       "field not found: a.b.Box.x (used in p.Q.run)"},
      {errors.verifyError(12), "java/lang/NoClassDefFoundError", "verify error 12 in p.Q"},
      {errors.methodNotFound("a/B", "m", "(ILjava/lang/String;)V"), "java/lang/Error",
       "method not found: a.B.m(ILjava.lang.String;)V (used in p.Q.run)"},
      {errors.abstractMethodCalled("a/B", "m", "()V"), "java/lang/Error",
       "abstract method called: a.B.m()V (used in p.Q.run)"},
      {errors.incompatibleClassChange("a/B"), "java/lang/Error",
       "incompatible class change in a.B (used in p.Q.run)"},
      {errors.circularSuperClass("a/B"), "java/lang/Error", "circular super class: a.B"},
      {errors.verifyErrorIn(), "java/lang/Error", "verify error in p.Q"},
      {errors.classFormatError(), "java/lang/Error", "class format error in p.Q"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.errorClass, c.errorClass);
    EXPECT_EQ(c.error.message, c.message);
  }
  // With an empty method name, the context names only the class.
  errors.setContext("p/Q", "");
  EXPECT_EQ(errors.usedIn(), " (used in p.Q)");
}

// After a successful read the reader leaves no context; after a refused read, the class it was
// reading stays current.
TEST(LinkErrors, ReaderSetsContextAndClearsItAfterSuccess) {
  LinkErrors errors;
  ClassFileReader reader(errors);
  ClassFileData data;
  ClassFileBytes good(fixtures::kShapeClass);
  // readClass returns an empty optional on success.
  EXPECT_FALSE(reader.readClass(good, "p/Shape", data));
  EXPECT_EQ(errors.usedIn(), "");
  ClassFileData other;
  // The first 10 bytes end right after constant_pool_count, before any entry.
  ClassFileBytes bad(std::span<const uint8_t>(fixtures::kShapeClass).first(10));
  EXPECT_TRUE(reader.readClass(bad, "p/Shape", other));
  EXPECT_EQ(errors.currentClassName(), "p.Shape");
}

}  // namespace
}  // namespace compiler
