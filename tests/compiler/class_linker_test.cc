/*
 * Tests the class linker's resolution of class, field and method references and its member access
 * rules. Each test defines classes through the FrontSession fixture and links them, while a
 * ResolvingCompiler, installed as the session's phases, runs the test's check as the chosen caller
 * class is compiled, because the class's parsed data exists only then. Inside a check, refIndex
 * and classIndex find constant-pool entries by name, the linker resolves them, and describe turns
 * each result into "resolved" or "errorClass: message" for comparison. The access test also calls
 * canAccessMember directly once linking has finished.
 */
#include "compiler/loader/class_linker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/compiler/fixtures/front/front_session.h"

namespace fronttest {
namespace {

using compiler::ClassLinker;
using compiler::kInvokeInterface;
using compiler::kInvokeSpecialPlain;
using compiler::kInvokeSpecialSuper;
using compiler::kInvokeStatic;
using compiler::kInvokeVirtual;
using compiler::LinkError;
using compiler::Resolution;

// Error class names that begin the expected messages built below.
constexpr char kError[] = "java/lang/Error";
constexpr char kNoClassDef[] = "java/lang/NoClassDefFoundError";

// Runs a check while the class is being compiled, when the compiler resolves its
// references (the class's data is dropped once it is compiled).
class ResolvingCompiler : public FakeCompiler {
 public:
  // Runs the check only for the target class and only if one is set, then hands over to
  // FakeCompiler so that linking goes on as usual.
  std::optional<LinkError> compileClass(uint32_t classRecord) override {
    if (classRecord == target && check) {
      check(*LoadedClass::at(classRecord).data());
      // Lets resolveIn assert that the check really ran; otherwise a caller that was never
      // compiled would pass silently.
      checked = true;
    }
    return FakeCompiler::compileClass(classRecord);
  }
  uint32_t target = 0;
  std::function<void(ClassData&)> check;
  bool checked = false;
};

class ClassLinkerTest : public FrontSession {
 protected:
  void SetUp() override {
    FrontSession::SetUp();
    // Set after the base setup, so every class the session links is compiled through resolver_.
    setup_.phases = &resolver_;
  }

  // Defines the classes, then links them, running check while `caller` is compiled with
  // the error context set to (caller, method).
  void resolveIn(std::string_view caller, std::string_view method,
                 std::initializer_list<std::string_view> classes,
                 std::function<void(ClassData&)> check) {
    begin();
    for (std::string_view name : classes) define(name);
    // The target must be set before linkAll, which is when compilation happens.
    resolver_.target = classNamed(caller);
    // caller and method are copied; check is captured by reference, which holds because the lambda
    // runs only inside linkAll, before resolveIn returns.
    resolver_.check = [&, caller, method](ClassData& data) {
      // Sets the context that error messages end with, e.g. "(used in p.Caller.run)".
      loader.errors().setContext(caller, method);
      check(data);
    };
    auto error = loader.linkAll();
    ASSERT_FALSE(error) << error->message;
    ASSERT_TRUE(resolver_.checked);
  }

  ClassLinker& linker() { return loader.linker(); }

