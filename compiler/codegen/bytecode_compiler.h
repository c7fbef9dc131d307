#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compiler/codegen/arm_assembler.h"
#include "compiler/codegen/code_writer.h"
#include "compiler/codegen/frame_layout.h"
#include "compiler/codegen/kernel_routines.h"
#include "compiler/codegen/operand_stack.h"
#include "compiler/codegen/resolver.h"
#include "compiler/loader/class_data.h"
#include "compiler/loader/link_errors.h"

namespace compiler {

struct CompilerOptions {
  // Callee-saved registers for locals and stack slots: 6, or 5 when the ROM image's
  // configuration word has bit 20 or 24 set (r9 then addresses the ROM statics).
  int availableRegisters = 6;
  // Bit 2: record the code ranges of methods split over several blocks.
  uint32_t compileFlags = 0;
  // ClassRuntime.addCodeRange (start, end) -> index; needed with compile-flag bit 2.
  uint32_t (*addCodeRange)(uint32_t start, uint32_t end) = nullptr;
};

inline constexpr uint32_t kCompileRecordCodeRanges = 0x4;

// Turns the verified bytecode of a class's methods into ARM code, one forward pass per
// method. A virtual operand stack delays code until values are used, null and bounds checks
// are not repeated inside a basic block, and every StackMap frame is a merge point where the
// stack has one fixed shape. The code goes through ArmAssembler into blocks of the session's
// code writer, with the frames, exception tables and call-site bitmaps that the kernel reads.
//
// One compiler exists per compile session: it starts the assembler's session and ends it.
class BytecodeCompiler final : public AssemblerHost, private OperandStack::Host {
 public:
  BytecodeCompiler(CodeWriter& writer, Resolver& resolver, const KernelRoutines& routines,
                   const CompilerOptions& options) noexcept;
  ~BytecodeCompiler();
  BytecodeCompiler(const BytecodeCompiler&) = delete;
  BytecodeCompiler& operator=(const BytecodeCompiler&) = delete;

  // Compiles every method of a class defined in the session, in list order. False only when
  // the heap ran out (the driver retries); methods that cannot be compiled get trap stubs.
  bool compileClass(uint32_t classRecord) noexcept;
  // Compiles one method of the class being compiled (compileClass calls it).
  bool compileMethod(uint32_t method) noexcept;

  // Hands the branches below `limit` to the writer before it writes the code there out: the
  // pending calls of the class's methods not yet compiled (other than the one being
  // compiled), then the far targets without a veneer and the current method's own chains.
  void resolveMethodChainsBelow(uint32_t classRecord, uint32_t limit) noexcept;
  void flushSessionState(uint32_t limit) noexcept;

  // The argument words of a signature (`this` included unless static); the result's kind
  // (0 for void) and, when `map` is given, which words hold references.
  int describeSignature(uint16_t signature, bool isStatic, int& returnKind,
                        std::vector<uint8_t>* map);

  // The error that stopped the last method's translation, if any (for tests and messages).
  const std::optional<LinkError>& lastError() const { return error_; }

  // --- AssemblerHost ---
  void closeCodeBlock(uint32_t end) override;
  CodeBlock openCodeBlock(uint32_t minimum) override;
  void recordCallSiteAgain(uint32_t address) override;
  void descriptorPlaced(uint32_t position, uint32_t flags) override;
  int scratchRegister(int exclude) override;

 private:
  // --- Method translation (bytecode_compiler.cc) ---
  void compileMethodBody();
  void beginMethod();
  void translateInstruction();
  void enterFrame(uint32_t frame, bool fallsThrough);
  int frameAt(uint32_t offset);
  LabelState* frameLabel(int32_t target);
  uint32_t newLabel(LabelState initial);
  void bindLocalLabel(uint32_t index);
  void failWith(const LinkError& error);
  bool stopped() const;
  void finishCodeSize();
  void scanThisAssumption();
  uint32_t fieldNumber(uint32_t field);
  int nextStoreTarget() const;

