// The compiler in a real compile session: classes defined from class files, resolved by the
// session's linker.
#include <gtest/gtest.h>

#include "compiler/codegen/bytecode_compiler.h"
#include "compiler/codegen/linker_resolver.h"
#include "tests/compiler/fixtures/front/front_session.h"
#include "tests/compiler/translation_test_support.h"

namespace fronttest {
namespace {

using compiler::BytecodeCompiler;
using compiler::LinkError;

// The session's compile phase: the bytecode compiler over the session's linker.
class CompilePhase : public compiler::ClassPhases {
 public:
  std::optional<LinkError> verifyClass(uint32_t) override { return std::nullopt; }
  std::optional<LinkError> compileClass(uint32_t classRecord) override {
    if (compiler::classRecordAt(classRecord).flags & compiler::kClassArray) return std::nullopt;
    compiled.push_back(classRecord);
    if (!compiler->compileClass(classRecord)) {
      return LinkError{std::string(compiler::kOutOfMemoryErrorClass), ""};
    }
    return std::nullopt;
  }
  BytecodeCompiler* compiler = nullptr;
  std::vector<uint32_t> compiled;
};

class LinkedTranslationTest : public FrontSession {
 protected:
  void SetUp() override {
    FrontSession::SetUp();
    ASSERT_TRUE(compiler::testing::prepareMemory());
    setup_.phases = &phase_;
  }

  CompilePhase phase_;
};

TEST_F(LinkedTranslationTest, ASessionsClassesCompileThroughItsLinker) {
  begin();
  for (std::string_view name : {"p/Target", "p/Shift", "p/AbstractBase", "p/Conc", "p/Consts",
                                "p/Holder", "p/SubHolder", "p/Caller"}) {
    define(name);
  }
  compiler::testing::MemoryCodeWriter code;
  compiler::LinkerResolver resolver(loader.linker());
  compiler::KernelRoutines routines = compiler::testing::testRoutines();
  routines.errorStub = kErrorStub;
  BytecodeCompiler bytecodeCompiler(code, resolver, routines, {});
  phase_.compiler = &bytecodeCompiler;
  auto error = loader.linkAll();
  ASSERT_FALSE(error) << error->message;
  code.flush();

  auto inCode = [&](uint32_t address) { return address >= code.start() && address < code.top(); };
  // Caller.run reads Target.count, which is no longer static: the method gets the Error stub.
  EXPECT_EQ(MethodDescriptor::at(method(classNamed("p/Caller"), "run")).code, kErrorStub);
  // Target's own methods and constructors compile; its static work() runs.
  uint32_t target = classNamed("p/Target");
  for (std::string_view name : {"<init>", "act", "work", "shy", "fine"}) {
    uint32_t m = MethodDescriptor::at(method(target, name)).code;
    EXPECT_TRUE(inCode(m)) << name;
  }
  compiler::testing::run(MethodDescriptor::at(method(target, "work")).code, {});
  // The no-argument constructor became the class's.
  EXPECT_EQ(LoadedClass::at(target).record.noArgConstructor, MethodDescriptor::at(method(target, "<init>")).code);
  EXPECT_FALSE(phase_.compiled.empty());
}

}  // namespace
}  // namespace fronttest
