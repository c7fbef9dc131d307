#pragma once

// The bytecode verifier of a compile session. It checks every method of a class defined in
// the session before the compiler translates it, in one linear pass per method in the style
// of preverified class files: it keeps one abstract state (the verifier types of the locals
// and of the operand stack, verifier_rules.h), applies each instruction's typing rule, and
// relies on the method's StackMap wherever control flow joins: at every branch target, every
// exception handler and every instruction that follows an unconditional transfer the state
// must fit the frame recorded there, which then becomes the state. No types are merged and
// no instruction is visited twice.
//
// A failure is java/lang/NoClassDefFoundError "verify error " + reason + " in " + class.
// Link errors met while resolving members for the protected-access rule, and the class-format
// error of a method whose arguments do not fit its locals, fail the class as they are.
//
// Besides checking, the pass marks methods that contain invoke instructions
// (kMethodHasInvoke) and every instance method that passed (kMethodLocalZeroIsThis).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "compiler/loader/app_class_loader.h"
#include "compiler/loader/class_data.h"
#include "compiler/loader/class_linker.h"
#include "compiler/loader/link_errors.h"

namespace compiler {

class Verifier {
 public:
  // One verifier serves a whole session; its work arrays grow to the largest method met.
  explicit Verifier(ClassLinker& linker) noexcept;
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  ClassLinker& linker() const noexcept { return linker_; }

  // Verifies every method of a class defined in the session that has bytecode, in method-list
  // order; the first failure ends the class's verification and is answered. Classes not
  // defined from a class file (ROM classes, arrays) pass untouched.
  std::optional<LinkError> verifyClass(uint32_t classRecord) noexcept;

 private:
  // How an instruction ends: where the next one begins, and whether control can reach it.
  struct Step {
    uint32_t nextPc;
    bool endsFlow;
  };

  // --- The class and method passes (verifier.cc) ---
  void verifyClassMethods();
  void setupMethod(uint32_t method);
  void initialState();
  void verifyMethod();
  void checkHandlerFrames(uint32_t pc);
  void checkUninitializedOffsets();
  [[noreturn]] void fail(int reason);
  [[noreturn]] void failWith(const LinkError& error);

  // --- StackMap frames ---
  int32_t findFrame(uint32_t offset) const;
  void matchFrame(uint32_t offset, uint32_t mode, int reason);
  void applyFrameList(std::span<const uint16_t> items, std::vector<uint32_t>& words, uint32_t limit,
                      int reason);
  uint32_t itemType(uint16_t item) const;

  // --- Operand stack and locals ---
  void push(uint32_t type);
  uint32_t pop(uint32_t expected);
  uint32_t popCategory1();
  uint32_t popWord();
  uint32_t popLowHalf();
  // A verifier type of one or two words (Long and Double push and pop their high word too).
  void pushValue(uint32_t type);
  void popValue(uint32_t type);
  void pushType(uint32_t descriptorType) { pushValue(typeOfKey(descriptorType)); }
  void popType(uint32_t descriptorType) { popValue(typeOfKey(descriptorType)); }
  uint32_t loadLocal(uint32_t index, uint32_t expected);
  void storeLocal(uint32_t index, uint32_t type);
  void replaceType(uint32_t from, uint32_t to);
  void checkBranch(uint32_t pc, int64_t target);

  // --- Types ---
  // The verifier type of a descriptor type: Integer for boolean, char, byte, short and int,
  // Float, Double, Long, the class key itself for a reference, Null for key 0 and for a class
  // marked failed.
  uint32_t typeOfKey(uint32_t type);
  // May a value of type `actual` stand where `expected` is expected?
  bool isAssignable(uint32_t actual, uint32_t expected);
  bool isClassAssignable(uint32_t expected, uint32_t actual);
  bool isAssignableFrom(uint32_t target, uint32_t source, uint32_t depth = 0);
  bool isFailedClass(uint32_t key);
  bool isArrayType(uint32_t type);
  uint32_t elementTypeOf(uint32_t arrayType);
  uint32_t arrayOf(uint32_t type);
  uint32_t dimensionsOf(uint32_t type);
  uint32_t primitiveArray(uint32_t typeCode);
  bool isCurrentOrSuperclass(uint32_t key, bool directOnly);