  // The constant-pool index of a Fieldref or Methodref by class and member name.
  static uint32_t refIndex(const ClassData& data, std::string_view cls, std::string_view member) {
    const auto& file = data.file;
    // Pool entries start at 1; index 0 is never a valid entry, which is why 0 is the failure
    // result.
    for (uint32_t i = 1; i < file.count; i++) {
      uint8_t tag = file.tags[i];
      // Relies on the Fieldref, Methodref and InterfaceMethodref tags forming one contiguous
      // range.
      if (tag < compiler::kTagFieldref || tag > compiler::kTagInterfaceMethodref) continue;
      // A member reference packs its class entry in the high 16 bits and its NameAndType entry in
      // the low 16; e.g. 0x00030007 names class entry 3 and NameAndType entry 7, whose own high 16
      // bits give the member name.
      uint32_t nat = file.values[i] & 0xffff;
      if (file.classAt(file.values[i] >> 16)->className == cls &&
          file.utf8At(file.values[nat] >> 16) == member) {
        // Returns the first match by class and name; descriptors are not compared, so of two
        // overloads only the earlier entry is found.
        return i;
      }
    }
    // Records the failure but lets the check continue with index 0.
    ADD_FAILURE() << "no reference to " << cls << "." << member;
    return 0;
  }
  static uint32_t classIndex(const ClassData& data, std::string_view cls) {
    for (uint32_t i = 1; i < data.file.count; i++) {
      // classAt yields null for entries that are not classes, so those are skipped.
      const compiler::FieldType* type = data.file.classAt(i);
      if (type != nullptr && type->isClass(cls)) return i;
    }
    ADD_FAILURE() << "no class entry " << cls;
    return 0;
  }
  std::string describe(const Resolution& r) {
    return r.ok() ? "resolved" : r.error->errorClass + ": " + r.error->message;
  }

