/*
 * Tests the class verifier three ways: hand-built class files that each break or keep one rule,
 * the built class library with a compiled Java corpus, and thousands of mutated class files. Each
 * check defines classes into a loader session, links it so the verify phase runs, and compares the
 * warning lines the session collected. Layout output goes to ArenaWriter, a bounded buffer that
 * flags any write outside itself. Helpers find class files on disk, read a class file's own name
 * from its constant pool, and mutate bytes with a seeded generator, so every run repeats the same
 * mutants.
 */
#include "compiler/loader/verifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/compiler/class_file_builder.h"
#include "tests/compiler/fixtures/class_file_fixtures.h"
#include "tests/compiler/fixtures/front/front_session.h"
#include "tests/compiler/fixtures/image/image_fixtures.h"

namespace fronttest {
namespace {

using namespace classfiletest;
using compiler::MethodDescriptor;

// Slash-separated internal names, the form the builder and refs take; warning messages use the
// dotted form.
constexpr char kObject[] = "java/lang/Object";
constexpr char kThrowable[] = "java/lang/Throwable";

// The classes every case may use: java/lang/Throwable (the ROM has none), an interface, a
// class p/Base with a protected field and method, and p/Mid, whose subclasses' constructors
// call its constructor or its superclass's.
std::vector<ClassFileBuilder> supportClasses() {
  std::vector<ClassFileBuilder> classes;
  // Throwable is defined here because the catch types and handler frames of the cases name it; it
  // carries only a constructor.
  classes.emplace_back(kThrowable).addDefaultConstructor();
  ClassFileBuilder& iface =
      classes.emplace_back("p/Iface", kObject, kPublic | kInterface | kAbstract);
  iface.addMethod({kPublic | kAbstract, "run", "(I)V"});
  ClassFileBuilder& base = classes.emplace_back("p/Base");
  // Protected members in package p, reached from q/Sub in the cases that test access from another
  // package.
  base.addField(kProtected, "f", "I");
  base.addMethod({kProtected, "m", "()V", 0, 1, code({op::return_})});
  base.addDefaultConstructor();
  // p/Mid has its own constructor, so a subclass calling Object's <init> skips a level of the
  // hierarchy.
  classes.emplace_back("p/Mid").addDefaultConstructor();
  return classes;
}

// A method of the class under test; static unless flags say otherwise.
void addMethod(ClassFileBuilder& c, std::string descriptor, uint16_t maxStack, uint16_t maxLocals,
               Bytes bytecode, std::vector<Frame> frames = {}, std::vector<Handler> handlers = {},
               uint16_t flags = kStatic, std::string name = "run") {
  // The builder's aggregate takes handlers before frames, while this helper's parameters put
  // frames first; keep the order when adding arguments.
  c.addMethod({flags, std::move(name), std::move(descriptor), maxStack, maxLocals,
               std::move(bytecode), std::move(handlers), std::move(frames)});
}

// A constructor of the class under test.
void constructor(ClassFileBuilder& c, uint16_t maxStack, Bytes bytecode,
                 std::vector<Frame> frames = {}, std::vector<Handler> handlers = {}) {
  // Constructors take no arguments, so one local holds this; they are public instance methods
  // named <init>.
  addMethod(c, "()V", maxStack, 1, std::move(bytecode), std::move(frames), std::move(handlers),
            kPublic, "<init>");
}

// The code writer of the sessions below: bounds-checked room for what layout writes, enough
// for the whole class library.
class ArenaWriter : public compiler::LayoutWriter {
 public:
  // 1 << 18 zeroed words, 1 MiB; the bounds below count bytes as size() * 4.
  ArenaWriter() : memory_(1 << 18, 0) {}
  void classCompiled(uint32_t) override {}
  // Every allocation ignores the class argument and takes bytes from the same bump pointer.
  uint32_t allocateStatics(uint32_t, uint32_t bytes) override { return take(bytes); }
  // Each reference static takes four bytes.
  uint32_t allocateRefStatics(uint32_t, uint32_t count) override { return take(4 * count); }
  uint32_t allocate(uint32_t, uint32_t bytes) override { return take(bytes); }
  void putHalf(uint32_t address, uint16_t value) override {
    std::memcpy(at(address, 2), &value, 2);
  }
  void putWord(uint32_t address, uint32_t value) override {
    std::memcpy(at(address, 4), &value, 4);
  }
  void putReference(uint32_t address, uint32_t object) override { putWord(address, object); }
  // The bool is ignored; the target is stored as a plain word at the location.
  void putImageAddress(uint32_t location, uint32_t target, bool) override {
    putWord(location, target);
  }
  // Everything written so far is forgotten (the session that wrote it was rolled back).
  void reset() { used_ = 0; }

 private:
  // The storage's start as a layout address; allocations are offsets from it.
  uint32_t base() const { return rom::addressOf(memory_.data()); }
  void* at(uint32_t address, uint32_t size) {
    // A write that starts below the storage or ends past it is recorded as a test failure and sent
    // to scratch_, so the run goes on without touching foreign memory. Both put sizes fit in
    // scratch_'s four bytes.
    if (address < base() || address + size > base() + memory_.size() * 4) {
      ADD_FAILURE() << "write outside the writer's memory";
      return &scratch_;
    }
    // Addresses are layout addresses, so the checked address is used directly as a pointer.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
  }
  uint32_t take(uint32_t bytes) {
    // Rounds the start up to four bytes: used_ 5 gives start 8, used_ 8 stays 8.
    const uint32_t start = (used_ + 3) & ~3u;
    // Zero means no room; the space used is left unchanged.
    if (start + bytes > memory_.size() * 4) return 0;  // fails the link as lack of memory
    used_ = start + bytes;
    return base() + start;
  }

  // Word vector, so the storage is four-byte aligned.
  std::vector<uint32_t> memory_;
  // Bytes handed out from the start of memory_, including alignment padding.
  uint32_t used_ = 0;
  // Sink for rejected writes.
  uint32_t scratch_ = 0;
};

// Sessions opened by this fixture run only the verify phase and write their layout into the
// fixture's arena.
class VerifierTest : public FrontSession {
 protected:
  void SetUp() override {
    FrontSession::SetUp();
    setup_.allowSystemPackages = true;  // java/lang/Throwable and the class library
    // The phase list and writer point at members of this fixture, so sessions must end before it
    // is destroyed.
    setup_.phases = &verifyPhase;
    setup_.writer = &arena;
  }

