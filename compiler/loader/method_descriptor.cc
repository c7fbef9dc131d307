/*
 * Turns a MethodDescriptor's address words into views of the parsed tables held in C++ memory, and
 * tests whether a method or field is accessible.
 */
#include "compiler/loader/method_descriptor.h"

#include <vector>

#include "compiler/loader/loaded_class.h"

namespace compiler {

std::span<const uint8_t> MethodDescriptor::bytecodeBytes() const {
  // A zero word (dropped class data, or a method without code) gives an empty span. Otherwise the
  // word is read as the address of a std::vector<uint8_t>.
  if (bytecode == 0) return {};
  const auto& bytes = *reinterpret_cast<const std::vector<uint8_t>*>(static_cast<uintptr_t>(bytecode));
  return bytes;
}

const HandlerTable* MethodDescriptor::handlers() const {
  // There is no zero check: a zero word simply becomes a null pointer, which is the "absent or
  // dropped" answer.
  return reinterpret_cast<const HandlerTable*>(static_cast<uintptr_t>(handlerTable));
}

const StackMapTable* MethodDescriptor::stackMap() const {
  return reinterpret_cast<const StackMapTable*>(static_cast<uintptr_t>(stackMapTable));
}

bool isAccessibleMethod(uint32_t method) {
  const MethodDescriptor& m = MethodDescriptor::at(method);
  // Members of classes defined at run time always pass. Members of other classes pass only with
  // kMemberExported set.
  return isDefinedAtRunTime(m.declaringClass) || (m.flags & kMemberExported) != 0;
}

bool isAccessibleField(uint32_t field) {
  const FieldDescriptor& f = FieldDescriptor::at(field);
  return isDefinedAtRunTime(f.declaringClass) || (f.flags & kMemberExported) != 0;
}

}  // namespace compiler