  ResolvingCompiler resolver_;
};

// p/Gone is deliberately left out, so references to it stay unresolvable.
const std::initializer_list<std::string_view> kCallerSuite = {
    "p/Target", "p/Shift", "p/AbstractBase", "p/Conc", "p/Consts", "p/Holder", "p/SubHolder",
    "p/Caller"};

TEST_F(ClassLinkerTest, ClassResolutionTakesOneObjectSlotAndReportsMissingClasses) {
  resolveIn("p/Caller", "run", kCallerSuite, [&](ClassData& data) {
    const uint32_t target = classIndex(data, "p/Target");
    // Resolving the same entry twice must use only one object slot, so the count taken here should
    // grow by exactly one.
    const uint32_t slots = data.objectCount;
    Resolution first = linker().resolveClass(data, target, false);
    Resolution second = linker().resolveClass(data, target, false);
    ASSERT_TRUE(first.ok()) << describe(first);
    EXPECT_EQ(first.address, classNamed("p/Target"));
    EXPECT_EQ(second.address, first.address);
    EXPECT_EQ(data.objectCount, slots + 1);
    // After resolution the entry is retagged and carries the class's key.
    EXPECT_EQ(data.tags[target], compiler::kTagResolvedClass);
    EXPECT_EQ(data.classKeyAt(target), compiler::classRecordAt(first.address).classKey);

    const uint32_t gone = classIndex(data, "p/Gone");
    // An optional resolution of a missing class succeeds with address 0 rather than failing.
    Resolution optional = linker().resolveClass(data, gone, true);
    EXPECT_TRUE(optional.ok() && optional.address == 0) << describe(optional);
    EXPECT_EQ(describe(linker().resolveClass(data, gone, false)),
              std::string(kNoClassDef) + ": class not found: p.Gone (used in p.Caller.run)");
    // A Methodref index where a class entry is expected is a format error, not a lookup failure.
    EXPECT_EQ(describe(linker().resolveClass(data, refIndex(data, "p/Target", "fine"), false)),
              std::string(kError) + ": class format error in p.Caller");

    Resolution array = linker().resolveArrayClass(data, target);
    ASSERT_TRUE(array.ok()) << describe(array);
    // The array class built from this entry has the element class as its superclass.
    EXPECT_EQ(compiler::classRecordAt(array.address).superclass, first.address);
  });
}

TEST_F(ClassLinkerTest, FieldResolutionFindsInheritedFieldsAndRefusesMismatches) {
  resolveIn("p/Caller", "run", kCallerSuite, [&](ClassData& data) {
    struct Case {
      const char* cls;
      const char* field;
      uint32_t kind;
      // A class name in slash form for cases that resolve, otherwise the full described error.
      const char* expected;  // the declaring class, or the error
    };
    const Case cases[] = {
        {"p/Target", "count", compiler::kFieldAccessStatic,
         "java/lang/Error: incompatible class change in p.Target (used in p.Caller.run)"},
        {"p/Target", "size", compiler::kFieldAccessInstance,
         "java/lang/Error: incompatible class change in p.Target (used in p.Caller.run)"},
        {"p/Target", "lost", compiler::kFieldAccessInstance,
         "java/lang/Error: field not found: p.Target.lost (used in p.Caller.run)"},
        // Declared in an interface of the superclass.
        {"p/SubHolder", "SHARED", compiler::kFieldAccessStatic, "p/Consts"},
    };
    for (const Case& c : cases) {
      Resolution r = linker().resolveField(data, refIndex(data, c.cls, c.field), c.kind);
      std::string got = r.ok() ? "" : describe(r);
      if (r.ok()) {
        // nameOfKey gives a dotted name, e.g. "p.Consts", which is rewritten to "p/Consts" to
        // match the cases.
        got = loader.registry().nameOfKey(
            compiler::classRecordAt(FieldDescriptor::at(r.address).declaringClass).classKey);
        for (char& ch : got) ch = ch == '.' ? '/' : ch;
      }
      EXPECT_EQ(got, c.expected) << c.cls << "." << c.field;
    }
  });
}

TEST_F(ClassLinkerTest, UnresolvableMethodsBecomeSubstitutesThatThrow) {
  resolveIn("p/Caller", "run", kCallerSuite, [&](ClassData& data) {
    struct Case {
      const char* cls;
      const char* method;
      uint32_t kind;
      const char* error;  // what the reference fails with; null when it resolves
      uint32_t stub;
    };
    const Case cases[] = {
        {"p/Target", "fine", kInvokeVirtual, nullptr, 0},
        {"p/Target", "act", kInvokeStatic,
         "java/lang/Error: incompatible class change in p.Target (used in p.Caller.run)", kErrorStub},
        {"p/Target", "work", kInvokeVirtual,
         "java/lang/Error: incompatible class change in p.Target (used in p.Caller.run)", kErrorStub},
        {"p/Target", "gone", kInvokeVirtual,
         "java/lang/Error: method not found: p.Target.gone()V (used in p.Caller.run)", kErrorStub},
        {"p/Target", "shy", kInvokeVirtual,
         "java/lang/Error: incompatible class change in p.Target (used in p.Caller.run)", kErrorStub},
        {"p/Gone", "<init>", kInvokeSpecialSuper,
         "java/lang/NoClassDefFoundError: class not found: p.Gone (used in p.Caller.run)",
         kNoClassDefFoundStub},
        {"p/Shift", "m", kInvokeVirtual,
         "java/lang/Error: incompatible class change in p.Shift (used in p.Caller.run)", kErrorStub},
        {"p/Shift", "m", kInvokeInterface, nullptr, 0},
        {"p/Conc", "draw", kInvokeVirtual,
         "java/lang/Error: abstract method called: p.Conc.draw()V (used in p.Caller.run)", kErrorStub},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.cls) + "." + c.method);
      const uint32_t index = refIndex(data, c.cls, c.method);
      // Out parameter that lookUpMethod fills; these cases do not inspect it.
      uint32_t named = 0;
      // lookUpMethod reports the real error, while resolveMethod below must succeed even for
      // failing references.
      Resolution checked = linker().lookUpMethod(data, index, c.kind, named);
      EXPECT_EQ(describe(checked), c.error ? c.error : "resolved");

      Resolution r = linker().resolveMethod(data, index, c.kind);
      ASSERT_TRUE(r.ok()) << describe(r);
      const MethodDescriptor& m = MethodDescriptor::at(r.address);
      // A reference that resolves must give the same descriptor through both calls.
      if (c.error == nullptr) {
        EXPECT_EQ(r.address, checked.address);
        continue;
      }
      // A failing reference yields a substitute with the stub that throws, no vtable slot, and the
      // referenced name.
      EXPECT_EQ(m.code, c.stub);
      EXPECT_EQ(m.slot, compiler::kNoSlot);
      EXPECT_EQ(linker().methodNameOf(m.name), c.method);
      // The substitute's static bit must equal the kAccStatic bit of the invoke kind.
      EXPECT_EQ(m.flags & compiler::kAccStatic, c.kind & compiler::kAccStatic);
      EXPECT_EQ(m.isConstructor(), std::string_view(c.method) == "<init>");
    }
  });
}