  // Defines the support classes and then the given ones in a session of their own, links it,
  // rolls it back and answers the warning lines.
  std::vector<std::string> verify(std::vector<ClassFileBuilder> classes) {
    // Warnings build up across calls; clearing them makes the result this call's lines only.
    warnings.clear();
    // A session that cannot begin fails the case and returns no lines, which a case expecting a
    // verify error then also reports.
    if (!loader.beginSession(setup_)) {
      ADD_FAILURE() << "no session";
      return {};
    }
    // The support classes are rebuilt and defined again each call because the previous session's
    // rollback removed them.
    for (ClassFileBuilder& c : supportClasses()) define(c.name(), c.bytes());
    for (ClassFileBuilder& c : classes) define(c.name(), c.bytes());
    // Linking runs the verify phase; verify faults show up as warning lines, while a returned
    // error fails the case.
    auto error = loader.linkAll();
    EXPECT_FALSE(error) << error->message;
    // false ends the session by rolling it back, so the next case starts without these classes.
    loader.endSession(false);
    return std::move(warnings);
  }

  // Declared before verifyPhase; both are handed to the session by SetUp.
  ArenaWriter arena;
  // Built from the loader that FrontSession provides.
  compiler::VerifyPhase verifyPhase{loader};
};

// One row of the rule table: how to build the class under test and which single warning, if any,
// the verifier must give.
struct Case {
  Case(const char* name, int reason, std::function<void(ClassFileBuilder&)> build,
       const char* cls = "p/T", const char* super = kObject, const char* message = nullptr)
      : name(name),
        reason(reason),
        build(std::move(build)),
        cls(cls),
        super(super),
        message(message) {}