  // --- Opcodes (opcode_translation.cc) ---
  void emitLoadLocal(int local, int type);
  void emitStoreLocal(int local, int type);
  void emitIinc(int local, int32_t delta);
  void emitConstant(uint32_t index, bool wide);
  void emitStackOperation(int opcode);
  void emitIntArithmetic(int opcode);
  void emitIntConstantOperation(int opcode, int left, int dest, int32_t c);
  void emitIntUnary(int opcode);
  void emitConversion(int opcode);
  void emitHelperCall(uint32_t address, int argumentWords, int resultType);
  void emitArrayLoad(int type);
  void emitArrayStore(int type);
  void emitArrayLength();
  void emitFieldAccess(int opcode, uint32_t index);
  void emitInvoke(int opcode, uint32_t index);
  void emitIntrinsic(Intrinsic op);
  void emitNew(uint32_t index);
  void emitNewArray(int opcode, uint32_t operand);
  void emitMultiNewArray(uint32_t index, int dimensions);
  void emitTypeCheck(int opcode, uint32_t index);
  void emitBranchInstruction(int opcode, int32_t offset);
  void emitTableSwitch();
  void emitLookupSwitch();
  void emitSwitchPairs(int first, int last, int32_t base, int t);
  void emitJumpTable(int t, int32_t n, const int32_t* targets, int count);
  void comparePair(int t, int32_t delta, bool split);
  void emitReturn(int opcode);
  void emitInitialisationCheck(uint32_t classRecord);
  void emitStaticConstantStores();
  bool isFallThrough(int opcode) const;

  // --- Frames and calls (calling_convention.cc) ---
  void emitPrologue();
  void emitEpilogue();
  // Calls with the top `argumentWords` stack entries as arguments; the result (if any) is
  // pushed in r0 (r0:r1).
  struct CallTarget {
    enum Kind { kDirect, kVirtual, kInterface, kRoutine } kind = kRoutine;
    uint32_t method = 0;           // MethodDescriptor of a direct call
    uint32_t address = 0;          // routine address (kRoutine), or interface class record
    int32_t slot = 0;              // vtable or interface slot
    bool checkReceiver = false;
    bool native = false;
    bool resultNonNull = false;
    bool pure = false;  // an arithmetic helper: no facts change
  };
  void emitCall(const CallTarget& target, int argumentWords, int resultType);
  void storeOutgoingArguments(int first, int count);
  void emitPreemptionCheck();
  void emitLoopCheck();

  // --- Exception tables and call sites (compiled_code_tables.cc) ---
  void beginHandlers();
  void noteHandlerBoundaries();
  void writeExceptionTable();
  void recordCallSite(uint32_t returnAddress, int depth);
  void recordTrapSite() override;
  void setLocationBit(const Home& home);

  // Session.
  CodeWriter& writer_;
  Resolver& resolver_;
  KernelRoutines routines_;
  CompilerOptions options_;
  OperandStack stack_;

  // Class and method being compiled.
  uint32_t class_ = 0;
  ClassData* data_ = nullptr;
  uint32_t method_ = 0;
  uint32_t methodFlags_ = 0;
  std::span<const uint8_t> code_;
  const HandlerTable* handlers_ = nullptr;
  const StackMapTable* stackMap_ = nullptr;
  uint32_t pc_ = 0;
  uint32_t instructionStart_ = 0;
  bool wide_ = false;
  bool fallsThrough_ = true;
  bool gotoNext_ = false;  // the instruction was a goto to the next one
  int maxLocals_ = 0;
  int maxStack_ = 0;
  int argumentWords_ = 0;
  int returnKind_ = 0;
  bool synchronized_ = false;
  bool thisIsLocalZero_ = false;  // local 0 holds `this` for the whole method
  MethodFrame frame_;
  std::vector<uint8_t> localReferences_;
  std::optional<LinkError> error_;
  bool outOfMemory_ = false;
  int sessionCalls_ = 0;

  // Labels.
  uint32_t frameCount_ = 0;
  uint32_t nextFrame_ = 0;
  std::vector<LabelState> frameLabels_;
  std::vector<int> frameWriterLabels_;
  LabelState pendingChain_ = 0;
  std::vector<std::pair<int, LabelState>> localLabels_;  // (writer label, state)
  uint32_t returnLabel_ = 0;

  // Blocks and code ranges.
  bool blockOpen_ = false;
  bool finalClose_ = false;  // the method's exit closes its last block
  uint32_t blockStart_ = 0;
  uint32_t lastBlockEnd_ = 0;
  int32_t firstCodeRange_ = -1;

  // Handlers (two slots per bytecode handler: the open range's end-word index or -1, and
  // the handler's code address) and the ranges made for them: (handler index, start, end).
  std::vector<int32_t> handlerSlots_;
  std::vector<uint32_t> handlerRanges_;
  uint32_t descriptorFlags_ = 0;
  uint32_t descriptorPosition_ = 0;
  int descriptorWriterLabel_ = 0;

  // Call-site bitmaps: the current one and the method's last one.
  std::vector<uint32_t> bitmap_;
  std::vector<uint32_t> lastBitmap_;

  // Resolved fields by the number their fact keys use (number = index + 1).
  std::vector<uint32_t> fieldNumbers_;
  // A lookupswitch being emitted.
  std::vector<int32_t> switchKeys_;
  std::vector<int32_t> switchTargets_;
  int32_t switchDefault_ = 0;
};

}  // namespace compiler
