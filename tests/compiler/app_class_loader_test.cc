#include "compiler/loader/app_class_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/compiler/fixtures/class_file_fixtures.h"
#include "tests/compiler/fixtures/front/front_session.h"

namespace fronttest {
namespace {

using compiler::LoadedClass;

class AppClassLoaderTest : public FrontSession {
 protected:
  bool failed(std::string_view name) { return LoadedClass::at(classNamed(name)).hasFailed(); }
  bool compiled(std::string_view name) {
    const auto& list = compilerStandIn.compiledClasses;
    return std::find(list.begin(), list.end(), classNamed(name)) != list.end();
  }

  // Names added at run time to each of the five name tables.
  static std::vector<uint32_t> runtimeNames() {
    // A snapshot of the five counts: rolling back a session must bring all of them back to the
    // values taken before it began.
    return {SymbolTable::methodNameTable().runtimeNameCount(),
            SymbolTable::fieldNameTable().runtimeNameCount(),
            SymbolTable::signatureTable().runtimeNameCount(),
            ClassRegistry::classNameTable().runtimeNameCount(),
            ClassRegistry::packageNameTable().runtimeNameCount()};
  }
};

// CycB's class file with its superclass renamed from p/CycX to p/CycA: the two classes
// extend each other.
std::vector<uint8_t> cyclicCycB() {
  // Both names are six bytes long, so overwriting the first match in place leaves the lengths
  // inside the class file unchanged.
  std::vector<uint8_t> bytes = bytesOf("p/CycB");
  const std::string from = "p/CycX";
  const std::string to = "p/CycA";
  auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  EXPECT_NE(at, bytes.end());
  std::copy(to.begin(), to.end(), at);
  return bytes;
}

TEST_F(AppClassLoaderTest, PreparationFailuresWarnForEachClassAndSpareTheOthers) {
  begin();
  define("p/CycA");
  define("p/CycB", cyclicCycB());
  for (const char* name : {"p/Orphan", "p/OrphanChild", "p/Lone", "p/Sealed", "p/Breaker",
                           "p/Contract", "p/Signer", "p/Locked", "p/Picker", "p/Base"}) {
    define(name);
  }
  // Linking reports no value although seven classes fail: each preparation failure is warned about
  // for its own class and does not stop the run.
  ASSERT_FALSE(loader.linkAll());

  // Warnings write class names with dots in place of slashes.
  const std::vector<std::string> expected = {
      // The cycle: found in the nested preparation of CycA, then passed up through CycB and
      // the outer preparation of CycA.
      "QELM Warning: prepare p.CycA: circular super class: p.CycA",
      "QELM Warning: prepare p.CycB: circular super class: p.CycA",
      "QELM Warning: prepare p.CycA: circular super class: p.CycA",
      "QELM Warning: prepare p.Orphan: class not found: p.Gone",
      "QELM Warning: prepare p.OrphanChild: class not found: p.Gone",
      "QELM Warning: prepare p.Breaker: incompatible class change in p.Sealed (used in p.Breaker)",
      "QELM Warning: prepare p.Signer: incompatible class change in p.Contract (used in p.Signer)",
      "QELM Warning: prepare p.Picker: incompatible class change in p.Picker (used in p.Picker)",
  };
  EXPECT_EQ(warnings, expected);

  struct Case {
    const char* cls;
    bool fails;
  };
  // Every class that failed is neither compiled nor marked finished or prepared. Classes that were
  // only involved in another class's error, such as p/Sealed in p/Breaker's warning, go through.
  const Case cases[] = {{"p/CycA", true},      {"p/CycB", true},     {"p/Orphan", true},
                        {"p/OrphanChild", true}, {"p/Breaker", true}, {"p/Signer", true},
                        {"p/Picker", true},    {"p/Lone", false},    {"p/Sealed", false},
                        {"p/Locked", false},   {"p/Base", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(failed(c.cls), c.fails) << c.cls;
    EXPECT_EQ(compiled(c.cls), !c.fails) << c.cls;
    const uint32_t flags = compiler::classRecordAt(classNamed(c.cls)).flags;
    EXPECT_EQ((flags & compiler::kClassFinished) != 0, !c.fails) << c.cls;
    EXPECT_EQ((flags & compiler::kClassPrepared) != 0, !c.fails) << c.cls;
  }
  // The missing interface is left out without a word.
  EXPECT_EQ(compiler::classRecordAt(classNamed("p/Lone")).interfaces, 0u);
}

TEST_F(AppClassLoaderTest, DefinitionFailuresWarnAndMarkTheClass) {
  begin();
  std::vector<uint8_t> truncated = bytesOf("p/Fields");
  // One byte short makes a truncated class file, and the copy of p/Base with an extra zero byte
  // checks that trailing bytes are also a format error.
  truncated.resize(truncated.size() - 1);
  std::vector<uint8_t> trailing = bytesOf("p/Base");
  trailing.push_back(0);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* warning;
    // Whether define() returns a class record: a format error still yields one, marked failed,
    // while a class in a system package gets none.
    bool record;
  };
  const Case cases[] = {
      {"p/Fields", truncated, "QELM Warning: define p.Fields: class format error in p.Fields", true},
      {"p/Base", trailing, "QELM Warning: define p.Base: class format error in p.Base", true},
      {"java/lang/Hack", bytesOf("p/Base"),
       "QELM Warning: define java.lang.Hack: System packages not allowed for loaded class "
       "java.lang.Hack",
       false},
      {"javax/microedition/Hack", bytesOf("p/Base"),
       "QELM Warning: define javax.microedition.Hack: System packages not allowed for loaded class "
       "javax.microedition.Hack",
       false},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that each case's warning is compared on its own.
    warnings.clear();
    const uint32_t record = define(c.name, c.bytes);
    EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << c.name;
    EXPECT_EQ(record != 0, c.record) << c.name;
    if (record != 0) {
      EXPECT_TRUE(LoadedClass::at(record).hasFailed()) << c.name;
    }
  }

  // A failed class is skipped by linking without further warnings.
  warnings.clear();
  // Only failed classes are defined, so linking warns about nothing and compiles nothing.
  ASSERT_FALSE(loader.linkAll());
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(compilerStandIn.compiledClasses.empty());
}

TEST_F(AppClassLoaderTest, DefinitionFillsTheClassAndMemberRecords) {
  begin();
  const uint32_t base = define("p/Base");
  const LoadedClass& c = LoadedClass::at(base);
  // The class file's access flags are kept, and kClassDefinedAtRunTime is added to them.
  EXPECT_EQ(c.record.flags, compiler::kAccPublic | compiler::kAccSuper | compiler::kClassDefinedAtRunTime);
  EXPECT_EQ(c.record.methodCount, 8);
  EXPECT_EQ(c.record.fieldCount, 1);
  EXPECT_EQ(c.record.vtable, loader.registry().keyOfName("java/lang/Object", false));  // the superclass key
  ASSERT_NE(c.data(), nullptr);

  const MethodDescriptor& init = MethodDescriptor::at(c.methodList);
  EXPECT_EQ(loader.linker().methodNameOf(init.name), "<init>");
  EXPECT_EQ(loader.linker().descriptorOf(init.signature), "()V");
  EXPECT_EQ(init.flags, compiler::kAccPublic | compiler::kMethodConstructor);
  EXPECT_EQ(init.declaringClass, base);
  // A single local: the constructor's receiver.
  EXPECT_EQ(init.maxLocals(), 1);
  // The byte count is 1 + 3 + 1: aload_0 takes one byte, invokespecial takes three with its
  // constant-pool index, and return takes one.
  EXPECT_EQ(init.bytecodeBytes().size(), 5u);  // aload_0, invokespecial, return
  const MethodDescriptor& hashCode = MethodDescriptor::at(init.next);
  // The method name reuses the ROM's id for hashCode rather than an id of its own.
  EXPECT_EQ(hashCode.name, FrontRom::instance().hashCodeName);  // the ROM's name id

  const FieldDescriptor& ref = FieldDescriptor::at(c.fieldList);
  EXPECT_EQ(loader.linker().fieldNameOf(ref.name), "ref");
  EXPECT_EQ(ref.type, loader.registry().keyOfName("java/lang/Object", false));
  EXPECT_EQ(ref.flags, compiler::kAccProtected);

  // A compile-time constant keeps its value.
  const uint32_t fields = define("p/Fields");
  const FieldDescriptor& k = FieldDescriptor::at(field(fields, "K"));
  EXPECT_EQ(k.flags, compiler::kAccStatic | compiler::kAccFinal | compiler::kFieldConstant);
  // constant[0] holds the field's value, 5.
  EXPECT_EQ(k.constant[0], 5u);

  // Linking drops the parsed data of every compiled class.
  ASSERT_FALSE(loader.linkAll());
  // After linking, both classData and the method's bytecode reference are 0, while the class and
  // member records stay readable through c.
  EXPECT_EQ(c.classData, 0u);
  EXPECT_EQ(MethodDescriptor::at(c.methodList).bytecode, 0u);
}

TEST_F(AppClassLoaderTest, StringConstantsAreInternedOncePerTextAndHeldInObjectSlots) {
  std::vector<std::u16string> interned;
  // The stub returns 0x5000 plus the number of texts seen so far, so the first text interned gets
  // 0x5001 and the second gets 0x5002. Interning one text twice would show up twice in `interned`.
  setup_.internString = [&](std::u16string_view text) {
    interned.emplace_back(text);
    return 0x5000u + static_cast<uint32_t>(interned.size());
  };
  begin();
  const uint32_t sample = define("p/Sample", std::vector<uint8_t>(std::begin(fixtures::kSampleClass),
                                                                   std::end(fixtures::kSampleClass)));
  ASSERT_FALSE(LoadedClass::at(sample).hasFailed());
  const ClassData& data = *LoadedClass::at(sample).data();

  // #27 "grüße 中" (also the constant of GREETING) and #64 "a".
  EXPECT_EQ(interned, (std::vector<std::u16string>{u"gr\u00fc\u00dfe \u4e2d", u"a"}));
  EXPECT_EQ(data.constantKind(27), compiler::kKindString);
  EXPECT_EQ(data.constantWord(27), 0x5001u);
  EXPECT_EQ(data.constantWord(64), 0x5002u);
  // GREETING's constant is the same word as entry 27, so the shared text was interned only once.
  EXPECT_EQ(FieldDescriptor::at(field(sample, "GREETING")).constant[0], 0x5001u);
  EXPECT_EQ(data.objectCount, 2u);  // the String entries; classes take slots when resolved
}

TEST_F(AppClassLoaderTest, CommitKeepsTheSessionClassesAndRollbackDropsItsNames) {
  const std::vector<uint32_t> before = runtimeNames();

  defineAndLink({"p/Base", "q/Sub"});
  EXPECT_NE(runtimeNames(), before);
  loader.endSession(false);
  loader.endSession(false);  // a second end is harmless
  // Rollback restores all five name counts, and q/Sub no longer has a key in the global registry.
  EXPECT_EQ(runtimeNames(), before);
  EXPECT_EQ(ClassRegistry::global().keyOfName("q/Sub", false), 0u);

  defineAndLink({"p/Base", "q/Sub"});
  const uint32_t sub = classNamed("q/Sub");
  // After the commit, the global registry finds the session's q/Sub record, still marked finished.
  loader.endSession(true);
  ClassRegistry& global = ClassRegistry::global();
  EXPECT_EQ(global.findClass(global.keyOfName("q/Sub", false)), sub);
  EXPECT_NE(compiler::classRecordAt(sub).flags & compiler::kClassFinished, 0u);

  // A later session that is rolled back takes exactly its own names away: the committed
  // classes keep theirs.
  const std::vector<uint32_t> committed = runtimeNames();
  defineAndLink({"p/Lone", "p/Fields"});
  EXPECT_NE(runtimeNames(), committed);
  loader.endSession(false);
  EXPECT_EQ(runtimeNames(), committed);
  ClassRegistry& after = ClassRegistry::global();
  EXPECT_EQ(after.findClass(after.keyOfName("q/Sub", false)), sub);
  // p/Lone's name is gone after the rollback, while q/Sub from the committed session is still
  // found.
  EXPECT_EQ(after.keyOfName("p/Lone", false), 0u);
}

// Refuses its refuseAt-th report (from 1; 0: none).
class RecordingListener : public compiler::ProgressListener {
 public:
  explicit RecordingListener(size_t refuseAt) : refuseAt_(refuseAt) {}
  // Records every percent and returns false only on the refuseAt-th call. With refuseAt 0 no call
  // matches, since reports holds at least one value by the time it is compared.
  bool report(int32_t percent) override {
    reports.push_back(percent);
    return reports.size() != refuseAt_;
  }
  std::vector<int32_t> reports;