  // Printed with a mismatch to identify the row.
  const char* name;
  int reason;  // the verify error expected; 0 when the class verifies
  // Adds the methods and fields to the class under test, which the loop creates first with cls and
  // super.
  std::function<void(ClassFileBuilder&)> build;
  const char* cls;      // the class under test
  const char* super;    // and its superclass
  const char* message;  // another error expected instead of a verify error
};

// Each rule has a row that breaks it, expecting its reason, and most have a neighbouring row with
// the legal form, expecting no warning, so a rule that refuses too much is caught as well.
TEST_F(VerifierTest, EachRuleRefusesItsFaultWithItsReasonAndAcceptsTheLegalForm) {
  const Case cases[] = {
      // Frames where control flow joins.
      {"branch without a frame", 8,
       [](ClassFileBuilder& c) {
         // iload_0 at 0, ifeq at 1 jumps 1 + 5 = 6, iconst_1 at 4, ireturn at 5, iconst_0 at 6;
         // offset 6 is a branch target with no stack map frame.
         addMethod(c, "(I)I", 1, 1,
                   code({op::iload_0, op::ifeq, s2(5), op::iconst_1, op::ireturn, op::iconst_0,
                         op::ireturn}));
       }},
      {"branch to a frame", 0,
       [](ClassFileBuilder& c) {
         // The same code with a frame at 6: local 0 an int from (I)I, the stack empty.
         addMethod(c, "(I)I", 1, 1,
                   code({op::iload_0, op::ifeq, s2(5), op::iconst_1, op::ireturn, op::iconst_0,
                         op::ireturn}),
                   {{6, {item::Integer}, {}}});
       }},
      {"code after goto without a frame", 10,
       [](ClassFileBuilder& c) {
         // goto at 0 jumps 0 + 4 = 4; the nop at 3 follows an unconditional jump and, with a frame
         // only at 4, has none of its own.
         addMethod(c, "()V", 0, 0, code({op::goto_, s2(4), op::nop, op::return_}), {{4, {}, {}}});
       }},
      {"code after goto with a frame", 0,
       [](ClassFileBuilder& c) {
         // A frame at 3 gives the nop after the goto a state of its own.
         addMethod(c, "()V", 0, 0, code({op::goto_, s2(4), op::nop, op::return_}),
                   {{3, {}, {}}, {4, {}, {}}});
       }},
      {"frame inside an instruction", 33,
       [](ClassFileBuilder& c) {
         // sipush fills offsets 0 to 2, so a frame at 1 falls inside it.
         addMethod(c, "()V", 1, 0, code({op::sipush, s2(1), op::pop, op::return_}), {{1, {}, {}}});
       }},
      {"back edge carrying an uninitialized object", 9,
       [](ClassFileBuilder& c) {
         // The frame at 4 holds the object from the new at 0, still uninitialized, and the goto at
         // 5 jumps 5 - 1 = 4 with it in local 0.
         const uint16_t object = c.classRef(kObject);
         // 0 new; 3 astore_0; 4 nop; 5 goto 4
         addMethod(c, "()V", 1, 1,
                   code({op::new_, u2(object), op::astore_0, op::nop, op::goto_, s2(-1)}),
                   {{4, {item::uninitialized(0)}, {}}});
       }},
      {"back edge carrying an initialized object", 0,
       [](ClassFileBuilder& c) {
         // invokespecial at 4 initializes the object before it is stored, so the frame at 8 can
         // name its class and the goto at 9 jumps back to 8.
         const uint16_t object = c.classRef(kObject);
         const uint16_t init = c.methodRef(kObject, "<init>", "()V");
         // 0 new; 3 dup; 4 invokespecial; 7 astore_0; 8 nop; 9 goto 8
         addMethod(c, "()V", 2, 1,
                   code({op::new_, u2(object), op::dup, op::invokespecial, u2(init), op::astore_0,
                         op::nop, op::goto_, s2(-1)}),
                   {{8, {item::object(object)}, {}}});
       }},
      {"Uninitialized frame item naming no new", 42,
       [](ClassFileBuilder& c) {
         // The frame at 1 claims an object made by a new at 0, but offset 0 holds a return.
         addMethod(c, "()V", 0, 1, code({op::return_, op::return_}),
                   {{1, {item::uninitialized(0)}, {}}});
       }},
      {"falling off the end", 34,
       [](ClassFileBuilder& c) {
         // Control runs off the code after the iadd with no return.
         addMethod(c, "()I", 2, 0, code({op::iconst_0, op::iconst_1, op::iadd}));
       }},
      {"returning at the end", 0,
       [](ClassFileBuilder& c) {
         addMethod(c, "()I", 2, 0, code({op::iconst_0, op::iconst_1, op::iadd, op::ireturn}));
       }},
      {"last instruction running past the end", 41,
       [](ClassFileBuilder& c) {
         // return at 0, then a goto at 1 without its two offset bytes; the frame at 1 makes it
         // reachable, so only its length is at fault.
         addMethod(c, "()V", 0, 0, code({op::return_, op::goto_}), {{1, {}, {}}});
       }},

      // Constructors.
      {"constructor returning without calling super", 32,
       [](ClassFileBuilder& c) { constructor(c, 1, code({op::return_})); }},
      {"constructor calling super", 0, [](ClassFileBuilder& c) { c.addDefaultConstructor(); }},
      {"super() inside a try range", 38,
       [](ClassFileBuilder& c) {
         // aload_0 at 0, invokespecial at 1, return at 4, athrow at 5; the catch-any handler
         // covers 0 to 4, so the super() call is inside it. The frame at 5 holds the uninitialized
         // this and a Throwable on the stack.
         const uint16_t throwable = c.classRef(kThrowable);
         constructor(c, 1,
                     code({op::aload_0, op::invokespecial,
                           u2(c.methodRef(kObject, "<init>", "()V")), op::return_, op::athrow}),
                     {{5, {item::UninitializedThis}, {item::object(throwable)}}}, {{0, 4, 5, 0}});
       }},
      {"try range ending before super()", 0,
       [](ClassFileBuilder& c) {
         // The range 0 to 1 covers only aload_0 and ends before the call.
         const uint16_t throwable = c.classRef(kThrowable);
         constructor(c, 1,
                     code({op::aload_0, op::invokespecial,
                           u2(c.methodRef(kObject, "<init>", "()V")), op::return_, op::athrow}),
                     {{5, {item::UninitializedThis}, {item::object(throwable)}}}, {{0, 1, 5, 0}});
       }},
      {"constructor of the grandparent on this", 38,
       [](ClassFileBuilder& c) {
         // p/Leaf extends p/Mid but calls Object's <init> on this, skipping p/Mid's.
         constructor(c, 1,
                     code({op::aload_0, op::invokespecial,
                           u2(c.methodRef(kObject, "<init>", "()V")), op::return_}));
       },
       "p/Leaf", "p/Mid"},
      {"super() on an initialized this", 25,
       [](ClassFileBuilder& c) {
         // The second invokespecial runs on a this that the first has already initialized.
         const uint16_t init = c.methodRef(kObject, "<init>", "()V");
         constructor(c, 1,
                     code({op::aload_0, op::invokespecial, u2(init), op::aload_0, op::invokespecial,
                           u2(init), op::return_}));
       }},
      {"putfield on this before super() of an inherited field", 44,
       [](ClassFileBuilder& c) {
         // The ref names f through q/Sub, but f is declared in p/Base, so it is an inherited field
         // stored before super().
         c.addField(0, "g", "I");
         constructor(c, 2,
                     code({op::aload_0, op::iconst_1, op::putfield,
                           u2(c.fieldRef("q/Sub", "f", "I")), op::aload_0, op::invokespecial,
                           u2(c.methodRef("p/Base", "<init>", "()V")), op::return_}));
       },
       "q/Sub", "p/Base"},
      {"putfield on this before super() of an own field", 0,
       [](ClassFileBuilder& c) {
         // g is declared by q/Sub itself, so storing it before super() is accepted.
         c.addField(0, "g", "I");
         constructor(c, 2,
                     code({op::aload_0, op::iconst_1, op::putfield,
                           u2(c.fieldRef("q/Sub", "g", "I")), op::aload_0, op::invokespecial,
                           u2(c.methodRef("p/Base", "<init>", "()V")), op::return_}));
       },
       "q/Sub", "p/Base"},
      {"invokevirtual <init>", 23,
       [](ClassFileBuilder& c) {
         // invokevirtual names <init>, which only invokespecial may call.
         addMethod(c, "()V", 2, 0,
                   code({op::new_, u2(c.classRef(kObject)), op::dup, op::invokevirtual,
                         u2(c.methodRef(kObject, "<init>", "()V")), op::pop, op::return_}));
       }},
      {"invokespecial <init> of a new object", 0,
       [](ClassFileBuilder& c) {
         addMethod(c, "()V", 2, 0,
                   code({op::new_, u2(c.classRef(kObject)), op::dup, op::invokespecial,
                         u2(c.methodRef(kObject, "<init>", "()V")), op::pop, op::return_}));
       }},
      {"<init> of an uninitialized object that no new made", 24,
       [](ClassFileBuilder& c) {
         // 0 aconst_null; 1 athrow; 2 aload_0 (a frame claims a new at 0); 3 invokespecial
         addMethod(c, "()V", 1, 1,
                   code({op::aconst_null, op::athrow, op::aload_0, op::invokespecial,
                         u2(c.methodRef(kObject, "<init>", "()V")), op::return_}),
                   {{2, {item::uninitialized(0)}, {}}});
       }},
      {"new of an array class", 11,
       [](ClassFileBuilder& c) {
         addMethod(c, "()V", 1, 0, code({op::new_, u2(c.classRef("[I")), op::pop, op::return_}));
       }},

      // Handlers.
      {"catch type that is no Throwable", 12,
       [](ClassFileBuilder& c) {
         // Object is no subclass of Throwable; the handler at 2 covers the nop at 0 and its frame
         // holds the caught object.
         const uint16_t object = c.classRef(kObject);
         addMethod(c, "()V", 1, 0, code({op::nop, op::return_, op::athrow}),
                   {{2, {}, {item::object(object)}}}, {{0, 1, 2, object}});
       }},
      {"catch type that is a Throwable", 0,
       [](ClassFileBuilder& c) {
         // Same layout, catching Throwable.
         const uint16_t throwable = c.classRef(kThrowable);
         addMethod(c, "()V", 1, 0, code({op::nop, op::return_, op::athrow}),
                   {{2, {}, {item::object(throwable)}}}, {{0, 1, 2, throwable}});
       }},
      {"handler range ending inside an instruction", 43,
       [](ClassFileBuilder& c) {
         // sipush at 0 to 2, pop at 3, return at 4, athrow at 5; a range ending at 2 stops inside
         // sipush.
         addMethod(c, "()V", 1, 0, code({op::sipush, s2(1), op::pop, op::return_, op::athrow}),
                   {{5, {}, {item::object(c.classRef(kThrowable))}}}, {{0, 2, 5, 0}});
       }},
      {"handler range ending after an instruction", 0,
       [](ClassFileBuilder& c) {
         // Ending at 3 lands on the pop, an instruction boundary.
         addMethod(c, "()V", 1, 0, code({op::sipush, s2(1), op::pop, op::return_, op::athrow}),
                   {{5, {}, {item::object(c.classRef(kThrowable))}}}, {{0, 3, 5, 0}});
       }},

      // Words of longs.
      {"pop of a long", 3,
       [](ClassFileBuilder& c) {
         // lconst_0 pushes a two-word long; pop takes only one word.
         addMethod(c, "()V", 2, 0, code({op::lconst_0, op::pop, op::return_}));
       }},
      {"pop2 of a long", 0,
       [](ClassFileBuilder& c) {
         addMethod(c, "()V", 2, 0, code({op::lconst_0, op::pop2, op::return_}));
       }},
      {"pop2 of an int and half a long", 3,
       [](ClassFileBuilder& c) {
         // The stack holds a long then an int, so pop2 would take the int and one half of the
         // long.
         addMethod(c, "()V", 3, 0, code({op::lconst_0, op::iconst_0, op::pop2, op::return_}));
       }},
      {"dup2 of two ints", 0,
       [](ClassFileBuilder& c) {
         // Two ints form a pair that dup2 copies; the stack peaks at four words.
         addMethod(c, "()V", 4, 0,
                   code({op::iconst_0, op::iconst_1, op::dup2, op::pop2, op::pop2, op::return_}));
       }},
      {"long stored twice into one local", 0,
       [](ClassFileBuilder& c) {
         // Rewriting both words of locals 0 and 1 with a new long is accepted.
         addMethod(c, "()J", 2, 2,
                   code({op::lconst_0, op::lstore_0, op::lconst_0, op::lstore_0, op::lload_0,
                         op::lreturn}));
       }},
      {"int stored over the high half of a long", 6,
       [](ClassFileBuilder& c) {
         // The long fills locals 0 and 1; istore_1 overwrites its high half, so lload_0 reads a
         // broken long.
         addMethod(c, "()J", 2, 2,
                   code({op::lconst_0, op::lstore_0, op::iconst_0, op::istore_1, op::lload_0,
                         op::lreturn}));
       }},
      {"arguments beyond max_locals", 0,
       [](ClassFileBuilder& c) { addMethod(c, "(JI)V", 0, 2, code({op::return_})); }, "p/T",
       kObject, "class format error in p.T"},

      // Constants, arrays and switches.
      {"ldc of a long", 14,
       [](ClassFileBuilder& c) {
         // ldc takes a one-byte index, here of a long entry.
         addMethod(c, "()V", 2, 0,
                   code({op::ldc, static_cast<uint8_t>(c.longValue(7)), op::pop2, op::return_}));
       }},
      {"ldc2_w of a long", 0,
       [](ClassFileBuilder& c) {
         addMethod(c, "()V", 2, 0, code({op::ldc2_w, u2(c.longValue(7)), op::pop2, op::return_}));
       }},
      {"ldc2_w of an int", 14,
       [](ClassFileBuilder& c) {
         // ldc2_w must name a long or double entry, not an int.
         addMethod(c, "()V", 2, 0, code({op::ldc2_w, u2(c.integer(7)), op::pop2, op::return_}));
       }},
      {"baload on int[]", 15,
       [](ClassFileBuilder& c) {
         // baload reads byte or boolean arrays; the array here is int[].
         addMethod(c, "([I)V", 2, 1,
                   code({op::aload_0, op::iconst_0, op::baload, op::pop, op::return_}));
       }},
      {"baload on boolean[]", 0,
       [](ClassFileBuilder& c) {
         addMethod(c, "([Z)V", 2, 1,
                   code({op::aload_0, op::iconst_0, op::baload, op::pop, op::return_}));
       }},
      {"aastore of int[] into String[]", 18,
       [](ClassFileBuilder& c) {
         // Stores an int[] into a String[], whose elements cannot hold it.
         addMethod(c, "([Ljava/lang/String;[I)V", 3, 2,
                   code({op::aload_0, op::iconst_0, op::aload_1, op::aastore, op::return_}));
       }},
      {"aastore of a String into Object[]", 0,
       [](ClassFileBuilder& c) {
         addMethod(c, "([Ljava/lang/Object;Ljava/lang/String;)V", 3, 2,
                   code({op::aload_0, op::iconst_0, op::aload_1, op::aastore, op::return_}));
       }},
      {"aastore of int[] into Object[][]", 18,
       [](ClassFileBuilder& c) {
         // The elements of Object[][] are Object[], and an int[] is no Object[].
         addMethod(c, "([[Ljava/lang/Object;[I)V", 3, 2,
                   code({op::aload_0, op::iconst_0, op::aload_1, op::aastore, op::return_}));
       }},
      {"aastore of a class's object into String[][]", 0,  // throws at run time
       [](ClassFileBuilder& c) {
         // The verifier passes a value of class type here; the check is left to the store at run
         // time.
         addMethod(c, "([[Ljava/lang/String;Lp/Base;)V", 3, 2,
                   code({op::aload_0, op::iconst_0, op::aload_1, op::aastore, op::return_}));
       }},
      {"aastore of Object[] into String[][]", 0,  // may hold a String[]
       [](ClassFileBuilder& c) {
         addMethod(c, "([[Ljava/lang/String;[Ljava/lang/Object;)V", 3, 2,
                   code({op::aload_0, op::iconst_0, op::aload_1, op::aastore, op::return_}));
       }},
      {"aastore of int[] into Object[]", 0,
       [](ClassFileBuilder& c) {
         // An int[] is an Object, so it can be an element of Object[].
         addMethod(c, "([Ljava/lang/Object;[I)V", 3, 2,
                   code({op::aload_0, op::iconst_0, op::aload_1, op::aastore, op::return_}));
       }},
      {"duplicate lookupswitch keys", 13,
       [](ClassFileBuilder& c) {
         // iload_0 at 0, lookupswitch at 1 padded to 4: default at 4 (1 + 27 = 28), count 2 at 8,
         // pairs at 12 to 27, return at 28. Both pairs use key 5.
         addMethod(c, "(I)V", 1, 1,
                   code({op::iload_0, op::lookupswitch, 0, 0, s4(27), s4(2), s4(5), s4(27), s4(5),
                         s4(27), op::return_}),
                   {{28, {item::Integer}, {}}});
       }},
      {"ascending lookupswitch keys", 0,
       [](ClassFileBuilder& c) {
         // Keys 5 and 6 ascend, so the table is sorted as the rule demands.
         addMethod(c, "(I)V", 1, 1,
                   code({op::iload_0, op::lookupswitch, 0, 0, s4(27), s4(2), s4(5), s4(27), s4(6),
                         s4(27), op::return_}),
                   {{28, {item::Integer}, {}}});
       }},
      {"tableswitch as the last instruction", 26,
       [](ClassFileBuilder& c) {
         // tableswitch at 1 padded to 4: default 19 at 4, low 0 at 8, high 0 at 12, one offset at
         // 16; the code ends at 20, where the frame and both targets (1 + 19) lie.
         addMethod(c, "(I)V", 1, 1,
                   code({op::iload_0, op::tableswitch, 0, 0, s4(19), s4(0), s4(0), s4(19)}),
                   {{20, {item::Integer}, {}}});
       }},
      {"tableswitch before a return", 0,
       [](ClassFileBuilder& c) {
         // A return at 20 gives the targets an instruction.
         addMethod(
             c, "(I)V", 1, 1,
             code({op::iload_0, op::tableswitch, 0, 0, s4(19), s4(0), s4(0), s4(19), op::return_}),
             {{20, {item::Integer}, {}}});
       }},
      {"wide ret", 26,
       [](ClassFileBuilder& c) {
         // ret is refused even in its wide form.
         addMethod(c, "()V", 0, 1, code({op::wide, op::ret, u2(0), op::return_}));
       }},

      // Calls and fields.
      {"invokeinterface with a wrong count", 36,
       [](ClassFileBuilder& c) {
         // The count byte says 1, but the receiver and the int argument make 2.
         addMethod(c, "(Lp/Iface;)V", 2, 1,
                   code({op::aload_0, op::iconst_1, op::invokeinterface,
                         u2(c.interfaceMethodRef("p/Iface", "run", "(I)V")), 1, 0, op::return_}));
       }},
      {"invokeinterface with the right count", 0,
       [](ClassFileBuilder& c) {
         addMethod(c, "(Lp/Iface;)V", 2, 1,
                   code({op::aload_0, op::iconst_1, op::invokeinterface,
                         u2(c.interfaceMethodRef("p/Iface", "run", "(I)V")), 2, 0, op::return_}));
       }},
      {"protected field of another package on another class's object", 4,
       [](ClassFileBuilder& c) {
         // q/Sub, in another package, reads p/Base's protected f through a p/Base reference, which
         // may be an object of a class other than q/Sub.
         addMethod(
             c, "(Lp/Base;)I", 1, 1,
             code({op::aload_0, op::getfield, u2(c.fieldRef("p/Base", "f", "I")), op::ireturn}));
         c.addDefaultConstructor();
       },
       "q/Sub", "p/Base"},
      {"protected field of another package on an own object", 0,
       [](ClassFileBuilder& c) {
         // Through a q/Sub reference the object is of the accessing class, so the protected read
         // is allowed.
         addMethod(
             c, "(Lq/Sub;)I", 1, 1,
             code({op::aload_0, op::getfield, u2(c.fieldRef("p/Base", "f", "I")), op::ireturn}));
         c.addDefaultConstructor();
       },
       "q/Sub", "p/Base"},
      {"protected method of another package on another class's object", 4,
       [](ClassFileBuilder& c) {
         // The same rule for the protected method m called through a p/Base reference.
         addMethod(c, "(Lp/Base;)V", 1, 1,
                   code({op::aload_0, op::invokevirtual, u2(c.methodRef("p/Base", "m", "()V")),
                         op::return_}));
         c.addDefaultConstructor();
       },
       "q/Sub", "p/Base"},
      {"protected method of another package on an own object", 0,
       [](ClassFileBuilder& c) {
         addMethod(c, "(Lq/Sub;)V", 1, 1,
                   code({op::aload_0, op::invokevirtual, u2(c.methodRef("p/Base", "m", "()V")),
                         op::return_}));
         c.addDefaultConstructor();
       },
       "q/Sub", "p/Base"},
      // Stack, locals and operands.
      {"push beyond max_stack", 1,
       [](ClassFileBuilder& c) { addMethod(c, "()V", 0, 0, code({op::iconst_0, op::pop, op::return_})); }},
      {"pop of an empty stack", 2,
       [](ClassFileBuilder& c) { addMethod(c, "()V", 1, 0, code({op::pop, op::return_})); }},
      {"iadd of a float", 4,
       [](ClassFileBuilder& c) {
         // iadd finds a float under the int.
         addMethod(c, "()V", 2, 0, code({op::fconst_0, op::iconst_0, op::iadd, op::pop, op::return_}));
       }},
      {"load beyond max_locals", 5,
       [](ClassFileBuilder& c) { addMethod(c, "(I)I", 1, 1, code({op::iload_1, op::ireturn})); }},
      {"iload of a reference", 6,
       [](ClassFileBuilder& c) {
         // Local 0 holds a reference from the descriptor, read as an int.
         addMethod(c, "(Ljava/lang/Object;)I", 1, 1, code({op::iload_0, op::ireturn}));
       }},
      {"aaload on int[]", 16,
       [](ClassFileBuilder& c) {
         // aaload needs an array of references.
         addMethod(c, "([I)V", 2, 1, code({op::aload_0, op::iconst_0, op::aaload, op::pop, op::return_}));
       }},
      {"bastore on int[]", 17,
       [](ClassFileBuilder& c) {
         // bastore needs a byte or boolean array.
         addMethod(c, "([I)V", 3, 1,
                   code({op::aload_0, op::iconst_0, op::iconst_0, op::bastore, op::return_}));
       }},
      {"arraylength of an Object", 27,
       [](ClassFileBuilder& c) {
         // An Object reference is not known to be an array.
         addMethod(c, "(Ljava/lang/Object;)I", 1, 1, code({op::aload_0, op::arraylength, op::ireturn}));
       }},
      {"multianewarray of more dimensions than the class has", 28,
       [](ClassFileBuilder& c) {
         addMethod(c, "()V", 3, 0,
                   code({op::iconst_1, op::iconst_1, op::iconst_1, op::multianewarray, u2(c.classRef("[[I")), 3,
                         op::pop, op::return_}));
       }},
      {"multianewarray of as many dimensions as the class has", 0,
       [](ClassFileBuilder& c) {
         addMethod(c, "()V", 2, 0,
                   code({op::iconst_1, op::iconst_1, op::multianewarray, u2(c.classRef("[[I")), 2, op::pop,
                         op::return_}));
       }},
      {"newarray of type 3", 26,
       [](ClassFileBuilder& c) {
         addMethod(c, "()V", 1, 0, code({op::iconst_1, op::newarray, 3, op::pop, op::return_}));
       }},
      {"jsr", 26, [](ClassFileBuilder& c) { addMethod(c, "()V", 1, 0, code({op::jsr, s2(3), op::return_})); }},
      {"opcode 186", 26, [](ClassFileBuilder& c) { addMethod(c, "()V", 1, 0, code({0xba, op::return_})); }},
      {"ldc of an index beyond the pool", 120,
       [](ClassFileBuilder& c) { addMethod(c, "()V", 1, 0, code({op::ldc, 0xFF, op::pop, op::return_})); }},

      // Returns, frames and handlers.
      {"ireturn in a void method", 29,
       [](ClassFileBuilder& c) { addMethod(c, "()V", 1, 0, code({op::iconst_0, op::ireturn})); }},
      {"areturn of an Object as a String", 30,
       [](ClassFileBuilder& c) {
         // An Object is not known to be a String, the declared result.
         addMethod(c, "(Ljava/lang/Object;)Ljava/lang/String;", 1, 1, code({op::aload_0, op::areturn}));
       }},
      {"return in a method with a result", 31,
       [](ClassFileBuilder& c) { addMethod(c, "()I", 0, 0, code({op::return_})); }},
      {"frame beyond the last instruction", 33,
       [](ClassFileBuilder& c) { addMethod(c, "()V", 0, 0, code({op::return_}), {{5, {}, {}}}); }},
      {"handler without a frame", 8,
       [](ClassFileBuilder& c) {
         // The handler covering 0 to 1 starts at 2, where no frame is given.
         addMethod(c, "()V", 1, 0, code({op::nop, op::return_, op::athrow}), {}, {{0, 1, 2, 0}});
       }},

      // Calls and fields.
      {"invokestatic of a Fieldref", 20,
       [](ClassFileBuilder& c) {
         // invokestatic points at a Fieldref entry.
         c.addField(kStatic, "g", "I");
         addMethod(c, "()V", 0, 0, code({op::invokestatic, u2(c.fieldRef("p/T", "g", "I")), op::return_}));
       }},
      {"getstatic of a Methodref", 39,
       [](ClassFileBuilder& c) {
         // getstatic points at a Methodref entry.
         addMethod(c, "()V", 1, 0,
                   code({op::getstatic, u2(c.methodRef("p/T", "run", "()V")), op::pop, op::return_}));
       }},
      {"invokeinterface with a non-zero fourth byte", 35,
       [](ClassFileBuilder& c) {
         // The count 2 is right, but the byte after it is 1.
         addMethod(c, "(Lp/Iface;)V", 2, 1,
                   code({op::aload_0, op::iconst_1, op::invokeinterface,
                         u2(c.interfaceMethodRef("p/Iface", "run", "(I)V")), 2, 1, op::return_}));
       }},
      {"invokespecial of a class outside the hierarchy", 37,
       [](ClassFileBuilder& c) {
         // p/T does not extend p/Base, so invokespecial may not name p/Base's method.
         addMethod(c, "(Lp/Base;)V", 1, 1,
                   code({op::aload_0, op::invokespecial, u2(c.methodRef("p/Base", "m", "()V")), op::return_}));
       }},
      {"getfield of a missing field", 0,
       [](ClassFileBuilder& c) {
         // The missing field is reported by its own message, not as a verify error.
         addMethod(
             c, "(Lp/T;)I", 1, 1,
             code({op::aload_0, op::getfield, u2(c.fieldRef("p/T", "nope", "I")), op::ireturn}));
       },
       "p/T", kObject, "field not found: p.T.nope (used in p.T)"},
  };

  for (const Case& c : cases) {
    // A fresh class for each row, so no row sees another's methods.
    ClassFileBuilder cls(c.cls, c.super);
    c.build(cls);
    std::vector<ClassFileBuilder> classes;
    classes.push_back(std::move(cls));
    const std::vector<std::string> lines = verify(std::move(classes));

    // The dotted form, as in p.T for p/T, is how the warning lines name the class.
    const std::string dotted = compiler::dottedName(c.cls);
    std::vector<std::string> expected;
    // A message takes precedence over a reason. With reason 8 and class p/T the line is "QELM
    // Warning: verify p.T: verify error 8 in p.T"; reason 0 with no message expects no line at
    // all.
    if (c.message != nullptr) {
      expected.push_back("QELM Warning: verify " + dotted + ": " + c.message);
    } else if (c.reason != 0) {
      expected.push_back("QELM Warning: verify " + dotted + ": verify error " +
                         std::to_string(c.reason) + " in " + dotted);
    }
    EXPECT_EQ(lines, expected) << c.name;
  }
}

// Verification also leaves flags on each method: whether it contains an invoke and whether local 0
// holds this.
TEST_F(VerifierTest, VerifiedMethodsAreMarkedForTheCompiler) {
  // begin() opens a session of the fixture's setup; the classes stay defined so their method
  // records can be read after linking.
  begin();
  ClassFileBuilder c("p/T");
  c.addDefaultConstructor();
  // An instance method (flags 0) named calls, so local 0 is this, calling hashCode on it.
  addMethod(c, "()I", 1, 1,
            code({op::aload_0, op::invokevirtual, u2(c.methodRef("p/T", "hashCode", "()I")),
                  op::ireturn}),
            {}, {}, 0, "calls");
  // Static, with no call, so neither flag is expected.
  addMethod(c, "()I", 1, 0, code({op::iconst_0, op::ireturn}), {}, {}, kStatic, "plain");
  for (ClassFileBuilder& s : supportClasses()) define(s.name(), s.bytes());
  const uint32_t cls = define(c.name(), c.bytes());
  ASSERT_FALSE(loader.linkAll());
  ASSERT_TRUE(warnings.empty()) << warnings[0];

  struct Flags {
    const char* method;
    bool hasInvoke;
    bool thisInLocalZero;
  };
  const Flags expected[] = {{"<init>", true, true}, {"calls", true, true}, {"plain", false, false}};
  for (const Flags& e : expected) {
    // method() finds the named method's descriptor in the linked class.
    const uint32_t flags = MethodDescriptor::at(method(cls, e.method)).flags;
    EXPECT_EQ((flags & compiler::kMethodHasInvoke) != 0, e.hasInvoke) << e.method;
    EXPECT_EQ((flags & compiler::kMethodLocalZeroIsThis) != 0, e.thisInLocalZero) << e.method;
  }
}

// --- The class library and the Java test corpus ---

// The directory of the build's class files: ZARN_CLASSLIB_CLASSES, or the "classes" folder of
// the build directory that holds the test (which runs below it).
std::filesystem::path classLibraryDirectory() {
  // The environment variable wins over the search.
  if (const char* dir = std::getenv("ZARN_CLASSLIB_CLASSES")) return dir;
  std::error_code ignored;
  // Walks up from the working directory; errors are ignored and end the search with an empty path.
  for (auto dir = std::filesystem::current_path(ignored); !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / "classes/java/lang/Object.class", ignored)) {
      return dir / "classes";
    }
    // At the root a path is its own parent, so the loop stops there.
    if (dir == dir.parent_path()) break;
  }
  // Empty when no directory holds java/lang/Object.class; callers treat it as no library.
  return {};
}

