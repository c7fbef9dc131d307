/*
 * Answers the compiler's Resolver questions through a ClassLinker. Class, array, method and field
 * resolution, primitive array classes and error stubs go straight to the linker. The other answers
 * are built here from its name tables, member lookup, error table and shared signature coder.
 * Static initialisers are found by the linker's clinit name and a fixed signature code. Signatures
 * are read into type codes with every class collapsed to kReferenceKind, and two name tests
 * recognise Class.newInstance and methods of the intrinsic class. Because the coder is shared,
 * readSignature and newInstanceVariant each start it afresh (beginRead or reset) before use.
 */
#include "compiler/codegen/linker_resolver.h"

#include <string_view>

#include "compiler/loader/member_lookup.h"
#include "compiler/loader/method_descriptor.h"
#include "kernel/signature_coder.h"
#include "romimage/layout/class_key.h"

namespace compiler {

namespace {

// The signature code that staticInitialiserOf passes to findMethod.
constexpr uint16_t kNoArgumentsVoid = 0xf00d;
// Class names as the registry gives them (dotted), and in the signature coder's slash form.
constexpr std::string_view kClassClassName = "java.lang.Class";
constexpr std::string_view kClassClass = "java/lang/Class";
constexpr std::string_view kObjectClass = "java/lang/Object";
constexpr std::string_view kNewInstance = "newInstance";
constexpr std::string_view kIntrinsicClassName = "zarn.vm.Intrinsic";
// Codes a signature is read in at most (the coder's buffer holds fewer).
constexpr int kMaxSignatureCodes = 1024;

struct IntrinsicName {
  std::string_view name;
  Intrinsic op;
};
// Method names of the intrinsic class and the Intrinsic each stands for. They are matched by name
// alone, so every overload of a name gives the same op.
constexpr IntrinsicName kIntrinsics[] = {
    {"getInt", Intrinsic::kGetInt},
    {"getChar", Intrinsic::kGetChar},
    {"putByte", Intrinsic::kPutByte},
    {"getObject", Intrinsic::kGetObject},
    {"addressOf", Intrinsic::kAddressOf},
    {"classOf", Intrinsic::kClassOf},
    {"floatToRawIntBits", Intrinsic::kFloatToRawIntBits},
    {"intBitsToFloat", Intrinsic::kIntBitsToFloat},
    {"doubleToRawLongBits", Intrinsic::kDoubleToRawLongBits},
    {"longBitsToDouble", Intrinsic::kLongBitsToDouble},
};

}  // namespace

Resolution LinkerResolver::resolveClass(ClassData& data, uint32_t index) {
  return linker_.resolveClass(data, index, false);
}

Resolution LinkerResolver::resolveArrayClass(ClassData& data, uint32_t index) {
  return linker_.resolveArrayClass(data, index);
}

uint32_t LinkerResolver::primitiveArrayClass(uint32_t typeCode) {
  return linker_.primitiveArrayClass(typeCode);
}

Resolution LinkerResolver::resolveMethod(ClassData& data, uint32_t index, uint32_t invokeKind) {
  return linker_.resolveMethod(data, index, invokeKind);
}

Resolution LinkerResolver::resolveField(ClassData& data, uint32_t index, uint32_t staticFlag) {
  return linker_.resolveField(data, index, staticFlag);
}

Resolution LinkerResolver::staticInitialiserOf(uint32_t classRecord) {
  // A clinit name of 0 gives an empty Resolution (address 0, no error) without any lookup.
  if (linker_.clinitName() == 0) return {};
  MemberAnswer answer = linker_.lookup().findMethod(classRecord, linker_.clinitName(), kNoArgumentsVoid);
  // Only running out of memory is an error. A class without an initialiser answers member 0, which
  // emitInitialisationCheck reads as none.
  if (answer.outOfMemory) return {0, LinkError{std::string(kOutOfMemoryErrorClass), ""}};
  return {answer.member, std::nullopt};
}

void LinkerResolver::readSignature(uint16_t signature, std::vector<uint32_t>& parameters,
                                   uint32_t& result) {
  SignatureCoder& coder = linker_.coder();
  coder.beginRead(signature);
  std::vector<uint32_t> codes;
  result = 0;
  // The loop stops after kMaxSignatureCodes codes even without an end code; the codes read by then
  // all become parameters.
  for (int n = 0; n < kMaxSignatureCodes; n++) {
    uint32_t code = coder.nextCode();
    if (code == SignatureCoder::kVoidEnd) break;
    // The last code collected is the result. Codes int, class, long followed by kEndResult give
    // parameters (int, kReferenceKind) and result long. With nothing collected, the result stays
    // 0.
    if (code == SignatureCoder::kEndResult) {
      if (!codes.empty()) {
        result = codes.back();
        codes.pop_back();
      }
      break;
    }
    // A primitive type stands for itself, anything else is a class.
    codes.push_back(zarn::romimage::isPrimitiveTypeCode(code) ? code : kReferenceKind);
  }
  parameters = std::move(codes);
}

uint32_t LinkerResolver::errorStubFor(const LinkError& error) { return linker_.errorStubFor(error); }

std::string LinkerResolver::classNameOf(uint32_t classRecord) {
  return linker_.classNameOf(classRecordAt(classRecord).classKey);
}

LinkError LinkerResolver::incompatibleClassChange(uint32_t classRecord) {
  return linker_.errors().incompatibleClassChange(classNameOf(classRecord));
}

void LinkerResolver::setErrorContext(uint32_t classRecord, uint32_t method) {
  // Class 0 clears the context; a method of 0 gives an empty method name.
  if (classRecord == 0) {
    linker_.errors().setContext("", "");
    return;
  }
  std::string methodName = method != 0 ? linker_.methodNameOf(MethodDescriptor::at(method).name) : "";
  linker_.errors().setContext(classNameOf(classRecord), methodName);
}

uint32_t LinkerResolver::newInstanceVariant(uint32_t method) {
  const MethodDescriptor& m = MethodDescriptor::at(method);
  // Only an instance method that has a signature and a declaring class can have a variant.
  if (m.isStatic() || m.signature == 0 || m.declaringClass == 0) return 0;
  if (linker_.methodNameOf(m.name) != kNewInstance || classNameOf(m.declaringClass) != kClassClassName) {
    return 0;
  }
  // newInstance(Class caller) returning Object, declared by java/lang/Class itself.
  SignatureCoder& coder = linker_.coder();
  // reset discards any read in progress. The built signature names java/lang/Class, then
  // java/lang/Object.
  coder.reset();
  coder.putClassName(kClassClass, 0);
  coder.putClassName(kObjectClass, 0);
  uint32_t signature = coder.finish();
  // 0 means no signature was built. A signature equal to m's own means m already is the variant,
  // so there is nothing to swap.
  if (signature == 0 || signature == m.signature) return 0;
  MemberAnswer answer = linker_.lookup().findMethod(m.declaringClass, m.name,
                                                    static_cast<uint16_t>(signature));
  return answer.member;
}

Intrinsic LinkerResolver::intrinsicOf(uint32_t method) {
  const MethodDescriptor& m = MethodDescriptor::at(method);
  if (m.declaringClass == 0 || classNameOf(m.declaringClass) != kIntrinsicClassName) return Intrinsic::kNone;
  std::string name = linker_.methodNameOf(m.name);
  // A linear search of kIntrinsics; a method of the intrinsic class whose name is not listed
  // answers kNone.
  for (const IntrinsicName& entry : kIntrinsics) {
    if (entry.name == name) return entry.op;
  }
  return Intrinsic::kNone;
}

}  // namespace compiler