 private:
  size_t refuseAt_;
};

TEST_F(AppClassLoaderTest, ProgressCountsDefinitionsAndLinkStepsAndMayCancel) {
  RecordingListener listener(0);
  setup_.listener = &listener;
  setup_.classCount = 1;
  // With one class, the definition (weight 30) and four link steps (17 each) give 30, 47, 64, 81
  // and 98, and the end reports 100.
  defineAndLink({"p/Base"});
  loader.endSession(true);
  // Weight 30 for the definition, 17 for each of the four link steps, 100 at the end.
  EXPECT_EQ(listener.reports, (std::vector<int32_t>{30, 47, 64, 81, 98, 100}));

  RecordingListener refusing(1);
  setup_.listener = &refusing;
  setup_.classCount = 2;
  begin();
  EXPECT_FALSE(loader.isCancelled());
  define("p/Base");
  // Refusing the first report, which is the definition's, cancels the loader at once.
  EXPECT_TRUE(loader.isCancelled());
  loader.endSession(false);  // while the listener lives

  // A refused link step ends the link run there: no later step is reported.
  RecordingListener refusingLink(3);
  setup_.listener = &refusingLink;
  setup_.classCount = 1;
  begin();
  define("p/Base");
  // The third report is 64, after two link steps, and it is refused. linkAll() therefore returns a
  // value and never reports 81 or 98, yet 100 still follows.
  EXPECT_TRUE(loader.linkAll().has_value());
  EXPECT_TRUE(loader.isCancelled());
  loader.endSession(false);
  EXPECT_EQ(refusingLink.reports, (std::vector<int32_t>{30, 47, 64, 100}));
}

}  // namespace
}  // namespace fronttest