// The corpus's class files, compiled against the class library: ZARN_CORPUS_CLASSES, or the
// "verifier-corpus" folder beside the class library, where
// fixtures/verifier/compile_corpus.sh puts them.
std::filesystem::path corpusDirectory(const std::filesystem::path& classLibrary) {
  // The environment variable wins, even when no library is found.
  if (const char* dir = std::getenv("ZARN_CORPUS_CLASSES")) return dir;
  if (classLibrary.empty()) return {};
  // The sibling of the classes directory, i.e. inside the same build directory.
  return classLibrary.parent_path() / "verifier-corpus";
}

// The name a class file gives its class (this_class), "" when the file is not one.
std::string classNameIn(const Bytes& file) {
  // The constant pool count sits at offset 8, after the four-byte magic and the two version
  // halves.
  size_t at = 8;
  auto u2At = [&](size_t i) {
    // Big-endian two bytes; past the end it gives 0, which the checks below turn into an empty
    // name.
    return i + 1 < file.size() ? uint32_t(file[i] << 8 | file[i + 1]) : 0u;
  };
  const uint32_t count = u2At(at);
  at += 2;
  // Indexed by pool index, so entry 0 stays unused, as in the class file.
  std::vector<size_t> entries(count, 0);  // where each entry's bytes begin, after the tag
  for (uint32_t i = 1; i < count && at < file.size(); i++) {
    const uint8_t tag = file[at++];
    entries[i] = at;
    switch (tag) {
      case 1:
        // Utf8: a two-byte length, then that many bytes.
        at += 2 + u2At(at);
        break;
      case 5:
      case 6:
        // Long and Double take eight bytes and two pool slots, hence the extra i++.
        at += 8;
        i++;
        break;
      case 7:
      case 8:
        // Class and String hold one two-byte index.
        at += 2;
        break;
      default:
        // Every other tag is stepped over as four bytes.
        at += 4;
        break;
    }
  }
  // After the pool come access_flags at at, then this_class at at + 2.
  const uint32_t thisClass = u2At(at + 2);
  if (thisClass == 0 || thisClass >= count) return "";
  // The Class entry holds the index of its Utf8 name.
  const uint32_t name = u2At(entries[thisClass]);
  if (name == 0 || name >= count || entries[name] + 2 > file.size()) return "";
  const size_t start = entries[name] + 2;
  // The name's end is clamped to the file, so a truncated name is returned cut short.
  return std::string(file.begin() + start,
                     file.begin() + std::min(file.size(), start + u2At(entries[name])));
}

