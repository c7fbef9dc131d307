/*
 * Assembles class-file bytes in memory for tests. The constant-pool methods append an entry only
 * the first time its exact bytes are seen, and return that same index on every later request.
 * Method, Frame, Handler and Item are plain data, and nothing is serialized until bytes() is
 * called. bytes() writes the members into a separate tail first, because doing so adds names,
 * descriptors, "Code" and "StackMap" to the pool; only then does it emit the header, the pool
 * count, the pool and the tail. code() joins opcode bytes and big-endian operand Pieces into one
 * bytecode vector.
 */
#pragma once

// Builds class files for tests: a constant pool that shares equal entries (as compilers do),
// fields, and methods with Code attributes, exception tables and StackMap frames. Bytecode is
// written as a list of pieces: opcodes and one-byte operands as they are, wider operands
// through u2, s2 and s4.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace classfiletest {

using Bytes = std::vector<uint8_t>;

// put1 keeps only the low byte, and put2 writes the high byte first, so put2(b, 0x1234) appends
// 0x12 then 0x34.
inline void put1(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
inline void put2(Bytes& b, uint32_t v) {
  put1(b, v >> 8);
  put1(b, v);
}
// Writes the high half first, so 0xCAFEBABE comes out as CA FE BA BE.
inline void put4(Bytes& b, uint32_t v) {
  put2(b, v >> 16);
  put2(b, v);
}

// A piece of bytecode: one byte, or the bytes of a wider operand.
struct Piece {
  Bytes bytes;
  // Implicit, so opcode constants and literal bytes can sit directly in a braced list of Pieces; a
  // value above 255 keeps only its low byte.
  Piece(int byte) : bytes{static_cast<uint8_t>(byte)} {}  // NOLINT: opcodes read as bytes
  explicit Piece(Bytes b) : bytes(std::move(b)) {}
};
inline Piece u2(uint32_t v) { return Piece(Bytes{uint8_t(v >> 8), uint8_t(v)}); }
// The cast wraps negative branch offsets to two's complement, so s2(-3) becomes 0xFFFD and is
// written as FF FD.
inline Piece s2(int32_t v) { return u2(static_cast<uint16_t>(v)); }
inline Piece s4(int32_t v) {
  Bytes b;
  put4(b, static_cast<uint32_t>(v));
  return Piece(b);
}
// Concatenates the pieces in order and inserts nothing between them, so any padding an instruction
// needs must be written as pieces.
inline Bytes code(std::initializer_list<Piece> pieces) {
  Bytes b;
  for (const Piece& p : pieces) b.insert(b.end(), p.bytes.begin(), p.bytes.end());
  return b;
}

// Opcodes, by their mnemonics.
namespace op {
inline constexpr uint8_t nop = 0x00, aconst_null = 0x01, iconst_0 = 0x03, iconst_1 = 0x04,
                         iconst_2 = 0x05, lconst_0 = 0x09, fconst_0 = 0x0b, dconst_0 = 0x0e,
                         bipush = 0x10, sipush = 0x11, ldc = 0x12, ldc_w = 0x13, ldc2_w = 0x14,
                         iload = 0x15, lload = 0x16, aload = 0x19, iload_0 = 0x1a, iload_1 = 0x1b,
                         lload_0 = 0x1e, aload_0 = 0x2a, aload_1 = 0x2b, aload_2 = 0x2c,
                         iaload = 0x2e, aaload = 0x32, baload = 0x33, istore = 0x36, lstore = 0x37,
                         astore = 0x3a, istore_0 = 0x3b, istore_1 = 0x3c, lstore_0 = 0x3f,
                         lstore_1 = 0x40, astore_0 = 0x4b, astore_1 = 0x4c, astore_2 = 0x4d,
                         iastore = 0x4f, aastore = 0x53, bastore = 0x54, pop = 0x57, pop2 = 0x58,
                         dup = 0x59, dup_x1 = 0x5a, dup_x2 = 0x5b, dup2 = 0x5c, swap = 0x5f,
                         iadd = 0x60, ladd = 0x61, lshl = 0x79, iinc = 0x84, i2l = 0x85, l2i = 0x88,
                         ifeq = 0x99, ifne = 0x9a, if_icmplt = 0xa1, goto_ = 0xa7, jsr = 0xa8,
                         ret = 0xa9, tableswitch = 0xaa, lookupswitch = 0xab, ireturn = 0xac,
                         lreturn = 0xad, areturn = 0xb0, return_ = 0xb1, getstatic = 0xb2,
                         putstatic = 0xb3, getfield = 0xb4, putfield = 0xb5, invokevirtual = 0xb6,
                         invokespecial = 0xb7, invokestatic = 0xb8, invokeinterface = 0xb9,
                         new_ = 0xbb, newarray = 0xbc, anewarray = 0xbd, arraylength = 0xbe,
                         athrow = 0xbf, checkcast = 0xc0,
                         instanceof = 0xc1, monitorenter = 0xc2, monitorexit = 0xc3, wide = 0xc4,
                         multianewarray = 0xc5, ifnull = 0xc6, ifnonnull = 0xc7, goto_w = 0xc8;
}  // namespace op

// A StackMap item: its tag and, for Object and Uninitialized, its operand.
struct Item {
  uint8_t tag;
  // Only written for tags 7 and 8, as putItems shows; for the other tags it is ignored.
  uint16_t operand = 0;
};
namespace item {
inline constexpr Item Top{0}, Integer{1}, Float{2}, Double{3}, Long{4}, Null{5},
    UninitializedThis{6};
// classIndex is a constant-pool index, such as one returned by classRef, while newOffset is the
// bytecode offset of the matching new instruction.
inline Item object(uint16_t classIndex) { return {7, classIndex}; }
inline Item uninitialized(uint16_t newOffset) { return {8, newOffset}; }
}  // namespace item

// Each frame is written in full, as its offset followed by a counted list of locals and a counted
// list of stack items; nothing is compressed against the previous frame.
struct Frame {
  uint16_t offset;
  std::vector<Item> locals;
  std::vector<Item> stack;
};

struct Handler {
  // Written in this field order; a catchType of 0 means the handler catches any exception.
  uint16_t start, end, handler, catchType;
};

struct Method {
  // maxStack and maxLocals are written exactly as given and are never computed from the bytecode.
  Method(uint16_t flags, std::string name, std::string descriptor, uint16_t maxStack = 0,
         uint16_t maxLocals = 0, Bytes bytecode = {}, std::vector<Handler> handlers = {},
         std::vector<Frame> frames = {})
      : flags(flags),
        name(std::move(name)),
        descriptor(std::move(descriptor)),
        maxStack(maxStack),
        maxLocals(maxLocals),
        bytecode(std::move(bytecode)),
        handlers(std::move(handlers)),
        frames(std::move(frames)) {}

  uint16_t flags;
  std::string name;
  std::string descriptor;
  uint16_t maxStack;
  uint16_t maxLocals;
  Bytes bytecode;  // none: no Code attribute (abstract and native methods)
  std::vector<Handler> handlers;
  std::vector<Frame> frames;  // written as a StackMap attribute when there are any
};

// Access-flag bits from the class-file format, meant to be ORed together.
inline constexpr uint16_t kPublic = 0x1, kPrivate = 0x2, kProtected = 0x4, kStatic = 0x8,
                          kFinal = 0x10, kSuper = 0x20, kInterface = 0x200, kAbstract = 0x400;

class ClassFileBuilder {
 public:
  explicit ClassFileBuilder(std::string name, std::string superName = "java/lang/Object",
                            uint16_t flags = kPublic | kSuper)
      : name_(std::move(name)), super_(std::move(superName)), flags_(flags) {}

  const std::string& name() const { return name_; }

  // --- Constant pool ---
  uint16_t utf8(std::string_view text) {
    // Tag 1, then the byte length and the bytes of text copied as they are.
    Bytes b{1};
    put2(b, static_cast<uint32_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    return add(b);
  }
  uint16_t integer(int32_t v) { return constant(3, static_cast<uint32_t>(v)); }
  // Copies the float's bit pattern into an integer, so 1.0f is stored as 0x3F800000.
  uint16_t floating(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return constant(4, bits);
  }
  // Longs and doubles go through constant2, which reserves two pool indices.
  uint16_t longValue(int64_t v) { return constant2(5, static_cast<uint64_t>(v)); }
  uint16_t doubleValue(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return constant2(6, bits);
  }
  // The name's Utf8 entry is added first, so it gets a lower index than the Class entry that
  // points to it.
  uint16_t classRef(std::string_view name) { return ref(7, utf8(name)); }
  uint16_t string(std::string_view text) { return ref(8, utf8(text)); }
  uint16_t nameAndType(std::string_view name, std::string_view descriptor) {
    return ref(12, utf8(name), utf8(descriptor));
  }
  // Creates the Class and NameAndType entries on demand, or reuses them if they already exist; the
  // three ref kinds differ only in their tags 9, 10 and 11.
  uint16_t fieldRef(std::string_view cls, std::string_view name, std::string_view descriptor) {
    return ref(9, classRef(cls), nameAndType(name, descriptor));
  }
  uint16_t methodRef(std::string_view cls, std::string_view name, std::string_view descriptor) {
    return ref(10, classRef(cls), nameAndType(name, descriptor));
  }
  uint16_t interfaceMethodRef(std::string_view cls, std::string_view name,
                              std::string_view descriptor) {
    return ref(11, classRef(cls), nameAndType(name, descriptor));
  }
  // Repeated calls return the same index because equal entries are shared.
  uint16_t thisClass() { return classRef(name_); }
  uint16_t superClass() { return classRef(super_); }

  // --- Members ---
  void addInterface(std::string_view name) { interfaces_.push_back(classRef(name)); }
  void addField(uint16_t flags, std::string name, std::string descriptor) {
    fields_.push_back({flags, std::move(name), std::move(descriptor)});
  }
  void addMethod(Method method) { methods_.push_back(std::move(method)); }
  // public <init>()V calling the superclass's.
  void addDefaultConstructor() {
    // A max stack and max locals of 1 are enough, because aload_0 pushes only this.
    addMethod({kPublic, "<init>", "()V", 1, 1,
               code({op::aload_0, op::invokespecial, u2(methodRef(super_, "<init>", "()V")),
                     op::return_})});
  }

  Bytes bytes() {
    // Members first, so that every name they use is in the pool before it is written.
    Bytes tail;
    // Flags come first, then the this-class and superclass indices, then the interface indices.
    put2(tail, flags_);
    put2(tail, thisClass());
    put2(tail, superClass());
    put2(tail, static_cast<uint32_t>(interfaces_.size()));
    for (uint16_t i : interfaces_) put2(tail, i);
    put2(tail, static_cast<uint32_t>(fields_.size()));
    for (const Field& f : fields_) {
      put2(tail, f.flags);
      put2(tail, utf8(f.name));
      put2(tail, utf8(f.descriptor));
      // Each field is written with no attributes.
      put2(tail, 0);
    }
    put2(tail, static_cast<uint32_t>(methods_.size()));
    for (const Method& m : methods_) writeMethod(tail, m);
    put2(tail, 0);  // class attributes

    Bytes file;
    put4(file, 0xCAFEBABE);
    // The minor version (3) is written before the major version (45), as the format requires.
    put2(file, 3);
    put2(file, 45);
    // next_ is one more than the highest used index, which is the count the format expects; for
    // example, a Utf8 entry at index 1 and a long at index 2 leave next_ at 4.
    put2(file, next_);
    // The pool is copied only now, because writing the tail may have appended entries and raised
    // next_.
    file.insert(file.end(), pool_.begin(), pool_.end());
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
  }

 private:
  struct Field {
    uint16_t flags;
    std::string name;
    std::string descriptor;
  };

  uint16_t constant(uint8_t tag, uint32_t value) {
    Bytes b{tag};
    put4(b, value);
    return add(b);
  }
  uint16_t constant2(uint8_t tag, uint64_t value) {
    Bytes b{tag};
    // Writes the high word first, then the low word.
    put4(b, static_cast<uint32_t>(value >> 32));
    put4(b, static_cast<uint32_t>(value));
    return add(b, 2);
  }
  // A second of -1 means the entry holds a single index, as Class and String do; otherwise it
  // holds two.
  uint16_t ref(uint8_t tag, uint16_t first, int32_t second = -1) {
    Bytes b{tag};
    put2(b, first);
    if (second >= 0) put2(b, static_cast<uint32_t>(second));
    return add(b);
  }
  uint16_t add(const Bytes& entry, uint16_t slots = 1) {
    // The map key includes the tag byte, so an integer and a float with the same bits stay
    // distinct; try_emplace assigns next_ only when these bytes are new.
    auto [at, added] = index_.try_emplace(entry, next_);
    if (added) {
      pool_.insert(pool_.end(), entry.begin(), entry.end());
      // Advances by slots, so a long added at index 5 makes the next entry index 7.
      next_ = static_cast<uint16_t>(next_ + slots);
    }
    return at->second;
  }

  static void putItems(Bytes& b, const std::vector<Item>& items) {
    put2(b, static_cast<uint32_t>(items.size()));
    for (const Item& i : items) {
      put1(b, i.tag);
      // Only Object and Uninitialized items carry a two-byte operand.
      if (i.tag == 7 || i.tag == 8) put2(b, i.operand);
    }
  }

  void writeMethod(Bytes& out, const Method& m) {
    put2(out, m.flags);
    put2(out, utf8(m.name));
    put2(out, utf8(m.descriptor));
    // Empty bytecode writes an attribute count of 0 and omits the Code attribute.
    if (m.bytecode.empty()) {
      put2(out, 0);
      return;
    }
    // The body is built apart from the output so its length is known before the Code attribute
    // header is written.
    Bytes body;
    put2(body, m.maxStack);
    put2(body, m.maxLocals);
    // The code length is a four-byte value.
    put4(body, static_cast<uint32_t>(m.bytecode.size()));
    body.insert(body.end(), m.bytecode.begin(), m.bytecode.end());
    put2(body, static_cast<uint32_t>(m.handlers.size()));
    for (const Handler& h : m.handlers) {
      put2(body, h.start);
      put2(body, h.end);
      put2(body, h.handler);
      put2(body, h.catchType);
    }
    if (m.frames.empty()) {
      put2(body, 0);
    } else {
      Bytes map;
      put2(map, static_cast<uint32_t>(m.frames.size()));
      for (const Frame& f : m.frames) {
        put2(map, f.offset);
        putItems(map, f.locals);
        putItems(map, f.stack);
      }
      // When frames exist, Code carries exactly one attribute, StackMap; otherwise it carries
      // none.
      put2(body, 1);
      put2(body, utf8("StackMap"));
      put4(body, static_cast<uint32_t>(map.size()));
      body.insert(body.end(), map.begin(), map.end());
    }
    // Each method with bytecode has exactly one attribute, Code.
    put2(out, 1);
    put2(out, utf8("Code"));
    put4(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }

  std::string name_;
  std::string super_;
  uint16_t flags_;
  std::vector<uint16_t> interfaces_;
  std::vector<Field> fields_;
  std::vector<Method> methods_;
  Bytes pool_;
  // Maps each entry's full bytes to its index; this is what shares equal entries.
  std::map<Bytes, uint16_t> index_;
  // Indices start at 1 because index 0 is never a valid pool entry.
  uint16_t next_ = 1;
};

}  // namespace classfiletest