  // --- Constant pool ---
  uint8_t tagAt(uint32_t index);
  void checkTag(uint32_t index, uint8_t tag, int reason);
  uint8_t checkTag2(uint32_t index, uint8_t tag1, uint8_t tag2, int reason);
  uint32_t checkClassEntry(uint32_t index);
  bool isProtectedFieldElsewhere(uint32_t fieldref);
  bool isProtectedMethodElsewhere(uint32_t methodref, uint32_t invokeKind);

  // --- Instruction rules (verifier_rules.cc) ---
  Step execute(uint32_t pc);
  Step executeWide(uint32_t pc);
  void loadFamily(uint32_t kind, uint32_t index);
  void storeFamily(uint32_t kind, uint32_t index);
  Step executeSwitch(uint32_t pc, bool table);
  void executeArrayLoad(uint8_t op);
  void executeArrayStore(uint8_t op);
  void executeStackOp(uint8_t op);
  void executeArithmetic(uint8_t op);
  void executeReturn(uint32_t type);
  void executeField(uint8_t op, uint32_t index);
  void executeInvoke(uint8_t op, uint32_t pc, uint32_t index);
  void initializeReceiver(uint32_t pc, uint32_t targetKey);
  void beginCall(uint16_t signature);
  void popArguments();
  void pushCallResult();
  uint32_t u1(uint32_t at) const;
  uint32_t u2(uint32_t at) const;
  int32_t s2(uint32_t at) const;
  int32_t s4(uint32_t at) const;

  ClassLinker& linker_;

  // The class being verified and the keys its rules use.
  uint32_t class_ = 0;
  uint32_t classKey_ = 0;
  ClassData* data_ = nullptr;
  uint32_t objectKey_ = 0;
  uint32_t stringKey_ = 0;
  uint32_t throwableKey_ = 0;
  uint32_t objectArrayKey_ = 0;

  // The method being verified.
  uint32_t method_ = 0;
  std::span<const uint8_t> code_;
  const HandlerTable* handlers_ = nullptr;
  const StackMapTable* frames_ = nullptr;
  uint32_t returnType_ = 0;  // verifier type of the result; kTop for void
  std::vector<uint32_t> stack_;
  uint32_t depth_ = 0;
  uint32_t maxStack_ = 0;
  std::vector<uint32_t> locals_;
  uint32_t maxLocals_ = 0;
  std::vector<uint32_t> newSites_;  // one bit per bytecode offset: a `new` is there
  bool thisUninitialized_ = false;

  // The call being verified: its parameter types and result (descriptor types, 0 for void).
  std::vector<uint32_t> callParameters_;
  uint32_t callResult_ = 0;

  // A frame being applied, as words.
  std::vector<uint32_t> frameLocals_;
  std::vector<uint32_t> frameStack_;
  bool frameMentionsThis_ = false;
};

// The verify phase of a session: verifies each class the session hands it and leaves
// compilation to the phase it wraps (none: classes are verified only). The verifier is made
// for the session's linker when the first class of a session is verified.
class VerifyPhase : public ClassPhases {
 public:
  explicit VerifyPhase(AppClassLoader& loader, ClassPhases* compile = nullptr) noexcept
      : loader_(loader), compile_(compile) {}

  std::optional<LinkError> verifyClass(uint32_t classRecord) override;
  std::optional<LinkError> compileClass(uint32_t classRecord) override;

 private:
  AppClassLoader& loader_;
  ClassPhases* compile_;
  std::unique_ptr<Verifier> verifier_;
};

}  // namespace compiler