// Every class file below a directory by class name (the first one met where several
// programs hold the same class).
std::map<std::string, Bytes> classFilesUnder(const std::filesystem::path& root) {
  // Keyed by class name, so files are defined in sorted name order and the runs repeat.
  std::map<std::string, Bytes> files;
  std::error_code ignored;
  // No directory gives an empty map, which the callers read as "not built".
  if (root.empty() || !std::filesystem::is_directory(root, ignored)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ignored)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".class") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string name = classNameIn(bytes);
    // emplace keeps the first file met for a name; unreadable names are dropped.
    if (!name.empty()) files.emplace(std::move(name), std::move(bytes));
  }
  return files;
}

// Defines whole sets of real class files at once and checks what the verifier made of each.
class ClassLibraryVerification : public VerifierTest {
 protected:
  // Defines the classes in one session and answers the verify warnings of the given ones.
  std::vector<std::string> verifyWarnings(const std::map<std::string, Bytes>& classes) {
    warnings.clear();
    // Unlike verify(), no support classes are defined: the library supplies its own.
    begin();
    for (const auto& [name, bytes] : classes) loader.defineClassFromBytes(name, bytes);
    auto error = loader.linkAll();
    EXPECT_FALSE(error) << error->message;
    std::vector<std::string> verify;
    for (const std::string& line : warnings) {
      // Only verify warnings count; other warnings of the link are not part of this check.
      if (line.starts_with("QELM Warning: verify ")) verify.push_back(line);
    }
    return verify;
  }
  // The class went through verification and did not fail in any phase.
  bool verified(const std::string& name) {
    // Zero means the class is not known to the session.
    const uint32_t cls = classNamed(name);
    // The verifying flag shows the class reached verification; not having failed shows it passed
    // every phase.
    return cls != 0 && (compiler::classRecordAt(cls).flags & compiler::kClassVerifying) != 0 &&
           !LoadedClass::at(cls).hasFailed();
  }
};