TEST_F(ClassLinkerTest, InvokespecialOfAnAncestorCallsTheDirectSuperclassVersion) {
  resolveIn("p/Child", "call", {"p/Grand", "p/Parent", "p/Child"}, [&](ClassData& data) {
    // Although the reference names Grand, a super call must reach Parent's override, while a plain
    // invokespecial stays with Grand's method.
    const uint32_t index = refIndex(data, "p/Grand", "m");  // compiled when Parent had no m
    struct Case {
      uint32_t kind;
      const char* declaring;
    };
    const Case cases[] = {{kInvokeSpecialSuper, "p/Parent"}, {kInvokeSpecialPlain, "p/Grand"}};
    for (const Case& c : cases) {
      Resolution r = linker().resolveMethod(data, index, c.kind);
      ASSERT_TRUE(r.ok()) << describe(r);
      EXPECT_EQ(MethodDescriptor::at(r.address).declaringClass, classNamed(c.declaring)) << c.kind;
    }
  });
}

TEST_F(ClassLinkerTest, AccessFollowsPublicProtectedPrivateAndPackageRules) {
  resolveIn("q/Intruder", "go", {"p/Base", "p/Vault", "q/Intruder", "p/Caller", "p/Target"},
            [&](ClassData& data) {
    // A package-private method reached from another package resolves to the error stub, and
    // lookUpMethod reports it as an incompatible class change.
    EXPECT_EQ(MethodDescriptor::at(linker().resolveMethod(data, refIndex(data, "p/Vault", "pkgOnly"),
                                                          kInvokeVirtual).address).code,
              kErrorStub);
    uint32_t named = 0;
    EXPECT_EQ(describe(linker().lookUpMethod(data, refIndex(data, "p/Vault", "pkgOnly"),
                                             kInvokeVirtual, named)),
              "java/lang/Error: incompatible class change in p.Vault (used in q.Intruder.go)");
    EXPECT_EQ(describe(linker().resolveField(data, refIndex(data, "p/Vault", "secret"),
                                             compiler::kFieldAccessInstance)),
              "java/lang/Error: incompatible class change in p.Vault (used in q.Intruder.go)");
    // A protected method is reachable from q/Intruder because it is declared in a class that
    // q/Intruder extends.
    Resolution prot = linker().resolveMethod(data, refIndex(data, "p/Base", "prot"), kInvokeVirtual);
    EXPECT_EQ(MethodDescriptor::at(prot.address).declaringClass, classNamed("p/Base"));
  });

  const uint32_t intruder = classNamed("q/Intruder");
  const uint32_t caller = classNamed("p/Caller");
  const uint32_t vault = classNamed("p/Vault");
  const uint32_t base = classNamed("p/Base");
  struct Case {
    uint32_t accessor;
    uint32_t declaring;
    uint32_t flags;
    bool allowed;
    const char* what;
  };
  // Each row varies the accessor's package or relation to the declaring class for one access flag;
  // 0 stands for package-private.
  const Case cases[] = {
      {intruder, base, compiler::kAccProtected, true, "protected, from a subclass in another package"},
      {intruder, vault, compiler::kAccProtected, false, "protected, from another package"},
      {caller, vault, compiler::kAccProtected, true, "protected, from the same package"},
      {intruder, vault, 0, false, "package-private, from another package"},
      {caller, vault, 0, true, "package-private, from the same package"},
      {caller, vault, compiler::kAccPrivate, false, "private, from another class"},
      {vault, vault, compiler::kAccPrivate, true, "private, from the class itself"},
      {intruder, vault, compiler::kAccPublic, true, "public"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linker().canAccessMember(c.accessor, c.declaring, c.flags), c.allowed) << c.what;
  }
}

}  // namespace
}  // namespace fronttest