TEST_F(ClassLibraryVerification, EveryClassOfTheLibraryVerifies) {
  // Each library class is defined from its own file, keyed by the name inside it.
  const auto library = classFilesUnder(classLibraryDirectory());
  // Without a built library the test is skipped, not failed.
  if (library.empty()) GTEST_SKIP() << "no class library built (target classlib): set ZARN_CLASSLIB_CLASSES";
  EXPECT_EQ(verifyWarnings(library), std::vector<std::string>{});
  // Only classes the test's ROM has in place of the library's may stay unverified.
  for (const auto& [name, bytes] : library) {
    const uint32_t cls = classNamed(name);
    // Classes the ROM supplies are not defined at run time and are passed over.
    if (cls == 0 || !compiler::isDefinedAtRunTime(cls)) continue;
    EXPECT_TRUE(verified(name)) << name;
  }
}

TEST_F(ClassLibraryVerification, EveryClassOfTheJavaTestCorpusVerifies) {
  const auto libraryDir = classLibraryDirectory();
  // The corpus is defined together with the library, since its classes are compiled against it.
  auto classes = classFilesUnder(libraryDir);
  const auto corpus = classFilesUnder(corpusDirectory(libraryDir));
  if (classes.empty() || corpus.empty()) {
    GTEST_SKIP() << "no compiled corpus: run tests/compiler/fixtures/verifier/compile_corpus.sh "
                    "<build directory>, or set ZARN_CORPUS_CLASSES";
  }
  // try_emplace keeps the library's file where the corpus holds a class of the same name.
  for (const auto& [name, bytes] : corpus) classes.try_emplace(name, bytes);
  EXPECT_EQ(verifyWarnings(classes), std::vector<std::string>{});
  // Only the corpus's classes must verify here; the library has its own test.
  for (const auto& [name, bytes] : corpus) EXPECT_TRUE(verified(name)) << name;
}

// --- Mutated class files ---

// Groups of ecj class files that are defined together (a class with the classes it uses),
// from which the mutants are made.
std::vector<std::vector<std::pair<std::string, Bytes>>> mutationGroups() {
  // Each group is defined in one session, so a mutant's references to its neighbours can resolve.
  std::vector<std::vector<std::pair<std::string, Bytes>>> groups;
  auto bytes = [](const uint8_t* data, size_t size) { return Bytes(data, data + size); };
  groups.push_back({{"p/Sample", bytes(fixtures::kSampleClass, sizeof fixtures::kSampleClass)},
                    {"p/Shape", bytes(fixtures::kShapeClass, sizeof fixtures::kShapeClass)}});
  std::vector<std::pair<std::string, Bytes>>& image = groups.emplace_back();
  for (const auto& c : fixtures::image::kClasses) {
    // img/Big is left out of the image group.
    if (std::string_view(c.name) != "img/Big") image.emplace_back(c.name, bytes(c.bytes, c.size));
  }
  std::vector<std::pair<std::string, Bytes>> front;
  for (const auto& c : fixtures::front::kClasses) front.emplace_back(c.name, bytes(c.bytes, c.size));
  // The front classes in groups of four neighbours by name, so that most find their supertypes.
  for (size_t i = 0; i < front.size(); i += 4) {
    // Each slice holds up to four classes; the last may hold fewer.
    groups.emplace_back(front.begin() + static_cast<std::ptrdiff_t>(i),
                        front.begin() + static_cast<std::ptrdiff_t>(std::min(front.size(), i + 4)));
  }
  return groups;
}

// A deterministic generator (xorshift32).
class Mutator {
 public:
  explicit Mutator(uint32_t seed) : state_(seed) {}
  // xorshift32 shifts of 13, 17 and 5; a nonzero seed never reaches zero.
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Modulo picks a number in [0, n); n of 0 gives 0 without drawing.
  uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }

  // One to three changes of the kinds that break class files: a bit, a byte or a 16-bit
  // count set to a boundary value, a cut, a range removed or repeated.
  void mutate(Bytes& file) {
    static constexpr uint8_t kBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xBB, 0xB7, 0xAA};
    static constexpr uint16_t kHalves[] = {0x0000, 0x0001, 0x7FFF, 0x8000, 0xFFFF, 0x00FF, 0x0100};
    // One to three changes; an emptied file stops the loop, since there is no byte left to pick.
    for (uint32_t n = 1 + below(3); n > 0 && !file.empty(); n--) {
      // A byte position in [0, size), drawn before the kind of change.
      const size_t at = below(static_cast<uint32_t>(file.size()));
      // Seven outcomes, with 2 and 3 both setting a 16-bit value, so that change is twice as
      // likely as each other one.
      switch (below(7)) {
        case 0:
          // Flips one of the byte's eight bits.
          file[at] ^= static_cast<uint8_t>(1u << below(8));
          break;
        case 1:
          // A byte from the table.
          file[at] = kBytes[below(sizeof kBytes)];
          break;
        case 2:
        case 3:
          if (at + 1 < file.size()) {
            // One time in three the current big-endian value plus one, so 0xFFFF wraps to 0;
            // otherwise a value from the table.
            const uint16_t value = below(3) == 0 ? static_cast<uint16_t>((file[at] << 8 | file[at + 1]) + 1)
                                                 : kHalves[below(sizeof kHalves / sizeof kHalves[0])];
            file[at] = static_cast<uint8_t>(value >> 8);
            file[at + 1] = static_cast<uint8_t>(value);
          }
          break;
        case 4:
          // Cuts the file at the position; a position of 0 empties it.
          file.resize(at);
          break;
        case 5:
          // Removes 1 to 16 bytes, clamped to the end.
          file.erase(file.begin() + static_cast<std::ptrdiff_t>(at),
                     file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), at + 1 + below(16))));
          break;
        default: {
          // Repeats 1 to 16 bytes by inserting a copy at the copy's own start.
          const Bytes copy(file.begin() + static_cast<std::ptrdiff_t>(at),
                           file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), at + 1 + below(16))));
          file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), copy.begin(), copy.end());
          break;
        }
      }
    }
  }

 private:
  uint32_t state_;
};

// Thousands of mutants of ecj class files (the test's fixtures and, when it is built, the class
// library), each defined with the other classes of its group in a session that reads,
// prepares and verifies them and is rolled back: none may crash, hang, write outside the
// writer's memory or leave a class half processed. ZARN_MUTANTS changes the number of mutants.
TEST_F(VerifierTest, MutatedClassFilesAreRefusedOrVerifiedWithoutHarm) {
  // ZARN_MUTANTS sets the count, read as decimal; without it, 10000.
  const char* count = std::getenv("ZARN_MUTANTS");
  const uint32_t mutants = count != nullptr ? static_cast<uint32_t>(std::strtoul(count, nullptr, 10)) : 10000;
  const auto fixtureGroups = mutationGroups();
  // The class library's classes, when it is built, each on its own; half the mutants.
  std::vector<std::vector<std::pair<std::string, Bytes>>> libraryGroups;
  // Each library class is its own group, defined without its neighbours.
  for (auto& [name, file] : classFilesUnder(classLibraryDirectory())) libraryGroups.push_back({{name, file}});
  // One Throwable built once and defined in every session, as support for handler types.
  ClassFileBuilder throwableClass(kThrowable);
  throwableClass.addDefaultConstructor();
  const Bytes throwable = throwableClass.bytes();
  // A fixed seed, so each run produces the same mutants in the same order.
  Mutator mutator(0x2545F491);
  uint32_t refused = 0;
  uint32_t verified = 0;
  for (uint32_t m = 0; m < mutants; m++) {
    // A fresh heap now and then: rolled-back sessions leave their records behind.
    if (m % 64 == 0) FrontRom::instance().boot();
    // Each session is rolled back, so the arena starts empty for every mutant.
    arena.reset();
    // With library groups present, one draw picks fixtures or library half the time each; without
    // them no draw is spent, so the sequence differs with the library's presence.
    const auto& groups = libraryGroups.empty() || mutator.below(2) == 0 ? fixtureGroups : libraryGroups;
    const auto& group = groups[mutator.below(static_cast<uint32_t>(groups.size()))];
    const size_t target = mutator.below(static_cast<uint32_t>(group.size()));
    // Only the target file is mutated; the rest of its group is defined unchanged.
    Bytes mutant = group[target].second;
    mutator.mutate(mutant);

    warnings.clear();
    ASSERT_TRUE(loader.beginSession(setup_));
    define(kThrowable, throwable);
    std::vector<uint32_t> defined;
    for (size_t i = 0; i < group.size(); i++) {
      // A mutant may already be refused when it is defined.
      const compiler::Resolution r =
          loader.defineClassFromBytes(group[i].first, i == target ? mutant : group[i].second);
      // Only classes that were defined get the end-state check below.
      if (r.ok() && r.address != 0) defined.push_back(r.address);
    }
    const auto error = loader.linkAll();
    // Only a lack of memory may fail the link, which the arena causes by returning 0 when full.
    EXPECT_FALSE(error && error->errorClass != compiler::kOutOfMemoryErrorClass) << "mutant " << m << ": " << error->message;
    // Every class ends failed or verified and finished.
    for (uint32_t cls : defined) {
      const LoadedClass& c = LoadedClass::at(cls);
      const uint32_t flags = compiler::classRecordAt(cls).flags;
      // No class may stop between phases: each either failed or was verified and finished.
      EXPECT_TRUE(c.hasFailed() || ((flags & compiler::kClassVerifying) != 0 && (flags & compiler::kClassFinished) != 0))
          << "mutant " << m << " of " << group[target].first;
    }
    // The outcome counts refer to the mutated class only.
    const uint32_t cls = classNamed(group[target].first);
    if (cls != 0 && LoadedClass::at(cls).hasFailed()) refused++;
    if (cls != 0 && !LoadedClass::at(cls).hasFailed()) verified++;
    // Rolled back, so the next mutant starts from the same classes.
    loader.endSession(false);
    // Stops at the first failure rather than repeating it for every later mutant.
    if (::testing::Test::HasFailure()) break;
  }
  // The mutants exercise both outcomes.
  EXPECT_GT(refused, mutants / 4);
  EXPECT_GT(verified, 0u);
}

}  // namespace
}  // namespace fronttest
